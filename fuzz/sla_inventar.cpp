// The SLA inventory through its streaming reader and the structural check, then the whole
// analysis with the shipped settings and every file text it writes.
#include <cstdlib>

#include "sla/quelle.h"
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
    const auto pfad = fuzz::temp_datei("inventar.json", fuzz::als_text(daten, groesse));
    fuzz::nur_eingabefehler([&] {
        const sla::Inventar inventar = sla::aus_datei(pfad);
        fuzz::analysieren_und_schreiben(inventar, standard(), nullptr);
    });
    return 0;
}
