// filter — the filter grammar of the API imitation: the `where` text of a data-definition
// request read into conditions (field, operator, literals) joined by AND, and whether a row
// meets them; with the lexical rules the imitation's other query parts (sort, paging, columns)
// are read by: ASCII white space, words in any letter case, integer literals.
// Pure functions on texts and rows: no I/O, no state, safe from any thread. A condition outside
// the grammar is a core::WertFehler whose message is the condition as written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimbo/quelle.h"

namespace nimbo {

// One parsed right-hand side value: an integer or a text.
struct Literal {
    bool ist_zahl = false;
    std::int64_t zahl = 0;
    std::string text;
};
struct Bedingung {
    std::string feld;
    std::string op;   // ">=", "<=", "=", ">", "<" or "IN"
    std::vector<Literal> werte;   // one value, or the list of IN
};
// Conditions of a `where` text joined by AND; throws core::WertFehler with the condition text
// as its message for a condition outside the grammar. An empty text gives no condition.
std::vector<Bedingung> filter_lesen(std::string_view where);
bool erfuellt(const Zeile& zeile, const std::vector<Bedingung>& bedingungen);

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

}  // namespace filter
}  // namespace nimbo
