// zusammenfuehren — collects the rows of all add-on result files below one output folder:
// the FILES table in its order, then the cloud notes. A missing result file is skipped; an
// unreadable file, invalid JSON, a missing mandatory member or a value error stops the whole
// collection with the core error, so a caller never sees rows of a half-read folder.
#pragma once
#include <array>
#include <boost/json.hpp>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "findings/adapter.h"

namespace befunde {

struct AddOnDatei {
    std::string_view code;
    std::string_view pfad;   // relative to the output folder
    Adapter adapter;
    std::string_view name;   // ZELTA_AddOn of the rows (the pass-through adapter keeps the rows' own)
};

inline constexpr std::array<AddOnDatei, 12> FILES{{
    {"orsa", "orsa/ergebnis/results.json", orsa_adapter, "Orsa"},
    {"kelmar", "kelmar/ergebnis/datenverzeichnis.json", kelmar_adapter, "Kelmar"},
    {"nivora", "nivora/ergebnis/results.json", nivora_adapter, "Nivora"},
    {"pandrix", "pandrix/audit/sod-audit.json", pandrix_adapter, "Pandrix"},
    {"solvane", "solvane/ergebnis/ergebnis.json", solvane_adapter, "Solvane"},
    {"trivel", "trivel/ergebnis/results.json", liste_adapter, "Trivel"},
    {"quendra", "quendra/ergebnis/results.json", quendra_adapter, "Quendra"},
    {"zerrin", "zerrin/ergebnis/results.json", liste_adapter, "Zerrin"},
    {"halvik", "halvik/ergebnis/results.json", halvik_adapter, "Halvik"},
    {"sla", "sla/ergebnis/results.json", liste_adapter, "SLA-Bericht"},
    {"nimbo", "nimbo/ergebnis/befunde-nimbo.json", liste_adapter, "Log-Auswertung"},
    {"vorpruefung", "vorpruefung/ergebnis/befunde.json", durchreich_adapter, ""},
}};

struct Sammlung {
    boost::json::array zeilen;
    // (code, number of rows) per file read, in reading order; "cloud-hinweise" last when
    // there were notes.
    std::vector<std::pair<std::string, std::size_t>> anzahlen;
};

using Dateien = std::map<std::string, std::filesystem::path, std::less<>>;

// The result file of an add-on: its entry in `dateien` (add-on code -> file given instead), else
// ordner / pfad.
std::filesystem::path ergebnisdatei(const AddOnDatei& addon, const std::filesystem::path& ordner,
                                    const Dateien& dateien);

// `dateien` overrides the file of an add-on code; the others lie at ordner / pfad.
Sammlung sammeln(const std::filesystem::path& ordner,
                 const std::map<std::string, std::filesystem::path, std::less<>>& dateien);

}  // namespace befunde
