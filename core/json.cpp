#include "core/json.h"

#include <boost/json/basic_parser_impl.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json_zufuhr.h"
#include "core/pfad.h"
#include "core/text.h"

namespace core {

namespace {

// Builds the value while Boost's parser checks the grammar, on Boost's value stack, which sizes
// every container once and lets a repeated key keep its last value at its first place. A handler
// of our own is needed for the numbers: Boost 1.81 does not round every decimal to the nearest
// double, so doubles are converted again from their text with std::from_chars, which does.
struct Aufbau {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    json::value_stack stapel;
    std::string zahltext;   // number text that arrives in pieces
    bool ueberlauf = false; // a number beyond the range of a double stopped the parser

    explicit Aufbau(json::storage_ptr speicher) { stapel.reset(std::move(speicher)); }

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }
    bool on_array_begin(boost::system::error_code&) { return true; }
    bool on_array_end(std::size_t n, boost::system::error_code&) {
        stapel.push_array(n);
        return true;
    }
    bool on_object_begin(boost::system::error_code&) { return true; }
    bool on_object_end(std::size_t n, boost::system::error_code&) {
        stapel.push_object(n);
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, boost::system::error_code&) {
        stapel.push_chars(s);
        return true;
    }
    bool on_string(json::string_view s, std::size_t, boost::system::error_code&) {
        stapel.push_string(s);
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&) {
        stapel.push_chars(s);
        return true;
    }
    bool on_key(json::string_view s, std::size_t, boost::system::error_code&) {
        stapel.push_key(s);
        return true;
    }
    bool on_number_part(json::string_view s, boost::system::error_code&) {
        zahltext.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, json::string_view, boost::system::error_code&) {
        zahltext.clear();
        stapel.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, boost::system::error_code&) {
        zahltext.clear();
        stapel.push_uint64(u);
        return true;
    }
    bool on_double(double d, json::string_view s, boost::system::error_code& ec) {
        // Nearly always the whole number arrives at once; the piece buffer is for the rest.
        std::string_view text(s.data(), s.size());
        if (!zahltext.empty()) {
            zahltext.append(s.data(), s.size());
            text = zahltext;
        }
        const std::optional<double> genau = double_genau(text, d);
        if (!genau) {
            ueberlauf = true;
            ec = json::error::exponent_overflow;
            return false;
        }
        zahltext.clear();
        stapel.push_double(*genau);
        return true;
    }
    bool on_bool(bool b, boost::system::error_code&) {
        stapel.push_bool(b);
        return true;
    }
    bool on_null(boost::system::error_code&) {
        stapel.push_null();
        return true;
    }
    bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(json::string_view, boost::system::error_code&) { return true; }
};

// Bytes that a JSON string cannot hold as they are.
constexpr auto MASKIERT = [] {
    std::array<bool, 256> tabelle{};
    for (int b = 0; b < 0x20; ++b) tabelle[b] = true;
    tabelle['"'] = tabelle['\\'] = true;
    return tabelle;
}();

void escape_in(std::string& aus, std::string_view text, bool geprueft = false) {
    // A NUL is escaped like every control character, so only the repair of invalid UTF-8 is
    // needed besides the escapes. The check for it runs only from the first byte beyond ASCII,
    // once over the rest of the text; most texts have none.
    const std::size_t anfang = aus.size();
    aus += '"';
    constexpr std::uint64_t EINS = 0x0101010101010101ull, HOCH = 0x8080808080808080ull;
    const auto null_byte = [](std::uint64_t v) { return (v - EINS) & ~v & HOCH; };
    // Runs of plain bytes are copied in one piece; most texts are one run.
    std::size_t lauf = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Eight bytes at a time while none of them is a control character, quote or backslash,
        // nor, before the check, beyond ASCII.
        if (i + 8 <= text.size()) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + i, 8);
            const std::uint64_t besonders = ((w - 0x20 * EINS) & ~w & HOCH) | null_byte(w ^ ('"' * EINS)) |
                                            null_byte(w ^ ('\\' * EINS)) | (geprueft ? 0 : w & HOCH);
            if (!besonders) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = static_cast<unsigned char>(text[i++]);
        if (b >= 0x80) {
            if (geprueft) continue;
            if (utf8_fehlerstelle(text.substr(i - 1)) != std::string_view::npos) {
                aus.resize(anfang);
                escape_in(aus, utf8_ersetzt(text), true);
                return;
            }
            geprueft = true;
            continue;
        }
        if (!MASKIERT[b]) continue;
        aus.append(text.data() + lauf, i - 1 - lauf);
        lauf = i;
        switch (b) {
            case '"': aus += "\\\""; break;
            case '\\': aus += "\\\\"; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            case '\t': aus += "\\t"; break;
            case '\b': aus += "\\b"; break;
            case '\f': aus += "\\f"; break;
            default: {
                const char folge[6] = {'\\', 'u', '0', '0', hex_ziffer(b >> 4), hex_ziffer(b)};
                aus.append(folge, 6);
            }
        }
    }
    aus.append(text.data() + lauf, text.size() - lauf);
    aus += '"';
}

