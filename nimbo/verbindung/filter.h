// filter — the filter language of the `where` query member, both sides of it: text literals
// as the client writes them into a filter, and the grammar by which the API imitation reads a
// filter and tests its rows against it; with the lexical rules the imitation's other query parts
// (sort, paging, columns) are read by: ASCII white space, words in any letter case, integers.
//
// The grammar, keywords in any letter case, AND binding closer than OR:
//   filter     = [ oder ]
//   oder       = und { OR und }
//   und        = einheit { AND einheit }
//   einheit    = "(" oder ")" | bedingung
//   bedingung  = feld ( ">=" | "<=" | "=" | ">" | "<" | LIKE ) wert | feld IN "(" { wert [","] } ")"
//   feld       = word characters and "-", optionally in square brackets
//   wert       = a text in single quotes, a doubled quote inside standing for one; or a bare
//                word: an integer when it reads as one, else a text
// LIKE compares without regard to letter case, "%" standing for any run of characters and "_"
// for one character (a code point).
//
// Pure functions on texts and rows: no I/O, no state, safe from any thread. A filter outside the
// grammar is a core::WertFehler whose message is the condition that cannot be read, as written
// (the whole filter when the fault lies between conditions: a dangling AND, an open parenthesis).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimbo/verbindung/quelle.h"

namespace nimbo {

// One parsed right-hand side value: an integer or a text.
struct Literal {
    bool ist_zahl = false;
    std::int64_t zahl = 0;
    std::string text;
};
struct Bedingung {
    std::string feld;
    std::string op;   // ">=", "<=", "=", ">", "<", "LIKE" or "IN"
    std::vector<Literal> werte;   // one value, or the list of IN
};
// A filter as a tree: a condition, or all (und) or any (oder) of its parts. An empty und is the
// empty filter that every row meets.
struct Ausdruck {
    enum class Art { bedingung, und, oder };
    Art art = Art::und;
    Bedingung bedingung;          // art bedingung only
    std::vector<Ausdruck> teile;  // und and oder only
};

// The most parentheses open at once; deeper filters are refused, so that reading and testing
// a filter from outside never exhausts the stack.
inline constexpr std::size_t MAX_KLAMMERTIEFE = 64;

// Reads a `where` text; throws core::WertFehler (see above). Blank text: the empty filter.
Ausdruck filter_lesen(std::string_view where);
// Whether the row meets the filter. A row without a value for a condition's field (missing or
// null) fails that condition.
bool erfuellt(const Zeile& zeile, const Ausdruck& filter);

// The text as a quoted literal of the filter: in single quotes, every single quote inside
// doubled. Whatever the text holds, the filter reads it back as exactly that text, so outside
// input placed in a filter can never end the literal and add conditions of its own.
std::string text_literal(std::string_view text);

namespace filter {

// Blank, tab, line feed, carriage return, form feed, vertical tab.
bool leer_zeichen(char c);
// Leading and trailing leer_zeichen removed.
std::string_view ohne_leerraum(std::string_view t);
// Equal when ASCII letters are compared without regard to case.
bool gleich_ohne_fall(std::string_view a, std::string_view b);
// Finds `wort` (any letter case) surrounded by at least one white-space character on each side,
// from position `ab`. Returns the start of the white space before it and the position after the
// white space behind it, or npos twice.
std::pair<std::size_t, std::size_t> wort_trenner(std::string_view text, std::string_view wort, std::size_t ab = 0);
// An optional sign and decimal digits that fit into 64 bits; nullopt for anything else.
std::optional<std::int64_t> ganzzahl(std::string_view t);
// Whether the text matches the LIKE pattern (see above).
bool passt_zu_muster(std::string_view text, std::string_view muster);

}  // namespace filter
}  // namespace nimbo
