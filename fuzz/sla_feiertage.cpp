// The holidays file of the SLA report: read, checked as `sla validate` does, and used for a whole
// analysis of a small inventory.
#include <cstdlib>

#include "sla_gemeinsam.h"

namespace {

const sla::Settings& standard() {
    static const sla::Settings settings = [] {
        const char* wurzel = std::getenv("TARVIK_QUELLTEXT");
        return sla::Settings::load(std::filesystem::path(wurzel ? wurzel : ".") / "sla/settings/default.json");
    }();
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const auto pfad = fuzz::temp_datei("feiertage.json", fuzz::als_text(daten, groesse));
    fuzz::nur_eingabefehler([&] {
        const sla::Feiertage feiertage = sla::lade_feiertage_json(pfad);
        fuzz::analysieren_und_schreiben(fuzz::kleines_inventar(), standard(), &feiertage);
    });
    return 0;
}
