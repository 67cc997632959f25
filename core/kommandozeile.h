// kommandozeile — the command-line parser of all tools: long options with values ("--out X",
// "--out=X"), short aliases ("-o X", "-oX"), flags, one level of sub-commands, positional
// arguments, "-h"/"--help" on every command, an optional "--version", and a switch that lets
// long options be given as any unambiguous prefix of their name (off by default).
// Parsing never prints and never exits: help and version come back as text in Argumente, argument
// errors are thrown as ArgumentFehler, which carries the usage of the command that failed.
// A Kommandozeile is built once and then only read; parsing does not change it.
//
// Usage:
//
//   core::Kommandozeile kz("sla", "tarvik SLA-Reaktionszeit-Bericht fuer Matrix42 Enterprise");
//   kz.version("sla 0.1.0").abkuerzungen(true);
//   auto& analyze = kz.unterbefehl("analyze", "SLA-Inventar auswerten und Reports erzeugen");
//   analyze.option("--inventory", "-i").pflicht().hilfe("sla-inventory.json aus Invoke-SlaScan.ps1");
//   analyze.option("--quelle").auswahl({"datei", "api"}).standard("datei");
//   analyze.option("--tage").ganzzahl(1, 3660).standard("30");
//   analyze.schalter("--pseudonym").hilfe("...");
//   core::Argumente a = kz.lesen(argc, argv);    // argv[0] is skipped; throws ArgumentFehler
//   if (a.beenden()) { std::cout << a.ausgabe(); return 0; }   // --help or --version
//   std::string inventar = a.text("--inventory");
//   std::optional<std::string> feiertage = a.wert("--feiertage");
//   std::int64_t tage = a.zahl("--tage");
//   bool pseudonym = a.schalter("--pseudonym");
//
// The tools do not call lesen themselves: core/programm.h declares their sub-commands in one
// table, parses, dispatches, and prints an ArgumentFehler as f.ausgabe() with exit code 2.
//
// Options are looked up by their long name with the dashes ("--out"), positional arguments by
// their name. Asking for a name the command line does not declare is a programming error and
// throws std::logic_error. Program options come before the sub-command, the sub-command's own
// options after it; "--" ends the options, everything after it is positional.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"

namespace core {

// An argument error: unknown or ambiguous option, missing value, missing required option or
// argument, a value of the wrong type or outside the choices, a missing sub-command.
// what() is the German message; nutzung() the usage line(s) of the command concerned.
struct ArgumentFehler : Fehler {
    ArgumentFehler(const std::string& meldung, std::string nutzung, std::string befehl);
    const std::string& nutzung() const { return nutzung_; }
    // Everything the tool writes to standard error: usage, then "<befehl>: Fehler: <meldung>",
    // each ending in a line break. The tool then returns exit code 2.
    std::string ausgabe() const;

private:
    std::string nutzung_;
    std::string befehl_;
};

// One option or positional argument. The setters return *this so that a declaration reads as
// one chain.
class Option {
public:
    Option& hilfe(std::string text);
    // Default value, as text; wert() gives it when the option is not on the command line.
    Option& standard(std::string wert);
    // The option must be given (positional arguments are required unless they have a default
    // or are marked optional).
    Option& pflicht();
    // Positional argument that may be left out.
    Option& optional();
    // Positional argument that takes every remaining positional argument (at least one unless
    // optional); read them with Argumente::werte. Only the last positional argument may be one.
    Option& mehrfach();
    // The value must be one of these texts.
    Option& auswahl(std::vector<std::string> werte);
    // The value must be a decimal integer (an optional sign, digits) that fits 64 bits, and with
    // bounds lie in [minimum, maximum]; anything else is an argument error when the arguments are
    // read, so no value is ever cut or wrapped on its way to the work.
    Option& ganzzahl();
    Option& ganzzahl(std::int64_t minimum, std::int64_t maximum);
    // A check of the value's own: `pruefung` returns the argument error's message, or the empty
    // text for a value that passes. It runs when the arguments are read, after the other checks.
    Option& pruefung(std::function<std::string(const std::string& wert)> pruefung);
    // Name shown for the value in usage and help; default: the long name in capitals.
    Option& metavar(std::string name);

    enum class Art { wert, schalter, position };

    // Read access for the parser and for help texts.
    const std::string& lang() const { return lang_; }
    const std::string& kurz() const { return kurz_; }
    Art art() const { return art_; }
    const std::string& hilfetext() const { return hilfe_; }
    const std::optional<std::string>& standardwert() const { return standard_; }
    bool ist_pflicht() const { return pflicht_; }
    const std::vector<std::string>& auswahlwerte() const { return auswahl_; }
    bool ist_ganzzahl() const { return ganzzahl_; }
    std::int64_t minimum() const { return minimum_; }
    std::int64_t maximum() const { return maximum_; }
    const std::function<std::string(const std::string&)>& eigene_pruefung() const { return pruefung_; }
    bool ist_mehrfach() const { return mehrfach_; }
    std::string platzhalter() const;

