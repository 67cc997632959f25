// `nimbo logs`: reads the protocols live (or from a local archive), evaluates them and writes the
// report files, then prints one summary line, a hint per protocol that could not be read in
// full, and the path of the page.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/datei.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "nimbo/auswertung/auswertung.h"
#include "nimbo/auswertung/bericht.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/protokoll/abholen.h"
#include "nimbo/protokoll/archiv.h"
#include "nimbo/protokoll/archiv_stand.h"
#include "nimbo/protokoll/logquellen.h"
#include "nimbo/verbindung/token.h"

namespace nimbo {

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

using core::ganz_text;

struct Gelesen {
    std::vector<Ereignis> ereignisse;
    std::vector<Protokollstatus> status;
    Laufmetadaten meta;
};

// The archive holds its own account of every protocol; no connection is opened.
Gelesen aus_archiv(const LogsAuftrag& a) {
    const fs::path& ordner = *a.archiv;
    const Archivstand stand = stand_lesen(ordner / STAND_DATEI);

    Gelesen g;
    g.meta["kunde"] = a.kunde;
    g.meta["quelle"] = "Archiv " + core::pfad_text(ordner) + " (" + stand.quelle.value_or("") + ")";
    g.meta["erstellt"] = erstellt_jetzt();
    g.meta["installation"] = stand.installation.value_or(json::value(nullptr));
    if (stand.demo) g.meta["demo"] = true;

    // The archive's events are filtered where they lie: a second list of a few hundred thousand
    // events would cost their memory once more at the moment of the peak.
    g.ereignisse = lesen(ordner, static_cast<int>(a.tage));
    if (a.quellen)
        std::erase_if(g.ereignisse, [&](const Ereignis& e) {
            return std::find(a.quellen->begin(), a.quellen->end(), e.quelle) == a.quellen->end();
        });
    for (const auto& [id, zustand] : stand.quellen) {
        const LogQuelle* q = NACH_ID.find(id);
        if (!q) continue;
        Protokollstatus s;
        s.quelle = id;
        s.titel = std::string(q->titel);
        s.dd = std::string(q->dd);
        s.zeilen = zustand.neu.value_or(0);
        s.status = zustand.status.value_or("?");
        s.hinweis = "Archiv, zuletzt abgeholt " + zustand.zuletzt_abgeholt.value_or("");
        g.status.push_back(std::move(s));
    }
    return g;
}

Gelesen live(const LogsAuftrag& a, Konsole& konsole) {
    Lauf lauf(a.verbindung);
    Gelesen g;
    g.meta = lauf.meta(a.kunde);
    {
        Fortschrittszeile zeile(konsole.fortschritt);
        SammelOptionen o;
        o.ids = a.quellen.value_or(std::vector<std::string>{});
        o.tage = static_cast<int>(a.tage);
        o.max_zeilen = a.max_zeilen;
        o.gleichzeitig = static_cast<std::size_t>(a.gleichzeitig);
        if (konsole.fortschritt) o.fortschritt = [&zeile](const Fortschritt& f) { fortschritt_zeigen(zeile, f); };
        Gesammelt gesammelt = sammeln(lauf.quelle(), o);
        g.ereignisse = std::move(gesammelt.ereignisse);
        g.status = std::move(gesammelt.status);
    }
    if (a.protokoll) {
        std::vector<std::string> zeilen;
        for (const std::string& z : lauf.protokoll()) zeilen.push_back(schwaerzen(z));
        core::ordner_anlegen(a.out);
        core::datei_schreiben(a.out / "lauf.txt", core::verbinden(zeilen, "\n"));
    }
    lauf.schliessen();
    return g;
}

}  // namespace

