/*
 * A filter text becomes a tree here, and rows are then tested against that tree. filter_lesen
 * hands the text to Leser, which has zerlegen cut it into tokens and then descends through oder,
 * und, einheit and bedingung, building an Ausdruck on the way back. erfuellt walks the finished
 * tree and leaves each condition to bedingung_gilt, which uses vergleich or, for LIKE,
 * passt_zu_muster. Tokens keep their offsets into the original text, so a refusal can quote the
 * faulty condition as written. text_literal is the writing side: the doubled quotes it produces
 * are undone by zerlegen.
 */
#include "nimbo/verbindung/filter.h"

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

// Stops at each run of white space and looks for the word right behind it; if it is not there, the
// search resumes at the end of the run, since a match must begin with white space. In "a  AND b"
// the word "and" gives {1, 7}: the run starts at 1 and "b" stands at 7.
std::pair<std::size_t, std::size_t> wort_trenner(std::string_view text, std::string_view wort, std::size_t ab) {
    std::size_t i = ab;
    while (i < text.size()) {
        if (!leer_zeichen(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && leer_zeichen(text[j])) ++j;
        // The strict "<" guarantees a character behind the word for the white-space test, so a
        // word at the very end of the text is no separator.
        if (j + wort.size() < text.size() && gleich_ohne_fall(text.substr(j, wort.size()), wort) &&
            leer_zeichen(text[j + wort.size()])) {
            std::size_t k = j + wort.size();
            while (k < text.size() && leer_zeichen(text[k])) ++k;
            return {i, k};
        }
        i = j;
    }
    return {std::string_view::npos, std::string_view::npos};
}

// The magnitude is collected unsigned and the sign applied last, because the smallest 64-bit
// integer has a magnitude one larger than the largest positive one.
std::optional<std::int64_t> ganzzahl(std::string_view t) {
    std::string_view ziffern = t;
    if (!ziffern.empty() && (ziffern.front() == '+' || ziffern.front() == '-')) ziffern.remove_prefix(1);
    if (ziffern.empty() || !std::all_of(ziffern.begin(), ziffern.end(), core::ist_ziffer))
        return std::nullopt;
    bool negativ = t.front() == '-';
    std::uint64_t wert = 0;
    for (char c : ziffern) {
        std::uint64_t z = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently: wert * 10 +
        // z fits exactly when wert is at most (max - z) / 10.
        if (wert > (std::numeric_limits<std::uint64_t>::max() - z) / 10) return std::nullopt;
        wert = wert * 10 + z;
    }
    std::uint64_t grenze = negativ ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                   : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (wert > grenze) return std::nullopt;
    // The magnitude 2^63 has no positive counterpart in int64_t, so the minimum is returned
    // directly instead of being negated.
    if (negativ) return wert == grenze ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(wert);
    return static_cast<std::int64_t>(wert);
}

// Greedy with a return to the last "%": each "%" is tried with ever longer runs only until the
// next one matches, so the cost stays text length times pattern length.
bool passt_zu_muster(std::string_view text, std::string_view muster) {
    // Working on code points lets "_" consume one whole character, even one that takes several
    // bytes in UTF-8.
    const std::vector<char32_t> t = core::code_points(core::klein(text));
    const std::vector<char32_t> m = core::code_points(core::klein(muster));
    std::size_t i = 0, j = 0;
    // stern is the position of the last "%" met in the pattern, gemerkt the text position up to
    // which that "%" has swallowed characters.
    std::size_t stern = std::string_view::npos, gemerkt = 0;
    while (i < t.size()) {
        if (j < m.size() && m[j] == U'%') {
            stern = j++;
            gemerkt = i;
        } else if (j < m.size() && (m[j] == U'_' || m[j] == t[i])) {
            ++i;
            ++j;
        } else if (stern != std::string_view::npos) {
            // On a mismatch the last "%" swallows one more character and the pattern restarts
            // behind it. With "aab" and "%ab", the first "a" matches, "b" fails against the second
            // "a", and the retry from position 1 succeeds.
            j = stern + 1;
            i = ++gemerkt;
        } else {
            return false;
        }
    }
    while (j < m.size() && m[j] == U'%') ++j;
    // Left-over "%" signs stand for empty runs, so "ab" meets "ab%"; another character left in the
    // pattern means the text was too short.
    return j == m.size();
}

}  // namespace filter

