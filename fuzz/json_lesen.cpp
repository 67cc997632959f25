// The JSON reader every file of the suite goes through; what it reads must write back in every
// form as JSON that reads to the same value.
#include "core/textform.h"
#include "fuzz_hilfe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    fuzz::nur_eingabefehler([&] {
        const core::json::value wert = core::json_lesen(fuzz::als_text(daten, groesse), "eingabe.json");
        for (const core::JsonForm form : {core::JsonForm::kompakt(), core::JsonForm::eingerueckt(2)}) {
            const std::string text = core::json_text(wert, form);
            if (fuzz::muss_json_sein(text, "json_text") != wert) fuzz::befund("json_text liest anders zurueck", text);
        }
        (void)core::textform(wert);
    });
    return 0;
}