core::Unterbefehl befehl_logs(std::ostream* fortschritt) {
    return unterbefehl<LogsAuftrag>(
        "logs", "Protokolle auswerten -> HTML/CSV/JSON + befunde-nimbo.json",
        [](core::Befehl& b) {
            // 0 reads an archive whole; live it looks back no day.
            b.option("--tage").ganzzahl(0, MAX_TAGE).standard("30");
            b.option("--quellen").hilfe("Auswahl: " + quellen_ids(","));
            b.option("--archiv").hilfe("statt live aus diesem Archiv-Ordner auswerten");
            b.option("--out").standard("out/logs");
            b.option("--kunde");
            b.option("--max-zeilen").ganzzahl(1, MAX_ZEILEN).standard("50000").hilfe("Obergrenze je Protokoll");
            b.option("--gleichzeitig").ganzzahl(1, MAX_GLEICHZEITIG).standard("4")
                .hilfe("so viele Protokolle gleichzeitig lesen, je eine Verbindung (1 = nacheinander)");
            b.schalter("--pseudonym").hilfe("Konten/IP-Adressen durch Kuerzel ersetzen");
            b.schalter("--protokoll").hilfe("lauf.txt mit allen API-Aufrufen (ohne Token) schreiben");
        },
        logs_auftrag, logs_ausfuehren, fortschritt);
}

LogsAuftrag logs_auftrag(const core::Argumente& args) {
    LogsAuftrag a;
    a.verbindung = verbindung_lesen(args);
    a.tage = args.zahl("--tage");
    if (std::optional<std::string> quellen = args.wert("--quellen")) {
        // Every part that is no id is named, also a repeated one, as the user wrote it.
        json::array unbekannt;
        for (const std::string& teil : core::teilen(*quellen, ","))
            if (!NACH_ID.contains(core::strip(teil))) unbekannt.emplace_back(core::strip(teil));
        if (!unbekannt.empty())
            throw ArgumentAbgelehnt("Unbekannte Protokolle: " + core::textform(unbekannt) +
                                    " - erlaubt: " + quellen_ids(", "));
        a.quellen = quellen_auswahl(*quellen);
    }
    if (std::optional<std::string> archiv = args.wert("--archiv")) a.archiv = core::pfad_aus_text(*archiv);
    a.out = core::pfad_aus_text(args.text("--out"));
    a.kunde = args.text("--kunde");
    a.max_zeilen = args.zahl("--max-zeilen");
    a.gleichzeitig = args.zahl("--gleichzeitig");
    a.pseudonym = args.schalter("--pseudonym");
    a.protokoll = args.schalter("--protokoll");
    return a;
}

int logs_ausfuehren(const LogsAuftrag& a, Konsole& konsole) {
    Gelesen g = a.archiv ? aus_archiv(a) : live(a, konsole);
    // A new key for every run: pseudonyms stay stable inside one report and cannot be matched
    // across reports.
    if (a.pseudonym) auswertung::pseudonymisieren(g.ereignisse, auswertung::neues_salz());
    const std::vector<const Ereignis*> nach_zeit = auswertung::nach_zeit(g.ereignisse);
    const Auswertungsergebnis erg = auswertung::auswerten_nach_zeit(nach_zeit, g.status, a.tage);
    const Berichtsdateien dateien = bericht::schreiben_nach_zeit(erg, nach_zeit, g.meta, a.out);

    zeile_ausgeben(konsole.aus, ganz_text(erg.anzahl) + " Eintraege: Fehler " + ganz_text(erg.stufen.fehler) +
                          ", Warnungen " + ganz_text(erg.stufen.warnung) + ", Info " + ganz_text(erg.stufen.info) + " - " +
                          ganz_text(static_cast<std::int64_t>(erg.befunde.size())) + " Befunde, " +
                          ganz_text(static_cast<std::int64_t>(erg.spitzen.size())) + " Fehlerspitzen, " +
                          ganz_text(erg.anmeldungen.fehlgeschlagen) + " fehlgeschlagene Anmeldungen, " +
                          ganz_text(erg.workflow_abbrueche) + " Workflow-Abbrueche");
    for (const Protokollstatus& s : erg.status)
        if (s.status != STATUS_OK)
            zeile_ausgeben(konsole.aus, "  Hinweis " + s.titel + ": " + s.status + " - " + core::anfang(s.hinweis, 200));
    zeile_ausgeben(konsole.aus, "Bericht: " + core::pfad_text(dateien.html));
    // The events are the bulk of the run's memory; what refers to them (the time order, the
    // result) stays valid, since handing the list over keeps its storage where it is.
    ans_prozessende(std::move(g.ereignisse));
    return core::ERFOLG;
}

}  // namespace nimbo
