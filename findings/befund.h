// befund — the finding every tool of the suite holds (one Befund), the findings row it becomes,
// and the findings file that holds a list of rows. The row builder row(const Befund&) is the
// only place where traffic-light words are written and, through `zugeschnitten`, the only rule
// that strips texts and cuts them to the limits of the Matrix42 fields; every writer of findings
// goes through it. Pure functions apart from the file reading and writing, which throw the core
// error kinds (DateiFehlt, DateiFehler, WertFehler) and never leave a half-written file.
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

// One finding: the seven fields of its row, in the order row() takes them, the colour as an
// Ampel. The texts may be as long and as padded as they come; the row cuts them.
struct Befund {
    std::string addon;
    std::string titel;
    std::string objekt;
    Ampel ampel = Ampel::grau;
    std::string bereich;
    std::string begruendung;
    std::string empfehlung;
    // A rating from an add-on's file that is no colour key ("blue", 3), written as it is in place
    // of the colour's word; empty for every finding a tool rates itself (and defaulted with {},
    // so that a finding spelt out by its seven fields needs no eighth).
    std::string ampel_text{};

    bool operator==(const Befund&) const = default;
};

// The clip rule on one text: stripped of surrounding Unicode white space, then cut to `grenze`
// code points (first grenze-1 and "…") when longer.
std::string zugeschnitten(std::string_view text, std::size_t grenze);
// The finding with every text, ampel_text included, cut by the clip rule to its field's limit;
// cutting it again changes nothing.
Befund zugeschnitten(Befund befund);

// The word the row shows for the finding's colour: ampel_text when set, else the AMPEL word.
std::string_view ampel_wort(const Befund& befund);

// Sets the colour from a rating value as files hold it: a key of AMPEL gives its colour; null,
// an empty or a blank-only value grey; any other value grey with its stripped text form as
// ampel_text ("Gelb", " red " -> "red", 3 -> "3").
void ampel_setzen(Befund& befund, const json::value& ampel);

// The key of a colour as a rating value, for adapters that pass a read value or their own colour.
inline json::value ampel_wert(Ampel a) { return json::value(schluessel(a)); }

// One findings row: the seven keys in FELDER order, every value a string, the texts cut by
// `zugeschnitten` and the colour as its word.
json::object row(const Befund& befund);

// A finding from row values: null becomes "", other values their text form (42 -> "42"); the
// colour as ampel_setzen reads it.
Befund befund_aus_werten(const json::value& addon, const json::value& titel, const json::value& objekt,
                         const json::value& ampel, const json::value& bereich, const json::value& begr,
                         const json::value& empf);

// The row of befund_aus_werten(...): "red" -> "Rot", "blue" stays "blue", null -> "Grau".
json::object row(const json::value& addon, const json::value& titel, const json::value& objekt,
                 const json::value& ampel, const json::value& bereich, const json::value& begr,
                 const json::value& empf);

// A finding from an in-memory entry with the short keys "titel", "objekt", "ampel", "bereich",
// "begruendung", "empfehlung" (missing keys count as null) under the given add-on name, and its row.
Befund befund_aus_eintrag(const json::value& addon, const json::object& eintrag);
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
