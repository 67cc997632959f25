#include "rolle.h"

#include "plattform.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace launcher {

namespace {

constexpr size_t EIGENER_PFAD = 4097;
constexpr size_t ELTERN_PFAD = 2048;

char g_eigener_pfad[EIGENER_PFAD];
bool g_eigener_pfad_da = false;

void normalisieren(char* pfad, size_t kapazitaet) {
    if (plattform::pfad_normalisieren(pfad, kapazitaet) >= kapazitaet) std::abort();
}

// Process ids are 32-bit wherever the variable is written, so a larger number names no process
// even where the conversion itself would accept it.
bool als_prozess_id(const char* text, long* id) {
    errno = 0;
    char* ende = nullptr;
    long wert = std::strtol(text, &ende, 10);
    if (errno == ERANGE || ende == text || *ende != 0) return false;
    if (wert < INT32_MIN || wert > INT32_MAX) return false;
    *id = wert;
    return true;
}

}  // namespace

const char* eigener_aufgeloester_pfad() {
    if (!g_eigener_pfad_da) {
        size_t n = plattform::eigenes_programm(g_eigener_pfad, EIGENER_PFAD);
        if (n == 0 || n >= EIGENER_PFAD) std::abort();
        normalisieren(g_eigener_pfad, EIGENER_PFAD);
        g_eigener_pfad_da = true;
    }
    return g_eigener_pfad;
}

bool ist_kind() {
    const char* wert = plattform::umgebung("ORVANE_ONEFILE_PARENT");
    long id = 0;
    if (!wert || !als_prozess_id(wert, &id)) return false;

    char eltern[ELTERN_PFAD];
    size_t n = plattform::prozess_programm(id, eltern, ELTERN_PFAD);
    if (n == 0 || n >= ELTERN_PFAD) return false;
    normalisieren(eltern, ELTERN_PFAD);
    return std::strcmp(eltern, eigener_aufgeloester_pfad()) == 0;
}

}  // namespace launcher
