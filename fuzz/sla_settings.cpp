// The settings file of the SLA report, used for a whole analysis of a small inventory.
#include "sla_gemeinsam.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const auto pfad = fuzz::temp_datei("settings.json", fuzz::als_text(daten, groesse));
    fuzz::nur_eingabefehler([&] {
        const sla::Settings settings = sla::Settings::load(pfad);
        fuzz::analysieren_und_schreiben(fuzz::kleines_inventar(), settings, nullptr);
    });
    return 0;
}
