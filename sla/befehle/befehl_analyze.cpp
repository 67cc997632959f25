// `sla analyze`: settings, inventory and holidays read, the analysis run, the report files
// written, the summary printed.
#include <ostream>

#include "core/datei.h"
#include "core/parallel.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/threadzahl.h"
#include "core/zahlen.h"
#include "sla/analyse/settings.h"
#include "sla/befehle/cli.h"
#include "sla/bericht/report.h"
#include "sla/cloud/karte.h"
#include "sla/inventar/quelle.h"

namespace sla {

namespace {

using core::ganz_text;

std::optional<Datum> datum_option(const core::Argumente& args, std::string_view name) {
    std::optional<std::string> w = args.wert(name);
    if (!w) return std::nullopt;
    return core::datum_lesen(*w);
}

std::string kundenname(const std::string& gegeben, const Inventar& inventar) {
    if (!gegeben.empty()) return gegeben;
    const boost::json::value* meta = inventar.meta();
    if (meta && meta->is_object()) {
        const boost::json::value* name = meta->get_object().if_contains("customer");
        if (name && name->is_string()) return std::string(name->get_string());
    }
    return {};
}

std::vector<std::string> quellen_namen() {
    std::vector<std::string> namen;
    for (const auto& [name, art] : QUELLEN) namen.emplace_back(name);
    return namen;
}

}  // namespace

core::Unterbefehl analyze_befehl(const std::filesystem::path& default_settings) {
    return core::unterbefehl<AnalyzeAuftrag>(
        "analyze", "SLA-Inventar auswerten und Reports erzeugen",
        [default_settings](core::Befehl& b) {
            b.option("--inventory", "-i").pflicht().hilfe("sla-inventory.json aus Invoke-SlaScan.ps1");
            b.option("--quelle").auswahl(quellen_namen()).standard("datei").hilfe("Datenquelle (Standard: datei)");
            b.option("--settings", "-s").standard(core::pfad_text(default_settings));
            b.option("--feiertage", "-f")
                .hilfe("JSON mit zusaetzlichen Feiertagen (siehe settings/feiertage-beispiel.json)");
            b.option("--out", "-o").standard("out/report");
            b.option("--von").metavar("JJJJ-MM-TT").hilfe("nur Tickets erfasst ab JJJJ-MM-TT");
            b.option("--bis").metavar("JJJJ-MM-TT").hilfe("nur Tickets erfasst bis JJJJ-MM-TT");
            b.option("--today")
                .metavar("JJJJ-MM-TT[THH:MM]")
                .hilfe("Stichtag fuer offene Tickets, JJJJ-MM-TT[THH:MM] UTC (Standard: jetzt)");
            b.schalter("--pseudonym")
                .hilfe("zusaetzlich Auswertung je Bearbeiter, nur pseudonym (P-xxxxxx); ohne Schalter nur Teams");
            b.option("--customer").hilfe("Kundenname fuer den Report");
            nimbo::verbindung_deklarieren(b, false);
        },
        analyze_auftrag, analyze_ausfuehren);
}

AnalyzeAuftrag analyze_auftrag(const core::Argumente& args) {
    AnalyzeAuftrag auftrag;
    auftrag.settings = core::pfad_aus_text(args.text("--settings"));
    auftrag.quelle = quellart_lesen(args.text("--quelle"));
    auftrag.inventar = args.text("--inventory");
    if (std::optional<std::string> pfad = args.wert("--feiertage")) auftrag.feiertage = core::pfad_aus_text(*pfad);
    auftrag.ausgabe = core::absoluter_pfad(core::pfad_aus_text(args.text("--out")));
    auftrag.stichtag = stichtag_lesen(args.wert("--today"));
    auftrag.von = datum_option(args, "--von");
    auftrag.bis = datum_option(args, "--bis");
    auftrag.pseudonym = args.schalter("--pseudonym");
    auftrag.kunde = args.text("--customer");
    auftrag.verbindung = nimbo::verbindung_lesen(args, false);
    // A bad --modus is refused before anything is read.
    nimbo::modus_waehlen(auftrag.verbindung);
    return auftrag;
}

int analyze_ausfuehren(const AnalyzeAuftrag& auftrag, core::Konsole konsole) {
    // Everything that can fail on the input comes before the output folder is touched.
    Settings settings = Settings::load(auftrag.settings);
    // Held so that it can be destroyed early: assigning an empty object would keep the memory of
    // the parsed document, which belongs to the object's storage, until the end of the command.
    std::optional<Inventar> inventar(
        laden(auftrag.quelle, auftrag.inventar, api_abruf(auftrag, karte_aus(settings.get("api_karte")))));
    std::optional<Feiertage> feiertage;
    if (auftrag.feiertage) feiertage = lade_feiertage_json(*auftrag.feiertage);

    Result ergebnis = analyze(*inventar, settings, auftrag.stichtag, feiertage ? &*feiertage : nullptr,
                              auftrag.pseudonym, auftrag.von, auftrag.bis);
    std::string kunde = kundenname(auftrag.kunde, *inventar);
    // The inventory is not needed once the result exists. It is released on a thread of its own
    // while the files are written, whose texts take little memory, so the peak of a big run stays
    // near that of the parsed document and the writing does not wait for the release.
    core::Nebenher freigabe([&inventar] { inventar.reset(); }, core::thread_zahl() > 1);

    core::ordner_anlegen(auftrag.ausgabe);
    write_all(ergebnis, auftrag.ausgabe, kunde);
    freigabe.warten();

    const auto farben = ergebnis.severity_counts();
    auto anzahl = [&farben](Ampel farbe) {
        for (const auto& [f, n] : farben)
            if (f == farbe) return n;
        return std::int64_t{0};
    };
    // The colours in the order of their rank.
    std::vector<std::string> teile;
    for (const befunde::AmpelFarbe& f : befunde::FARBEN)
        teile.push_back(std::string(f.wort) + ": " + ganz_text(anzahl(f.farbe)));

    std::ostream& aus = konsole.aus;
    sage(aus, ganz_text(ergebnis.gesamt.tickets) + " Tickets mit SLA ausgewertet (Stichtag " +
                  ergebnis.stichtag + " UTC)");
    sage(aus, "  Reaktion eingehalten: " + quote_zusammenfassung(ergebnis.gesamt.reaktion) +
                  "  -  Loesung eingehalten: " + quote_zusammenfassung(ergebnis.gesamt.loesung));
    sage(aus, "  Befunde (Service/Prioritaet): " + core::verbinden(teile, "  "));
    sage(aus, "  Abweichung zu Matrix42: " + ganz_text(ergebnis.gesamt.m42_abweichend) +
                  " Tickets  -  Ausreisser: " +
                  ganz_text(static_cast<std::int64_t>(ergebnis.ausreisser.size())));
    sage(aus, "Ausgabe: " + core::pfad_text(auftrag.ausgabe));
    return core::ERFOLG;
}

}  // namespace sla
