// The holidays file of the SLA report: read, checked as `sla validate` does, and used for a whole
// analysis of a small inventory.
#include "sla_gemeinsam.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const auto pfad = fuzz::temp_datei("feiertage.json", fuzz::als_text(daten, groesse));
    fuzz::nur_eingabefehler([&] {
        const sla::Feiertage feiertage = sla::lade_feiertage_json(pfad);
        fuzz::analysieren_und_schreiben(fuzz::kleines_inventar(), fuzz::standard_settings(), &feiertage);
    });
    return 0;
}
