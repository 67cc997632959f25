// json — reading and byte-exact writing of JSON, on Boost.JSON values (objects keep key order).
// Reading accepts UTF-8 with or without byte-order mark; invalid UTF-8 or JSON throws
// core::WertFehler whose message names the source, what is wrong and where (line and column);
// so does a number whose magnitude no double can hold (1e999), while one too small for a
// double reads as zero.
// A repeated key keeps its last value, at the place of its first occurrence.
// A read document lives in one arena, its storage (boost::json::storage_ptr), which copies of its
// parts share and which is freed when the last value using it is destroyed. Assigning to a value
// never changes its storage, so a document is released by destroying it, not by assigning to it.
// Values of one document must not be copied from two threads at once.
// Writing never escapes non-ASCII; `"` and `\` are escaped, control characters as \n \r \t \b \f
// or \u00XX. Integers (int64, uint64) have no decimal point; doubles are written by zahl_text,
// a NaN or an infinity as null: no written file holds a number its reader would refuse. Invalid
// UTF-8 in texts and keys is repaired as by core::utf8_ersetzt (a NUL is escaped as \u0000).
#pragma once
#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace json = boost::json;

// How deeply a document may nest: deep enough for every file the suite reads, shallow enough
// that neither parsing nor the recursive writer and destructor can exhaust the stack. A reader
// of its own on Boost's parser uses the same limit, so a file one reader takes the other takes.
inline constexpr std::size_t JSON_MAX_TIEFE = 1000;

// The three layouts the suite's files use.
struct JsonForm {
    // 0: compact on one line, ", " between items and ": " after keys.
    // 1 or 2: indented by that many spaces per level, each item on its own line, "," at line end,
    // ": " after keys, "[]" and "{}" for empty containers, no trailing blanks, no final line break.
    int einzug = 0;
    static JsonForm kompakt() { return {0}; }
    static JsonForm eingerueckt(int n) { return {n}; }
};

// `quelle` names the text in error messages (usually the file path).
json::value json_lesen(std::string_view text, std::string_view quelle = "JSON");
json::value json_datei_lesen(const std::filesystem::path& pfad);   // DateiFehlt if missing
// With a size limit, refused as core::datei_lesen(pfad, hoechstens) refuses it.
json::value json_datei_lesen(const std::filesystem::path& pfad, std::size_t hoechstens);

std::string json_text(const json::value& wert, JsonForm form = JsonForm::kompakt());
// A JSON text of valid UTF-8 (as json_text writes it) with every non-ASCII character, and every
// ASCII character listed in `auch`, written as \u escapes (surrogate pairs beyond U+FFFF), the form
// writers that keep to ASCII produce. Outside strings JSON has no such characters, so the value
// read back is the same.
std::string json_ascii(std::string_view json_text, std::string_view auch = {});
// Writes json_text as UTF-8 without byte-order mark, atomically (see datei.h).
void json_schreiben(const std::filesystem::path& pfad, const json::value& wert, JsonForm form);

// For readers built on Boost's basic_parser: the double a number's whole text `text` stands for,
// read again with std::from_chars, since Boost 1.81 does not round every decimal to the nearest
// double; `gelesen` is Boost's value of it, kept when the text is not one number. Empty for a
// magnitude beyond the range of a double, which has no value (an infinity could not be written
// back as JSON); one too small reads as a zero of its sign. Allocates nothing.
std::optional<double> double_genau(std::string_view text, double gelesen);

// One JSON object written member by member, for documents too large to build as one value
// first: the text is exactly json_text of the object the members would make. A member whose
// value is a list may be written element by element between liste_beginnen and liste_beenden.
// The text goes to the end of `aus`, which must outlive the writer; it is complete after
// beenden. Calls out of this order give text that is no JSON.
class JsonObjektText {
public:
    JsonObjektText(std::string& aus, JsonForm form) : _aus(aus), _einzug(form.einzug) {}
    void feld(std::string_view schluessel, const json::value& wert);
    void liste_beginnen(std::string_view schluessel);
    void element(const json::value& wert);
    // For a long list made in parts on several threads: element_text gives the text element()
    // would add for `wert` (`erstes`: the list's first element), and elemente_anhaengen takes the
    // joined texts of `anzahl` such elements as if element() had been called for each.
    static void element_text(std::string& aus, const json::value& wert, JsonForm form, bool erstes);
    // What element_text writes before the element's value: a list element whose value is
    // written by a JsonSchreiber at depth 2 then gives the same text.
    static void element_anfang(std::string& aus, JsonForm form, bool erstes);
    void elemente_anhaengen(std::string_view text, std::size_t anzahl);
    void liste_beenden();
    void beenden();

private:
    void schluessel_schreiben(std::string_view schluessel);
    std::string& _aus;
    int _einzug;
    std::size_t _felder = 0;
    std::size_t _elemente = 0;
};

// One JSON value written piece by piece straight as text, for values too many to build as
// json::value first (a result's tickets): the text is exactly json_text of the value the calls
// describe, laid out as if it stood at nesting depth `tiefe` of a document in `form`. Inside an
// object each value follows its schluessel; a container is ended by the call matching its
// beginning. Once a value is complete the writer takes the next one, written right after it:
// a caller writing several puts what stands between them. The text goes to the end of `aus`,
// which must outlive the writer. Calls out of this order give text that is no JSON.
class JsonSchreiber {
public:
    JsonSchreiber(std::string& aus, JsonForm form, int tiefe = 0) : _aus(aus), _einzug(form.einzug), _tiefe(tiefe) {}
    void objekt_beginnen();
    void objekt_beenden();
    void liste_beginnen();
    void liste_beenden();
    void schluessel(std::string_view schluessel);
    void null();
    void wahrheit(bool wert);
    void ganz(std::int64_t zahl);
    void zahl(double zahl);   // as zahl_text writes it, a NaN or an infinity as null
    void text(std::string_view text);
    void wert(const json::value& wert);

private:
    // The separator and line break before a value or key, none after a key or at the top.
    void vor_wert();
    void schliessen(char zeichen);
    std::string& _aus;
    int _einzug;
    int _tiefe;
    std::vector<char> _belegt;   // per open container: whether it has an item yet
    bool _nach_schluessel = false;
};

// A JSON string literal with quotes, escaped as above.
std::string json_string(std::string_view text);

// Shortest round-trip text of a double, locale-independent: 240.0, 0.1, 1e-05, 1e+16, 1.5e+20.
// Whole numbers carry ".0"; exponent form below 1e-4 and from 1e16 on (absolute value);
// exponents have a sign and at least two digits. NaN and infinities have no number text: "null".
std::string zahl_text(double zahl);

// Convenience access that throws SchluesselFehlt when a key is missing.
const json::value& feld(const json::object& objekt, std::string_view schluessel);
// nullptr when the key is missing.
const json::value* feld_oder_null(const json::object& objekt, std::string_view schluessel);
// The value under the key, or a null value when the key is missing (the reference stays valid
// for the whole program), for data whose optional members read as null.
const json::value& wert_oder_null(const json::object& objekt, std::string_view schluessel);

// Truth of a value as the data's producers mean it: null, false, 0, 0.0, "" and empty lists and
// maps are false, everything else is true.
bool wahr(const json::value& wert);
// Whether a value has nothing to show: absent (nullptr), null or the empty text. Unlike for wahr,
// 0, false and empty lists and maps are something.
bool leer(const json::value& wert);
bool leer(const json::value* wert);

}  // namespace core