template <class Ganz>
void ganz_anhaengen(std::string& aus, Ganz zahl) {
    char puffer[24];
    const auto ende = std::to_chars(puffer, puffer + sizeof puffer, zahl).ptr;
    aus.append(puffer, static_cast<std::size_t>(ende - puffer));
}

// The text of zahl_text into `puffer`; returns its end. 32 bytes always suffice: at most 17
// significant digits, a sign, a point, up to four leading zeros or an exponent of five.
char* zahl_schreiben(char* puffer, double zahl) {
    const auto kopie = [](char* p, std::string_view t) { return std::copy(t.begin(), t.end(), p); };
    // JSON has no such numbers: a value that a computation left without one is written as
    // missing, so that every file written stays readable.
    if (!std::isfinite(zahl)) return kopie(puffer, "null");

    // The shortest round-trip digits, in scientific form: "-d.ddde±XX".
    char sci[40];
    const char* const sci_ende = std::to_chars(sci, sci + sizeof sci, zahl, std::chars_format::scientific).ptr;
    const char* c = sci;
    char* p = puffer;
    if (*c == '-') {
        *p++ = '-';
        ++c;
    }
    char ziffern[24];
    std::size_t anzahl = 0;
    for (; *c != 'e'; ++c)
        if (*c != '.') ziffern[anzahl++] = *c;
    ++c;
    if (*c == '+') ++c;
    int exponent = 0;
    std::from_chars(c, sci_ende, exponent);

    if (exponent < -4 || exponent >= 16) {
        *p++ = ziffern[0];
        if (anzahl > 1) {
            *p++ = '.';
            p = std::copy(ziffern + 1, ziffern + anzahl, p);
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int betrag = exponent < 0 ? -exponent : exponent;
        if (betrag < 10) *p++ = '0';
        p = std::to_chars(p, p + 4, betrag).ptr;
    } else if (exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, -exponent - 1, '0');
        p = std::copy(ziffern, ziffern + anzahl, p);
    } else {
        const std::size_t ganz = static_cast<std::size_t>(exponent) + 1;
        if (anzahl <= ganz) {
            p = std::copy(ziffern, ziffern + anzahl, p);
            p = std::fill_n(p, ganz - anzahl, '0');
            *p++ = '.';
            *p++ = '0';
        } else {
            p = std::copy(ziffern, ziffern + ganz, p);
            *p++ = '.';
            p = std::copy(ziffern + ganz, ziffern + anzahl, p);
        }
    }
    return p;
}

void zeilenumbruch(std::string& aus, int einzug, int tiefe) {
    // The line break and the indentation of the usual depths in one piece.
    static constexpr std::string_view ANFANG = "\n                                ";
    const std::size_t leer = static_cast<std::size_t>(einzug) * static_cast<std::size_t>(tiefe);
    if (leer < ANFANG.size()) {
        aus.append(ANFANG.data(), leer + 1);
        return;
    }
    aus += '\n';
    aus.append(leer, ' ');
}

void schreiben(std::string& aus, const json::value& wert, int einzug, int tiefe) {
    switch (wert.kind()) {
        case json::kind::null: aus += "null"; break;
        case json::kind::bool_: aus += wert.get_bool() ? "true" : "false"; break;
        case json::kind::int64: ganz_anhaengen(aus, wert.get_int64()); break;
        case json::kind::uint64: ganz_anhaengen(aus, wert.get_uint64()); break;
        case json::kind::double_: {
            char puffer[32];
            aus.append(puffer, zahl_schreiben(puffer, wert.get_double()));
            break;
        }
        case json::kind::string: escape_in(aus, wert.get_string()); break;
        case json::kind::array: {
            const json::array& liste = wert.get_array();
            if (liste.empty()) {
                aus += "[]";
                break;
            }
            aus += '[';
            bool erstes = true;
            for (const json::value& element : liste) {
                if (!erstes) aus += einzug > 0 ? "," : ", ";
                erstes = false;
                if (einzug > 0) zeilenumbruch(aus, einzug, tiefe + 1);
                schreiben(aus, element, einzug, tiefe + 1);
            }
            if (einzug > 0) zeilenumbruch(aus, einzug, tiefe);
            aus += ']';
            break;
        }
        case json::kind::object: {
            const json::object& objekt = wert.get_object();
            if (objekt.empty()) {
                aus += "{}";
                break;
            }
            aus += '{';
            bool erstes = true;
            for (const auto& [schluessel, element] : objekt) {
                if (!erstes) aus += einzug > 0 ? "," : ", ";
                erstes = false;
                if (einzug > 0) zeilenumbruch(aus, einzug, tiefe + 1);
                escape_in(aus, schluessel);
                aus += ": ";
                schreiben(aus, element, einzug, tiefe + 1);
            }
            if (einzug > 0) zeilenumbruch(aus, einzug, tiefe);
            aus += '}';
            break;
        }
    }
}

}  // namespace

