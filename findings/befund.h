// befund — the findings row every tool of the suite writes, and the findings file that holds
// a list of them. The row builder is the only place where traffic-light words, white-space
// normalisation and the length limits of the Matrix42 fields are applied; every writer of
// findings goes through it. Pure functions apart from the file reading and writing, which throw
// the core error kinds (DateiFehlt, DateiFehler, WertFehler) and never leave a half-written file.
#pragma once
#include <array>
#include <boost/json.hpp>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "findings/ampel.h"

namespace befunde {

namespace json = boost::json;

// The seven fields of a findings row, in file order, with their limits in code points.
struct Feld {
    std::string_view schluessel;
    std::size_t grenze;
};
inline constexpr std::array<Feld, 7> FELDER{{
    {"ZELTA_Titel", 255},
    {"ZELTA_AddOn", 100},
    {"ZELTA_Objekt", 255},
    {"ZELTA_Ampel", 100},
    {"ZELTA_Bereich", 100},
    {"ZELTA_Begruendung", 1000},
    {"ZELTA_Empfehlung", 100},
}};

// The limit of a field of FELDER; a name that is none fails to compile where a constant is needed.
consteval std::size_t grenze(std::string_view schluessel) {
    for (const Feld& f : FELDER)
        if (f.schluessel == schluessel) return f.grenze;
    throw "kein Feld der Befundzeile";
}

// The key of a colour as a value for row(), which writes its word.
inline json::value ampel_wert(Ampel a) { return json::value(schluessel(a)); }

// The word of a traffic-light value: the AMPEL word of a key, any other non-blank value in
// its text form, "Grau" for null, an empty or a blank-only value.
std::string ampel_wort(const json::value& ampel);

// One findings row: the seven keys in FELDER order, every value a string. null becomes "",
// other values their text form (42 -> "42"), stripped of surrounding Unicode white space and
// clipped to the field's limit (first limit-1 code points and "…").
json::object row(const json::value& addon, const json::value& titel, const json::value& objekt,
                 const json::value& ampel, const json::value& bereich, const json::value& begr,
                 const json::value& empf);

// A row from an in-memory finding with the short keys "titel", "objekt", "ampel", "bereich",
// "begruendung", "empfehlung" (missing keys count as null) under the given add-on name.
json::object row_aus_eintrag(const json::value& addon, const json::object& eintrag);

// The findings file text: a JSON array of the rows, compact on one line (", " and ": "),
// non-ASCII as is.
std::string befunde_text(const json::array& zeilen);

// Writes befunde_text as UTF-8 without byte-order mark, atomically, creating missing folders.
void befunde_schreiben(const std::filesystem::path& pfad, const json::array& zeilen);

// Reads a findings file (byte-order mark accepted): the document must be an array of objects,
// otherwise WertFehler naming the file.
json::array befunde_lesen(const std::filesystem::path& pfad);

}  // namespace befunde
