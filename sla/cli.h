// cli — the command line of `sla`: `analyze` reads an inventory, evaluates it, writes the six
// report files and prints a five-line summary; `validate` checks a settings file and optionally a
// holidays file. Long options may be abbreviated to any unambiguous prefix.
// main never throws for the expected failures: argument errors print the usage and an error line
// on standard error (exit code 2); failures of a command print "Fehler: " + message on standard
// error (exit code 2). Everything is read and computed before the output folder is created, so a
// run that fails on its input leaves no folder behind. Console summaries are folded to ASCII.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/kommandozeile.h"
#include "core/zeit.h"
#include "sla/analyzer.h"

namespace sla {

inline constexpr std::string_view __version__ = "0.1.0";

// Where main writes; the module passes the process streams, tests their own.
struct Konsole {
    std::ostream& aus;
    std::ostream& fehler;
};

// The parser of both sub-commands; `default_settings` is the absolute path shown as the default
// of --settings.
std::unique_ptr<core::Kommandozeile> build_parser(const std::filesystem::path& default_settings);

// Runs the tool on the arguments (without the program name) and returns the exit code.
int main(const std::vector<std::string>& argumente, const std::filesystem::path& default_settings,
         Konsole konsole);

int cmd_analyze(const core::Argumente& args, const std::filesystem::path& default_settings,
                std::ostream& aus);
int cmd_validate(const core::Argumente& args, const std::filesystem::path& default_settings,
                 std::ostream& aus);

// Reference instant: now (whole seconds) for none or "", the instant itself for a text with "T",
// else the end of that date (23:59:59). Throws core::WertFehler for a text that does not parse.
core::Zeitpunkt _stichtag(const std::optional<std::string>& text);

// A quote of the summary: "93 % (101/109)" (halves to even), "-" when nothing was measured.
std::string _q(const Statistik& s);

// The console folding: umlauts and ß spelled out, en dash and middle dot as "-".
std::string _say(std::string_view text);

}  // namespace sla
