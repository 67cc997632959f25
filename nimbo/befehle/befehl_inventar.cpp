// `nimbo inventar`: an add-on's inventory collected over the API in its scanner's format, or,
// for an add-on without an API collector, the cloud note that the findings merger turns into a
// grey finding (exit code 4, no connection).
#include <filesystem>
#include <string>

#include "core/datei.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/import/inventare.h"

namespace nimbo {

namespace {

constexpr int KEIN_SAMMLER = 4;
constexpr const char* HINWEISDATEI = "cloud-hinweis.json";

std::string kuerzel_hilfe() {
    std::vector<std::string> codes;
    for (const auto& [code, fn] : inventare::SAMMLER) codes.emplace_back(code);
    return "Kuerzel: " + core::verbinden(codes, ", ") + " (andere -> cloud-hinweis.json, Code 4)";
}

// The notes go next to the inventory under their fixed name: an inventory given that name (or a
// link to it) would be overwritten by the notes of its own run, or deleted when there are none.
std::string nicht_die_hinweisdatei(const std::string& wert) {
    const std::filesystem::path out = core::pfad_aus_text(wert);
    if (!core::gleiche_datei(out, out.parent_path() / HINWEISDATEI)) return "";
    return "ungültiger Wert für --out: '" + wert + "' ist die Hinweisdatei " + HINWEISDATEI +
           ", die neben das Inventar geschrieben wird";
}

void schreiben(const std::filesystem::path& datei, const boost::json::object& inhalt) {
    core::json_schreiben(datei, inhalt, core::JsonForm::eingerueckt(1));
}

}  // namespace

core::Unterbefehl befehl_inventar(std::ostream* fortschritt) {
    return unterbefehl<InventarAuftrag>(
        "inventar", "Cloud: Inventar eines Add-ons per API (statt SQL-Scanner)",
        [](core::Befehl& b) {
            b.argument("addon").hilfe(kuerzel_hilfe());
            b.option("--out", "-o")
                .pflicht()
                .pruefung(nicht_die_hinweisdatei)
                .hilfe("Zieldatei (gleiches Format wie der SQL-Scanner)");
            b.option("--kunde");
        },
        inventar_auftrag, inventar_ausfuehren, fortschritt);
}

InventarAuftrag inventar_auftrag(const core::Argumente& args) {
    InventarAuftrag auftrag;
    auftrag.verbindung = verbindung_lesen(args);
    // Codes are lower-case words; "Solvane" means the same add-on.
    auftrag.addon = core::klein(core::strip(args.text("addon")));
    auftrag.out = core::pfad_aus_text(args.text("--out"));
    auftrag.kunde = args.text("--kunde");
    return auftrag;
}

int inventar_ausfuehren(const InventarAuftrag& auftrag, Konsole& konsole) {
    const std::filesystem::path ordner = auftrag.out.parent_path();
    if (!ordner.empty()) core::ordner_anlegen(ordner);
    const std::filesystem::path hinweis_datei = ordner / HINWEISDATEI;

    if (!inventare::sammler_fuer(auftrag.addon)) {
        const boost::json::object h = inventare::hinweis(auftrag.addon);
        schreiben(hinweis_datei, h);
        zeile_ausgeben(konsole.aus, "Eingeschraenkt (Cloud): " + std::string(h.at("text").as_string()) +
                              " -> grauer Befund, Lauf geht weiter.");
        return KEIN_SAMMLER;
    }

    Lauf lauf(auftrag.verbindung);
    const auto [inventar, hinweise] = inventare::sammeln(auftrag.addon, lauf.quelle(), lauf.meta(auftrag.kunde));
    schreiben(auftrag.out, inventar);

    std::vector<std::string> teile;
    for (const auto& e : inventar)
        if (const boost::json::array* liste = e.value().if_array())
            teile.push_back(std::string(e.key()) + " " + std::to_string(liste->size()));
    zeile_ausgeben(konsole.aus, "Inventar " + auftrag.addon + " per API: " + core::verbinden(teile, ", ") + " -> " +
                          core::pfad_text(auftrag.out));
    for (const std::string& h : hinweise) zeile_ausgeben(konsole.aus, "  Hinweis: " + h);

    if (!hinweise.empty())
        schreiben(hinweis_datei, inventare::hinweis(auftrag.addon, std::nullopt, hinweise));
    else
        // A note of an earlier, limited run would otherwise still turn into a grey finding.
        core::datei_entfernen(hinweis_datei);
    lauf.schliessen();
    return core::ERFOLG;
}

}  // namespace nimbo
