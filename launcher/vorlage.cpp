#include "vorlage.h"

#include "plattform.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace launcher {

namespace {

int g_argc = 0;
char** g_argv = nullptr;

constexpr const char* PRODUKT = "tarvik";
constexpr const char* FIRMA = "tarvik";
constexpr const char* VERSION = "0.10.0.0";

struct Ausgabe {
    char* text;
    size_t kapazitaet;
    size_t laenge;

    size_t rest() const { return kapazitaet - 1 - laenge; }
    void ende_setzen(size_t n) {
        laenge = n;
        text[laenge] = 0;
    }
    void wert(const char* w) {
        size_t n = std::strlen(w);
        if (n > rest()) std::abort();
        std::memcpy(text + laenge, w, n);
        ende_setzen(laenge + n);
    }
    void trenner_am_ende_entfernen() {
        while (laenge > 0 && text[laenge - 1] == plattform::TRENNER) ende_setzen(laenge - 1);
    }
};

bool gleich_ohne_fall(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

bool nur_ziffern(const char* t) {
    if (!*t) return false;
    for (; *t; ++t)
        if (*t < '0' || *t > '9') return false;
    return true;
}

// A value that stands for this run: taken from the environment when a parent already chose it,
// otherwise computed and stored there before it is used.
template <typename Berechnen>
void gemerkter_wert(Ausgabe& a, const char* variable, Berechnen berechnen) {
    if (const char* da = plattform::umgebung(variable)) {
        a.wert(da);
        return;
    }
    char neu[32];
    berechnen(neu, sizeof neu);
    plattform::umgebung_setzen(variable, neu);
    a.wert(neu);
}

size_t ordner_wert(Ausgabe& a, size_t (*holen)(char*, size_t)) {
    size_t n = holen(a.text + a.laenge, a.rest() + 1);
    return n;
}

bool expandieren_an(Ausgabe& a, const char* vorlage);

bool token(Ausgabe& a, const char* name) {
    if (gleich_ohne_fall(name, "TEMP")) {
        size_t n = ordner_wert(a, plattform::temp_ordner);
        if (n > 0 && n <= a.rest()) a.ende_setzen(a.laenge + n);
        else a.text[a.laenge] = 0;
        a.trenner_am_ende_entfernen();
    } else if (gleich_ohne_fall(name, "HOME") || gleich_ohne_fall(name, "CACHE_DIR")) {
        char ordner[4096];
        size_t n = gleich_ohne_fall(name, "HOME") ? plattform::heim_ordner(ordner, sizeof ordner)
                                                  : plattform::cache_ordner(ordner, sizeof ordner);
        if (n == 0) return false;
        if (n >= sizeof ordner) std::abort();
        a.wert(ordner);
        a.trenner_am_ende_entfernen();
    } else if (gleich_ohne_fall(name, "PROGRAM")) {
        if (g_argc < 1 || !g_argv || !g_argv[0]) std::abort();
        a.wert(g_argv[0]);
    } else if (gleich_ohne_fall(name, "PROGRAM_BASE")) {
        if (!expandieren_an(a, "{PROGRAM}")) return false;
        if (a.laenge >= 4 && gleich_ohne_fall(a.text + a.laenge - 4, ".exe")) a.ende_setzen(a.laenge - 4);
    } else if (gleich_ohne_fall(name, "PROGRAM_DIR")) {
        if (!expandieren_an(a, "{PROGRAM}")) return false;
        if (const char* letzter = std::strrchr(a.text, plattform::TRENNER))
            a.ende_setzen(static_cast<size_t>(letzter - a.text));
    } else if (gleich_ohne_fall(name, "PID")) {
        if (const char* eltern = plattform::umgebung("ORVANE_ONEFILE_PARENT")) {
            if (!nur_ziffern(eltern)) std::abort();
            a.wert(eltern);
        } else {
            char id[24];
            std::snprintf(id, sizeof id, "%ld", plattform::prozess_id());
            a.wert(id);
        }
    } else if (gleich_ohne_fall(name, "COMPANY")) {
        a.wert(FIRMA);
    } else if (gleich_ohne_fall(name, "PRODUCT")) {
        a.wert(PRODUKT);
    } else if (gleich_ohne_fall(name, "VERSION") || gleich_ohne_fall(name, "FILE_VERSION") ||
               gleich_ohne_fall(name, "PRODUCT_VERSION")) {
        a.wert(VERSION);
    } else if (gleich_ohne_fall(name, "RANDOM")) {
        gemerkter_wert(a, "ORVANE_ONEFILE_RANDOM", [](char* ziel, size_t) {
            uint64_t q = plattform::zaehler();
            zufallstext(q, reinterpret_cast<uintptr_t>(&q), static_cast<unsigned long>(plattform::prozess_id()), ziel);
        });
    } else if (gleich_ohne_fall(name, "TIME_US")) {
        gemerkter_wert(a, "ORVANE_ONEFILE_TIME_US", [](char* ziel, size_t n) {
            std::snprintf(ziel, n, "%06ld", static_cast<long>((plattform::systemzeit() / 10) % 1000000));
        });
    } else if (gleich_ohne_fall(name, "TIME")) {
        gemerkter_wert(a, "ORVANE_ONEFILE_START", [](char* ziel, size_t n) {
            std::snprintf(ziel, n, "%lld", static_cast<long long>(plattform::systemzeit()));
        });
    } else {
        return false;
    }
    return true;
}

bool expandieren_an(Ausgabe& a, const char* vorlage) {
    char name[64];
    size_t name_laenge = 0;
    // No token name is this long, so an over-long one is only remembered as such: it can only be
    // unknown once its "}" comes, and a "{" or the template's end still treat it like any other.
    bool zu_lang = false;
    bool im_namen = false;
    for (const char* z = vorlage; *z; ++z) {
        if (*z == '{') {
            im_namen = true;
            name_laenge = 0;
            zu_lang = false;
        } else if (im_namen && *z == '}') {
            im_namen = false;
            name[name_laenge] = 0;
            if (zu_lang || !token(a, name)) return false;
        } else if (im_namen) {
            if (name_laenge + 1 < sizeof name) name[name_laenge++] = *z;
            else zu_lang = true;
        } else {
            if (a.rest() == 0) return false;
            a.text[a.laenge] = *z;
            a.ende_setzen(a.laenge + 1);
        }
    }
    return true;
}

}  // namespace

void vorlage_programm(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
}

bool vorlage_expandieren(char* ziel, const char* vorlage, size_t kapazitaet) {
    if (kapazitaet == 0) std::abort();
    Ausgabe a{ziel, kapazitaet, 0};
    a.ende_setzen(0);
    return expandieren_an(a, vorlage);
}

void vorlage_fehlgeschlagen(const char* vorlage) {
    char meldung[4200];
    std::snprintf(meldung, sizeof meldung, "Error, couldn't runtime expand spec '%s'.\n", vorlage);
    plattform::fehlerausgabe(meldung);
    std::abort();
}

void zufallstext(unsigned long long zaehler, unsigned long long adresse, unsigned long prozess, char* ziel12) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    uint64_t x = zaehler ^ adresse;
    uint32_t zustand = static_cast<uint32_t>(x) ^ static_cast<uint32_t>(x >> 32) ^ static_cast<uint32_t>(prozess);
    if (zustand == 0) zustand = 1;
    unsigned char bytes[8];
    for (unsigned char& b : bytes) {
        zustand ^= zustand << 13;
        zustand ^= zustand >> 17;
        zustand ^= zustand << 5;
        b = static_cast<unsigned char>(zustand);
    }
    // 64 bits in 6-bit groups from the top: ten full groups and a last one of 4 bits plus two zeros.
    size_t n = 0;
    uint32_t speicher = 0;
    int bits = 0;
    for (unsigned char b : bytes) {
        speicher = (speicher << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            ziel12[n++] = ALPHABET[(speicher >> bits) & 0x3F];
        }
    }
    ziel12[n++] = ALPHABET[(speicher << (6 - bits)) & 0x3F];
    ziel12[n] = 0;
}

}  // namespace launcher
