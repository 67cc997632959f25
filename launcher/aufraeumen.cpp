#include "aufraeumen.h"

#include "plattform.h"

#include <atomic>

namespace launcher {

namespace {

constexpr int KIND_FRIST_MS = 5000;
constexpr int ENTFERNEN_VERSUCHE = 20;
constexpr int ENTFERNEN_PAUSE_MS = 100;
constexpr int WARTE_SCHRITT_MS = 10;

std::atomic<plattform::Kind> g_kind{0};
std::atomic<bool> g_begonnen{false};
std::atomic<bool> g_unterbrochen{false};
std::atomic_flag g_anlegen = ATOMIC_FLAG_INIT;
std::atomic_flag g_aufraeumen = ATOMIC_FLAG_INIT;
const char* g_ordner = nullptr;

void sperren() {
    while (g_anlegen.test_and_set(std::memory_order_acquire)) plattform::schlafen(1);
}

void entsperren() { g_anlegen.clear(std::memory_order_release); }

// One clean-up at a time. Whichever caller comes second waits until the first is through: on
// Windows a caller's return ends the process (the handler's through the default handling, the
// main thread's through the return from main), and a second console event would otherwise end
// it while the first handler still waits for the child or removes the directory, leaving both
// behind. The second one then finds the slot empty and the directory gone.
void aufraeumen_nach(int weiterzugeben) {
    while (g_aufraeumen.test_and_set(std::memory_order_acquire)) plattform::schlafen(1);
    if (plattform::Kind kind = kind_nehmen()) {
        plattform::kind_unterbrechen(kind, weiterzugeben);
        if (!plattform::kind_warten(kind, KIND_FRIST_MS)) plattform::kind_beenden(kind);
        plattform::kind_freigeben(kind);
    }
    if (g_begonnen.load() && g_ordner && plattform::ist_ordner(g_ordner)) {
        plattform::ordner_entfernen(g_ordner);
        for (int i = 0; i < ENTFERNEN_VERSUCHE && plattform::ist_ordner(g_ordner); ++i) {
            plattform::schlafen(ENTFERNEN_PAUSE_MS);
            plattform::ordner_entfernen(g_ordner);
        }
    }
    g_aufraeumen.clear(std::memory_order_release);
}

void bei_unterbrechung(int weiterzugeben) {
    sperren();
    g_unterbrochen.store(true);
    entsperren();
    aufraeumen_nach(weiterzugeben);
}

}  // namespace

void aufraeumen_ordner(const char* ordner) { g_ordner = ordner; }
void extraktion_begonnen() { g_begonnen.store(true); }
void kind_merken(plattform::Kind kind) { g_kind.store(kind); }
plattform::Kind kind_nehmen() { return g_kind.exchange(0); }

bool unterbrechung_einrichten() { return plattform::unterbrechung_anmelden(bei_unterbrechung); }

void aufraeumen() { aufraeumen_nach(0); }

void anlegen_beginnen() {
    sperren();
    if (g_unterbrochen.load()) {
        entsperren();
        anhalten_bei_unterbrechung();
    }
}

void anlegen_beendet() { entsperren(); }

bool kind_laeuft(plattform::Kind kind, int millisekunden) {
    // The wall clock only bounds the wait: a clock set back makes it longer, but the child's end
    // still ends it at once.
    const int64_t ende = plattform::systemzeit() + static_cast<int64_t>(millisekunden) * 10000;
    for (;;) {
        anlegen_beginnen();
        const bool beendet = plattform::kind_warten(kind, millisekunden > 0 ? WARTE_SCHRITT_MS : 0);
        anlegen_beendet();
        if (beendet) return false;
        if (plattform::systemzeit() >= ende) return true;
    }
}

void anhalten_bei_unterbrechung() {
    if (!g_unterbrochen.load()) return;
    anhalten_fuer_unterbrechung();
}

void anhalten_fuer_unterbrechung() {
    for (;;) plattform::schlafen(1000);
}

}  // namespace launcher
