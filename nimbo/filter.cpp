/*
 * Reads a `where` text into conditions and tests rows against them. filter_lesen cuts the text at
 * each AND that wort_trenner finds and hands the pieces to bedingung_lesen, which splits one into
 * field, operator and literals. erfuellt then requires every condition to hold, with vergleich
 * comparing the stored JSON value and the literal by the literal's kind. Whether a literal is a
 * number or a text is thus settled while parsing and decides later how rows compare.
 */
#include "nimbo/filter.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "core/fehler.h"
#include "core/text.h"
#include "core/textform.h"

namespace nimbo {

namespace json = boost::json;

namespace filter {

bool leer_zeichen(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool gleich_ohne_fall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (core::klein_ascii(a[i]) != core::klein_ascii(b[i])) return false;
    return true;
}

std::string_view ohne_leerraum(std::string_view t) {
    while (!t.empty() && leer_zeichen(t.front())) t.remove_prefix(1);
    while (!t.empty() && leer_zeichen(t.back())) t.remove_suffix(1);
    return t;
}

// In "A = 1 AND B = 2" with the word "and" the result is {5, 10}: the left part ends before the
// blank at 5, the right one starts at "B". A word without white space on both sides, as in "Band"
// or at the very end of the text, is no separator.
std::pair<std::size_t, std::size_t> wort_trenner(std::string_view text, std::string_view wort, std::size_t ab) {
    std::size_t i = ab;
    while (i < text.size()) {
        if (!leer_zeichen(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && leer_zeichen(text[j])) ++j;
        // The strict "<" guarantees a character behind the word, which the last test reads.
        if (j + wort.size() < text.size() && gleich_ohne_fall(text.substr(j, wort.size()), wort) &&
            leer_zeichen(text[j + wort.size()])) {
            std::size_t k = j + wort.size();
            while (k < text.size() && leer_zeichen(text[k])) ++k;
            return {i, k};
        }
        // The whole white-space run is skipped; j is past i here, so the loop always advances.
        i = j;
    }
    return {std::string_view::npos, std::string_view::npos};
}

// Gathers the magnitude unsigned and applies the sign last, so that the smallest 64-bit value can
// be read as well. A sign without digits, blanks or a decimal point give nullopt.
std::optional<std::int64_t> ganzzahl(std::string_view t) {
    std::string_view ziffern = t;
    if (!ziffern.empty() && (ziffern.front() == '+' || ziffern.front() == '-')) ziffern.remove_prefix(1);
    if (ziffern.empty() || !std::all_of(ziffern.begin(), ziffern.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool negativ = t.front() == '-';
    std::uint64_t wert = 0;
    for (char c : ziffern) {
        std::uint64_t z = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently: at
        // 1844674407370955161 a further digit 5 still fits, a 6 does not.
        if (wert > (std::numeric_limits<std::uint64_t>::max() - z) / 10) return std::nullopt;
        wert = wert * 10 + z;
    }
    // The negative range reaches one further than the positive: 9223372036854775808 is accepted
    // with a minus sign only.
    std::uint64_t grenze = negativ ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                   : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (wert > grenze) return std::nullopt;
    // The magnitude of the minimum has no positive std::int64_t counterpart to negate, so it is
    // returned directly.
    if (negativ) return wert == grenze ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(wert);
    return static_cast<std::int64_t>(wert);
}

}  // namespace filter

namespace {

using filter::gleich_ohne_fall;
using filter::leer_zeichen;
using filter::ohne_leerraum;

// Bytes of non-ASCII code points count as word characters, so that field names with umlauts
// are read as one name.
bool wort_zeichen(char c) {
    // std::isalnum is undefined for negative values, which a plain char may hold for bytes from
    // 0x80 on.
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// Each pair of quotes becomes one: it''s gives it's.
std::string ohne_doppelte_quotes(std::string_view innen) {
    std::string text;
    for (std::size_t i = 0; i < innen.size(); ++i) {
        text += innen[i];
        if (innen[i] == '\'' && i + 1 < innen.size() && innen[i + 1] == '\'') ++i;
    }
    return text;
}

// Quoting decides the kind: 42 becomes a number, '42' a text. Anything unquoted that is no
// integer, such as 1.5 or an empty right-hand side, is kept as text as it stands.
Literal literal_lesen(std::string_view t) {
    Literal l;
    // The length test keeps a lone quote from serving as both opening and closing quote.
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
        l.text = ohne_doppelte_quotes(t.substr(1, t.size() - 2));
        return l;
    }
    if (auto z = filter::ganzzahl(t)) {
        l.ist_zahl = true;
        l.zahl = *z;
        return l;
    }
    l.text = std::string(t);
    return l;
}

// The list of IN: quoted texts and runs of characters other than ",", "(", ")" and white space.
std::vector<Literal> liste_lesen(std::string_view innen) {
    std::vector<Literal> werte;
    std::size_t i = 0;
    while (i < innen.size()) {
        char c = innen[i];
        if (c == '\'') {
            std::size_t j = i + 1;
            std::string text;
            bool geschlossen = false;
            while (j < innen.size()) {
                if (innen[j] == '\'') {
                    // A doubled quote stands for one quote and does not end the text: 'a''b' gives
                    // a'b.
                    if (j + 1 < innen.size() && innen[j + 1] == '\'') {
                        text += '\'';
                        j += 2;
                        continue;
                    }
                    geschlossen = true;
                    break;
                }
                text += innen[j++];
            }
            if (geschlossen) {
                Literal l;
                l.text = std::move(text);
                werte.push_back(std::move(l));
                i = j + 1;
                continue;
            }
            // An unclosed quote is an ordinary character of a run.
        }
        // Separators are skipped one by one, so empty places yield no value: "1,,2" gives two
        // literals.
        if (c == ',' || c == '(' || c == ')' || leer_zeichen(c)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < innen.size() && innen[j] != ',' && innen[j] != '(' && innen[j] != ')' && !leer_zeichen(innen[j]))
            ++j;
        werte.push_back(literal_lesen(innen.substr(i, j - i)));
        i = j;
    }
    return werte;
}

// The operator at position p, tried in this order; empty when none.
std::string_view operator_bei(std::string_view c, std::size_t p) {
    // The two-character operators must come first, otherwise ">= 5" would be read as ">" with the
    // right-hand side "= 5".
    static constexpr std::string_view OPERATOREN[] = {">=", "<=", "=", ">", "<"};
    for (auto op : OPERATOREN)
        if (c.substr(p, op.size()) == op) return op;
    if (p + 2 <= c.size() && gleich_ohne_fall(c.substr(p, 2), "IN")) return c.substr(p, 2);
    return {};
}

// Takes the longest field name first and shortens it until an operator follows. For "NameIN (1)"
// the ends 6 and 5 fail, and end 4 gives field "Name" and operator "IN". If no end fits, or the
// name is empty, the whole condition goes into the core::WertFehler.
Bedingung bedingung_lesen(std::string_view c) {
    std::size_t i = 0;
    while (i < c.size() && leer_zeichen(c[i])) ++i;
    if (i < c.size() && c[i] == '[') ++i;
    std::size_t feld_anfang = i;
    std::size_t feld_ende = i;
    while (feld_ende < c.size() && (wort_zeichen(c[feld_ende]) || c[feld_ende] == '-')) ++feld_ende;
    // A name that runs into "IN" without a blank ("NameIN (...)") gives the letters back, as a
    // backtracking pattern would.
    for (std::size_t e = feld_ende; e > feld_anfang; --e) {
        std::size_t p = e;
        if (p < c.size() && c[p] == ']') ++p;
        while (p < c.size() && leer_zeichen(c[p])) ++p;
        std::string_view op = operator_bei(c, p);
        if (op.empty()) continue;
        Bedingung b;
        b.feld = std::string(c.substr(feld_anfang, e - feld_anfang));
        // Any spelling of the word is stored as "IN", since bedingung_gilt compares op exactly;
        // the first letter tells it from ">=" and "<=", which are also two long.
        b.op = op.size() == 2 && core::klein_ascii(op[0]) == 'i' ? "IN" : std::string(op);
        std::string_view rechts = ohne_leerraum(c.substr(p + op.size()));
        if (b.op == "IN") {
            if (rechts.size() < 2 || rechts.front() != '(' || rechts.back() != ')')
                throw core::WertFehler(std::string(c));
            b.werte = liste_lesen(rechts.substr(1, rechts.size() - 2));
        } else {
            b.werte.push_back(literal_lesen(rechts));
        }
        return b;
    }
    throw core::WertFehler(std::string(c));
}

// Three-way comparison of a stored value with a literal; nullopt when they cannot be compared
// (an integer literal against a text, for instance).
std::optional<int> vergleich(const json::value& v, const Literal& l) {
    auto vorzeichen = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (!l.ist_zahl) {
        std::string t = core::textform(v);
        int r = t.compare(l.text);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    switch (v.kind()) {
        case json::kind::int64: return vorzeichen(v.get_int64(), l.zahl);
        case json::kind::uint64:
            // A negative literal is below every unsigned value; casting it would turn it into a
            // huge number.
            if (l.zahl < 0) return 1;
            return vorzeichen(v.get_uint64(), static_cast<std::uint64_t>(l.zahl));
        case json::kind::double_: return vorzeichen(v.get_double(), static_cast<double>(l.zahl));
        case json::kind::bool_: return vorzeichen(std::int64_t{v.get_bool() ? 1 : 0}, l.zahl);
        default: return std::nullopt;
    }
}

bool bedingung_gilt(const Zeile& zeile, const Bedingung& b) {
    auto it = zeile.find(b.feld);
    // A missing or null field meets no condition, whatever the operator.
    if (it == zeile.end() || it->value().is_null()) return false;
    const json::value& v = it->value();
    if (b.op == "IN") {
        // An empty list, from "IN ()", matches no row.
        return std::any_of(b.werte.begin(), b.werte.end(), [&](const Literal& l) {
            auto r = vergleich(v, l);
            return r && *r == 0;
        });
    }
    // Relies on bedingung_lesen having stored exactly one literal for operators other than IN;
    // front() on an empty list is undefined.
    auto r = vergleich(v, b.werte.front());
    if (!r) return false;
    if (b.op == ">=") return *r >= 0;
    if (b.op == "<=") return *r <= 0;
    if (b.op == ">") return *r > 0;
    if (b.op == "<") return *r < 0;
    return *r == 0;
}

}  // namespace

std::vector<Bedingung> filter_lesen(std::string_view where) {
    std::vector<Bedingung> bedingungen;
    // A blank text yields an empty list, which erfuellt takes as met by every row.
    if (ohne_leerraum(where).empty()) return bedingungen;
    std::size_t anfang = 0;
    while (true) {
        auto [vor, nach] = filter::wort_trenner(where, "and", anfang);
        // npos as length takes the rest of the text, the last condition. An AND with nothing
        // before it gives an empty piece, which bedingung_lesen rejects.
        std::string_view teil = where.substr(anfang, vor == std::string_view::npos ? std::string_view::npos : vor - anfang);
        bedingungen.push_back(bedingung_lesen(teil));
        if (vor == std::string_view::npos) break;
        anfang = nach;
    }
    return bedingungen;
}

bool erfuellt(const Zeile& zeile, const std::vector<Bedingung>& bedingungen) {
    return std::all_of(bedingungen.begin(), bedingungen.end(),
                       [&](const Bedingung& b) { return bedingung_gilt(zeile, b); });
}

}  // namespace nimbo
