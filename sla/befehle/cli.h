// cli — the command line of `sla`: `analyze` reads an inventory, evaluates it, writes the six
// report files and prints a five-line summary; `validate` checks a settings file and optionally a
// holidays file. Long options may be abbreviated to any unambiguous prefix. The program frame,
// exit codes and error lines are those of core/programm.h.
// Each sub-command reads its arguments once into its request (dates parsed, paths made
// absolute where printed) before any file is read, and everything is read and computed before
// the output folder is created, so a run that fails on its input leaves no folder behind.
// Console summaries are folded to ASCII; error lines are not.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/programm.h"
#include "core/zeit.h"
#include "sla/analyse/analyzer.h"
#include "nimbo/verbindung/verbindungsoptionen.h"
#include "sla/cloud/karte.h"
#include "sla/inventar/quelle.h"

namespace sla {

inline constexpr std::string_view VERSION = "0.1.0";

// The program and its sub-command table; `default_settings` is the absolute path shown as the
// default of --settings.
core::Programm programm(const std::filesystem::path& default_settings);

// Runs the tool on the arguments (without the program name) and returns the exit code.
int main(const std::vector<std::string>& argumente, const std::filesystem::path& default_settings,
         core::Konsole konsole);

// `sla analyze` (befehl_analyze.cpp).
struct AnalyzeAuftrag {
    std::filesystem::path settings;
    Quellart quelle = Quellart::datei;
    std::string inventar;      // as given: the source decides what it names (api: the file kept)
    nimbo::Verbindung verbindung;   // the connector's options of the api source
    std::optional<std::filesystem::path> feiertage;
    std::filesystem::path ausgabe;   // absolute, without trailing separator
    core::Zeitpunkt stichtag;
    std::optional<Datum> von;
    std::optional<Datum> bis;
    bool pseudonym = false;
    std::string kunde;         // empty: the inventory's meta.customer
};
core::Unterbefehl analyze_befehl(const std::filesystem::path& default_settings);
// Throws core::WertFehler for a date that does not parse.
AnalyzeAuftrag analyze_auftrag(const core::Argumente& args);
int analyze_ausfuehren(const AnalyzeAuftrag& auftrag, core::Konsole konsole);

// meta.quelle of an inventory read from the imitation.
inline constexpr std::string_view DEMO_HERKUNFT = "Beispieldaten (Attrappe)";
// The fetch of the api source (api_abruf.cpp): the tenant of the request's connection options, or
// with --demo the imitation serving the example inventory, read through `karte` for the
// request's period. The request must outlive the fetch.
Abruf api_abruf(const AnalyzeAuftrag& auftrag, const Karte& karte);

// `sla validate` (befehl_validate.cpp).
struct ValidateAuftrag {
    std::filesystem::path settings;
    std::optional<std::filesystem::path> feiertage;
};
core::Unterbefehl validate_befehl(const std::filesystem::path& default_settings);
ValidateAuftrag validate_auftrag(const core::Argumente& args);
int validate_ausfuehren(const ValidateAuftrag& auftrag, core::Konsole konsole);

// Reference instant: now (whole seconds) for none or "", the instant itself for a text with "T",
// else the end of that date (23:59:59). Throws core::WertFehler for a text that does not parse.
core::Zeitpunkt stichtag_lesen(const std::optional<std::string>& text);

// A quote of the summary: "93 % (101/109)" (halves to even), "-" when nothing was measured.
std::string quote_zusammenfassung(const Statistik& s);

// The console folding: umlauts and ß spelled out, en dash and middle dot as "-".
std::string konsolentext(std::string_view text);

// One folded console line.
void sage(std::ostream& aus, std::string_view zeile);

}  // namespace sla
