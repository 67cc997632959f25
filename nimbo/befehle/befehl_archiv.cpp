// `nimbo archiv`: fetches what is new in the protocols into a local archive folder (meant to run
// regularly from the task scheduler) and optionally removes the archive's old month files.
#include <filesystem>
#include <string>
#include <vector>

#include "core/pfad.h"
#include "core/text.h"
#include "core/zahlen.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/protokoll/archiv.h"

namespace nimbo {

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

using core::ganz_text;

}  // namespace

core::Unterbefehl befehl_archiv(std::ostream* fortschritt) {
    return unterbefehl<ArchivAuftrag>(
        "archiv", "Protokolle abholen und lokal ablegen (regelmaessig per Aufgabenplanung)",
        [](core::Befehl& b) {
            b.option("--ordner").pflicht();
            b.option("--quellen");
            // No day back would archive only the protocols without a time column, and say nothing.
            b.option("--erst-tage").ganzzahl(1, MAX_TAGE).standard("30").hilfe("beim ersten Lauf so viele Tage zurueck");
            // 0 keeps every month file.
            b.option("--aufbewahren-monate")
                .ganzzahl(0, MAX_MONATE)
                .hilfe("eigene Archivdateien aelter als N Monate entfernen");
            b.option("--gleichzeitig").ganzzahl(1, MAX_GLEICHZEITIG).standard("4")
                .hilfe("so viele Protokolle gleichzeitig lesen, je eine Verbindung (1 = nacheinander)");
        },
        archiv_auftrag, archiv_ausfuehren, fortschritt);
}

ArchivAuftrag archiv_auftrag(const core::Argumente& args) {
    ArchivAuftrag a;
    a.verbindung = verbindung_lesen(args);
    a.ordner = core::pfad_aus_text(args.text("--ordner"));
    if (std::optional<std::string> quellen = args.wert("--quellen")) a.quellen = quellen_auswahl(*quellen);
    a.erst_tage = args.zahl("--erst-tage");
    if (args.wert("--aufbewahren-monate")) a.aufbewahren_monate = args.zahl("--aufbewahren-monate");
    a.gleichzeitig = args.zahl("--gleichzeitig");
    return a;
}

int archiv_ausfuehren(const ArchivAuftrag& a, Konsole& konsole) {
    Lauf lauf(a.verbindung);
    const Laufmetadaten meta = lauf.meta();
    json::object abholmeta;
    abholmeta["installation"] = meta.at("installation");
    abholmeta["quelle"] = meta.at("quelle");

    ArchivErgebnis r;
    {
        Fortschrittszeile zeile(konsole.fortschritt);
        ArchivOptionen o;
        o.ids = a.quellen.value_or(std::vector<std::string>{});
        o.erst_tage = static_cast<int>(a.erst_tage);
        o.meta = abholmeta;
        // Marked inside the fetch's own locked write, so an evaluation of the archive says it
        // shows sample data and no second writer can come between.
        o.demo = lauf.demo();
        o.gleichzeitig = static_cast<std::size_t>(a.gleichzeitig);
        if (konsole.fortschritt) o.fortschritt = [&zeile](const Fortschritt& f) { fortschritt_zeigen(zeile, f); };
        r = abholen_ins_archiv(lauf.quelle(), a.ordner, o);
    }

    std::vector<std::string> neu;
    for (const auto& [id, anzahl] : r.neu) neu.push_back(id + " +" + ganz_text(anzahl));
    zeile_ausgeben(konsole.aus, neu.empty() ? std::string("Archiv: nichts Neues") : "Archiv: " + core::verbinden(neu, ", "));
    for (const Protokollstatus& s : r.status)
        if (s.status != STATUS_OK) zeile_ausgeben(konsole.aus, "  Hinweis " + s.titel + ": " + s.status);

    if (a.aufbewahren_monate && *a.aufbewahren_monate != 0) {
        std::vector<fs::path> entfernt = aufraeumen(a.ordner, static_cast<int>(*a.aufbewahren_monate));
        if (!entfernt.empty())
            zeile_ausgeben(konsole.aus, "  " + ganz_text(static_cast<std::int64_t>(entfernt.size())) +
                                            " Monatsdatei(en) aelter als " + ganz_text(*a.aufbewahren_monate) +
                                            " Monate entfernt");
    }
    lauf.schliessen();
    return core::ERFOLG;
}

}  // namespace nimbo
