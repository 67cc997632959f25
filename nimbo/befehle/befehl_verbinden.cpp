// `nimbo verbinden`: signs in and reads one row of every protocol, so that an administrator sees
// at once which protocols the API token may read.
#include <string>

#include "core/text.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/protokoll/logquellen.h"

namespace nimbo {

namespace {

// Titles are padded to one column; a longer one is printed whole, its state right after it.
constexpr std::size_t TITELBREITE = 45;

}  // namespace

core::Unterbefehl befehl_verbinden(std::ostream* fortschritt) {
    return unterbefehl<VerbindenAuftrag>("verbinden", "Anmeldung und Leserechte je Protokoll pruefen",
                                         {}, verbinden_auftrag, verbinden_ausfuehren, fortschritt);
}

VerbindenAuftrag verbinden_auftrag(const core::Argumente& args) { return {verbindung_lesen(args)}; }

int verbinden_ausfuehren(const VerbindenAuftrag& auftrag, Konsole& konsole) {
    Lauf lauf(auftrag.verbindung);
    Quelle& quelle = lauf.quelle();
    // A failing sign-in ends the command: without it no protocol can be read.
    if (quelle.hat_anmeldung()) {
        quelle.anmelden();
        zeile_ausgeben(konsole.aus, "Anmeldung ok: " + quelle.beschreibung() + " (Modus " +
                                        std::string(modus_text(lauf.modus())) + ", Token wird nicht angezeigt)");
    }
    zeile_ausgeben(konsole.aus, "Protokolle (nur lesen, je 1 Zeile):");
    Fortschrittszeile fortschritt(konsole.fortschritt);
    for (const LogQuelle& q : QUELLEN) {
        const std::string titel = "  " + links_ausrichten(q.titel, TITELBREITE);
        const std::string dd(q.dd);
        fortschritt.zeigen("lese " + dd + " ...");
        FragmentOptionen optionen{.spalten = std::string(q.spalten), .seitengroesse = 1, .max_zeilen = 1};
        std::string zeile;
        try {
            Zeilen zeilen = quelle.alle(dd, optionen);
            zeile = titel + " lesbar" + (zeilen.empty() ? " (leer)" : "");
        } catch (const KeineRechte&) {
            zeile = titel + " KEINE RECHTE (" + dd + ")";
        } catch (const QuelleFehler& f) {
            zeile = titel + " Fehler: " + core::anfang(f.what(), 120);
        }
        fortschritt.fertig();
        zeile_ausgeben(konsole.aus, zeile);
    }
    lauf.schliessen();
    return core::ERFOLG;
}

}  // namespace nimbo
