// The filter grammar of the API imitation (the where texts of a data request), applied to a row.
#include "fuzz_hilfe.h"
#include "nimbo/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    static const nimbo::Zeile zeile = [] {
        nimbo::Zeile z;
        z["ID"] = "1";
        z["Name"] = "Müller";
        z["Zahl"] = 42;
        z["Datum"] = "2026-03-02T09:00:00";
        z["Leer"] = nullptr;
        return z;
    }();
    fuzz::nur_eingabefehler([&] {
        const auto bedingungen = nimbo::filter_lesen(fuzz::als_text(daten, groesse));
        (void)nimbo::erfuellt(zeile, bedingungen);
    });
    return 0;
}
