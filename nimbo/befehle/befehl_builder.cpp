// `nimbo builder`: exports the cloud dashboard layouts (no connection) or checks what the portal
// already has (read only).
#include <filesystem>
#include <string>

#include "core/datei.h"
#include "core/json.h"
#include "core/pfad.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/import/builder_cloud.h"

namespace nimbo {

// Offers one command with two paths, chosen by `aktion`: the export builds all layouts from two
// object IDs and writes them into one JSON file, while the check opens a Lauf, prints a report and
// closes it. The arguments are first turned into a BuilderAuftrag, which both paths then only
// read.
core::Unterbefehl befehl_builder(std::ostream* fortschritt) {
    return unterbefehl<BuilderAuftrag>(
        "builder", "Dashboards ohne SQL: pruefen (nur lesen) oder Layouts exportieren",
        [](core::Befehl& b) {
            b.argument("aktion").auswahl({"pruefen", "export"});
            b.option("--details-oid").hilfe("Objekt-ID der Datenquelle 'Tarvik Befund' (export)");
            b.option("--nav-alle").hilfe("ID des Navigationseintrags 'Alle Befunde' (export)");
            b.option("--out").standard("out/builder");
        },
        builder_auftrag, builder_ausfuehren, fortschritt);
}

BuilderAuftrag builder_auftrag(const core::Argumente& args) {
    BuilderAuftrag auftrag;
    // Read for both actions, although only `pruefen` opens a Lauf with it.
    auftrag.verbindung = verbindung_lesen(args);
    auftrag.aktion = args.text("aktion");
    auftrag.details_oid = args.text("--details-oid");
    auftrag.nav_alle = args.text("--nav-alle");
    auftrag.out = core::pfad_aus_text(args.text("--out"));
    // The IDs cannot be `pflicht` options because `pruefen` runs without them; an empty one stops
    // the export here, before the output folder is created.
    if (auftrag.aktion == "export" && (auftrag.details_oid.empty() || auftrag.nav_alle.empty()))
        throw ArgumentAbgelehnt("builder export braucht --details-oid und --nav-alle (aus 'builder pruefen').");
    return auftrag;
}

namespace {

int exportieren(const BuilderAuftrag& auftrag, Konsole& konsole) {
    core::ordner_anlegen(auftrag.out);
    const boost::json::object seiten = builder_cloud::alle_seiten(auftrag.details_oid, auftrag.nav_alle);
    const std::filesystem::path datei = auftrag.out / "dashboards-cloud.json";
    core::json_schreiben(datei, seiten, core::JsonForm::eingerueckt(1));
    // The number printed is the count of top-level keys in the JSON object.
    zeile_ausgeben(konsole.aus, std::to_string(seiten.size()) + " Dashboard-Layouts ohne SQL-Datenquellen -> " +
                          core::pfad_text(datei));
    return core::ERFOLG;
}

int pruefen(const BuilderAuftrag& auftrag, Konsole& konsole) {
    Lauf lauf(auftrag.verbindung);
    const builder_cloud::Pruefung p = builder_cloud::pruefen(lauf.quelle());
    for (const std::string& zeile : builder_cloud::bericht(p)) zeile_ausgeben(konsole.aus, zeile);
    lauf.schliessen();
    // Exit code 1 tells a calling script that something is missing; the report is printed either
    // way.
    return p.fehlt.empty() ? core::ERFOLG : 1;
}

}  // namespace

int builder_ausfuehren(const BuilderAuftrag& auftrag, Konsole& konsole) {
    // Whatever is not "export" runs the check, so a new value in the `auswahl` list needs its own
    // branch here.
    return auftrag.aktion == "export" ? exportieren(auftrag, konsole) : pruefen(auftrag, konsole);
}

}  // namespace nimbo