    Option(std::string lang, std::string kurz, Art art);

private:
    std::string lang_;
    std::string kurz_;
    Art art_;
    std::string hilfe_;
    std::optional<std::string> standard_;
    bool pflicht_ = false;
    std::vector<std::string> auswahl_;
    bool ganzzahl_ = false;
    std::int64_t minimum_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t maximum_ = std::numeric_limits<std::int64_t>::max();
    std::function<std::string(const std::string&)> pruefung_;
    bool mehrfach_ = false;
    std::string metavar_;
};

class Argumente;

// A command: the program itself or one of its sub-commands.
class Befehl {
public:
    // An option that takes a value: lang "--out", kurz "-o" or empty.
    Option& option(std::string lang, std::string kurz = "");
    // A flag without value; schalter() on the result tells whether it was given.
    Option& schalter(std::string lang, std::string kurz = "");
    // A positional argument, filled in declaration order.
    Option& argument(std::string name);
    // A sub-command; its options are parsed after its name. The returned reference stays valid.
    Befehl& unterbefehl(std::string name, std::string hilfe = "");
    // Whether a command with sub-commands may be called without one (default: no).
    Befehl& unterbefehl_optional();

    const std::string& name() const { return name_; }
    // The declared options and positional arguments in declaration order, and the sub-commands:
    // for checks over a whole command line (that every number option has its bounds, say).
    std::vector<const Option*> optionen() const;
    std::vector<const Befehl*> unterbefehle() const;
    // "Aufruf: sla analyze [-h] -i INVENTORY ..." (one line, wrapped to about 80 columns).
    std::string nutzung() const;
    // Usage, description and the list of options, arguments and sub-commands with their help.
    std::string hilfe() const;

protected:
    Befehl(std::string name, std::string aufrufname, std::string beschreibung,
           const bool* abkuerzungen);
    Option& neue_option(std::string lang, std::string kurz, Option::Art art);

    std::string name_;
    std::string aufrufname_;   // "sla analyze": the program name and the sub-command
    std::string beschreibung_;
    const bool* abkuerzungen_;  // the program's switch, shared by all its commands
    std::vector<std::unique_ptr<Option>> optionen_;
    std::vector<std::unique_ptr<Befehl>> unterbefehle_;
    bool unterbefehl_pflicht_ = true;
    std::optional<std::string> version_;

    friend class Kommandozeile;
    friend struct KommandozeileLauf;
};

// The program: the top command with its optional version text and the abbreviation switch.
class Kommandozeile : public Befehl {
public:
    Kommandozeile(std::string programm, std::string beschreibung = "");
    Kommandozeile(const Kommandozeile&) = delete;
    Kommandozeile& operator=(const Kommandozeile&) = delete;

    // Adds "--version", which makes lesen() return this text (a line break is appended).
    Kommandozeile& version(std::string text);
    // true: "--inv" stands for "--inventory" when no other long option of the command starts
    // with "--inv"; an exact name always wins. false: only full names are accepted.
    Kommandozeile& abkuerzungen(bool erlaubt);

    // The arguments without the program name. Throws ArgumentFehler.
    Argumente lesen(const std::vector<std::string>& argumente) const;
    // argv[1] .. argv[argc-1], UTF-8.
    Argumente lesen(int argc, char** argv) const;

private:
    bool abkuerzungen_erlaubt_ = false;
};

// The result of parsing: the values of the program's and the chosen sub-command's options.
class Argumente {
public:
    // true when --help or --version was given: print ausgabe() to standard output, exit 0.
    bool beenden() const { return beenden_; }
    const std::string& ausgabe() const { return ausgabe_; }

    // Name of the chosen sub-command, empty when none.
    const std::string& unterbefehl() const { return unterbefehl_; }

    // Whether the option or argument appeared on the command line (defaults do not count).
    bool gegeben(std::string_view name) const;
    // The given value, else the default, else none.
    std::optional<std::string> wert(std::string_view name) const;
    // wert(), or the empty text when there is none.
    std::string text(std::string_view name) const;
    // wert() as integer (declared with ganzzahl(), so already checked, bounds included);
    // std::logic_error when there is no value.
    std::int64_t zahl(std::string_view name) const;
    // Whether a flag was given.
    bool schalter(std::string_view name) const;
    // Every value given for a positional argument, in command-line order (one for an argument
    // that is not mehrfach); else the default as the only value; else none.
    std::vector<std::string> werte(std::string_view name) const;

private:
    friend struct KommandozeileLauf;
    const Option& deklaration(std::string_view name) const;

    bool beenden_ = false;
    std::string ausgabe_;
    std::string unterbefehl_;
    std::map<std::string, Option, std::less<>> bekannt_;   // copies: Argumente outlive the parser
    std::map<std::string, std::string, std::less<>> gegeben_;
    std::map<std::string, std::vector<std::string>, std::less<>> positionen_;
};

}  // namespace core