std::optional<double> double_genau(std::string_view text, double gelesen) {
    double genau = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), genau);
    if (fehler == std::errc() && ende == text.data() + text.size()) return genau;
    if (fehler != std::errc::result_out_of_range) return gelesen;
    // Too small a magnitude rounds to zero, which is a value; too large a one has no value at
    // all. from_chars leaves its result unset then, so Boost's value tells the two apart.
    if (!std::isfinite(gelesen) || std::fabs(gelesen) >= 1.0) return std::nullopt;
    return std::signbit(gelesen) ? -0.0 : 0.0;
}

json::value json_lesen(std::string_view text, std::string_view quelle) {
    json::parse_options optionen;
    optionen.max_depth = JSON_MAX_TIEFE;
    // The whole document lives in one arena that the value owns through its storage pointer:
    // no allocation per string or container, nothing to free one by one, and a large inventory
    // takes little more than its text. Memory is given back when the last value using it goes.
    json::basic_parser<Aufbau> parser(optionen, json::make_shared_resource<json::monotonic_resource>());
    // Through the feeder of the streaming readers, so that a fault is named as they name it.
    JsonZufuhr<Aufbau> zufuhr(parser, quelle);
    zufuhr.text(text);
    zufuhr.ende();
    return parser.handler().stapel.release();
}

json::value json_datei_lesen(const std::filesystem::path& pfad) {
    return json_lesen(datei_lesen(pfad), pfad_text(pfad));
}

json::value json_datei_lesen(const std::filesystem::path& pfad, std::size_t hoechstens) {
    return json_lesen(datei_lesen(pfad, hoechstens), pfad.string());
}

std::string json_ascii(std::string_view text, std::string_view auch) {
    std::string aus;
    aus.reserve(text.size() + text.size() / 8);
    const auto u = [&](unsigned c) {
        aus += "\\u";
        hex_anhaengen(aus, c, 4);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (auch.find(static_cast<char>(b)) != std::string_view::npos) u(b);
            else aus += static_cast<char>(b);
            ++i;
            continue;
        }
        const int laenge = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        unsigned c = b & (laenge == 4 ? 0x07u : laenge == 3 ? 0x0fu : 0x1fu);
        for (int k = 1; k < laenge; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3fu);
        i += static_cast<std::size_t>(laenge);
        if (c >= 0x10000) {
            c -= 0x10000;
            u(0xd800 + (c >> 10));
            u(0xdc00 + (c & 0x3ff));
        } else {
            u(c);
        }
    }
    return aus;
}

std::string json_text(const json::value& wert, JsonForm form) {
    std::string aus;
    schreiben(aus, wert, form.einzug, 0);
    return aus;
}

void json_schreiben(const std::filesystem::path& pfad, const json::value& wert, JsonForm form) {
    datei_schreiben(pfad, json_text(wert, form));
}

void JsonObjektText::schluessel_schreiben(std::string_view schluessel) {
    if (_felder++ == 0)
        _aus += '{';
    else
        _aus += _einzug > 0 ? "," : ", ";
    if (_einzug > 0) zeilenumbruch(_aus, _einzug, 1);
    escape_in(_aus, schluessel);
    _aus += ": ";
}

void JsonObjektText::feld(std::string_view schluessel, const json::value& wert) {
    schluessel_schreiben(schluessel);
    schreiben(_aus, wert, _einzug, 1);
}

void JsonObjektText::liste_beginnen(std::string_view schluessel) {
    schluessel_schreiben(schluessel);
    _elemente = 0;
}

void JsonObjektText::element_anfang(std::string& aus, JsonForm form, bool erstes) {
    if (erstes)
        aus += '[';
    else
        aus += form.einzug > 0 ? "," : ", ";
    if (form.einzug > 0) zeilenumbruch(aus, form.einzug, 2);
}

void JsonObjektText::element_text(std::string& aus, const json::value& wert, JsonForm form, bool erstes) {
    element_anfang(aus, form, erstes);
    schreiben(aus, wert, form.einzug, 2);
}

