#include "nutzlast.h"

#include "aufraeumen.h"
#include "pfadtext.h"
#include "plattform.h"
#include "puffer.h"
#include "vorlage.h"

#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace launcher {

namespace {

constexpr size_t AUSGABE_GROESSE = 0x20000;
constexpr size_t STUECK_GROESSE = 0x8000;
constexpr size_t NAME_KAPAZITAET = 5120;
constexpr size_t BEKANNTE_ORDNER = 1024;
constexpr int FENSTER_LOG_GRENZE = 27;

struct Leser {
    ZSTD_DCtx* kontext = nullptr;
    const unsigned char* eingabe = nullptr;
    size_t eingabe_laenge = 0;
    size_t eingabe_pos = 0;
    unsigned char* ausgabe = nullptr;
    size_t gefuellt = 0;
    size_t gelesen = 0;
    bool war_voll = false;
};

Leser g_leser;

// Folders known to exist; the first is the home folder, where the walk up towards the root
// stops, and the list spares the repeated creation attempts for the many files of one folder.
char g_bekannt[BEKANNTE_ORDNER][PFAD_KAPAZITAET];
size_t g_bekannt_anzahl = 0;

unsigned char g_stueck[STUECK_GROESSE];

[[noreturn]] void melden_und_enden(const char* meldung) {
    plattform::ausgabe(meldung);
    plattform::ausgabe("\n");
    anhalten_bei_unterbrechung();
    std::exit(2);
}

[[noreturn]] void systemfehler_und_enden(const char* meldung, long code) {
    char text[512];
    plattform::fehlertext(code, text, sizeof text);
    char zeile[1024];
    std::snprintf(zeile, sizeof zeile, "%s ([Error %ld] %s)\n", meldung, code, text);
    plattform::fehlerausgabe(zeile);
    anhalten_bei_unterbrechung();
    std::exit(2);
}

void lesen(void* ziel, size_t anzahl) {
    unsigned char* z = static_cast<unsigned char*>(ziel);
    Leser& l = g_leser;
    while (anzahl > 0) {
        if (l.gelesen < l.gefuellt) {
            size_t n = l.gefuellt - l.gelesen;
            if (n > anzahl) n = anzahl;
            std::memcpy(z, l.ausgabe + l.gelesen, n);
            l.gelesen += n;
            z += n;
            anzahl -= n;
            continue;
        }
        // A full buffer may leave decoded bytes inside the decoder even when all input is used.
        if (l.eingabe_pos >= l.eingabe_laenge && !l.war_voll) melden_und_enden("Error, couldn't decode attached data.");
        ZSTD_inBuffer ein{l.eingabe, l.eingabe_laenge, l.eingabe_pos};
        ZSTD_outBuffer aus{l.ausgabe, AUSGABE_GROESSE, 0};
        size_t code = ZSTD_decompressStream(l.kontext, &aus, &ein);
        if (ZSTD_isError(code)) melden_und_enden("Error, couldn't decode attached data.");
        l.eingabe_pos = ein.pos;
        l.gefuellt = aus.pos;
        l.gelesen = 0;
        l.war_voll = aus.pos == AUSGABE_GROESSE;
    }
}

uint64_t le64_lesen() {
    unsigned char b[8];
    lesen(b, sizeof b);
    uint64_t wert = 0;
    for (int i = 7; i >= 0; --i) wert = (wert << 8) | b[i];
    return wert;
}

// Reads one name into `utf8`; false for the empty name that ends the stream. A name longer than
// the name buffer aborts, like every other text that does not fit.
bool name_lesen(char* utf8, size_t kapazitaet) {
    static char16_t name[NAME_KAPAZITAET];
    size_t n = 0;
    for (;;) {
        unsigned char b[2];
        lesen(b, 2);
        char16_t c = static_cast<char16_t>(b[0] | (b[1] << 8));
        if (c == 0) break;
        if (n + 1 >= NAME_KAPAZITAET) std::abort();
        name[n++] = c;
    }
    if (n == 0) return false;
    if (pfadtext::eintragsname_utf8(name, n, plattform::TRENNER, utf8, kapazitaet) >= kapazitaet) std::abort();
    // A name that leaves the extraction folder would write wherever a damaged or altered
    // executable points; the payload is refused as undecodable.
    if (!pfadtext::eintragsname_sicher(utf8, plattform::TRENNER)) melden_und_enden("Error, couldn't decode attached data.");
    return true;
}

void zielpfad(const char* ordner, const char* name, char* ziel) {
    kopieren(ziel, PFAD_KAPAZITAET, ordner);
    anhaengen(ziel, PFAD_KAPAZITAET, plattform::TRENNER);
    anhaengen(ziel, PFAD_KAPAZITAET, name);
}

void bekannt_hinzu(const char* ordner) {
    if (g_bekannt_anzahl >= BEKANNTE_ORDNER) return;
    kopieren(g_bekannt[g_bekannt_anzahl], PFAD_KAPAZITAET, ordner);
    ++g_bekannt_anzahl;
}

void bekannte_einrichten() {
    if (g_bekannt_anzahl > 0) return;
    char heim[PFAD_KAPAZITAET];
    if (!vorlage_expandieren(heim, "{HOME}", sizeof heim)) vorlage_fehlgeschlagen("{HOME}");
    bekannt_hinzu(heim);
}

bool ordner_sichern(const char* ordner) {
    bekannte_einrichten();
    for (size_t i = 0; i < g_bekannt_anzahl; ++i)
        if (std::strcmp(g_bekannt[i], ordner) == 0) return true;
    anlegen_beginnen();
    const bool da = plattform::ordner_anlegen(ordner) != plattform::Ordner::fehlt;
    anlegen_beendet();
    if (!da) return false;
    bekannt_hinzu(ordner);
    return true;
}

void eltern_sichern(const char* pfad) {
    char eltern[PFAD_KAPAZITAET];
    kopieren(eltern, sizeof eltern, pfad);
    char* letzter = std::strrchr(eltern, plattform::TRENNER);
    if (eltern[0] == 0 || !letzter || letzter == eltern) return;
    *letzter = 0;
    if (!ordner_sichern(eltern)) {
        eltern_sichern(eltern);
        // A folder still missing now shows up as the failure to create the file in it.
        ordner_sichern(eltern);
    }
}

[[noreturn]] void oeffnen_fehlgeschlagen(const char* ziel) {
    anhalten_bei_unterbrechung();
    char meldung[PFAD_KAPAZITAET + 64];
    std::snprintf(meldung, sizeof meldung, "Error, failed to open '%s' for writing.\n", ziel);
    plattform::fehlerausgabe(meldung);
    std::exit(2);
}

void eintrag_schreiben(const char* ziel) {
    anhalten_bei_unterbrechung();
    uint64_t groesse = le64_lesen();
    eltern_sichern(ziel);
    anlegen_beginnen();
    plattform::Datei datei = plattform::datei_anlegen(ziel);
    anlegen_beendet();
    if (datei == plattform::KEINE_DATEI) oeffnen_fehlgeschlagen(ziel);
    while (groesse > 0) {
        size_t n = groesse < STUECK_GROESSE ? static_cast<size_t>(groesse) : STUECK_GROESSE;
        lesen(g_stueck, n);
        if (!plattform::datei_schreiben(datei, g_stueck, n))
            systemfehler_und_enden("Error, couldn't unpack file to target path.", plattform::letzter_fehler());
        groesse -= n;
    }
    plattform::datei_schliessen(datei);
}

}  // namespace

