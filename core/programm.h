// programm — the frame of every tool's front end: the console a run writes to, the table of
// sub-commands built on core::Kommandozeile, and the one entry a tool module gives the launcher.
// A run never lets an exception escape and always ends with one of three exit codes:
//   0 (ERFOLG)             the command finished;
//   2 (FEHLER_ERWARTET)    an argument error (usage, then "<programm>: Fehler: ..."), or an
//                          expected failure, any core::Fehler ("Fehler: " + message);
//   1 (FEHLER_UNERWARTET)  anything else, a library exception or a bug: "Fehler: " + what() as
//                          well, so the user always gets one line; the code tells a calling
//                          script that no check of the tool's own produced it.
// A command may return other codes of its own (a check that found something missing, say).
// When standard output could not be written (a full disk, a closed pipe), modul_starten ends
// with 1 whatever the command returned, after "Fehler: " + STANDARDAUSGABE_FEHLT on standard
// error: the lines the user was meant to read are lost, so the run cannot count as done.
// Both streams are flushed before a run returns, standard output first, so an error line always
// follows what was printed before it. A Programm is built once and then only read.
//
// Usage (one file per sub-command; adding one is one row in the table and that file):
//
//   // analyze.cpp: the typed request, read once from the parsed arguments, then the work.
//   struct AnalyzeAuftrag { std::filesystem::path inventar; bool pseudonym = false; };
//   core::Unterbefehl analyze_befehl() {
//       return core::unterbefehl<AnalyzeAuftrag>(
//           "analyze", "SLA-Inventar auswerten",
//           [](core::Befehl& b) { b.option("--inventory", "-i").pflicht(); b.schalter("--pseudonym"); },
//           [](const core::Argumente& a) {
//               return AnalyzeAuftrag{core::pfad_aus_text(a.text("--inventory")), a.schalter("--pseudonym")};
//           },
//           [](const AnalyzeAuftrag& auftrag, core::Konsole konsole) { ...; return core::ERFOLG; });
//   }
//
//   // cli.cpp: the program and its table.
//   core::Programm programm() {
//       core::Programm p;
//       p.name = "sla";
//       p.beschreibung = "tarvik SLA-Reaktionszeit-Bericht fuer Matrix42 Enterprise";
//       p.version = "sla 0.1.0";
//       p.abkuerzungen = true;
//       p.unterbefehle = {analyze_befehl(), validate_befehl()};
//       return p;
//   }
//   int main(const std::vector<std::string>& argumente, core::Konsole konsole) {
//       return core::ausfuehren(programm(), argumente, konsole);     // tests call this
//   }
//
//   // modul.cpp: the module's entry.
//   extern "C" int run_code(int argc, char** argv, const char* module_path) {
//       return core::modul_starten(argc, argv, [&](const std::vector<std::string>& argumente,
//                                                  core::Konsole konsole) {
//           return sla::main(argumente, konsole);
//       });
//   }
//
// A program without sub-commands gives its options and its run in `eigen` (made with
// core::handlung) and leaves `unterbefehle` empty. With sub-commands, `eigen` may declare
// program options (read by the sub-commands from the same Argumente); its run is not used,
// because one sub-command is then required.
#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/kommandozeile.h"

namespace core {

inline constexpr int ERFOLG = 0;
inline constexpr int FEHLER_ERWARTET = 2;
inline constexpr int FEHLER_UNERWARTET = 1;

inline constexpr const char* STANDARDAUSGABE_FEHLT = "Standardausgabe kann nicht geschrieben werden";

// Where a run writes; the module passes the process streams, tests their own.
struct Konsole {
    std::ostream& aus;
    std::ostream& fehler;
};

// What a command does: declare its options, then run on the parsed arguments.
struct Handlung {
    std::function<void(Befehl&)> optionen;
    std::function<int(const Argumente&, Konsole)> lauf;
};

// A Handlung whose run first reads all its arguments into `Auftrag` and then works on that
// alone: the work never sees the command line, so every argument is read, and every argument
// error found, before anything is loaded or written.
template <class Auftrag>
Handlung handlung(std::function<void(Befehl&)> optionen,
                  std::function<Auftrag(const Argumente&)> lesen,
                  std::function<int(const Auftrag&, Konsole)> ausfuehren) {
    return {std::move(optionen),
            [lesen = std::move(lesen), ausfuehren = std::move(ausfuehren)](const Argumente& a,
                                                                            Konsole konsole) {
                const Auftrag auftrag = lesen(a);
                return ausfuehren(auftrag, konsole);
            }};
}

// One row of a program's sub-command table.
struct Unterbefehl {
    std::string name;
    std::string hilfe;
    Handlung handlung;
};

template <class Auftrag>
Unterbefehl unterbefehl(std::string name, std::string hilfe,
                        std::function<void(Befehl&)> optionen,
                        std::function<Auftrag(const Argumente&)> lesen,
                        std::function<int(const Auftrag&, Konsole)> ausfuehren) {
    return {std::move(name), std::move(hilfe),
            handlung<Auftrag>(std::move(optionen), std::move(lesen), std::move(ausfuehren))};
}

// A tool's command line: name and description as the usage shows them, the --version text
// (none when empty), whether long options may be abbreviated, and what it runs.
struct Programm {
    std::string name;
    std::string beschreibung;
    std::string version;
    bool abkuerzungen = false;
    Handlung eigen;
    std::vector<Unterbefehl> unterbefehle;
};

// The parser the program declares (its help and usage texts, for instance).
std::unique_ptr<Kommandozeile> kommandozeile(const Programm& programm);

// Parses `argumente` (without the program name), prints help or version, or runs the chosen
// sub-command (the program's own run when it has none) and returns the exit code. Never throws.
int ausfuehren(const Programm& programm, const std::vector<std::string>& argumente,
               Konsole konsole);

// The body of a module's run_code: argv[1] .. argv[argc-1] as the tool's arguments (argv[0] is
// the launcher's path), the process streams as console, the launcher's ORVANE_ORIGINAL_ARGV0
// removed from the environment first (it describes how the launcher was started, and would
// otherwise pass on to every program the tool starts). Each line of either stream goes to the
// system in one piece (core::Konsolenzeilen). Whatever `werkzeug` throws ends as described at
// the top; nothing unwinds into the launcher's C frame.
int modul_starten(int argc, char** argv,
                  const std::function<int(const std::vector<std::string>&, Konsole)>& werkzeug);

}  // namespace core