void JsonObjektText::element(const json::value& wert) {
    element_text(_aus, wert, JsonForm{_einzug}, _elemente++ == 0);
}

void JsonObjektText::elemente_anhaengen(std::string_view text, std::size_t anzahl) {
    _aus.append(text);
    _elemente += anzahl;
}

void JsonObjektText::liste_beenden() {
    if (_elemente == 0) {
        _aus += "[]";
        return;
    }
    if (_einzug > 0) zeilenumbruch(_aus, _einzug, 1);
    _aus += ']';
}

void JsonObjektText::beenden() {
    if (_felder == 0) {
        _aus += "{}";
        return;
    }
    if (_einzug > 0) zeilenumbruch(_aus, _einzug, 0);
    _aus += '}';
}

void JsonSchreiber::vor_wert() {
    if (_nach_schluessel) {
        _nach_schluessel = false;
        return;
    }
    if (_belegt.empty()) return;
    if (_belegt.back())
        _aus += _einzug > 0 ? "," : ", ";
    else
        _belegt.back() = 1;
    if (_einzug > 0) zeilenumbruch(_aus, _einzug, _tiefe + static_cast<int>(_belegt.size()));
}

void JsonSchreiber::schliessen(char zeichen) {
    // An empty container is its opening bracket and this one: "[]", "{}".
    const bool belegt = _belegt.back() != 0;
    _belegt.pop_back();
    if (belegt && _einzug > 0) zeilenumbruch(_aus, _einzug, _tiefe + static_cast<int>(_belegt.size()));
    _aus += zeichen;
}

void JsonSchreiber::objekt_beginnen() {
    vor_wert();
    _aus += '{';
    _belegt.push_back(0);
}

void JsonSchreiber::objekt_beenden() { schliessen('}'); }

void JsonSchreiber::liste_beginnen() {
    vor_wert();
    _aus += '[';
    _belegt.push_back(0);
}

void JsonSchreiber::liste_beenden() { schliessen(']'); }

void JsonSchreiber::schluessel(std::string_view schluessel) {
    vor_wert();
    escape_in(_aus, schluessel);
    _aus += ": ";
    _nach_schluessel = true;
}

void JsonSchreiber::null() {
    vor_wert();
    _aus += "null";
}

void JsonSchreiber::wahrheit(bool wert) {
    vor_wert();
    _aus += wert ? "true" : "false";
}

void JsonSchreiber::ganz(std::int64_t zahl) {
    vor_wert();
    ganz_anhaengen(_aus, zahl);
}

void JsonSchreiber::zahl(double zahl) {
    vor_wert();
    char puffer[32];
    _aus.append(puffer, zahl_schreiben(puffer, zahl));
}

void JsonSchreiber::text(std::string_view text) {
    vor_wert();
    escape_in(_aus, text);
}

void JsonSchreiber::wert(const json::value& wert) {
    vor_wert();
    schreiben(_aus, wert, _einzug, _tiefe + static_cast<int>(_belegt.size()));
}

std::string json_string(std::string_view text) {
    std::string aus;
    escape_in(aus, text);
    return aus;
}

std::string zahl_text(double zahl) {
    char puffer[32];
    return std::string(puffer, zahl_schreiben(puffer, zahl));
}

const json::value& feld(const json::object& objekt, std::string_view schluessel) {
    const json::value* wert = objekt.if_contains(schluessel);
    if (wert == nullptr) throw SchluesselFehlt(std::string(schluessel));
    return *wert;
}

const json::value* feld_oder_null(const json::object& objekt, std::string_view schluessel) {
    return objekt.if_contains(schluessel);
}

const json::value& wert_oder_null(const json::object& objekt, std::string_view schluessel) {
    static const json::value NULLWERT;
    const json::value* wert = objekt.if_contains(schluessel);
    return wert ? *wert : NULLWERT;
}

bool leer(const json::value& wert) { return wert.is_null() || (wert.is_string() && wert.get_string().empty()); }

bool leer(const json::value* wert) { return !wert || leer(*wert); }

bool wahr(const json::value& wert) {
    switch (wert.kind()) {
        case json::kind::null: return false;
        case json::kind::bool_: return wert.get_bool();
        case json::kind::int64: return wert.get_int64() != 0;
        case json::kind::uint64: return wert.get_uint64() != 0;
        case json::kind::double_: return wert.get_double() != 0.0;
        case json::kind::string: return !wert.get_string().empty();
        case json::kind::array: return !wert.get_array().empty();
        case json::kind::object: return !wert.get_object().empty();
    }
    return false;
}

}  // namespace core
