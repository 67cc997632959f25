// cli — the command line of `nimbo`: the program's options, the run context that opens the one
// data source of a sub-command and closes it again (also on failure), the console output through
// redaction and ASCII folding, and `main` with the exit codes.
// Exit codes: 0 done; 1 for a rejected argument combination (ArgumentAbgelehnt: its text goes to
// standard error unchanged) and for every failure main does not expect (a diagnostic on standard
// error, redacted); 2 for an argument error of the parser (usage on standard error) and for source,
// token, cloud-mode and value errors (printed as "Fehler: " + text on standard output).
// No known secret reaches the console: every line goes through `zeile_ausgeben`. Progress of long reads
// appears on standard error, rewritten in place, only when that stream is a terminal; standard
// output carries nothing but the sub-commands' texts. Single-threaded (the demo imitation serves
// on threads of its own while a run lasts).
//
// Adding a sub-command (import, builder and inventar came this way):
//   1. nimbo/befehl_<name>.cpp: `core::Unterbefehl befehl_<name>(std::ostream* fortschritt)`
//      returning nimbo::unterbefehl<<Name>Auftrag>(name, help, own options, a function that
//      reads the arguments once into the request, the run), declared below with its request;
//   2. one row in `unterbefehle` (cli.cpp) and the file in nimbo/CMakeLists.txt;
//   3. its test, nimbo/tests/befehl_<name>_test.cpp.
// The connection options (nimbo/verbindung/verbindungsoptionen.h) come with every row. A run that
// talks to Matrix42 opens a `Lauf` from its request's `Verbindung`; the Lauf closes itself when
// the run ends, however it ends.
#pragma once
#include <boost/json.hpp>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "core/kommandozeile.h"
#include "core/programm.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/verbindung/modus.h"
#include "nimbo/verbindung/quelle.h"
#include "nimbo/verbindung/verbindungsoptionen.h"
#include "nimbo/version.h"

namespace nimbo {

inline constexpr std::string_view DEMO_QUELLE = "Beispieldaten (Attrappe)";

// Bounds of the number options, checked when the arguments are read. Days end at the SLA
// calendar's ten-year horizon, months at as many months (3660 days are about 120 months): an
// evaluation lays out one row per day of its look-back, so the bound is also its size. The row
// cap bounds the memory of one protocol, which is read whole before it is evaluated.
inline constexpr std::int64_t MAX_TAGE = 3660;
inline constexpr std::int64_t MAX_MONATE = 120;
inline constexpr std::int64_t MAX_ZEILEN = 1000000;
// Protocols read at once, each on a connection of its own: a tenant sees at most that many
// requests of one run at a time, so the bound keeps a run from looking like a flood.
inline constexpr std::int64_t MAX_GLEICHZEITIG = 16;

// The console of a sub-command: the run's two streams and the terminal for progress, which is
// standard error when that is a terminal, else none (redirected to a file, a pipe, a scheduled
// task's log).
struct Konsole {
    std::ostream& aus;
    std::ostream& fehler;
    std::ostream* fortschritt = nullptr;
};

namespace detail {
// The console folding: umlauts and ß spelled out, dashes, arrow, quotes, ellipsis, the
// multiplication sign and the middle dot in ASCII; every other character unchanged.
std::string ascii_gefaltet(std::string_view text);
}  // namespace detail
// One console line: redacted, folded, written with a line break.
void zeile_ausgeben(std::ostream& aus, std::string_view text);

// A text padded with blanks to at least `breite` code points; longer texts stay whole.
std::string links_ausrichten(std::string_view text, std::size_t breite);

// One progress line rewritten in place on the terminal; does nothing without one. The line is
// redacted and folded like the console, and cleared by `fertig` (or the destructor), so the next
// output starts on a clean line.
class Fortschrittszeile {
public:
    explicit Fortschrittszeile(std::ostream* terminal) : terminal_(terminal) {}
    ~Fortschrittszeile() { fertig(); }
    Fortschrittszeile(const Fortschrittszeile&) = delete;
    Fortschrittszeile& operator=(const Fortschrittszeile&) = delete;
    void zeigen(std::string_view text);
    void fertig();

private:
    std::ostream* terminal_;
    std::size_t breite_ = 0;
};

struct Fortschritt;
// The progress of a long protocol read as one line: which protocol of how many, rows so far.
void fortschritt_zeigen(Fortschrittszeile& zeile, const Fortschritt& stand);

// The ids of a --quellen value: split at ",", each part stripped (empty parts stay, so that the
// caller can refuse them), each id once in the order of its first appearance. A repeated id would
// otherwise read, archive and count the same protocol twice.
std::vector<std::string> quellen_auswahl(std::string_view text);

// The run metadata handed to the work modules and report writers (kunde, quelle, modus, erstellt,
// installation, demo, in that order).
using Laufmetadaten = boost::json::object;

// The local date and time of the run as people read it, "%Y-%m-%d %H:%M".
std::string erstellt_jetzt();

// The run context of one sub-command: the effective mode (cloud mode locks SQL for the rest of
// the process), the one open data source, the call log, and in demo mode the local imitation
// filled with the sample data. Opening fails with ArgumentAbgelehnt for a bad mode or a missing
// address, and with the source's and token's errors. The destructor closes the run, so it is
// closed on every way out of a sub-command.
class Lauf {
public:
    // `schreiben`: the API source may create objects (otherwise it is read-only).
    explicit Lauf(const Verbindung& v, bool schreiben = false);
    ~Lauf() { schliessen(); }
    Lauf(const Lauf&) = delete;
    Lauf& operator=(const Lauf&) = delete;