namespace {

using filter::gleich_ohne_fall;
using filter::leer_zeichen;
using filter::ohne_leerraum;

// Bytes of non-ASCII code points count as word characters, so that field names with umlauts
// are read as one name.
bool wort_zeichen(char c) {
    // std::isalnum is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes.
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// Characters that end a bare word: they are tokens of their own or start one.
bool trenn_zeichen(char c) {
    return leer_zeichen(c) || c == '(' || c == ')' || c == ',' || c == '\'' || c == '<' || c == '>' || c == '=' ||
           c == '!';
}
bool operator_zeichen(char c) { return c == '<' || c == '>' || c == '=' || c == '!'; }

// anfang and ende are byte offsets into the filter text, ende being one past the last byte;
// bedingung_falsch cuts its message out with them. offen marks a quoted text whose closing quote
// is missing.
struct Token {
    enum class Art { wort, text, offen, auf, zu, komma, vergleich };
    Art art;
    std::size_t anfang = 0;
    std::size_t ende = 0;
    std::string text;   // a word or operator as written; a quoted text without its quotes
};

// Refuses nothing itself: odd characters end up in words or operators that Leser then rejects.
// "a>=5" gives the tokens "a", ">=" and "5" without needing blanks. ende is always past i, so each
// pass advances.
std::vector<Token> zerlegen(std::string_view w) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < w.size()) {
        const char c = w[i];
        if (leer_zeichen(c)) {
            ++i;
            continue;
        }
        Token t{Token::Art::wort, i, i + 1, {}};
        if (c == '(' || c == ')' || c == ',') {
            t.art = c == '(' ? Token::Art::auf : (c == ')' ? Token::Art::zu : Token::Art::komma);
        } else if (c == '\'') {
            // A doubled quote stands for one; a quote without its partner leaves the rest of
            // the filter an open text, which no condition accepts.
            t.art = Token::Art::offen;
            // For 'it''s' the pair in the middle adds one quote and skips two characters, giving
            // the text it's.
            std::size_t j = i + 1;
            while (j < w.size()) {
                if (w[j] != '\'') {
                    t.text += w[j++];
                } else if (j + 1 < w.size() && w[j + 1] == '\'') {
                    t.text += '\'';
                    j += 2;
                } else {
                    t.art = Token::Art::text;
                    ++j;
                    break;
                }
            }
            t.ende = j;
        } else if (operator_zeichen(c)) {
            // Adjacent operator characters form one token, so "<>" reaches bedingung as a single
            // unknown operator and is refused there.
            t.art = Token::Art::vergleich;
            while (t.ende < w.size() && operator_zeichen(w[t.ende])) ++t.ende;
        } else {
            while (t.ende < w.size() && !trenn_zeichen(w[t.ende])) ++t.ende;
        }
        if (t.art == Token::Art::wort || t.art == Token::Art::vergleich) t.text = std::string(w.substr(i, t.ende - i));
        i = t.ende;
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// The text is kept beside the number because LIKE reads the text: LIKE 42 uses "42" as its
// pattern. A quoted '42' does not come through here and stays a text.
Literal literal_aus_wort(const std::string& wort) {
    Literal l;
    l.text = wort;
    if (auto z = filter::ganzzahl(wort)) {
        l.ist_zahl = true;
        l.zahl = *z;
    }
    return l;
}

// Needed because zerlegen lets a bare word hold whatever is not a separator; "a.b" is one word but
// no field name.
bool ist_feldname(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return wort_zeichen(c) || c == '-'; });
}

// Brackets are not separators, so they arrive as part of the word and are taken off here.
std::string_view ohne_klammern(std::string_view feld) {
    if (!feld.empty() && feld.front() == '[') feld.remove_prefix(1);
    if (!feld.empty() && feld.back() == ']') feld.remove_suffix(1);
    return feld;
}

// A recursive-descent reader: pos_ is the next unread token, and each method moves it past what it
// accepts. where_ is only a view, so the filter text must outlive the reader. Token pointers stay
// valid because tokens_ does not change after construction.
class Leser {
public:
    explicit Leser(std::string_view where) : where_(where), tokens_(zerlegen(where)) {}

    Ausdruck lesen() {
        // The default Ausdruck is an und without parts, which each row meets.
        if (tokens_.empty()) return {};
        Ausdruck a = oder(0);
        if (pos_ < tokens_.size()) ganz_falsch();   // a ")" without its "("
        return a;
    }

private:
    // nullptr at the end of the tokens; ist and ist_wort answer false for it, so callers need no
    // separate end test.
    const Token* vorne() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
    bool ist_wort(const Token* t, std::string_view wort) const {
        return t && t->art == Token::Art::wort && gleich_ohne_fall(t->text, wort);
    }
    bool ist(const Token* t, Token::Art art) const { return t && t->art == art; }

