// The cloud notes the add-ons leave beside their results: read from a folder as the merger
// does, and as a document; their rows must write as a findings file that reads back.
#include "findings/befund.h"
#include "findings/hinweise.h"
#include "fuzz_hilfe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::vector<std::string_view> teile = fuzz::teile(fuzz::als_text(daten, groesse), fuzz::TRENNER);
    const std::filesystem::path ordner = fuzz::temp_ordner() / "ausgabe";
    std::filesystem::remove_all(ordner);
    fuzz::temp_datei("ausgabe/orsa/cloud-hinweis.json", teile[0]);
    if (teile.size() > 1) fuzz::temp_datei("ausgabe/orsa/tarvik-hinweis.json", teile[1]);
    fuzz::nur_eingabefehler([&] {
        const core::json::array zeilen = befunde::cloud_hinweise(ordner);
        fuzz::muss_json_sein(befunde::befunde_text(zeilen), "befunde_text");
    });
    fuzz::nur_eingabefehler([&] {
        const core::json::array zeilen = befunde::hinweis_zeilen(core::json_lesen(teile[0]), "Orsa");
        fuzz::muss_json_sein(befunde::befunde_text(zeilen), "befunde_text");
    });
    return 0;
}