    // Closes the source (and with it its connections), then stops the imitation when one runs.
    // Safe to call more than once; quelle() must not be used afterwards.
    void schliessen();

    Quelle& quelle() { return *quelle_; }
    bool demo() const { return demo_; }
    Modus modus() const { return modus_; }
    // One line per API call, in call order, as the source wrote them (not redacted).
    const std::vector<std::string>& protokoll() const { return protokoll_; }
    // The running imitation in demo mode, else none.
    Attrappe* attrappe() { return attrappe_.get(); }

    // Reads the installation record from the source (its errors pass through).
    Laufmetadaten meta(const std::string& kunde = "");

private:
    std::vector<std::string> protokoll_;
    std::unique_ptr<Attrappe> attrappe_;
    bool demo_;
    Modus modus_;
    std::unique_ptr<Quelle> quelle_;
};

// Runs one sub-command and maps what it throws to nimbo's exit codes (see the top); nothing
// escapes. Every sub-command row runs through it.
int abgesichert(Konsole& konsole, const std::function<int()>& lauf);

// A row of nimbo's sub-command table: the connection options are declared for it, its arguments
// are read once into `Auftrag` (a rejected combination found there ends with code 1 like any
// other), and the run gets nimbo's console.
template <class Auftrag>
core::Unterbefehl unterbefehl(std::string name, std::string hilfe,
                              std::function<void(core::Befehl&)> optionen,
                              std::function<Auftrag(const core::Argumente&)> lesen,
                              std::function<int(const Auftrag&, Konsole&)> ausfuehren,
                              std::ostream* fortschritt) {
    core::Handlung h;
    h.optionen = [optionen = std::move(optionen)](core::Befehl& b) {
        verbindung_deklarieren(b);
        if (optionen) optionen(b);
    };
    h.lauf = [lesen = std::move(lesen), ausfuehren = std::move(ausfuehren), fortschritt](
                 const core::Argumente& a, core::Konsole k) {
        Konsole konsole{k.aus, k.fehler, fortschritt};
        return abgesichert(konsole, [&] {
            const Auftrag auftrag = lesen(a);
            return ausfuehren(auftrag, konsole);
        });
    };
    return {std::move(name), std::move(hilfe), std::move(h)};
}

// ---- the sub-commands, one file each ----

// verbinden (befehl_verbinden.cpp): sign in, then one row of every protocol.
struct VerbindenAuftrag {
    Verbindung verbindung;
};
core::Unterbefehl befehl_verbinden(std::ostream* fortschritt);
VerbindenAuftrag verbinden_auftrag(const core::Argumente& args);
int verbinden_ausfuehren(const VerbindenAuftrag& auftrag, Konsole& konsole);

// logs (befehl_logs.cpp): read live or from an archive, evaluate, write the report files.
struct LogsAuftrag {
    Verbindung verbindung;
    std::int64_t tage = 30;
    std::optional<std::vector<std::string>> quellen;   // checked against the catalogue
    std::optional<std::filesystem::path> archiv;
    std::filesystem::path out;
    std::string kunde;
    std::int64_t max_zeilen = 50000;
    std::int64_t gleichzeitig = 4;   // protocols read side by side
    bool pseudonym = false;
    bool protokoll = false;
};
core::Unterbefehl befehl_logs(std::ostream* fortschritt);
// Throws ArgumentAbgelehnt for a --quellen part that is no catalogue id.
LogsAuftrag logs_auftrag(const core::Argumente& args);
int logs_ausfuehren(const LogsAuftrag& auftrag, Konsole& konsole);

// archiv (befehl_archiv.cpp): fetch what is new into the archive folder, optionally prune it.
struct ArchivAuftrag {
    Verbindung verbindung;
    std::filesystem::path ordner;
    std::optional<std::vector<std::string>> quellen;   // not checked: the archive keeps any id
    std::int64_t erst_tage = 30;
    std::optional<std::int64_t> aufbewahren_monate;
    std::int64_t gleichzeitig = 4;   // protocols read side by side
};
core::Unterbefehl befehl_archiv(std::ostream* fortschritt);
ArchivAuftrag archiv_auftrag(const core::Argumente& args);
int archiv_ausfuehren(const ArchivAuftrag& auftrag, Konsole& konsole);

// import (befehl_import.cpp): findings files into Matrix42 over the API; --schreiben creates.
struct ImportAuftrag {
    Verbindung verbindung;   // its mode always cloud: the import never uses SQL
    std::vector<std::filesystem::path> befunde;
    bool schreiben = false;
    std::int64_t gleichzeitig = 4;   // findings created side by side
};
core::Unterbefehl befehl_import(std::ostream* fortschritt);
// Throws ArgumentAbgelehnt for on-premises mode without --url and without --demo.
ImportAuftrag import_auftrag(const core::Argumente& args);
// 0, or 1 when a creation failed.
int import_ausfuehren(const ImportAuftrag& auftrag, Konsole& konsole);

// builder (befehl_builder.cpp): export the cloud dashboard layouts, or check the portal.
struct BuilderAuftrag {
    Verbindung verbindung;
    std::string aktion;   // "pruefen" or "export"
    std::string details_oid;
    std::string nav_alle;
    std::filesystem::path out;
};
core::Unterbefehl befehl_builder(std::ostream* fortschritt);
// Throws ArgumentAbgelehnt for an export without both ids.
BuilderAuftrag builder_auftrag(const core::Argumente& args);
// 0, or 1 when the check found something missing.
int builder_ausfuehren(const BuilderAuftrag& auftrag, Konsole& konsole);

// inventar (befehl_inventar.cpp): an add-on inventory over the API, or its cloud note.
struct InventarAuftrag {
    Verbindung verbindung;
    std::string addon;   // lower case
    std::filesystem::path out;
    std::string kunde;
};
core::Unterbefehl befehl_inventar(std::ostream* fortschritt);
InventarAuftrag inventar_auftrag(const core::Argumente& args);
// 0, or 4 for an add-on without API collector (then no connection is opened).
int inventar_ausfuehren(const InventarAuftrag& auftrag, Konsole& konsole);

// ---- the program ----

// The table of sub-commands in the order of the help screen.
std::vector<core::Unterbefehl> unterbefehle(std::ostream* fortschritt);

// nimbo's command line; abbreviated long options are refused.
core::Programm programm(std::ostream* fortschritt = nullptr);

// Runs the tool on the arguments (without the program name) and returns the exit code; never
// throws. `fortschritt`: the terminal for progress lines, or none.
int main(const std::vector<std::string>& argumente, core::Konsole konsole,
         std::ostream* fortschritt = nullptr);

}  // namespace nimbo