    // Each operand is a whole und chain, which makes AND bind closer: "a=1 OR b=2 AND c=3" becomes
    // an oder of a=1 and an und of the other two.
    Ausdruck oder(std::size_t tiefe) {
        Ausdruck a;
        a.art = Ausdruck::Art::oder;
        a.teile.push_back(und(tiefe));
        while (ist_wort(vorne(), "or")) {
            ++pos_;
            a.teile.push_back(und(tiefe));
        }
        // A single operand is returned itself, so parentheses and lone conditions add no extra
        // level to the tree.
        if (a.teile.size() == 1) return std::move(a.teile.front());
        return a;
    }

    Ausdruck und(std::size_t tiefe) {
        Ausdruck a;
        a.teile.push_back(einheit(tiefe));
        while (ist_wort(vorne(), "and")) {
            ++pos_;
            a.teile.push_back(einheit(tiefe));
        }
        if (a.teile.size() == 1) return std::move(a.teile.front());
        return a;
    }

    Ausdruck einheit(std::size_t tiefe) {
        if (!ist(vorne(), Token::Art::auf)) {
            Ausdruck a;
            a.art = Ausdruck::Art::bedingung;
            a.bedingung = bedingung();
            return a;
        }
        // tiefe counts the parentheses already open, so the 64th is still accepted and the 65th
        // refused, before the recursion goes deeper.
        if (tiefe + 1 > MAX_KLAMMERTIEFE) ganz_falsch();
        ++pos_;
        Ausdruck a = oder(tiefe + 1);
        if (!ist(vorne(), Token::Art::zu)) ganz_falsch();
        ++pos_;
        return a;
    }

    // anfang stays on the first token so that a refusal at whatever point quotes the condition
    // from its beginning.
    Bedingung bedingung() {
        const std::size_t anfang = pos_;
        const Token* name = vorne();
        if (!ist(name, Token::Art::wort)) bedingung_falsch(anfang);
        ++pos_;
        Bedingung b;
        std::string_view feld = name->text;
        const Token* op = vorne();
        // A name that runs into "IN" without a blank ("NameIN ('a')") gives the two letters
        // back, as the plain pattern of name, operator and rest reads it.
        if (ist(op, Token::Art::auf) && feld.size() > 2 && gleich_ohne_fall(feld.substr(feld.size() - 2), "in")) {
            feld.remove_suffix(2);
            // pos_ stays where it is: the operator came out of the name token, and the IN branch
            // below expects the parenthesis next.
            b.op = "IN";
        } else if (ist(op, Token::Art::vergleich) &&
                   (op->text == ">=" || op->text == "<=" || op->text == "=" || op->text == ">" || op->text == "<")) {
            b.op = op->text;
            ++pos_;
        } else if (ist_wort(op, "in") || ist_wort(op, "like")) {
            // Stored in capitals whatever the spelling, because bedingung_gilt compares the
            // operator exactly.
            b.op = ist_wort(op, "in") ? "IN" : "LIKE";
            ++pos_;
        } else {
            bedingung_falsch(anfang);
        }
        // Done after a glued "IN" has been cut off, since in "[Name]IN (" the closing bracket is
        // last only then.
        feld = ohne_klammern(feld);
        if (!ist_feldname(feld)) bedingung_falsch(anfang);
        b.feld = std::string(feld);

        if (b.op == "IN") {
            if (!ist(vorne(), Token::Art::auf)) bedingung_falsch(anfang);
            ++pos_;
            // Commas are merely skipped, and "IN ()" gives an empty list that no row meets. When
            // the tokens run out, vorne() is null and the last branch refuses the condition, which
            // ends the loop.
            while (!ist(vorne(), Token::Art::zu)) {
                const Token* t = vorne();
                if (ist(t, Token::Art::text)) {
                    Literal l;
                    l.text = t->text;
                    b.werte.push_back(std::move(l));
                } else if (ist(t, Token::Art::wort)) {
                    b.werte.push_back(literal_aus_wort(t->text));
                } else if (!ist(t, Token::Art::komma)) {
                    bedingung_falsch(anfang);
                }
                ++pos_;
            }
            ++pos_;
        } else {
            // A bare AND or OR is a keyword, not a value: "a = AND b = 1" is refused with the
            // message "a =". Quoted, the same word is a text.
            const Token* t = vorne();
            if (ist(t, Token::Art::text)) {
                Literal l;
                l.text = t->text;
                b.werte.push_back(std::move(l));
            } else if (ist(t, Token::Art::wort) && !ist_wort(t, "and") && !ist_wort(t, "or")) {
                b.werte.push_back(literal_aus_wort(t->text));
            } else {
                bedingung_falsch(anfang);
            }
            ++pos_;
        }
        // Without this test "a = 1 b" would be noticed only in lesen, which reports the whole
        // filter instead of this condition.
        const Token* danach = vorne();
        if (danach && !ist(danach, Token::Art::zu) && !ist_wort(danach, "and") && !ist_wort(danach, "or"))
            bedingung_falsch(anfang);
        return b;
    }

