// adapter — turns the result file of one add-on into findings (befund.h's Befund) and those into rows.
// Every adapter reads only the parsed document it is given, keeps no state and returns the rows
// in the order of the file's entries. A missing mandatory member throws core::SchluesselFehlt,
// a member of the wrong kind or an outdated format core::WertFehler; no rows are returned then.
//
// All adapters compose their rows the same way, so the dashboard reads alike for every add-on:
//   title   "<object name>: <what was found>"        e.g. "Incident-Übersicht: 2 Befunde"
//   object  "<type> / <name>"                        e.g. "SSRS-Report / Incident-Übersicht",
//           or "<name> (<Matrix42 class>)" for data classes, e.g. "Mitarbeiter (SPSUserClassBase)"
//   reason  the details, separate facts joined by " · ", items of one kind by "; "
//   recommendation  what to do, or "Keine Maßnahme nötig" / "Nur Information" when nothing is.
#pragma once
#include <array>
#include <boost/json.hpp>
#include <string_view>
#include <utility>

#include "findings/ampel.h"

namespace befunde {

namespace json = boost::json;

// `addon` is the display name written as ZELTA_AddOn.
using Adapter = json::array (*)(const json::value& daten, std::string_view addon);

// Entries of a list file (the document itself, or its member "befunde") with the short keys
// titel, objekt, ampel, bereich, begruendung, empfehlung.
json::array liste_adapter(const json::value& daten, std::string_view addon);
// Rows of another findings file, rebuilt from their ZELTA_ keys (the add-on name is the row's own).
json::array durchreich_adapter(const json::value& daten, std::string_view addon);

json::array orsa_adapter(const json::value& daten, std::string_view addon);
json::array kelmar_adapter(const json::value& daten, std::string_view addon);
json::array nivora_adapter(const json::value& daten, std::string_view addon);
json::array pandrix_adapter(const json::value& daten, std::string_view addon);
json::array solvane_adapter(const json::value& daten, std::string_view addon);
json::array quendra_adapter(const json::value& daten, std::string_view addon);
json::array halvik_adapter(const json::value& daten, std::string_view addon);

// Type labels of the Orsa artifacts; an unknown type is shown as it is.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> ORSA_TYPES{{
    {"ssrs_report", "SSRS-Report"},
    {"layout", "Layout"},
    {"dialog", "Dialog"},
    {"form", "Formular"},
    {"wizard", "Assistent"},
    {"dashboard", "Dashboard"},
    {"action", "Aktion"},
    {"data_query", "Datenabfrage"},
}};

// Texts of the Solvane recommendation codes; an unknown code is shown as it is.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> SOLVANE_CODES{{
    {"extend", "Nutzungsdauer verlängern"},
    {"energy", "Energiesparplan aktivieren"},
    {"replace", "Durch effizienteres Gerät ersetzen"},
    {"recycle", "Fachgerecht recyceln oder spenden"},
    {"consolidate", "Geräte zusammenlegen"},
    {"reassign", "Ungenutztes Gerät neu zuweisen"},
}};

// Area and traffic light of a Solvane device state.
struct SolvaneZustand {
    std::string_view zustand;
    std::string_view bereich;
    Ampel ampel;
};
inline constexpr std::array<SolvaneZustand, 5> SOLVANE_STATE{{
    {"ok", "Im Soll", Ampel::gruen},
    {"watch", "Beobachten", Ampel::gelb},
    {"replace", "Austausch fällig", Ampel::rot},
    {"idle", "Ungenutzt", Ampel::gelb},
    {"retired", "Ausgemustert", Ampel::grau},
}};

}  // namespace befunde