void strom_oeffnen(const unsigned char* block, uint64_t laenge) {
    if (laenge < 3 || block[0] != 'K' || block[1] != 'A' || block[2] != 'Y')
        melden_und_enden("Error, couldn't find attached data header.");
    g_leser.ausgabe = static_cast<unsigned char*>(std::malloc(AUSGABE_GROESSE));
    g_leser.kontext = g_leser.ausgabe ? ZSTD_createDCtx() : nullptr;
    if (!g_leser.ausgabe || !g_leser.kontext) melden_und_enden("Error, couldn't allocate memory.");
    ZSTD_DCtx_setParameter(g_leser.kontext, ZSTD_d_windowLogMax, FENSTER_LOG_GRENZE);
    g_leser.eingabe = block + 3;
    g_leser.eingabe_laenge = static_cast<size_t>(laenge - 3);
    g_leser.eingabe_pos = 0;
}

void extraktionsordner_anlegen(const char* ordner, const char* modulpfad) {
    bekannte_einrichten();
    eltern_sichern(ordner);
    anlegen_beginnen();
    const bool fehlt = plattform::ordner_anlegen(ordner) == plattform::Ordner::fehlt;
    const bool privat = !fehlt && plattform::ordner_privat(ordner);
    // Only a directory of our own may ever be removed by the clean-up.
    if (privat) {
        bekannt_hinzu(ordner);
        extraktion_begonnen();
    }
    anlegen_beendet();
    // Reported here rather than when the file is created: a later attempt could find a folder
    // someone else put there in the meantime.
    if (fehlt) oeffnen_fehlgeschlagen(modulpfad);
    if (!privat) {
        char meldung[PFAD_KAPAZITAET + 96];
        std::snprintf(meldung, sizeof meldung,
                      "Error, extraction directory '%s' is not a private directory of this user.\n", ordner);
        plattform::fehlerausgabe(meldung);
        std::exit(2);
    }
}

void erster_eintrag(const char* ordner, char* modulpfad) {
    char name[PFAD_KAPAZITAET];
    if (!name_lesen(name, sizeof name)) melden_und_enden("Error, couldn't decode attached data.");
    zielpfad(ordner, name, modulpfad);
}

void alle_eintraege_schreiben(const char* ordner, const char* modulpfad) {
    eintrag_schreiben(modulpfad);
    char name[PFAD_KAPAZITAET];
    char ziel[PFAD_KAPAZITAET];
    while (name_lesen(name, sizeof name)) {
        zielpfad(ordner, name, ziel);
        eintrag_schreiben(ziel);
    }
    strom_schliessen();
}

void strom_schliessen() {
    ZSTD_freeDCtx(g_leser.kontext);
    std::free(g_leser.ausgabe);
    g_leser.kontext = nullptr;
    g_leser.ausgabe = nullptr;
}

}  // namespace launcher
