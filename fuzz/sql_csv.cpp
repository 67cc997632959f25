// The CSV result of the on-premises query script, and the writer's form of it: every table
// the reader takes, written by the writer, reads again with as many rows.
#include "core/csv.h"
#include "fuzz_hilfe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    fuzz::nur_eingabefehler([&] {
        const core::CsvTabelle tabelle = core::csv_lesen(fuzz::als_text(daten, groesse));
        std::vector<core::CsvZeile> zeilen;
        zeilen.push_back(tabelle.kopf);
        zeilen.insert(zeilen.end(), tabelle.zeilen.begin(), tabelle.zeilen.end());
        // A header of no cells writes as an empty line, which the reader skips.
        if (tabelle.kopf.empty()) return;
        const std::string text = core::csv_text(zeilen);
        core::CsvTabelle zurueck;
        try {
            zurueck = core::csv_lesen(text);
        } catch (const core::Fehler& f) {
            fuzz::befund(std::string("geschriebene CSV wird abgelehnt: ") + f.what(), text);
        }
        std::size_t leer = 0;
        for (const core::CsvZeile& z : tabelle.zeilen) leer += z.empty() ? 1 : 0;
        if (zurueck.zeilen.size() + leer != tabelle.zeilen.size()) fuzz::befund("Zeilenzahl geaendert", text);
    });
    return 0;
}
