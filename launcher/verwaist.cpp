#include "verwaist.h"

#include "nutzlast.h"
#include "pfadtext.h"
#include "plattform.h"

#include <cstdio>
#include <cstring>

namespace launcher {

namespace {

constexpr size_t NACHFAHREN = 4096;
constexpr size_t GEFRAGTE = 64;

plattform::Nachfahre g_nachfahren[NACHFAHREN];

struct Durchgang {
    char ordner[PFAD_KAPAZITAET];
    long eigene_id = 0;
    // The processes are listed once, and only when a folder's parent is gone.
    bool nachfahren_gelesen = false;
    bool nachfahren_vollstaendig = false;
    size_t nachfahren = 0;
    // The starts already read in this pass: several folders may name one id (runs that got it
    // one after another), and every read costs a file of /proc on Linux.
    long gefragt_id[GEFRAGTE] = {};
    int64_t gefragt_beginn[GEFRAGTE] = {};
    size_t gefragt = 0;
    int64_t ende = 0;
    bool (*weiter)(void*) = nullptr;
    void* kontext = nullptr;
    bool entfernt = false;
};

int64_t beginn_von(Durchgang& d, long id) {
    for (size_t i = 0; i < d.gefragt; ++i)
        if (d.gefragt_id[i] == id) return d.gefragt_beginn[i];
    const int64_t beginn = plattform::prozess_beginn(id);
    if (d.gefragt < GEFRAGTE) {
        d.gefragt_id[d.gefragt] = id;
        d.gefragt_beginn[d.gefragt++] = beginn;
    }
    return beginn;
}

Durchgang g_durchgang;

bool nachfahre_lebt(Durchgang& d, const pfadtext::Extraktionsname& name, int64_t angelegt) {
    if (!d.nachfahren_gelesen) {
        d.nachfahren_vollstaendig = plattform::nachfahren_lesen("ORVANE_ONEFILE_PARENT", "ORVANE_ONEFILE_RANDOM",
                                                                g_nachfahren, NACHFAHREN, &d.nachfahren);
        d.nachfahren_gelesen = true;
    }
    // Without the whole list any process might be the run's child.
    if (!d.nachfahren_vollstaendig) return true;
    for (size_t i = 0; i < d.nachfahren; ++i) {
        const plattform::Nachfahre& f = g_nachfahren[i];
        if (f.eltern != name.prozess || (f.zufall[0] && std::strcmp(f.zufall, name.zufall) != 0)) continue;
        if (nachfahre_moeglich(beginn_von(d, f.id), angelegt)) return true;
    }
    return false;
}

// Answers false once the pass is over, so that the rest of the folder is not even read.
bool pruefen(const char* name, void* kontext) {
    Durchgang& d = *static_cast<Durchgang*>(kontext);
    if (d.entfernt && d.ende != OHNE_FRIST && plattform::systemzeit() > d.ende) return false;
    pfadtext::Extraktionsname teile;
    if (!pfadtext::extraktionsname_lesen(name, &teile) || teile.prozess == d.eigene_id) return true;
    char pfad[PFAD_KAPAZITAET];
    // This run's own path fits with a name of the same form, so a longer one is none of ours.
    const int n = std::snprintf(pfad, sizeof pfad, "%s%c%s", d.ordner, plattform::TRENNER, name);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof pfad) return true;

    // The name's {TIME_US} holds only the microseconds within a second, no time to compare;
    // the folder's own time does.
    const int64_t angelegt = plattform::ordner_angelegt(pfad);
    if (angelegt == 0) return true;
    if (eltern_moeglich(beginn_von(d, teile.prozess), angelegt)) return true;
    if (nachfahre_lebt(d, teile, angelegt)) return true;
    if (!plattform::ordner_privat(pfad)) return true;
    // Asked only now, right before the removal, so that the time the checks took counts too;
    // the first folder goes in any case, so that every run keeps up at least with the one run
    // killed since the last.
    if (d.entfernt && d.weiter && !d.weiter(d.kontext)) return false;
    // The one failure the launcher ignores: a folder that cannot be removed now (a file some
    // other program still holds open) costs nothing but its space, and the next run tries
    // again; this run must not fail over what an earlier one left behind.
    plattform::ordner_abraeumen(pfad);
    d.entfernt = true;
    return true;
}

// The folder above `eigener_ordner` into d.ordner; false when there is none.
bool beginnen(Durchgang& d, const char* eigener_ordner) {
    d = Durchgang{};
    const char* letzter = std::strrchr(eigener_ordner, plattform::TRENNER);
    if (!letzter) return false;
    // A temporary folder at the root keeps its separator.
    const size_t n = letzter == eigener_ordner ? 1 : static_cast<size_t>(letzter - eigener_ordner);
    if (n >= sizeof d.ordner) return false;
    std::memcpy(d.ordner, eigener_ordner, n);
    d.ordner[n] = 0;
    d.eigene_id = plattform::prozess_id();
    return true;
}

void durchgehen(Durchgang& d, int64_t frist, bool (*weiter)(void*), void* kontext) {
    d.ende = frist == OHNE_FRIST ? OHNE_FRIST : plattform::systemzeit() + frist;
    d.weiter = weiter;
    d.kontext = kontext;
    // A temporary folder that cannot be read holds nothing this run could remove either.
    plattform::eintraege_lesen(d.ordner, pruefen, &d);
}

}  // namespace

bool eltern_moeglich(int64_t beginn, int64_t angelegt) {
    if (beginn < 0) return true;
    if (beginn == 0) return false;
    return beginn <= angelegt + ZEIT_SPIELRAUM;
}

bool nachfahre_moeglich(int64_t beginn, int64_t angelegt) {
    if (beginn < 0) return true;
    if (beginn == 0) return false;
    return beginn + ZEIT_SPIELRAUM >= angelegt;
}

void verwaiste_entfernen(const char* eigener_ordner, int64_t frist, bool (*weiter)(void*), void* kontext) {
    Durchgang& d = g_durchgang;
    if (beginnen(d, eigener_ordner)) durchgehen(d, frist, weiter, kontext);
}

void verwaiste_entfernen_bei_platzmangel(const char* eigener_ordner, uint64_t noetig) {
    Durchgang& d = g_durchgang;
    // Reading the free space costs one call; the folder is read only when it is short.
    if (beginnen(d, eigener_ordner) && plattform::freier_platz(d.ordner) < noetig)
        durchgehen(d, ENTFERNEN_FRIST, nullptr, nullptr);
}

}  // namespace launcher
