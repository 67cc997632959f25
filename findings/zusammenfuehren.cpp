/*
 * Turns each add-on's result file into rows through its adapter and appends them to one list, with
 * a count per source.
 */
#include "findings/zusammenfuehren.h"

#include "core/datei.h"
#include "core/json.h"
#include "findings/hinweise.h"

namespace befunde {

std::filesystem::path ergebnisdatei(const AddOnDatei& addon, const std::filesystem::path& ordner,
                                    const Dateien& dateien) {
    // The transparent comparator std::less<> lets the string_view code be looked up without
    // building a std::string.
    const auto eigene = dateien.find(addon.code);
    return eigene != dateien.end() ? eigene->second : ordner / addon.pfad;
}

Sammlung sammeln(const std::filesystem::path& ordner,
                 const std::map<std::string, std::filesystem::path, std::less<>>& dateien) {
    Sammlung ergebnis;
    for (const AddOnDatei& a : FILES) {
        const std::filesystem::path datei = ergebnisdatei(a, ordner, dateien);
        // An override that doesn't exist is skipped too, with no fallback to the file below
        // ordner.
        if (!core::vorhanden(datei)) continue;
        json::array zeilen = a.adapter(core::json_datei_lesen(datei, core::GRENZE_ERGEBNISDATEI), a.name);
        // A file that yields no rows still gets an entry with 0, unlike the notes below.
        ergebnis.anzahlen.emplace_back(a.code, zeilen.size());
        for (auto& z : zeilen) ergebnis.zeilen.push_back(std::move(z));
    }
    // Overrides in dateien don't reach the notes, which are looked up by ordner alone.
    json::array hinweise = cloud_hinweise(ordner);
    if (!hinweise.empty()) {
        ergebnis.anzahlen.emplace_back("cloud-hinweise", hinweise.size());
        for (auto& z : hinweise) ergebnis.zeilen.push_back(std::move(z));
    }
    return ergebnis;
}

}  // namespace befunde
