/*
 * Builds text from JSON values in layers. literal walks a value recursively, calling itself for
 * the elements of lists and maps, and passes each text and key to text_literal for quoting and
 * escaping. textform goes ahead of it to hand out a top-level text bare, and text_von goes ahead
 * of textform to turn null or an absent member into an empty text.
 */
#include "core/textform.h"

#include <cmath>
#include <utf8proc.h>

#include "core/json.h"
#include "core/text.h"

namespace core {

namespace {

// Decides by Unicode category, where controls, format characters, surrogates, private use,
// unassigned code points and separators count as unprintable. The plain space is itself a ZS
// separator, so it has to be let through before the switch.
bool druckbar(char32_t zeichen) {
    if (zeichen == U' ') return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(zeichen))) {
        case UTF8PROC_CATEGORY_CC: case UTF8PROC_CATEGORY_CF: case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO: case UTF8PROC_CATEGORY_CN: case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: case UTF8PROC_CATEGORY_ZS:
            return false;
        default:
            return true;
    }
}

std::string text_literal(std::string_view text) {
    const bool doppelt = text.find('\'') != std::string_view::npos &&
                         text.find('"') == std::string_view::npos;
    const char quote = doppelt ? '"' : '\'';
    std::string aus(1, quote);
    for (char32_t z : code_points(text)) {
        // Only the quote in use is escaped, so a double quote inside single quotes stays bare.
        // Both characters compared are ASCII, so the cast to char loses nothing.
        if (z == static_cast<char32_t>(quote) || z == U'\\') {
            aus += '\\';
            aus += static_cast<char>(z);
        } else if (z == U'\n') {
            aus += "\\n";
        } else if (z == U'\r') {
            aus += "\\r";
        } else if (z == U'\t') {
            aus += "\\t";
        } else if (druckbar(z)) {
            aus += utf8(z);
        } else if (z < 0x100) {
            aus += "\\x";
            hex_anhaengen(aus, z, 2);
        } else if (z < 0x10000) {
            aus += "\\u";
            hex_anhaengen(aus, z, 4);
        } else {
            aus += "\\U";
            hex_anhaengen(aus, z, 8);
        }
    }
    aus += quote;
    return aus;
}

std::string double_form(double zahl) {
    // Not-a-number and the infinities have no literal; their text form is the short word.
    if (std::isnan(zahl)) return "nan";
    if (std::isinf(zahl)) return zahl < 0 ? "-inf" : "inf";
    return zahl_text(zahl);
}

}  // namespace

std::string literal(const boost::json::value& wert) {
    switch (wert.kind()) {
        case boost::json::kind::null: return "None";
        case boost::json::kind::bool_: return wert.get_bool() ? "True" : "False";
        case boost::json::kind::int64: return std::to_string(wert.get_int64());
        case boost::json::kind::uint64: return std::to_string(wert.get_uint64());
        case boost::json::kind::double_: return double_form(wert.get_double());
        case boost::json::kind::string: return text_literal(wert.get_string());
        case boost::json::kind::array: {
            std::string aus = "[";
            bool erstes = true;
            for (const auto& element : wert.get_array()) {
                if (!erstes) aus += ", ";
                erstes = false;
                aus += literal(element);
            }
            return aus + "]";
        }
        case boost::json::kind::object: {
            std::string aus = "{";
            bool erstes = true;
            for (const auto& [schluessel, element] : wert.get_object()) {
                if (!erstes) aus += ", ";
                erstes = false;
                aus += text_literal(schluessel);
                aus += ": ";
                aus += literal(element);
            }
            return aus + "}";
        }
    }
    // Reached only by a kind that matches no case above.
    return {};
}

std::string textform(const boost::json::value& wert) {
    if (wert.is_string()) return std::string(wert.get_string());
    return literal(wert);
}

std::string textform(const boost::json::value* wert) { return wert ? textform(*wert) : "None"; }

// Null must be caught here, because textform would give None for it.
std::string text_von(const boost::json::value& wert) { return wert.is_null() ? std::string() : textform(wert); }

std::string text_von(const boost::json::value* wert) { return wert ? text_von(*wert) : std::string(); }

std::string text_von(const boost::json::object& objekt, std::string_view schluessel) {
    // if_contains yields nullptr for a missing key, which the pointer overload turns into the
    // empty text.
    return text_von(objekt.if_contains(schluessel));
}

}  // namespace core
