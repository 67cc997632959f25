#include "core/json.h"

#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/text.h"

namespace core {

namespace {

// Deep enough for every file the suite reads, shallow enough that neither parsing nor the
// recursive writer and destructor can exhaust the stack.
constexpr std::size_t MAX_TIEFE = 1000;

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Builds the value while Boost's parser checks the grammar. A handler of our own is needed for
// the numbers: Boost 1.81 does not round every decimal to the nearest double, so doubles are
// converted again from their text with std::from_chars, which does.
struct Aufbau {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    struct Ebene {
        json::value behaelter;
        std::string schluessel;   // the key of the next member when behaelter is an object
    };
    std::vector<Ebene> stapel;
    json::value ergebnis;
    std::string teiltext;   // key, string or number text that arrives in pieces
    std::string zahltext;

    void ablegen(json::value wert) {
        if (stapel.empty()) {
            ergebnis = std::move(wert);
            return;
        }
        Ebene& oben = stapel.back();
        if (oben.behaelter.is_array()) {
            oben.behaelter.get_array().push_back(std::move(wert));
        } else {
            // A repeated key keeps its first position and takes the last value.
            oben.behaelter.get_object().insert_or_assign(oben.schluessel, std::move(wert));
        }
    }

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }
    bool on_array_begin(boost::system::error_code&) {
        stapel.push_back({json::array(), {}});
        return true;
    }
    void schliessen() {
        json::value fertig = std::move(stapel.back().behaelter);
        stapel.pop_back();
        ablegen(std::move(fertig));
    }
    bool on_array_end(std::size_t, boost::system::error_code&) {
        schliessen();
        return true;
    }
    bool on_object_begin(boost::system::error_code&) {
        stapel.push_back({json::object(), {}});
        return true;
    }
    bool on_object_end(std::size_t, boost::system::error_code&) {
        schliessen();
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, boost::system::error_code&) {
        teiltext.append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t, boost::system::error_code&) {
        teiltext.append(s.data(), s.size());
        ablegen(json::string(teiltext));
        teiltext.clear();
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&) {
        teiltext.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, boost::system::error_code&) {
        teiltext.append(s.data(), s.size());
        stapel.back().schluessel = std::move(teiltext);
        teiltext.clear();
        return true;
    }
    bool on_number_part(json::string_view s, boost::system::error_code&) {
        zahltext.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, json::string_view, boost::system::error_code&) {
        zahltext.clear();
        ablegen(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, boost::system::error_code&) {
        zahltext.clear();
        ablegen(u);
        return true;
    }
    bool on_double(double d, json::string_view s, boost::system::error_code&) {
        zahltext.append(s.data(), s.size());
        double genau = 0;
        const auto [ende, fehler] =
            std::from_chars(zahltext.data(), zahltext.data() + zahltext.size(), genau);
        // Out of range means overflow to infinity or underflow to zero; Boost's value has those.
        if (fehler == std::errc() && ende == zahltext.data() + zahltext.size()) d = genau;
        zahltext.clear();
        ablegen(d);
        return true;
    }
    bool on_bool(bool b, boost::system::error_code&) {
        ablegen(b);
        return true;
    }
    bool on_null(boost::system::error_code&) {
        ablegen(nullptr);
        return true;
    }
    bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(json::string_view, boost::system::error_code&) { return true; }
};

std::string fehlertext(const boost::system::error_code& ec) {
    using json::error;
    if (ec == error::syntax) return "Syntaxfehler";
    if (ec == error::extra_data) return "weitere Zeichen nach dem Ende des Werts";
    if (ec == error::incomplete) return "unerwartetes Ende, der Text ist unvollständig";
    if (ec == error::exponent_overflow) return "Exponent zu groß";
    if (ec == error::too_deep)
        return "zu tief verschachtelt (mehr als " + std::to_string(MAX_TIEFE) + " Ebenen)";
    if (ec == error::illegal_leading_surrogate || ec == error::illegal_trailing_surrogate ||
        ec == error::expected_utf16_escape)
        return "ungültiges UTF-16-Ersatzzeichenpaar in einer \\u-Folge";
    if (ec == error::expected_hex_digit) return "Hexadezimalziffer in einer \\u-Folge erwartet";
    if (ec == error::object_too_large || ec == error::array_too_large ||
        ec == error::key_too_large || ec == error::string_too_large)
        return "Wert zu groß";
    return ec.message();
}

// Line and column (both from 1, columns in code points) of a byte offset.
std::pair<std::size_t, std::size_t> zeile_spalte(std::string_view text, std::size_t stelle) {
    std::size_t zeile = 1;
    std::size_t zeilenanfang = 0;
    for (std::size_t i = 0; i < stelle && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++zeile;
            zeilenanfang = i + 1;
        }
    }
    const std::string_view bisher = text.substr(zeilenanfang, stelle - zeilenanfang);
    return {zeile, laenge(bisher) + 1};
}

// Offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t utf8_fehlerstelle(std::string_view text) {
    std::size_t gut = 0;
    // Checks growing prefixes at code-point boundaries; gueltiges_utf8 stays the one decoder.
    while (gut < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[gut]);
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (gut + n > text.size() || !gueltiges_utf8(text.substr(gut, n))) return gut;
        gut += n;
    }
    return std::string_view::npos;
}

