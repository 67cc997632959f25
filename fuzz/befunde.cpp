// Findings and add-on result files: the first byte picks the add-on whose reader takes the
// document; its rows, written as a findings file, must read back as one, and the findings
// file reader (of the merged befunde.json and of the import) takes the document too.
#include "findings/befund.h"
#include "findings/zusammenfuehren.h"
#include "fuzz_hilfe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    if (groesse == 0) return 0;
    const befunde::AddOnDatei& datei = befunde::FILES[daten[0] % befunde::FILES.size()];
    const std::string_view text = fuzz::als_text(daten + 1, groesse - 1);
    fuzz::nur_eingabefehler([&] {
        const core::json::value dokument = core::json_lesen(text, datei.pfad);
        const core::json::array zeilen = datei.adapter(dokument, datei.name);
        const std::string geschrieben = befunde::befunde_text(zeilen);
        const core::json::value zurueck = fuzz::muss_json_sein(geschrieben, "befunde_text");
        if (!zurueck.is_array() || zurueck.as_array().size() != zeilen.size())
            fuzz::befund("Befundzeilen lesen anders zurueck", geschrieben);
    });
    fuzz::nur_eingabefehler([&] {
        const auto pfad = fuzz::temp_datei("befunde.json", text);
        const core::json::array zeilen = befunde::befunde_lesen(pfad);
        fuzz::muss_json_sein(befunde::befunde_text(befunde::durchreich_adapter(zeilen, "")), "befunde_text");
    });
    return 0;
}
