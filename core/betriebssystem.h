// betriebssystem — what the tools ask of the operating system beyond the C++ library: child
// processes, the program search, private temporary folders, what lies at a path, folders made and
// files replaced, the full path, lock files, links, the home folder, files opened by a UTF-8 path,
// environment variables, the local time, the console, the SIGPIPE guard and the memory hints. No
// file of the tools includes a system header for these; one implementation file per system:
// betriebssystem_posix.cpp and betriebssystem_win.cpp, and betriebssystem.cpp for what is built
// on them alike.
//
// Texts are UTF-8 on both systems (Windows converts at its calls). A failure is thrown as
// std::system_error with the system's own code (std::generic_category() for errno on POSIX,
// std::system_category() for GetLastError on Windows), so its message ends in the system's
// reason, unless a function says otherwise. Nothing here prints or exits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace core::betriebssystem {

// --- Programs ------------------------------------------------------------------------------
// The file of the running program (inside a deliverable: the launcher's); empty with `fehler`
// set when the system does not say.
std::filesystem::path eigenes_programm(std::error_code& fehler);

// The file a program name stands for. A name with a folder in it is taken as it is. Otherwise
// the folders of PATH are searched in their order, and only they: never the current folder (a
// stray program beside the user's files is not started), and an empty entry names no folder.
// The first regular file found wins; POSIX: one this user may execute; Windows: entries may be
// in double quotes, and a name without an extension is looked for as name.exe, then name.com.
// None when nothing is found (also when PATH is unset).
std::optional<std::filesystem::path> programm_suchen(std::string_view programm);

// --- Child processes -----------------------------------------------------------------------
struct KindOptionen {
    // The program, found by programm_suchen(); empty: argumente[0].
    std::string programm;
    // Element 0 included; every element arrives in the child unchanged.
    std::vector<std::string> argumente;
    // The child's environment: this process's, without the variables whose names start with one
    // of `ohne_praefixe`, with `umgebung` set on top (Windows compares names without letter case).
    std::vector<std::string> ohne_praefixe;
    std::map<std::string, std::string> umgebung;
    std::filesystem::path arbeitsordner;   // empty: this process's
    // The child and everything it starts can be ended together by baum_beenden(). POSIX: a
    // process group of its own; Windows: a job object, the child started suspended until it is
    // in the job.
    bool baum = false;
    // POSIX: a process group of its own, for signals to all of it; Windows: a console process
    // group of its own (Ctrl+Break reaches it, Ctrl+C does not).
    bool eigene_gruppe = false;
    // Windows: the child gets no console of its own (CREATE_NO_WINDOW); POSIX: no effect.
    bool ohne_konsole = false;
    // POSIX only: a terminal's device; the child gets a session of its own with it as its
    // controlling terminal and standard input. Windows refuses a start that names one.
    std::string terminal;
};

// How a child ended: its exit code (Windows: the full 32-bit code; POSIX: 128 + N for a child
// ended by signal N) and that signal (0 when it exited; always 0 on Windows).
struct KindEnde {
    int code = 0;
    int signal = 0;
};

// A started child with its standard output and error on pipes of their own and standard input
// empty (the null device) unless a terminal is given. Only these three streams are inherited,
// so a child started meanwhile on another thread never holds this one's pipes open.
// One Kind belongs to one thread.
class Kind {
public:
    // Throws std::system_error with the text <program> + " nicht startbar" when the program
    // cannot be found or started (not found: ENOENT, or ERROR_FILE_NOT_FOUND on Windows).
    explicit Kind(const KindOptionen& optionen);
    // Closes the pipes; a child still running is left to run.
    ~Kind();
    Kind(const Kind&) = delete;
    Kind& operator=(const Kind&) = delete;

    long id() const;

    enum class Gelesen { daten, nichts, zu };
    // Waits at most `millisekunden` for either stream and appends what it has to `aus` or
    // `fehler`: `daten` when something arrived or a stream closed, `nichts` when the time passed
    // without either, `zu` when both streams are closed. Windows cannot wait on anonymous pipes:
    // there they are looked at with pauses of up to 5 ms.
    Gelesen lesen(int millisekunden, std::string& aus, std::string& fehler);
    // Whether the child has ended, without waiting; its ending is then kept for abwarten().
    bool beendet();
    // Waits at most `millisekunden` for the child to end; true when it has.
    bool warten(int millisekunden);
    // Waits without a time limit.
    KindEnde abwarten();
    // Ends the child (with `baum`, everything it started as well) and waits for the child.
    // POSIX: SIGKILL to its group and to itself; Windows: the job (or the child) ends with
    // code 1, waited for up to 5 seconds.
    void baum_beenden();

private:
    struct Zustand;
    std::unique_ptr<Zustand> z_;
};