void escape_in(std::string& aus, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    aus += '"';
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        switch (c) {
            case '"': aus += "\\\""; break;
            case '\\': aus += "\\\\"; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            case '\t': aus += "\\t"; break;
            case '\b': aus += "\\b"; break;
            case '\f': aus += "\\f"; break;
            default:
                if (b < 0x20) {
                    aus += "\\u00";
                    aus += HEX[b >> 4];
                    aus += HEX[b & 0xF];
                } else {
                    aus += c;
                }
        }
    }
    aus += '"';
}

void zeilenumbruch(std::string& aus, int einzug, int tiefe) {
    aus += '\n';
    aus.append(static_cast<std::size_t>(einzug) * static_cast<std::size_t>(tiefe), ' ');
}

void schreiben(std::string& aus, const json::value& wert, int einzug, int tiefe) {
    switch (wert.kind()) {
        case json::kind::null: aus += "null"; break;
        case json::kind::bool_: aus += wert.get_bool() ? "true" : "false"; break;
        case json::kind::int64: aus += std::to_string(wert.get_int64()); break;
        case json::kind::uint64: aus += std::to_string(wert.get_uint64()); break;
        case json::kind::double_: aus += zahl_text(wert.get_double()); break;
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

json::value json_lesen(std::string_view text, std::string_view quelle) {
    const std::size_t versatz = text.starts_with(BOM) ? BOM.size() : 0;
    const std::string_view inhalt = text.substr(versatz);

    const std::size_t falsch = utf8_fehlerstelle(inhalt);
    if (falsch != std::string_view::npos) {
        const auto [zeile, spalte] = zeile_spalte(inhalt, falsch);
        throw WertFehler(std::string(quelle) + ": ungültiges UTF-8 bei Byte " +
                         std::to_string(falsch + versatz) + " (Zeile " + std::to_string(zeile) +
                         ", Spalte " + std::to_string(spalte) + ")");
    }

    json::parse_options optionen;
    optionen.max_depth = MAX_TIEFE;
    json::basic_parser<Aufbau> parser(optionen);
    boost::system::error_code ec;
    const std::size_t gelesen = parser.write_some(false, inhalt.data(), inhalt.size(), ec);
    // The parser stops after the first complete value and its trailing white space.
    if (!ec && gelesen < inhalt.size()) ec = json::error::extra_data;
    if (ec) {
        const auto [zeile, spalte] = zeile_spalte(inhalt, gelesen);
        throw WertFehler(std::string(quelle) + ": ungültiges JSON in Zeile " +
                         std::to_string(zeile) + ", Spalte " + std::to_string(spalte) + ": " +
                         fehlertext(ec));
    }
    return std::move(parser.handler().ergebnis);
}

json::value json_datei_lesen(const std::filesystem::path& pfad) {
    return json_lesen(datei_lesen(pfad), pfad.string());
}

std::string json_text(const json::value& wert, JsonForm form) {
    std::string aus;
    schreiben(aus, wert, form.einzug, 0);
    return aus;
}

void json_schreiben(const std::filesystem::path& pfad, const json::value& wert, JsonForm form) {
    datei_schreiben(pfad, json_text(wert, form));
}

std::string json_string(std::string_view text) {
    std::string aus;
    escape_in(aus, text);
    return aus;
}

std::string zahl_text(double zahl) {
    if (std::isnan(zahl)) return "NaN";
    if (std::isinf(zahl)) return zahl < 0 ? "-Infinity" : "Infinity";

    // The shortest round-trip digits, in scientific form: "-d.ddde±XX".
    char puffer[64];
    const auto ende = std::to_chars(puffer, puffer + sizeof puffer, zahl, std::chars_format::scientific).ptr;
    const std::string_view sci(puffer, static_cast<std::size_t>(ende - puffer));
    const std::size_t e = sci.find('e');
    std::string_view mantisse = sci.substr(0, e);
    const bool negativ = mantisse.starts_with('-');
    if (negativ) mantisse.remove_prefix(1);
    std::string ziffern;
    for (char c : mantisse)
        if (c != '.') ziffern += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    std::string aus = negativ ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        aus += ziffern[0];
        if (ziffern.size() > 1) {
            aus += '.';
            aus += ziffern.substr(1);
        }
        aus += exponent < 0 ? "e-" : "e+";
        const int betrag = exponent < 0 ? -exponent : exponent;
        if (betrag < 10) aus += '0';
        aus += std::to_string(betrag);
    } else if (exponent < 0) {
        aus += "0.";
        aus.append(static_cast<std::size_t>(-exponent - 1), '0');
        aus += ziffern;
    } else {
        const std::size_t ganz = static_cast<std::size_t>(exponent) + 1;
        if (ziffern.size() <= ganz) {
            aus += ziffern;
            aus.append(ganz - ziffern.size(), '0');
            aus += ".0";
        } else {
            aus += ziffern.substr(0, ganz);
            aus += '.';
            aus += ziffern.substr(ganz);
        }
    }
    return aus;
}

const json::value& feld(const json::object& objekt, std::string_view schluessel) {
    const json::value* wert = objekt.if_contains(schluessel);
    if (wert == nullptr) throw SchluesselFehlt(std::string(schluessel));
    return *wert;
}

const json::value* feld_oder_null(const json::object& objekt, std::string_view schluessel) {
    return objekt.if_contains(schluessel);
}

}  // namespace core
