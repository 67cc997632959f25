// `nimbo import`: findings files into Matrix42 as ZELTA_tarvik objects over the API, checked
// against what is stored; only with --schreiben is anything created.
#include <string>

#include "core/pfad.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/import/importer.h"

namespace nimbo {

namespace {

// Printed are only the first errors: after a missing right every row fails the same way.
constexpr std::size_t GEZEIGTE_FEHLER = 10;

}  // namespace

core::Unterbefehl befehl_import(std::ostream* fortschritt) {
    return unterbefehl<ImportAuftrag>(
        "import", "befunde*.json als ZELTA_tarvik-Objekte ueber die API anlegen",
        [](core::Befehl& b) {
            b.argument("befunde").mehrfach();
            b.schalter("--schreiben").hilfe("wirklich anlegen (Standard: nur pruefen)");
            b.option("--gleichzeitig").ganzzahl(1, MAX_GLEICHZEITIG).standard("4")
                .hilfe("so viele Befunde gleichzeitig anlegen, je eine Verbindung (1 = nacheinander)");
        },
        import_auftrag, import_ausfuehren, fortschritt);
}

ImportAuftrag import_auftrag(const core::Argumente& args) {
    ImportAuftrag auftrag;
    auftrag.verbindung = verbindung_lesen(args);
    for (const std::string& datei : args.werte("befunde")) auftrag.befunde.push_back(core::pfad_aus_text(datei));
    auftrag.schreiben = args.schalter("--schreiben");
    auftrag.gleichzeitig = args.zahl("--gleichzeitig");
    const Verbindung& v = auftrag.verbindung;
    if (modus_waehlen(v) == Modus::onprem && !(v.url && !v.url->empty()) && !v.demo)
        throw ArgumentAbgelehnt(
            "Import per API braucht --url (OnPrem geht weiterhin auch ueber die Import-Seite in inetpub).");
    // The import always goes through the API, so SQL stays locked for the whole run.
    auftrag.verbindung.modus = std::string(modus_text(Modus::cloud));
    return auftrag;
}

int import_ausfuehren(const ImportAuftrag& auftrag, Konsole& konsole) {
    // Every file is read before a connection is opened: a broken file costs no sign-in.
    const std::vector<importer::Importzeile> rows = importer::laden(auftrag.befunde);
    Lauf lauf(auftrag.verbindung, auftrag.schreiben);
    const importer::Ergebnis e = importer::importieren(
        lauf.quelle(), rows, auftrag.schreiben, [&](const std::string& text) { zeile_ausgeben(konsole.aus, "  " + text); },
        static_cast<std::size_t>(auftrag.gleichzeitig));
    std::string zeile = std::to_string(e.gesamt) + " Befunde: " + std::to_string(e.vorhanden) +
                        " schon in Matrix42, " + std::to_string(e.neu) + " neu";
    zeile += e.geschrieben ? ", " + std::to_string(e.angelegt) + " angelegt"
                           : " - nur geprueft (zum Anlegen: --schreiben)";
    zeile_ausgeben(konsole.aus, zeile);
    for (std::size_t i = 0; i < e.fehler.size() && i < GEZEIGTE_FEHLER; ++i) zeile_ausgeben(konsole.aus, "  Fehler: " + e.fehler[i]);
    lauf.schliessen();
    return e.fehler.empty() ? core::ERFOLG : 1;
}

}  // namespace nimbo
