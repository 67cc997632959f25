// The launcher's run: the same code runs as the parent a user starts, which unpacks the
// attached payload, starts the child and removes the extraction directory again, and as that
// child, which enters the tool module. The data block and its length come from the assembler
// file the packer writes for each deliverable; the program entry of each system
// (eintritt_posix.cpp, eintritt_win.cpp) hands over the arguments as UTF-8.

#include "start.h"

#include "aufraeumen.h"
#include "kind.h"
#include "nutzlast.h"
#include "plattform.h"
#include "rolle.h"
#include "verwaist.h"
#include "vorlage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" const unsigned char tarvik_nutzlast[];
extern "C" const uint64_t tarvik_nutzlast_laenge;

namespace {

char g_ordner[launcher::PFAD_KAPAZITAET];
char g_modulpfad[launcher::PFAD_KAPAZITAET];

}  // namespace

int launcher::starten(int argc, char** argv) {
    using namespace launcher;
    plattform::start_absichern();
    vorlage_programm(argc, argv);

    const bool kind = ist_kind();
    if (!kind) {
        plattform::umgebung_entfernen("ORVANE_ONEFILE_START");
        plattform::umgebung_entfernen("ORVANE_ONEFILE_TIME_US");
        plattform::umgebung_entfernen("ORVANE_ONEFILE_RANDOM");
        char id[24];
        std::snprintf(id, sizeof id, "%ld", plattform::prozess_id());
        plattform::umgebung_setzen("ORVANE_ONEFILE_PARENT", id);
    }

    char roh[PFAD_KAPAZITAET];
    const bool expandiert = vorlage_expandieren(roh, plattform::EXTRAKTION_VORLAGE, sizeof roh);
    size_t n = plattform::voller_pfad(roh, g_ordner, sizeof g_ordner);
    if (n == 0 || n >= sizeof g_ordner) std::abort();
    if (!expandiert) vorlage_fehlgeschlagen(plattform::EXTRAKTION_VORLAGE);

    if (!kind) {
        aufraeumen_ordner(g_ordner);
        if (!unterbrechung_einrichten()) {
            plattform::ausgabe("Error, failed to register signal handler.\n");
            return 2;
        }
        // The folders killed runs left go while the child runs (kind_ausfuehren); here, before
        // the run's own payload, only when the disk lacks the room for it: a disk the pile has
        // filled would otherwise fail every extraction, and no run would get as far as its
        // child to clear it. Reading the free space is one call, and so a start with a pile
        // beside it costs what one without does.
        verwaiste_entfernen_bei_platzmangel(g_ordner, PLATZ_FAKTOR * tarvik_nutzlast_laenge);
    }

    strom_oeffnen(tarvik_nutzlast, tarvik_nutzlast_laenge);
    if (kind) {
        erster_eintrag(g_ordner, g_modulpfad);
        strom_schliessen();
        return modul_betreten(argc, argv, g_modulpfad);
    }
    erster_eintrag(g_ordner, g_modulpfad);
    extraktionsordner_anlegen(g_ordner, g_modulpfad);
    alle_eintraege_schreiben(g_ordner, g_modulpfad);
    return kind_ausfuehren(argc, argv, g_ordner);
}