// What ausfuehren() found.
struct Ausgang {
    bool abgelaufen = false;   // the deadline ended the child's tree; code is then unset
    int code = -1;             // as KindEnde::code
    std::string aus, fehler;
};

// Runs a child to its end and collects both streams. One deadline covers the whole run: a child
// that keeps writing and one that closed its streams and keeps running are ended alike, with
// everything it started when `optionen.baum` is set. Once the child itself has ended, what a
// child it left behind still writes is read for `nachlauf` only; that one is left alone, as a
// shell would leave it.
Ausgang ausfuehren(const KindOptionen& optionen, std::chrono::milliseconds frist, std::chrono::milliseconds nachlauf);

// --- Files and folders ---------------------------------------------------------------------
// Makes a new folder below the system's temporary folder, named `praefix` and random characters
// (POSIX: mkdtemp, mode 0700; Windows: a random name taken only when the system makes the folder
// anew). On failure std::system_error with the text `fehlertext`.
std::filesystem::path privater_ordner(std::string_view praefix, const std::string& fehlertext);

// Whether the path itself is a link rather than a file or folder: a symbolic link, and on
// Windows also a junction. Other reparse points there (files of a cloud drive kept online only)
// are the files themselves. A path that does not exist is no link.
bool ist_verknuepfung(const std::filesystem::path& pfad);

// The full path of `pfad` ("" counts as "."), as the system makes it: POSIX std::filesystem::absolute,
// lexically normal and without a trailing separator unless it is the root. Windows: the system's
// GetFullPathNameW, as std::filesystem under mingw-w64 knows no root of a share (it would make
// \\server\share C:\server\share, and \\?\C:\x C:\?\C:\x): a share keeps its form, "." and ".."
// of ordinary paths are folded, a path after \\?\ stays as written, and the trailing separators
// go unless they end the root. None on failure, with `grund` the system's reason (it could not
// find the current folder, or it refused the path).
std::optional<std::filesystem::path> voller_pfad(const std::filesystem::path& pfad, std::string& grund);