    // The condition from its first token up to the AND, OR or ")" that ends it.
    [[noreturn]] void bedingung_falsch(std::size_t anfang) const {
        // Counting parentheses keeps an AND or OR inside an IN list from ending the excerpt early.
        // In "a = 1 AND b ! 2 OR c = 3" the message is "b ! 2".
        std::size_t tiefe = 0;
        std::size_t ende = anfang;
        for (; ende < tokens_.size(); ++ende) {
            const Token& t = tokens_[ende];
            if (t.art == Token::Art::auf) {
                ++tiefe;
            } else if (t.art == Token::Art::zu) {
                if (tiefe == 0) break;
                --tiefe;
            } else if (tiefe == 0 && (ist_wort(&t, "and") || ist_wort(&t, "or"))) {
                break;
            }
        }
        // No token belongs to the condition, as after a dangling AND; there is nothing to cut out,
        // and ende - 1 would not be one of its tokens.
        if (ende == anfang) ganz_falsch();
        const std::size_t von = tokens_[anfang].anfang;
        throw core::WertFehler(std::string(where_.substr(von, tokens_[ende - 1].ende - von)));
    }
    [[noreturn]] void ganz_falsch() const { throw core::WertFehler(std::string(ohne_leerraum(where_))); }

    std::string_view where_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

// Three-way comparison of a stored value with a literal; nullopt when they cannot be compared
// (an integer literal against a text, for instance).
std::optional<int> vergleich(const json::value& v, const Literal& l) {
    auto vorzeichen = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    // A text literal turns the comparison into one of texts, character by character: a stored text
    // "10" counts as less than '9'.
    if (!l.ist_zahl) {
        std::string t = core::textform(v);
        int r = t.compare(l.text);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    switch (v.kind()) {
        case json::kind::int64: return vorzeichen(v.get_int64(), l.zahl);
        case json::kind::uint64:
            // A negative literal lies below each unsigned value; the cast below would turn it into
            // a huge positive number.
            if (l.zahl < 0) return 1;
            return vorzeichen(v.get_uint64(), static_cast<std::uint64_t>(l.zahl));
        case json::kind::double_: return vorzeichen(v.get_double(), static_cast<double>(l.zahl));
        // Truth values count as 1 and 0, so a stored true meets "= 1".
        case json::kind::bool_: return vorzeichen(std::int64_t{v.get_bool() ? 1 : 0}, l.zahl);
        default: return std::nullopt;
    }
}

// A null value is sorted out before vergleich or the LIKE test sees it, so even a comparison with
// '' fails for it.
bool bedingung_gilt(const Zeile& zeile, const Bedingung& b) {
    auto it = zeile.find(b.feld);
    if (it == zeile.end() || it->value().is_null()) return false;
    const json::value& v = it->value();
    if (b.op == "IN") {
        return std::any_of(b.werte.begin(), b.werte.end(), [&](const Literal& l) {
            auto r = vergleich(v, l);
            return r && *r == 0;
        });
    }
    if (b.op == "LIKE") return filter::passt_zu_muster(core::textform(v), b.werte.front().text);
    // front() relies on bedingung storing exactly one value for each operator except IN.
    auto r = vergleich(v, b.werte.front());
    if (!r) return false;
    if (b.op == ">=") return *r >= 0;
    if (b.op == "<=") return *r <= 0;
    if (b.op == ">") return *r > 0;
    if (b.op == "<") return *r < 0;
    return *r == 0;
}

}  // namespace

Ausdruck filter_lesen(std::string_view where) { return Leser(where).lesen(); }

// Stops at the first part that decides the result. An und without parts is met, because all_of is
// true for an empty range. The recursion is as deep as the tree, which MAX_KLAMMERTIEFE bounds for
// filters read by filter_lesen.
bool erfuellt(const Zeile& zeile, const Ausdruck& filter) {
    auto gilt = [&](const Ausdruck& teil) { return erfuellt(zeile, teil); };
    switch (filter.art) {
        case Ausdruck::Art::bedingung: return bedingung_gilt(zeile, filter.bedingung);
        case Ausdruck::Art::oder: return std::any_of(filter.teile.begin(), filter.teile.end(), gilt);
        case Ausdruck::Art::und: break;
    }
    return std::all_of(filter.teile.begin(), filter.teile.end(), gilt);
}

std::string text_literal(std::string_view text) {
    std::string aus = "'";
    for (char c : text) {
        // Adds the extra quote before the original one: it's becomes 'it''s'.
        if (c == '\'') aus += '\'';
        aus += c;
    }
    return aus + "'";
}

}  // namespace nimbo
