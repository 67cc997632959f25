// The platform layer on Linux: /proc for executable paths, posix_spawn and waitid for the
// child, a sigwait thread for interrupts, dlopen for the module.

#include "plattform.h"

#include "pfadtext.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

extern char** environ;

namespace plattform {

namespace {

constexpr size_t GROESSTER_WERT = 65536;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t SEKUNDEN_BIS_1970 = 11644473600LL;

sigset_t g_vorherige_maske;
sigset_t g_unterbrechungen;
void (*g_behandeln)(int) = nullptr;
std::atomic<bool> g_empfangen{false};

size_t abliefern(const char* text, size_t n, char* ziel, size_t kapazitaet) {
    if (n < kapazitaet) {
        memcpy(ziel, text, n);
        ziel[n] = 0;
    }
    return n;
}

size_t abliefern(const char* text, char* ziel, size_t kapazitaet) {
    return abliefern(text, strlen(text), ziel, kapazitaet);
}

size_t verknuepfung_lesen(const char* pfad, char* ziel, size_t kapazitaet) {
    char puffer[8192];
    ssize_t n = readlink(pfad, puffer, sizeof puffer);
    if (n <= 0) return 0;
    if (static_cast<size_t>(n) >= sizeof puffer) return kapazitaet < sizeof puffer ? sizeof puffer : kapazitaet;
    return abliefern(puffer, static_cast<size_t>(n), ziel, kapazitaet);
}

void alles_schreiben(int datei, const char* text) {
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = write(datei, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

int entfernen_eins(const char* pfad, const struct stat*, int art, struct FTW*) {
    if (art == FTW_DP) rmdir(pfad);
    else unlink(pfad);
    return 0;
}

int64_t als_systemzeit(int64_t sekunden, int64_t nanosekunden) {
    return (sekunden + SEKUNDEN_BIS_1970) * 10000000 + nanosekunden / 100;
}

bool nur_ziffern(const char* text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// Looks for two variables in a starting environment (/proc/<id>/environ: texts ended by a zero
// byte), read piece by piece: environments can be far larger than any buffer worth keeping,
// while the texts sought are short, so longer ones are skipped unread.
struct Umgebungssuche {
    static constexpr size_t TEXT = 64;
    const char* eltern_variable;
    const char* zufall_variable;
    char text[TEXT];
    size_t laenge = 0;
    bool zu_lang = false;
    long eltern = 0;
    char zufall[12] = {};

    void ende_eines_textes() {
        if (!zu_lang) {
            text[laenge] = 0;
            const size_t e = strlen(eltern_variable), z = strlen(zufall_variable);
            if (strncmp(text, eltern_variable, e) == 0 && text[e] == '=' && nur_ziffern(text + e + 1) &&
                strlen(text + e + 1) <= 10) {
                long long wert = strtoll(text + e + 1, nullptr, 10);
                if (wert > 0 && wert <= 0x7fffffffLL) eltern = static_cast<long>(wert);
            } else if (strncmp(text, zufall_variable, z) == 0 && text[z] == '=' && strlen(text + z + 1) < sizeof zufall) {
                memcpy(zufall, text + z + 1, strlen(text + z + 1) + 1);
            }
        }
        laenge = 0;
        zu_lang = false;
    }

    void lesen(const char* daten, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (daten[i] == 0) ende_eines_textes();
            else if (laenge + 1 < TEXT) text[laenge++] = daten[i];
            else zu_lang = true;
        }
    }
};

void* unterbrechungen_empfangen(void*) {
    siginfo_t info;
    int signal_nr;
    while ((signal_nr = sigwaitinfo(&g_unterbrechungen, &info)) < 0) {
    }
    g_empfangen.store(true);
    // si_code above 0 marks a signal of the kernel's own (terminal keys, hang-up), which went to
    // the whole process group; at or below 0 a process sent it with kill, sigqueue or tgkill.
    g_behandeln(info.si_code <= 0 ? signal_nr : 0);
    // The signal's own default action ends the process, so the caller sees it as the cause.
    signal(signal_nr, SIG_DFL);
    sigset_t nur;
    sigemptyset(&nur);
    sigaddset(&nur, signal_nr);
    pthread_sigmask(SIG_UNBLOCK, &nur, nullptr);
    raise(signal_nr);
    _exit(128 + signal_nr);
}

}  // namespace

void start_absichern() {}

const char* umgebung(const char* name) {
    const char* wert = getenv(name);
    if (!wert || !*wert || strlen(wert) > GROESSTER_WERT) return nullptr;
    return wert;
}

bool umgebung_setzen(const char* name, const char* wert) { return setenv(name, wert, 1) == 0; }

void umgebung_entfernen(const char* name) { unsetenv(name); }

long prozess_id() { return static_cast<long>(getpid()); }

size_t prozess_programm(long id, char* ziel, size_t kapazitaet) {
    if (id <= 0) return 0;
    char pfad[64];
    snprintf(pfad, sizeof pfad, "/proc/%ld/exe", id);
    return verknuepfung_lesen(pfad, ziel, kapazitaet);
}

size_t eigenes_programm(char* ziel, size_t kapazitaet) {
    return verknuepfung_lesen("/proc/self/exe", ziel, kapazitaet);
}

size_t pfad_normalisieren(char* pfad, size_t kapazitaet) {
    char* echt = realpath(pfad, nullptr);
    if (!echt) return strlen(pfad);
    size_t n = strlen(echt);
    if (n < kapazitaet) memcpy(pfad, echt, n + 1);
    free(echt);
    return n;
}

size_t voller_pfad(const char* pfad, char* ziel, size_t kapazitaet) {
    char puffer[8192];
    size_t n = 0;
    if (pfad[0] != '/') {
        if (!getcwd(puffer, sizeof puffer)) return 0;
        n = strlen(puffer);
        puffer[n++] = '/';
    }
    size_t laenge = strlen(pfad);
    if (n + laenge >= sizeof puffer) return n + laenge;
    memcpy(puffer + n, pfad, laenge + 1);
    n = pfadtext::pfad_falten(puffer);
    return abliefern(puffer, n, ziel, kapazitaet);
}

size_t temp_ordner(char* ziel, size_t kapazitaet) {
    const char* wert = umgebung("TMPDIR");
    return abliefern(wert ? wert : "/tmp", ziel, kapazitaet);
}

size_t heim_ordner(char* ziel, size_t kapazitaet) {
    if (const char* wert = umgebung("HOME")) return abliefern(wert, ziel, kapazitaet);
    struct passwd eintrag;
    struct passwd* gefunden = nullptr;
    char puffer[16384];
    if (getpwuid_r(getuid(), &eintrag, puffer, sizeof puffer, &gefunden) != 0 || !gefunden || !gefunden->pw_dir ||
        !*gefunden->pw_dir)
        return 0;
    return abliefern(gefunden->pw_dir, ziel, kapazitaet);
}

size_t cache_ordner(char* ziel, size_t kapazitaet) {
    if (const char* wert = umgebung("XDG_CACHE_HOME")) return abliefern(wert, ziel, kapazitaet);
    char heim[8192];
    size_t n = heim_ordner(heim, sizeof heim);
    if (n == 0 || n + 8 >= sizeof heim) return n == 0 ? 0 : n + 7;
    memcpy(heim + n, "/.cache", 8);
    return abliefern(heim, n + 7, ziel, kapazitaet);
}

int64_t systemzeit() {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (static_cast<int64_t>(t.tv_sec) + SEKUNDEN_BIS_1970) * 10000000 + t.tv_nsec / 100;
}

uint64_t zaehler() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

void schlafen(int millisekunden) {
    struct timespec t{millisekunden / 1000, (millisekunden % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

Ordner ordner_anlegen(const char* pfad) {
    if (mkdir(pfad, 0700) == 0) return Ordner::angelegt;
    return errno == EEXIST ? Ordner::vorhanden : Ordner::fehlt;
}

bool ordner_privat(const char* pfad) {
    struct stat st;
    if (lstat(pfad, &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ist_ordner(const char* pfad) {
    struct stat st;
    return lstat(pfad, &st) == 0 && S_ISDIR(st.st_mode);
}

void ordner_entfernen(const char* pfad) { nftw(pfad, entfernen_eins, 32, FTW_DEPTH | FTW_PHYS); }

void ordner_abraeumen(const char* pfad) { ordner_entfernen(pfad); }

bool eintraege_lesen(const char* ordner, bool (*besuchen)(const char* name, void* kontext), void* kontext) {
    DIR* d = opendir(ordner);
    if (!d) return false;
    while (const dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (!besuchen(e->d_name, kontext)) break;
    }
    closedir(d);
    return true;
}

uint64_t freier_platz(const char* ordner) {
    struct statvfs st;
    if (statvfs(ordner, &st) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

int64_t ordner_angelegt(const char* pfad) {
    struct statx st;
    if (statx(AT_FDCWD, pfad, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) == 0) {
        if (st.stx_mask & STATX_BTIME) return als_systemzeit(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
        if (st.stx_mask & STATX_MTIME) return als_systemzeit(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
        return 0;
    }
    // Some sandboxes refuse the newer call; the older one still tells the last change.
    if (errno != ENOSYS && errno != EPERM) return 0;
    struct stat alt;
    if (lstat(pfad, &alt) != 0) return 0;
    return als_systemzeit(alt.st_mtim.tv_sec, alt.st_mtim.tv_nsec);
}

Datei datei_anlegen(const char* pfad) {
    int datei;
    do {
        datei = open(pfad, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    } while (datei < 0 && errno == EINTR);
    return datei < 0 ? KEINE_DATEI : datei;
}

bool datei_schreiben(Datei datei, const void* daten, size_t laenge) {
    const char* d = static_cast<const char*>(daten);
    while (laenge > 0) {
        ssize_t w = write(static_cast<int>(datei), d, laenge);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        d += w;
        laenge -= static_cast<size_t>(w);
    }
    return true;
}

void datei_schliessen(Datei datei) { close(static_cast<int>(datei)); }

long letzter_fehler() { return errno; }

void fehlertext(long code, char* ziel, size_t kapazitaet) {
    char puffer[256];
    const char* text = strerror_r(static_cast<int>(code), puffer, sizeof puffer);
    if (!text || !*text) text = "Unknown error";
    size_t n = strlen(text);
    if (n >= kapazitaet) n = kapazitaet - 1;
    memcpy(ziel, text, n);
    ziel[n] = 0;
}

void ausgabe(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
}

void fehlerausgabe(const char* text) { alles_schreiben(STDERR_FILENO, text); }

int64_t prozess_beginn(long id) {
    if (id <= 0) return 0;
    char pfad[64];
    snprintf(pfad, sizeof pfad, "/proc/%ld/stat", id);
    int datei = open(pfad, O_RDONLY | O_CLOEXEC);
    if (datei < 0) return errno == ENOENT || errno == ESRCH ? 0 : -1;
    char text[1024];
    ssize_t n;
    do {
        n = read(datei, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    const int fehler = errno;
    close(datei);
    // A process that ended after the open answers ESRCH.
    if (n < 0) return fehler == ESRCH ? 0 : -1;
    text[n] = 0;
    // The program name in parentheses may hold blanks and parentheses itself; the fields after
    // the last ")" are the state (3rd field) and, 19 fields on, the start (22nd).
    const char* z = strrchr(text, ')');
    if (!z) return -1;
    char zustand = 0;
    unsigned long long ticks = 0;
    if (sscanf(z + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", &zustand,
               &ticks) != 2)
        return -1;
    // A zombie has ended; only its exit status waits to be collected.
    if (zustand == 'Z' || zustand == 'X' || zustand == 'x') return 0;
    const long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0) return -1;
    // The start counts clock ticks since boot, on the clock that includes suspended time; the
    // wall-clock time of boot follows from the two clocks read now.
    struct timespec jetzt, seit_boot;
    clock_gettime(CLOCK_REALTIME, &jetzt);
    clock_gettime(CLOCK_BOOTTIME, &seit_boot);
    const int64_t boot_ns = (static_cast<int64_t>(jetzt.tv_sec) - seit_boot.tv_sec) * 1000000000 +
                            (static_cast<int64_t>(jetzt.tv_nsec) - seit_boot.tv_nsec);
    const int64_t beginn_ns = boot_ns + static_cast<int64_t>(ticks / static_cast<unsigned long long>(hz)) * 1000000000 +
                              static_cast<int64_t>(ticks % static_cast<unsigned long long>(hz)) * 1000000000 / hz;
    return als_systemzeit(beginn_ns / 1000000000, beginn_ns % 1000000000);
}

bool nachfahren_lesen(const char* eltern_variable, const char* zufall_variable, Nachfahre* ziel, size_t kapazitaet,
                      size_t* anzahl) {
    *anzahl = 0;
    DIR* d = opendir("/proc");
    if (!d) return false;
    bool vollstaendig = true;
    char puffer[4096];
    while (const dirent* e = readdir(d)) {
        if (!nur_ziffern(e->d_name)) continue;
        char pfad[sizeof e->d_name + 16];
        snprintf(pfad, sizeof pfad, "/proc/%s", e->d_name);
        // Another user's process cannot use a folder private to this user; most cannot be read
        // either, but an administrator's start would read them all.
        struct stat st;
        if (stat(pfad, &st) != 0 || st.st_uid != geteuid()) continue;
        snprintf(pfad, sizeof pfad, "/proc/%s/environ", e->d_name);
        int datei = open(pfad, O_RDONLY | O_CLOEXEC);
        if (datei < 0) continue;
        Umgebungssuche suche{eltern_variable, zufall_variable, {}};
        ssize_t n;
        while ((n = read(datei, puffer, sizeof puffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) suche.lesen(puffer, static_cast<size_t>(n));
        close(datei);
        suche.ende_eines_textes();
        if (suche.eltern == 0) continue;
        if (*anzahl >= kapazitaet) {
            vollstaendig = false;
            break;
        }
        Nachfahre& f = ziel[(*anzahl)++];
        f.eltern = suche.eltern;
        f.id = strtol(e->d_name, nullptr, 10);
        memcpy(f.zufall, suche.zufall, sizeof f.zufall);
    }
    closedir(d);
    return vollstaendig;
}

bool kind_starten(const char* programm, char* const* argumente, Kind* kind, long* fehler) {
    // SIGCHLD ignored survives exec; the kernel would then reap the child at once and waitpid
    // would find no exit code. The child inherits the default as well.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGCHLD, &standard, nullptr);
    posix_spawnattr_t attribute;
    if (int e = posix_spawnattr_init(&attribute)) {
        *fehler = e;
        return false;
    }
    posix_spawnattr_setsigmask(&attribute, &g_vorherige_maske);
    posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSIGMASK);
    pid_t id = 0;
    int e = posix_spawn(&id, programm, nullptr, &attribute, argumente, environ);
    posix_spawnattr_destroy(&attribute);
    if (e != 0) {
        *fehler = e;
        return false;
    }
    *kind = id;
    return true;
}

void kind_abwarten(Kind kind) {
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(kind), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

bool kind_warten(Kind kind, int millisekunden) {
    const uint64_t frist = zaehler() + static_cast<uint64_t>(millisekunden) * 1000000u;
    for (;;) {
        siginfo_t info;
        info.si_pid = 0;
        int r = waitid(P_PID, static_cast<id_t>(kind), &info, WEXITED | WNOWAIT | WNOHANG);
        if (r != 0 && errno != EINTR) return true;
        if (r == 0 && info.si_pid != 0) return true;
        if (zaehler() >= frist) return false;
        // In short steps: the parent asks while it sweeps beside the child, and the child's end
        // should reach the caller without a wait of its own.
        schlafen(1);
    }
}

void kind_beenden(Kind kind) { kill(static_cast<pid_t>(kind), SIGKILL); }

void kind_unterbrechen(Kind kind, int weiterzugeben) {
    if (weiterzugeben > 0) kill(static_cast<pid_t>(kind), weiterzugeben);
}

int kind_freigeben(Kind kind) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(static_cast<pid_t>(kind), &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return 1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

bool unterbrechung_anstehend() {
    if (g_empfangen.load()) return true;
    sigset_t anstehend;
    if (sigpending(&anstehend) != 0) return false;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        if (sigismember(&g_unterbrechungen, s) == 1 && sigismember(&anstehend, s) == 1) return true;
    return false;
}

bool unterbrechung_anmelden(void (*behandeln)(int)) {
    g_behandeln = behandeln;
    sigemptyset(&g_unterbrechungen);
    static constexpr int SIGNALE[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int s : SIGNALE) {
        // A signal the caller made us ignore (nohup, for example) stays ignored, for us and the child.
        struct sigaction jetzt;
        if (sigaction(s, nullptr, &jetzt) == 0 && jetzt.sa_handler == SIG_IGN) continue;
        sigaddset(&g_unterbrechungen, s);
    }
    if (pthread_sigmask(SIG_BLOCK, &g_unterbrechungen, &g_vorherige_maske) != 0) return false;
    pthread_attr_t attribute;
    pthread_attr_init(&attribute);
    pthread_attr_setdetachstate(&attribute, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attribute, 256 * 1024);
    pthread_t faden;
    int e = pthread_create(&faden, &attribute, unterbrechungen_empfangen, nullptr);
    pthread_attr_destroy(&attribute);
    if (e != 0) {
        pthread_sigmask(SIG_SETMASK, &g_vorherige_maske, nullptr);
        return false;
    }
    return true;
}

void* modul_laden(const char* pfad, long* code, char* fehler, size_t kapazitaet) {
    void* modul = dlopen(pfad, RTLD_NOW);
    if (modul) return modul;
    const char* text = dlerror();
    *code = access(pfad, R_OK) == 0 ? ELIBBAD : errno;
    if (!text) text = "unknown error";
    size_t n = strlen(text);
    if (n >= kapazitaet) n = kapazitaet - 1;
    memcpy(fehler, text, n);
    fehler[n] = 0;
    return nullptr;
}

Eintritt eintritt_suchen(void* modul, const char* name) {
    return reinterpret_cast<Eintritt>(dlsym(modul, name));
}

}  // namespace plattform