// Whether two full paths are written alike as the system's file names compare: POSIX element by
// element; Windows without letter case, with \\?\C:\x as C:\x and \\?\UNC\server\x as \\server\x.
bool gleich_geschrieben(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the system's text files end their lines in "\r\n" (Windows) rather than "\n".
inline constexpr bool TEXTDATEIEN_CRLF =
#ifdef _WIN32
    true;
#else
    false;
#endif

// What lies at the path: file_type::not_found when nothing is there (also when a folder on the
// way is missing or the name is invalid), else its kind; on failure file_type::none with `fehler`
// set. POSIX: std::filesystem::status, which follows links. Windows: the file's attributes, asked
// of the system itself (under mingw-w64 std::filesystem asks the C runtime's stat, which takes the
// "?" of a \\?\ path for a wildcard and finds nothing there); a link counts as what it is itself,
// and whatever is no folder as a regular file.
std::filesystem::file_type pfad_art(const std::filesystem::path& pfad, std::error_code& fehler);

// The same for the entry itself, a link not followed: POSIX std::filesystem::symlink_status (a link
// is file_type::symlink); Windows as pfad_art.
std::filesystem::file_type eintrag_art(const std::filesystem::path& pfad, std::error_code& fehler);

// Makes the folder and every missing folder above it; a folder that is there already is no
// failure. On failure `fehler` is set (an empty path: std::errc::invalid_argument). POSIX:
// std::filesystem::create_directories. Windows: from the first folder that is there downwards,
// one folder at a time, the root of a drive or a share never made; an entry in the way that is no
// folder fails with ERROR_DIRECTORY, a folder another process made meanwhile is taken.
void ordner_anlegen(const std::filesystem::path& ordner, std::error_code& fehler);

// The file `von` takes the place of `nach` (std::filesystem::rename), `fehler` set on failure.
// Windows refuses the replacement for a moment while another writer replaces the same target or
// a reader still has it open: there a refusal (permission denied) is tried again for up to two
// seconds before it counts.
void datei_ersetzen(const std::filesystem::path& von, const std::filesystem::path& nach, std::error_code& fehler);

// How many units of the system's file names a UTF-8 character of `bytes` bytes takes: its bytes
// on POSIX, its UTF-16 units on Windows (two for a character of four bytes, else one).
std::size_t namen_einheiten(std::size_t bytes);

// The exclusive lock of one file for as long as the object lives. The lock belongs to the open
// file, so it also ends when the process dies.
class Sperrdatei {
public:
    enum class Stand {
        gehalten,         // this object holds the lock
        belegt,           // another open file of it (in this or another process) holds it
        nicht_offen,      // the file cannot be opened or made
        nicht_sperrbar,   // open, but the system refuses the lock
    };
    Sperrdatei() = default;
    ~Sperrdatei();
    Sperrdatei(const Sperrdatei&) = delete;
    Sperrdatei& operator=(const Sperrdatei&) = delete;

    // Opens `pfad`, made when missing (never through a link at its end; POSIX: mode 0644 before
    // the umask; Windows: hidden), and takes the lock without waiting. For the last two states
    // `grund` gets the system's reason; the file is then closed again. Call once.
    Stand nehmen(const std::filesystem::path& pfad, std::string& grund);

private:
    std::intptr_t griff_ = -1;
};

// The user's home folder (POSIX: HOME, else the password database; Windows: the user profile,
// else USERPROFILE); none when neither says.
std::optional<std::filesystem::path> heimatordner();

// A file opened by its path for the C library's stdio (Windows: _wfopen, so that any Unicode
// path opens); nullptr with errno set on failure, as fopen.
std::FILE* datei_oeffnen(const std::filesystem::path& pfad, const char* modus);

// The same for the C runtime's descriptors, for reading only, not inherited by children:
// -1 with errno set on failure.
int lesedatei_oeffnen(const std::filesystem::path& pfad);
// Up to `groesse` bytes; 0 at the end, -1 with errno set on failure (EINTR included).
long long datei_lesen(int datei, char* puffer, std::size_t groesse);
void datei_schliessen(int datei);

// --- Environment and clock ----------------------------------------------------------------
// The value of the variable, none when it is not set (Windows: read as UTF-16 and converted, so
// a path with umlauts arrives whole; names are ASCII).
std::optional<std::string> umgebungswert(const std::string& name);
// Removes the variable from this process's environment (Windows: _putenv_s with an empty value,
// which removes it there); nothing when it is not set. Never fails.
void umgebung_entfernen(const char* name);
// The calendar time of `sekunden` in the system's time zone (localtime_r, localtime_s); every
// field 0 when the system cannot convert it.
std::tm ortszeit(std::time_t sekunden);

// --- Console -------------------------------------------------------------------------------
// Windows: standard output and error to binary, so the C runtime writes "\n" as it is, and the
// console's output code page to UTF-8 (the old one restored when the program ends); and a handler
// that ends the process at once on Ctrl+C, Ctrl+Break and the console's other events, after
// flushing stdout and stderr and restoring the code page, with the system's code for Ctrl+C.
// Without a console there is no code page, and a refused handler leaves the system's way.
// POSIX: nothing. Never fails; may be called again.
void konsole_einrichten();
// Writes the text to standard output, or with `fehlerstrom` to standard error: to a console as
// UTF-16 (WriteConsoleW) in pieces that keep a surrogate pair whole, else the bytes unchanged,
// in one write of the system wherever it takes that much at once. False when the system refused
// the write (a closed pipe, a full disk, no such stream).
bool standardstrom_schreiben(bool fehlerstrom, std::string_view text);

// --- Signals -------------------------------------------------------------------------------
// For as long as the object lives, a write to a socket or pipe whose reader has gone fails with
// an error on this thread instead of raising SIGPIPE, which would end the whole program; a
// SIGPIPE raised meanwhile is taken back at the end unless one was already pending. Other
// threads are not affected. Windows has no such signal: nothing to do there.
class OhneSigpipe {
public:
    OhneSigpipe();
    ~OhneSigpipe();
    OhneSigpipe(const OhneSigpipe&) = delete;
    OhneSigpipe& operator=(const OhneSigpipe&) = delete;

private:
    struct Zustand;
    std::unique_ptr<Zustand> z_;
};

// --- Sockets -------------------------------------------------------------------------------
// Whether a connected socket (a POSIX descriptor or a Winsock SOCKET) has something to read or
// an end from its peer, asked without waiting; true also when the system cannot tell. On a kept
// HTTP connection that waits for the next request, anything readable means the peer has closed
// it (a TLS peer sends its close alert first, so the bytes alone say nothing of the state).
bool sockel_lesbar(std::uintptr_t sockel);

// --- Memory --------------------------------------------------------------------------------
// Hints only: where the system cannot follow them, nothing changes but the speed.
// Whether seiten_vorbelegen() does anything on this system.
bool kann_vorbelegen();
// Faults in the pages of [von, von + bytes) for writing without changing a byte (POSIX:
// MADV_POPULATE_WRITE where the kernel has it). `von` and `bytes` are whole pages.
void seiten_vorbelegen(void* von, std::size_t bytes);
inline constexpr std::size_t SEITE = 4096;
// Asks for pages of 2 MiB for the part of [von, von + bytes) they fit in (MADV_HUGEPAGE).
void grosse_seiten(void* von, std::size_t bytes);
// Lets the allocator take about `bytes` from the system now, so that the allocations that follow
// find it ready (glibc: blocks of 64 KiB taken and given back; elsewhere nothing).
void zuteiler_vorbereiten(std::size_t bytes) noexcept;

}  // namespace core::betriebssystem
