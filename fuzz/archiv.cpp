// The local log archive kept for months: a state file stand.json, a month file of event lines
// and a key file, as a fetch and a read find them. The fetch runs against a source with one
// sign-in, so that the state file and the ends of the month and key files decide what it does.
// Whatever the files held, a fetch that succeeds leaves that sign-in archived once: a second
// fetch of it archives nothing and changes no month file.
#include "core/datei.h"
#include "fuzz_hilfe.h"
#include "nimbo/protokoll/archiv.h"

namespace {

class EineAnmeldung : public nimbo::Quelle {
public:
    std::string art() const override { return "api"; }
    nimbo::Fragmente fragmente(const std::string& dd, const nimbo::FragmentOptionen&) override {
        if (dd != "DWPLoginTracking") return nimbo::Fragmente::aus({});
        return nimbo::Fragmente::aus({{{"ID", "f1"}, {"DateTime", "2026-03-20T11:00:00"}, {"Success", false},
                                       {"UserName", "admin"}}});
    }
    nimbo::Installationsangaben installation() override {
        return {{"server", "firma.example"}, {"database", "Matrix42 (API)"}, {"m42", "m42-1"}};
    }
};

std::int64_t neu_von(const nimbo::ArchivErgebnis& r, std::string_view id) {
    for (const auto& [quelle, n] : r.neu)
        if (quelle == id) return n;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::vector<std::string_view> teile = fuzz::teile(fuzz::als_text(daten, groesse), fuzz::TRENNER);
    const std::filesystem::path ordner = fuzz::temp_ordner() / "archiv";
    std::filesystem::remove_all(ordner);
    fuzz::temp_datei("archiv/stand.json", teile[0]);
    if (teile.size() > 1) fuzz::temp_datei("archiv/login/2026-03.jsonl", teile[1]);
    if (teile.size() > 2) fuzz::temp_datei("archiv/login/schluessel.txt", teile[2]);
    fuzz::nur_eingabefehler([&] {
        (void)nimbo::lesen(ordner, 30, core::iso_lesen("2026-03-20T12:00:00"));
        (void)nimbo::lesen(ordner);
    });
    fuzz::nur_eingabefehler([&] {
        EineAnmeldung quelle;
        nimbo::ArchivOptionen optionen;
        optionen.ids = {"login", "wf_fehler"};
        optionen.jetzt = core::iso_lesen("2026-03-20T12:00:00");
        optionen.meta = core::json::object{{"installation", core::json::object{{"server", "firma.example"}, {"m42", "m42-1"}}}, {"quelle", "api"}};
        const nimbo::ArchivErgebnis ergebnis = nimbo::abholen_ins_archiv(quelle, ordner, optionen);
        fuzz::muss_json_sein(core::json_text(core::json::value(ergebnis.stand)), "stand.json");
        fuzz::muss_json_sein(core::datei_lesen(ordner / "stand.json"), "stand.json");

        const std::string monat = core::datei_lesen(ordner / "login/2026-03.jsonl");
        optionen.jetzt = core::iso_lesen("2026-03-20T13:00:00");
        const nimbo::ArchivErgebnis zweites = nimbo::abholen_ins_archiv(quelle, ordner, optionen);
        if (neu_von(zweites, "login") != 0) fuzz::befund("eine Anmeldung zweimal archiviert", monat);
        if (core::datei_lesen(ordner / "login/2026-03.jsonl") != monat)
            fuzz::befund("zweiter Abruf ändert die Monatsdatei", monat);
    });
    return 0;
}
