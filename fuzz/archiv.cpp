// The local log archive kept for months: a state file stand.json and a month file of event
// lines, as a fetch and a read find them. The fetch runs against a source without rows, so
// that only the state file decides what it does.
#include "fuzz_hilfe.h"
#include "core/datei.h"
#include "nimbo/archiv.h"

namespace {

class LeereQuelle : public nimbo::Quelle {
public:
    std::string art() const override { return "api"; }
    nimbo::Fragmente fragmente(const std::string&, const nimbo::FragmentOptionen&) override {
        return nimbo::Fragmente::aus({});
    }
    nimbo::Installationsangaben installation() override {
        return {{"server", "firma.example"}, {"database", "Matrix42 (API)"}, {"m42", "m42-1"}};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::vector<std::string_view> teile = fuzz::teile(fuzz::als_text(daten, groesse), fuzz::TRENNER);
    const std::filesystem::path ordner = fuzz::temp_ordner() / "archiv";
    std::filesystem::remove_all(ordner);
    fuzz::temp_datei("archiv/stand.json", teile[0]);
    if (teile.size() > 1) fuzz::temp_datei("archiv/anmeldungen/2026-03.jsonl", teile[1]);
    if (teile.size() > 2) fuzz::temp_datei("archiv/anmeldungen/schluessel.txt", teile[2]);
    fuzz::nur_eingabefehler([&] {
        (void)nimbo::lesen(ordner, 30, core::iso_lesen("2026-03-20T12:00:00"));
        (void)nimbo::lesen(ordner);
    });
    fuzz::nur_eingabefehler([&] {
        LeereQuelle quelle;
        nimbo::ArchivOptionen optionen;
        optionen.jetzt = core::iso_lesen("2026-03-20T12:00:00");
        optionen.meta = core::json::object{{"installation", core::json::object{{"server", "firma.example"}, {"m42", "m42-1"}}}, {"quelle", "api"}};
        const nimbo::ArchivErgebnis ergebnis = nimbo::abholen_ins_archiv(quelle, ordner, optionen);
        fuzz::muss_json_sein(core::json_text(core::json::value(ergebnis.stand)), "stand.json");
        fuzz::muss_json_sein(core::datei_lesen(ordner / "stand.json"), "stand.json");
    });
    return 0;
}
