// plattform — everything the launcher asks of the operating system, and nothing else: the
// launcher's logic includes no system header. One implementation file per system; the one built
// here is plattform_posix.cpp. Windows-only text transforms (path prefixes, command-line quoting)
// live in pfadtext.h as pure functions that a Windows implementation would call.
//
// Texts are zero-terminated UTF-8. A function that fills a buffer returns the length of the full
// text (without the zero); it writes the text only when that length is below the capacity, so a
// result >= the capacity means "does not fit" and the caller decides whether to abort. A result
// of 0 means failure unless stated otherwise. Nothing here prints, exits or aborts on its own.
// All functions may be called from any thread unless stated otherwise.
#ifndef TARVIK_LAUNCHER_PLATTFORM_H
#define TARVIK_LAUNCHER_PLATTFORM_H

#include <cstddef>
#include <cstdint>

namespace plattform {

// Separator of path components, also used where payload entry names carry "\".
inline constexpr char TRENNER = '/';
// The per-run extraction directory; the tokens are expanded by vorlage.h.
inline constexpr const char* EXTRAKTION_VORLAGE = "{TEMP}/onefile_{PID}_{TIME_US}_{RANDOM}";

// --- Environment ---------------------------------------------------------------------------
// The value of a variable, or nullptr when it is unset, empty or longer than 65536 bytes.
// The pointer stays valid until the variable is changed.
const char* umgebung(const char* name);
// false when the environment cannot take the value (out of memory).
bool umgebung_setzen(const char* name, const char* wert);
void umgebung_entfernen(const char* name);

// --- Processes and paths -------------------------------------------------------------------
long prozess_id();
// Path of the executable the process `id` runs. 0 when there is no such process or its
// executable cannot be read (another user's process, for example).
size_t prozess_programm(long id, char* ziel, size_t kapazitaet);
// Path of the current process's executable as the system reports it.
size_t eigenes_programm(char* ziel, size_t kapazitaet);
// Rewrites `pfad` in place into the system's canonical form of an existing file (symbolic links
// resolved). A path that cannot be resolved stays unchanged. Returns the resulting length; when
// the canonical form does not fit, the buffer is unchanged and the length returned is >= kapazitaet.
size_t pfad_normalisieren(char* pfad, size_t kapazitaet);
// An absolute form of `pfad` (relative to the working directory, "." and ".." folded); 0 when
// the working directory cannot be read.
size_t voller_pfad(const char* pfad, char* ziel, size_t kapazitaet);

// --- Folders of the user -------------------------------------------------------------------
// Temporary folder (TMPDIR, else /tmp); never fails.
size_t temp_ordner(char* ziel, size_t kapazitaet);
// Home folder (HOME, else the password database); 0 when neither knows one.
size_t heim_ordner(char* ziel, size_t kapazitaet);
// Cache folder (XDG_CACHE_HOME, else the home folder's .cache); 0 when there is no home folder.
size_t cache_ordner(char* ziel, size_t kapazitaet);

// --- Time ----------------------------------------------------------------------------------
// System time as 100-nanosecond intervals since 1601-01-01 UTC.
int64_t systemzeit();
// A monotonic counter in nanoseconds.
uint64_t zaehler();
void schlafen(int millisekunden);

// --- Files and folders ---------------------------------------------------------------------
enum class Ordner { angelegt, vorhanden, fehlt };
// Creates one folder, private to the user. `vorhanden` when something of that name exists.
Ordner ordner_anlegen(const char* pfad);
// true when `pfad` is a folder (not a link to one) owned by this user and writable by no one else.
bool ordner_privat(const char* pfad);
bool ist_ordner(const char* pfad);
// Removes a folder with everything below it, as far as possible; symbolic links are removed,
// never followed. Failures are not reported.
void ordner_entfernen(const char* pfad);
// Creates or truncates a file for writing; -1 on failure (the code is in letzter_fehler()).
int datei_anlegen(const char* pfad);
// Writes all `laenge` bytes; false on failure (code in letzter_fehler()).
bool datei_schreiben(int datei, const void* daten, size_t laenge);
void datei_schliessen(int datei);

// --- Errors and output ---------------------------------------------------------------------
// The error code of the last failed call on this thread.
long letzter_fehler();
// The system's text for an error code, never empty.
void fehlertext(long code, char* ziel, size_t kapazitaet);
void ausgabe(const char* text);         // standard output
void fehlerausgabe(const char* text);   // standard error

// --- Child process -------------------------------------------------------------------------
// Starts `programm` with `argumente` (argv form, ending in nullptr), this process's environment,
// standard streams and working directory, and with the signal mask this process had before
// unterbrechung_anmelden(). false on failure, with the code in *fehler. The child stays known to
// the system (its id is not reused) until kind_freigeben() is called for it; for that the
// child-ended signal is first set back to its default action, because a process started with it
// ignored would have its children's exit statuses discarded.
bool kind_starten(const char* programm, char* const* argumente, long* kind, long* fehler);
// Waits, without a time limit, until the child has ended; it stays known.
void kind_abwarten(long kind);
// Waits at most `millisekunden` for the child to end; true when it has ended.
bool kind_warten(long kind, int millisekunden);
// Ends the child at once.
void kind_beenden(long kind);
// Forgets an ended child and returns its exit code: its status, 128 + N for a child ended by
// signal N, 1 when it cannot be read. Waits for the child if it is still running.
int kind_freigeben(long kind);

// --- Interrupts ----------------------------------------------------------------------------
// From now on the interrupt signals of this system (INT, TERM, HUP, QUIT, except those the
// process inherited as ignored) are received on a thread of their own, which calls `behandeln`
// and then ends the process the way the signal would have. Call once, before any other thread
// and any child exist. false when the thread cannot be started.
// `behandeln` gets what the child still has to be told, for kind_unterbrechen(): 0 when the child
// has received the same interrupt itself, as every process on a console does. Here that holds
// for a signal the kernel sent, because the terminal's keys and its hang-up reach the whole
// foreground process group, the child included. A signal another process sent (kill) may have
// gone to this process alone, and this system cannot tell whether it went to the group as well,
// so it is passed on: a child that got it twice merely ends, while a child that never got it
// would only be killed after the 5-second grace period.
bool unterbrechung_anmelden(void (*behandeln)(int weiterzugeben));
// Whether an interrupt has arrived for this process: taken by the handler thread, or still
// pending for it. A signal sent to the whole process group reaches the child and this process in
// one go, so once the child has ended by it, this answers true.
bool unterbrechung_anstehend();
// Passes an interrupt that `behandeln` received with a code other than 0 on to the child.
void kind_unterbrechen(long kind, int weiterzugeben);

// --- Application module --------------------------------------------------------------------
using Eintritt = int (*)(int argc, char** argv, const char* modul_pfad);
// Loads the module at `pfad` with all its dependencies resolved now; its own dependencies are
// found beside it through its run path. nullptr on failure, with the code in *code and the
// loader's text in `fehler`. The loader sets no error code of its own, and the one left behind
// may come from any of its searches, so the code describes the module file: why it cannot be
// read (ENOENT, EACCES, ...), or ELIBBAD when it can be read but the loader refused it or one of
// its dependencies. The loader's text says which file and why.
void* modul_laden(const char* pfad, long* code, char* fehler, size_t kapazitaet);
// The exported function `name`, or nullptr.
Eintritt eintritt_suchen(void* modul, const char* name);

}  // namespace plattform

#endif
