// plattform — everything the launcher asks of the operating system, and nothing else: the
// launcher's logic includes no system header. One implementation file per system:
// plattform_posix.cpp and plattform_win.cpp. The Windows text transforms (path prefixes,
// command-line quoting) live in pfadtext.h as pure functions that plattform_win.cpp calls.
//
// Texts are zero-terminated UTF-8 on both systems; Windows takes UTF-16 at its calls, and the
// Windows side converts there. A function that fills a buffer returns the length of the full
// text in bytes (without the zero); it writes the text only when that length is below the
// capacity, so a result >= the capacity means "does not fit" and the caller decides whether to
// abort. On Windows the capacity bounds the system's own UTF-16 answer as well: a text of as
// many UTF-16 units as the capacity does not fit either. A result of 0 means failure unless
// stated otherwise. Nothing here prints, exits or aborts on its own. All functions may be
// called from any thread unless stated otherwise.
#ifndef TARVIK_LAUNCHER_PLATTFORM_H
#define TARVIK_LAUNCHER_PLATTFORM_H

#include <cstddef>
#include <cstdint>

namespace plattform {

#ifdef _WIN32
// Separator of path components, also used where payload entry names carry "\".
inline constexpr char TRENNER = '\\';
// The per-run extraction directory; the tokens are expanded by vorlage.h.
inline constexpr const char* EXTRAKTION_VORLAGE = "{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}";
#else
inline constexpr char TRENNER = '/';
inline constexpr const char* EXTRAKTION_VORLAGE = "{TEMP}/onefile_{PID}_{TIME_US}_{RANDOM}";
#endif

// A started child (a process handle on Windows, a process id on POSIX); 0 is none.
using Kind = intptr_t;
// An open file (a handle on Windows, a descriptor on POSIX); KEINE_DATEI is none.
using Datei = intptr_t;
inline constexpr Datei KEINE_DATEI = -1;

// The first step of every start, before anything is loaded: Windows takes the working directory
// out of the search path for DLLs; POSIX has nothing to do (a module's libraries are found
// through its run path only).
void start_absichern();

// --- Environment ---------------------------------------------------------------------------
// The value of a variable, or nullptr when it is unset, empty or longer than 65536 bytes.
// The pointer stays valid until the variable is changed.
const char* umgebung(const char* name);
// false when the environment cannot take the value (out of memory).
bool umgebung_setzen(const char* name, const char* wert);
void umgebung_entfernen(const char* name);

// --- Processes and paths -------------------------------------------------------------------
long prozess_id();
// Path of the executable the process `id` runs (Windows: its main module). 0 when there is no
// such process or its executable cannot be read (another user's process, for example).
size_t prozess_programm(long id, char* ziel, size_t kapazitaet);
// Path of the current process's executable as the system reports it.
size_t eigenes_programm(char* ziel, size_t kapazitaet);
// Rewrites `pfad` in place into the system's canonical form of an existing file (symbolic links
// resolved; on Windows the final path without its "\\?\" prefix, the folders above the file in
// their short form). A path that cannot be resolved stays unchanged. Returns the resulting
// length; when the canonical form does not fit, the length returned is >= kapazitaet and the
// buffer must not be used.
size_t pfad_normalisieren(char* pfad, size_t kapazitaet);
// An absolute form of `pfad` (relative to the working directory, "." and ".." folded); 0 when
// the system cannot make one.
size_t voller_pfad(const char* pfad, char* ziel, size_t kapazitaet);

// --- Folders of the user -------------------------------------------------------------------
// Temporary folder (POSIX: TMPDIR, else /tmp; Windows: the system's answer for the user, which
// may end in a separator); 0 only when the system has none.
size_t temp_ordner(char* ziel, size_t kapazitaet);
// Home folder (POSIX: HOME, else the password database; Windows: the user profile); 0 when
// none is known.
size_t heim_ordner(char* ziel, size_t kapazitaet);
// Cache folder (POSIX: XDG_CACHE_HOME, else the home folder's .cache; Windows: the local
// application-data folder); 0 when there is none.
size_t cache_ordner(char* ziel, size_t kapazitaet);

// --- Time ----------------------------------------------------------------------------------
// System time as 100-nanosecond intervals since 1601-01-01 UTC.
int64_t systemzeit();
// A monotonic counter of the finest resolution the system offers, in its own unit (nanoseconds
// on POSIX, performance-counter ticks on Windows); for seeds, not for measuring.
uint64_t zaehler();
void schlafen(int millisekunden);

// --- Files and folders ---------------------------------------------------------------------
enum class Ordner { angelegt, vorhanden, fehlt };
// Creates one folder, private to the user (POSIX: mode 0700; Windows: owned by the user, with a
// protected access list that grants the user alone). `vorhanden` when something of that name
// exists, and for a bare drive ("C:") on Windows.
Ordner ordner_anlegen(const char* pfad);
// true when `pfad` is a folder (not a link to one) owned by this user and writable by no one else
// (on Windows: no one but the user and the local system account).
bool ordner_privat(const char* pfad);
bool ist_ordner(const char* pfad);
// Removes a folder with everything below it, as far as possible; symbolic links are removed,
// never followed. Failures are not reported.
void ordner_entfernen(const char* pfad);
// The same, for many folders: on Windows file by file instead of through the shell, which
// costs some milliseconds for every call (links and junctions are removed, never entered);
// on POSIX the same as ordner_entfernen().
void ordner_abraeumen(const char* pfad);
// Calls `besuchen` with the name of every entry of the folder `ordner` but "." and "..", in the
// system's order, and `kontext`, until it answers false. Entries may be removed meanwhile (a
// removed one is not named later). false when the folder cannot be read; then `besuchen` was
// called for none or some.
bool eintraege_lesen(const char* ordner, bool (*besuchen)(const char* name, void* kontext), void* kontext);
// Bytes this user may still write on the file system that holds `ordner`; UINT64_MAX when that
// cannot be read.
uint64_t freier_platz(const char* ordner);
// When the folder `pfad` was made, as systemzeit() counts; 0 when that cannot be read. POSIX,
// where the file system keeps no birth time: the last change of its entries, which is never
// earlier. Both follow the system's coarse file clock, a few milliseconds behind systemzeit().
int64_t ordner_angelegt(const char* pfad);
// Creates or truncates a file for writing; KEINE_DATEI on failure (the code is in letzter_fehler()).
Datei datei_anlegen(const char* pfad);
// Writes all `laenge` bytes; false on failure (code in letzter_fehler()).
bool datei_schreiben(Datei datei, const void* daten, size_t laenge);
void datei_schliessen(Datei datei);

// --- Errors and output ---------------------------------------------------------------------
// The error code of the last failed call on this thread.
long letzter_fehler();
// The system's text for an error code (on Windows in English, without its line break), never
// empty: cut to the capacity.
void fehlertext(long code, char* ziel, size_t kapazitaet);
// Standard output and standard error. UTF-8 goes out as it is, except to a Windows console,
// which is given the text as UTF-16 so that it shows it whatever its code page.
void ausgabe(const char* text);
void fehlerausgabe(const char* text);

// --- Processes of earlier runs -------------------------------------------------------------
// When the process `id` started, as systemzeit() counts (POSIX: to the kernel's clock tick);
// 0 when there is no such process or it has ended (also one whose exit status nobody has
// collected yet), -1 when there is one but its start cannot be read.
int64_t prozess_beginn(long id);

// A process that may still work in the extraction folder of a run whose parent has ended.
struct Nachfahre {
    long eltern;       // the run's parent, as the process names it
    long id;
    char zufall[12];   // the run's random characters, or "" where they cannot be known
};
// Lists every process that may be a child of an earlier run into `ziel`, their number in *anzahl.
// false when the processes cannot be listed or more than `kapazitaet` are found.
// POSIX: a child whose parent ended is adopted by another process, so the processes of this user
// are found by the parent id and the random characters that their environment held at their
// start, in the variables `eltern_variable` and `zufall_variable` (other users' processes cannot
// use a folder private to this user). Windows keeps the id of the process that created a
// process after its end, so there every process is listed with that id, and zufall is "".
bool nachfahren_lesen(const char* eltern_variable, const char* zufall_variable, Nachfahre* ziel, size_t kapazitaet,
                      size_t* anzahl);

// --- Child process -------------------------------------------------------------------------
// Starts `programm` with `argumente` (argv form, ending in nullptr; every element arrives in the
// child as it is, an empty one too), this process's environment, standard streams, console and
// working directory. false on failure, with the code in *fehler. The child stays known to the
// system (its id is not reused) until kind_freigeben() is called for it.
// POSIX: the child gets the signal mask this process had before unterbrechung_anmelden(), and the
// child-ended signal is first set back to its default action, because a process started with it
// ignored would have its children's exit statuses discarded.
// Windows: the elements are joined into one command line that the child's C runtime splits back
// into the same elements (pfadtext::befehlszeile_verbinden); the standard handles are passed on
// explicitly and inherited.
bool kind_starten(const char* programm, char* const* argumente, Kind* kind, long* fehler);
// Waits, without a time limit, until the child has ended; it stays known.
void kind_abwarten(Kind kind);
// Waits at most `millisekunden` for the child to end; true when it has ended.
bool kind_warten(Kind kind, int millisekunden);
// Ends the child at once (Windows: with exit code 0).
void kind_beenden(Kind kind);
// Forgets an ended child and returns its exit code: its status (on Windows the full 32-bit
// code, so a child the system ended passes that status on), 128 + N for a child ended by signal
// N on POSIX, 1 when it cannot be read. Waits for the child if it is still running.
int kind_freigeben(Kind kind);

// --- Interrupts ----------------------------------------------------------------------------
// From now on the interrupts of this system are received on a thread of their own, which calls
// `behandeln` and then ends the process the way the interrupt would have. Call once, before any
// other thread and any child exist. false when that cannot be set up.
// Windows: the console events Ctrl+C, Ctrl+Break, close, log-off and shut-down; the system runs
// the handler on a thread it creates, and the process then ends by the system's default handling.
// Every process of the console gets the same event, the child too, so `behandeln` always gets 0.
// POSIX: the signals INT, TERM, HUP and QUIT, except those the process inherited as ignored.
// `behandeln` gets what the child still has to be told, for kind_unterbrechen(): 0 when the child
// has received the same interrupt itself, as every process on a console does. Here that holds
// for a signal the kernel sent, because the terminal's keys and its hang-up reach the whole
// foreground process group, the child included. A signal another process sent (kill) may have
// gone to this process alone, and this system cannot tell whether it went to the group as well,
// so it is passed on: a child that got it twice merely ends, while a child that never got it
// would only be killed after the 5-second grace period.
bool unterbrechung_anmelden(void (*behandeln)(int weiterzugeben));
// Whether an interrupt has arrived for this process: taken by the handler thread, or (POSIX)
// still pending for it. A signal sent to the whole process group reaches the child and this
// process in one go, so once the child has ended by it, this answers true on POSIX; a Windows
// console event reaches the processes one by one, so there it may still answer false.
bool unterbrechung_anstehend();
// Passes an interrupt that `behandeln` received with a code other than 0 on to the child.
void kind_unterbrechen(Kind kind, int weiterzugeben);

// --- Application module --------------------------------------------------------------------
using Eintritt = int (*)(int argc, char** argv, const char* modul_pfad);
// Loads the module at `pfad` with all its dependencies resolved now; its own dependencies are
// found beside it, never in the working directory. nullptr on failure, with the code in *code
// and a text in `fehler`.
// Windows: the module's folder is added to the DLL search folders, and the module is loaded
// with the search limited to its own folder, the added folders and the system folder; the code
// is the loader's and the text the system's for it.
// POSIX: the run path finds the libraries. The loader sets no error code of its own, and the one
// left behind may come from any of its searches, so the code describes the module file: why it
// cannot be read (ENOENT, EACCES, ...), or ELIBBAD when it can be read but the loader refused it
// or one of its dependencies. The loader's text says which file and why.
void* modul_laden(const char* pfad, long* code, char* fehler, size_t kapazitaet);
// The exported function `name`, or nullptr.
Eintritt eintritt_suchen(void* modul, const char* name);

}  // namespace plattform

#endif
