// The SLA inventory through its streaming reader and the structural check, then the whole
// analysis with the shipped settings and every file text it writes.
#include "sla/quelle.h"
#include "sla_gemeinsam.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const auto pfad = fuzz::temp_datei("inventar.json", fuzz::als_text(daten, groesse));
    fuzz::nur_eingabefehler([&] {
        const sla::Inventar inventar = sla::aus_datei(pfad);
        fuzz::analysieren_und_schreiben(inventar, fuzz::standard_settings(), nullptr);
    });
    return 0;
}
