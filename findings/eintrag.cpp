/*
 * Reads single members out of parsed JSON as lists, texts, numbers and flags, and builds a few
 * German display texts. The optional readers go through wert, which yields null for a missing
 * member, so missing and null take the same branch; the mandatory ones go through core::feld. The
 * list and object readers return references, which hold only as long as the caller's document
 * does; the other results are values of their own.
 */
#include "findings/eintrag.h"

#include <cmath>
#include <cstdlib>
#include <utf8proc.h>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"

namespace befunde {

namespace {

// liste returns a reference, so the empty list must outlive the call; a local one would leave the
// reference dangling.
const json::array LEERE_LISTE;

std::string wo_text(std::string_view addon, std::string_view schluessel) {
    return std::string(addon) + ": '" + std::string(schluessel) + "'";
}

}  // namespace

const json::object& als_objekt(const json::value& wert, std::string_view wo) {
    const auto* objekt = wert.if_object();
    if (objekt == nullptr) throw core::WertFehler(std::string(wo) + " ist kein JSON-Objekt");
    return *objekt;
}

const json::array& pflicht_liste(const json::object& objekt, std::string_view schluessel,
                                 std::string_view addon) {
    const json::value& w = core::feld(objekt, schluessel);
    const auto* liste = w.if_array();
    // A member that is present but null also ends here, whereas liste reads it as empty.
    if (liste == nullptr) throw core::WertFehler(wo_text(addon, schluessel) + " ist keine Liste");
    return *liste;
}

const json::array& liste(const json::object& objekt, std::string_view schluessel,
                         std::string_view addon) {
    const json::value& w = wert(objekt, schluessel);
    if (w.is_null()) return LEERE_LISTE;
    const auto* liste = w.if_array();
    if (liste == nullptr) throw core::WertFehler(wo_text(addon, schluessel) + " ist keine Liste");
    return *liste;
}

std::string text(const json::object& objekt, std::string_view schluessel) {
    return core::strip(core::text_von(wert(objekt, schluessel)));
}

std::string pflicht_text(const json::object& objekt, std::string_view schluessel) {
    return core::strip(core::text_von(core::feld(objekt, schluessel)));
}

double zahl(const json::object& objekt, std::string_view schluessel, std::string_view addon,
            double standard) {
    const json::value& w = wert(objekt, schluessel);
    if (w.is_null()) return standard;
    // A JSON number is held as double, int64 or uint64, depending on how it was written, so each
    // kind is tested.
    if (w.is_double()) return w.get_double();
    if (w.is_int64()) return static_cast<double>(w.get_int64());
    if (w.is_uint64()) return static_cast<double>(w.get_uint64());
    if (const auto* s = w.if_string()) {
        std::string t = core::strip(*s);
        for (char& z : t)
            if (z == ',') z = '.';
        char* ende = nullptr;
        double d = std::strtod(t.c_str(), &ende);
        // The whole text must be consumed: "4,5" becomes "4.5" and is read, but "1.234,5" becomes
        // "1.234.5", where strtod stops at the second dot, and is refused. isfinite turns away
        // "inf" and "nan", which strtod accepts.
        if (!t.empty() && ende == t.c_str() + t.size() && std::isfinite(d)) return d;
    }
    throw core::WertFehler(wo_text(addon, schluessel) + " ist keine Zahl: " + core::literal(w));
}

std::vector<std::string> texte(const json::object& objekt, std::string_view schluessel) {
    std::vector<std::string> ergebnis;
    const json::value& w = wert(objekt, schluessel);
    // Shared by both forms of the member: ["a", null, " "] and the single text "a" both give one
    // entry, "a".
    auto aufnehmen = [&](const json::value& e) {
        if (e.is_null()) return;
        std::string t = core::strip(core::textform(e));
        if (!t.empty()) ergebnis.push_back(std::move(t));
    };
    if (const auto* liste = w.if_array()) {
        for (const auto& e : *liste) aufnehmen(e);
    } else {
        aufnehmen(w);
    }
    return ergebnis;
}

bool wahr(const json::object& objekt, std::string_view schluessel) {
    const json::value& w = wert(objekt, schluessel);
    if (w.is_bool()) return w.get_bool();
    if (w.is_int64()) return w.get_int64() != 0;
    if (w.is_uint64()) return w.get_uint64() != 0;
    if (w.is_double()) return w.get_double() != 0;
    if (const auto* s = w.if_string()) {
        // Stripped and lower-cased first, so " Nein " counts as false.
        std::string t = core::klein(core::strip(*s));
        return !t.empty() && t != "false" && t != "nein" && t != "0";
    }
    // Null, lists and objects end here.
    return false;
}

std::string zahl_text_kurz(double zahl) {
    // The bound keeps the cast within int64; infinity and NaN must not reach it. 1234.0 gives
    // "1.234", 4.5 goes on to komma_text.
    if (std::isfinite(zahl) && zahl == std::trunc(zahl) && std::fabs(zahl) < 1e15)
        return core::tausender_text(static_cast<std::int64_t>(zahl));
    return core::komma_text(zahl, 1);
}

std::string gross_anfang(std::string_view text) {
    std::vector<char32_t> zeichen = core::code_points(text);
    if (zeichen.empty()) return std::string(text);
    // Works on a code point rather than a byte, so a leading "ä", two bytes in UTF-8, becomes "Ä".
    zeichen[0] = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(zeichen[0])));
    return core::utf8(std::u32string(zeichen.begin(), zeichen.end()));
}

std::string anzahl_befunde(std::size_t anzahl) {
    if (anzahl == 0) return "kein Befund";
    if (anzahl == 1) return "1 Befund";
    return std::to_string(anzahl) + " Befunde";
}

}  // namespace befunde
