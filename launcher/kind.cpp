#include "kind.h"

#include "aufraeumen.h"
#include "plattform.h"
#include "verwaist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace launcher {

namespace {

constexpr size_t ROHER_PFAD = 4097;
constexpr size_t PROGRAMM_PFAD = 4096;
// How long the child has its start to itself before the parent sweeps on beside it.
constexpr int KIND_VORLAUF_MS = 200;

char g_programm[PROGRAMM_PFAD];

[[noreturn]] void systemfehler_und_enden(const char* meldung, long code, const char* text) {
    char zeile[2048];
    std::snprintf(zeile, sizeof zeile, "%s ([Error %ld] %s)\n", meldung, code, text);
    plattform::fehlerausgabe(zeile);
    std::exit(2);
}

struct Beiseite {
    plattform::Kind kind;
    bool vorlauf_gegeben;
};

// Asked before every folder after the first: the first time it gives the child its start.
bool kind_laeuft_noch(void* kontext) {
    Beiseite& b = *static_cast<Beiseite*>(kontext);
    const int warten = b.vorlauf_gegeben ? 0 : KIND_VORLAUF_MS;
    b.vorlauf_gegeben = true;
    return kind_laeuft(b.kind, warten);
}

}  // namespace

int modul_betreten(int argc, char** argv, const char* modulpfad) {
    long code = 0;
    char text[1024];
    void* modul = plattform::modul_laden(modulpfad, &code, text, sizeof text);
    if (!modul) systemfehler_und_enden("Error, load DLL.", code, text);
    plattform::Eintritt eintritt = plattform::eintritt_suchen(modul, "run_code");
    if (!eintritt) {
        plattform::ausgabe("Error, DLL entry point not found.\n");
        std::exit(2);
    }
    return eintritt(argc, argv, modulpfad);
}

int kind_ausfuehren(int argc, char** argv, const char* eigener_ordner) {
    char ordner[ROHER_PFAD];
    size_t n = plattform::eigenes_programm(ordner, ROHER_PFAD);
    if (n == 0 || n >= ROHER_PFAD) std::abort();
    if (char* letzter = std::strrchr(ordner, plattform::TRENNER)) *letzter = 0;
    plattform::umgebung_setzen("ORVANE_ONEFILE_DIRECTORY", ordner);
    if (argc > 0 && argv[0]) plattform::umgebung_setzen("ORVANE_ORIGINAL_ARGV0", argv[0]);

    n = plattform::eigenes_programm(g_programm, PROGRAMM_PFAD);
    if (n == 0 || n >= PROGRAMM_PFAD) std::abort();

    // Arguments go over as a vector, so an empty one arrives as it was sent.
    char* leer[] = {g_programm, nullptr};
    if (argc > 0) argv[0] = g_programm;
    char** argumente = argc > 0 ? argv : leer;

    // Once an interrupt's clean-up has begun no child may start: it would run on without a
    // parent while its directory is removed. Holding the exclusion until the child is in the
    // slot leaves two outcomes: the clean-up finds the child there, or the child never starts.
    plattform::Kind kind = 0;
    long fehler = 0;
    anlegen_beginnen();
    const bool gestartet = plattform::kind_starten(g_programm, argumente, &kind, &fehler);
    if (gestartet) kind_merken(kind);
    anlegen_beendet();
    if (!gestartet) {
        char text[512];
        plattform::fehlertext(fehler, text, sizeof text);
        systemfehler_und_enden("Error, couldn't launch child", fehler, text);
    }
    // The time the parent waits anyway clears what killed runs left, however much that is. One
    // folder goes at once, beside the child's start; then the child gets its start to itself:
    // under wine every file operation of both processes goes through the one wine server, and
    // a sweep beside a starting child made its start several times as long. The child is asked
    // before every further folder, so its end reaches the caller at most one folder's removal
    // later; an interrupt stops this thread at that question while the interrupt thread ends
    // the run as ever.
    Beiseite beiseite{kind, false};
    verwaiste_entfernen(eigener_ordner, OHNE_FRIST, kind_laeuft_noch, &beiseite);
    plattform::kind_abwarten(kind);
    // A child ended by an interrupt that reached this process too: the interrupt's clean-up
    // ends the process by that signal, so the caller sees the interrupt, not the child's code.
    if (plattform::unterbrechung_anstehend()) anhalten_fuer_unterbrechung();

    int code = 1;
    if (plattform::Kind eigenes = kind_nehmen()) code = plattform::kind_freigeben(eigenes);
    else anhalten_bei_unterbrechung();
    aufraeumen();
    anhalten_bei_unterbrechung();
    return code;
}

}  // namespace launcher
