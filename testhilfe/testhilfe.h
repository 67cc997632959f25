// testhilfe — what the tests of every area share: the source folder their fixtures live in, a
// private temporary folder that goes away with the test, the message of an expected error, and
// running a built program with its output captured. Linked into test executables only.
// A helper that cannot do its job (no temporary folder, a program that cannot be started)
// throws std::runtime_error, which GoogleTest reports as a failure of the running test; nothing
// falls back to a guess such as the working folder.
// Runs are started one at a time from the test's thread; a Lauf belongs to the thread that made it.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {
class Kommandozeile;
namespace betriebssystem {
class Kind;
}
}

namespace testhilfe {

// The root of the source tree the tests were configured from (fixtures, shipped settings).
std::filesystem::path quelltext();

// The path an absolute text in POSIX form ("/opt/sla") names on this system: the text itself on
// POSIX systems, the same folders on the current drive with Windows' separators there. For the
// expectations of tests whose input is such a text.
std::filesystem::path absolut(std::string_view posix_text);

// A folder of its own below the system's temporary folder, its name starting with `name`;
// removed with everything in it when the object goes.
class TempOrdner {
public:
    explicit TempOrdner(std::string_view name = "tarvik-test");
    ~TempOrdner();
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;

    const std::filesystem::path& pfad() const { return pfad_; }
    std::string text() const { return pfad_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& teil) const { return pfad_ / teil; }

private:
    std::filesystem::path pfad_;
};

// A file of `bytes` zero bytes that takes next to no room on the disk (a sparse file), for an
// input larger than its reader takes.
void grosse_datei(const std::filesystem::path& pfad, std::uintmax_t bytes);
// A source that never ends, opened like a file: /dev/zero. None on Windows, which has no such
// device (wine's Z:\dev\zero opens, but the file system's status calls do not find it).
std::optional<std::filesystem::path> endlose_quelle();
#ifdef _WIN32
// A network share for a test under wine, which finds \\tarvik\<name> in the folder
// dosdevices/unc/tarvik/<name> of its prefix: made here under a name no other test uses, removed
// with everything in it when the object goes. Outside wine there is none: unc() is empty, and
// a test that needs it is skipped.
class Freigabe {
public:
    Freigabe();
    ~Freigabe();
    Freigabe(const Freigabe&) = delete;
    Freigabe& operator=(const Freigabe&) = delete;

    const std::string& unc() const { return unc_; }   // \\tarvik\<name>
    const std::filesystem::path& ordner() const { return ordner_; }   // the folder behind it

private:
    std::string unc_;
    std::filesystem::path ordner_;
};
#endif

// What fehlertext returns when the call it watches ends normally.
inline constexpr const char* KEIN_FEHLER = "(kein Fehler)";

// The message of the error of kind `Art` that `tun` throws, KEIN_FEHLER when it throws nothing.
// An error of another kind passes through, so the test fails on it instead of comparing texts.
template <class Art = std::exception, class F>
std::string fehlertext(F&& tun) {
    try {
        std::forward<F>(tun)();
    } catch (const Art& fehler) {
        return fehler.what();
    }
    return KEIN_FEHLER;
}

// How a started program ended and what it wrote.
struct Ergebnis {
    int status = 0;   // as waitpid reports it; on Windows the exit code
    std::string aus, fehler;
    double sekunden = 0;

    bool beendet_mit(int code) const;
    bool getoetet_durch(int signal_nr) const;
    // The exit code, or -1 when a signal ended the program.
    int code() const;
    // The value of a "NAME=value" line on standard output, "(keine Zeile)" when there is none.
    std::string wert(const std::string& name) const;
    bool hat_zeile(const std::string& zeile) const;
};

// One run of a program, started at construction; standard output and error are collected
// separately while it runs. The environment is the test's own without the variables whose names
// start with one of `ohne_praefixe`, plus `umgebung`. By default those are the variables a
// self-extracting deliverable hands to its child (ORVANE_*), so a test run inside another run
// never looks like that run's child. Standard input is /dev/null unless a terminal is given
// (POSIX only).
class Lauf {
public:
    struct Optionen {
        std::string programm;                  // a name without "/" is looked up in PATH
        std::vector<std::string> argumente;   // element 0 included
        std::map<std::string, std::string> umgebung;
        std::vector<std::string> ohne_praefixe = {"ORVANE_"};
        std::string arbeitsordner;             // empty: the test's own
        bool eigene_gruppe = false;            // a process group of its own, for signals to all of it
        // A terminal's device: the run gets a session of its own with it as the controlling
        // terminal and standard input.
        std::string terminal;
    };

    explicit Lauf(const Optionen& optionen);
    ~Lauf();
    Lauf(const Lauf&) = delete;
    Lauf& operator=(const Lauf&) = delete;

    pid_t pid() const;
    const Ergebnis& bisher() const { return ergebnis_; }

    // Reads until the program printed `zeile` on a line of its own; false at the end of its
    // output or after 20 seconds without any.
    bool warten_auf(const std::string& zeile);
    // Reads everything and waits for the program's end.
    Ergebnis ende();

private:
    bool lesen();

    std::unique_ptr<core::betriebssystem::Kind> kind_;
    Ergebnis ergebnis_;
    std::chrono::steady_clock::time_point beginn_;
};

// Runs `programm` to its end; argument 0 is its path, `argumente` follow it.
Ergebnis ausfuehren(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                    const std::map<std::string, std::string>& umgebung = {});

// Runs a command line through /bin/sh (on Windows cmd.exe) to its end (pipes and redirections
// allowed).
Ergebnis befehl(const std::string& zeile);

// The number options of a command line and its sub-commands that accept any 64-bit value (no
// range of their own), as "command --option": a number without bounds would pass 2^63 - 1 on to
// the work.
std::vector<std::string> zahlen_ohne_grenzen(const core::Kommandozeile& kommandozeile);

}  // namespace testhilfe
