/*
 * Runs the command line: main parses the arguments and passes them to cmd_analyze or cmd_validate,
 * which report failures by throwing. main alone turns these into a message on the error stream and
 * exit code 2. An analysis loads settings and inventory, computes the result, writes the report
 * folder and prints a short summary. Console lines go through _say, which replaces umlauts and a
 * few signs by ASCII.
 */
#include "sla/cli.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <ostream>

#include "core/fehler.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "sla/analyzer.h"
#include "sla/quelle.h"
#include "sla/report.h"
#include "sla/settings.h"

namespace sla {

namespace {

namespace fs = std::filesystem;

// One for one replacements of the console; everything else passes unchanged.
constexpr std::pair<char32_t, std::string_view> _ASCII[] = {
    {U'ä', "ae"}, {U'ö', "oe"}, {U'ü', "ue"}, {U'Ä', "Ae"}, {U'Ö', "Oe"},
    {U'Ü', "Ue"}, {U'ß', "ss"}, {U'–', "-"},  {U'·', "-"}};

std::string zahl_text(std::int64_t n) { return core::textform(boost::json::value(n)); }


// A missing option yields no value, which stands for no limit on that side; the text is parsed
// only when the option was given.
std::optional<Datum> datum_option(const core::Argumente& args, std::string_view name) {
    std::optional<std::string> w = args.wert(name);
    if (!w) return std::nullopt;
    return core::datum_lesen(*w);
}

// The option wins over the name in the inventory. If `meta` or `customer` is missing or has
// another type, the name is simply empty, which the report's header line leaves out. It reads the
// inventory, so it must run before cmd_analyze releases it.
std::string kundenname(const core::Argumente& args, const Inventar& inventar) {
    std::string kunde = args.text("--customer");
    if (!kunde.empty()) return kunde;
    const boost::json::value* meta = inventar.if_contains("meta");
    if (meta && meta->is_object()) {
        const boost::json::value* name = meta->get_object().if_contains("customer");
        if (name && name->is_string()) return std::string(name->get_string());
    }
    return {};
}

void sage(std::ostream& aus, std::string_view zeile) { aus << _say(zeile) << '\n'; }

}  // namespace

// For example, 14 of 15 kept gives "93 % (14/15)"; without a quote a single "-" is returned.
std::string _q(const Statistik& s) {
    if (!s.quote) return "-";
    return zahl_text(core::runden_int(*s.quote)) + " % (" + zahl_text(s.eingehalten) + "/" +
           zahl_text(s.gemessen) + ")";
}

// Walks the text one UTF-8 character at a time and compares whole characters, so a replacement
// cannot hit the middle of a longer one.
std::string _say(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            aus.push_back(text[i++]);
            continue;
        }
        // The lead byte gives the length: "ä" is C3 A4, so two bytes are taken together and become
        // "ae". A stray continuation byte (80 to BF) counts as one byte and passes unchanged.
        std::size_t laenge = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::string_view zeichen = text.substr(i, laenge);
        std::string_view ersatz = zeichen;
        for (const auto& [code, wort] : _ASCII)
            if (zeichen == core::utf8(code)) ersatz = wort;
        aus.append(ersatz);
        // Advances by the bytes actually taken, not by `laenge`: substr shortens a character cut
        // off at the end of the text, and `i` then stops exactly at the end.
        i += zeichen.size();
    }
    return aus;
}

// Accepts three forms: nothing or an empty text means now, cut to whole seconds; a text with a "T"
// is read as date and time; anything else is read as a plain date.
core::Zeitpunkt _stichtag(const std::optional<std::string>& text) {
    using namespace std::chrono;
    if (!text || text->empty()) return floor<seconds>(core::jetzt_utc());
    if (text->find('T') != std::string::npos) return core::iso_lesen(*text);
    // A plain date means the end of that day, so 2024-05-31 becomes 2024-05-31 23:59:59 and
    // tickets of the day itself are not later than the reference time.
    return core::Zeitpunkt(core::datum_lesen(*text)) + hours(23) + minutes(59) + seconds(59);
}

std::unique_ptr<core::Kommandozeile> build_parser(const fs::path& default_settings) {
    auto kz = std::make_unique<core::Kommandozeile>(
        "sla", "tarvik SLA-Reaktionszeit-Bericht fuer Matrix42 Enterprise");
    kz->version("sla " + std::string(__version__)).abkuerzungen(true);

    std::vector<std::string> quellen;
    // The allowed values come from the table of sources itself, so a source added there can be
    // chosen without a change here.
    for (const auto& [name, lader] : QUELLEN) quellen.push_back(name);

    auto& analyze = kz->unterbefehl("analyze", "SLA-Inventar auswerten und Reports erzeugen");
    analyze.option("--inventory", "-i").pflicht().hilfe("sla-inventory.json aus Invoke-SlaScan.ps1");
    analyze.option("--quelle")
        .auswahl(quellen)
        .standard("datei")
        .hilfe("Datenquelle (Standard: datei)");
    analyze.option("--settings", "-s").standard(default_settings.string());
    analyze.option("--feiertage", "-f")
        .hilfe("JSON mit zusaetzlichen Feiertagen (siehe settings/feiertage-beispiel.json)");
    analyze.option("--out", "-o").standard("out/report");
    analyze.option("--von").metavar("JJJJ-MM-TT").hilfe("nur Tickets erfasst ab JJJJ-MM-TT");
    analyze.option("--bis").metavar("JJJJ-MM-TT").hilfe("nur Tickets erfasst bis JJJJ-MM-TT");
    analyze.option("--today")
        .metavar("JJJJ-MM-TT[THH:MM]")
        .hilfe("Stichtag fuer offene Tickets, JJJJ-MM-TT[THH:MM] UTC (Standard: jetzt)");
    analyze.schalter("--pseudonym")
        .hilfe("zusaetzlich Auswertung je Bearbeiter, nur pseudonym (P-xxxxxx); ohne Schalter nur Teams");
    analyze.option("--customer").hilfe("Kundenname fuer den Report");

    auto& validate = kz->unterbefehl("validate", "Einstellungen (und Feiertagsdatei) pruefen");
    validate.option("--settings", "-s").standard(default_settings.string());
    validate.option("--feiertage", "-f");
    return kz;
}

// Returns 0 once the report is written and the summary printed; failures leave as exceptions for
// main to handle.
int cmd_analyze(const core::Argumente& args, const fs::path& default_settings, std::ostream& aus) {
    // Everything that can fail on the input comes before the output folder is touched.
    Settings settings = Settings::load(args.wert("--settings").value_or(default_settings.string()));
    // Held so that it can be destroyed early: assigning an empty object would keep the memory of
    // the parsed document, which belongs to the object's storage, until the end of the command.
    std::optional<Inventar> inventar(laden(args.text("--quelle"), args.text("--inventory")));
    // Without the option this stays empty and analyze receives a null pointer. With it, the
    // pointer refers to this local object, which has to live until analyze returns.
    std::optional<Feiertage> feiertage;
    if (std::optional<std::string> pfad = args.wert("--feiertage")) feiertage = lade_feiertage_json(*pfad);
    core::Zeitpunkt stichtag = _stichtag(args.wert("--today"));
    std::optional<Datum> von = datum_option(args, "--von");
    std::optional<Datum> bis = datum_option(args, "--bis");

    Result ergebnis = analyze(*inventar, settings, stichtag, feiertage ? &*feiertage : nullptr,
                              args.schalter("--pseudonym"), von, bis);
    std::string kunde = kundenname(args, *inventar);
    // The inventory is not needed once the result exists; releasing it before writing keeps the
    // peak memory of a big run near that of the parsed document.
    inventar.reset();

    // Made absolute and normalised so that the last console line names the full path, without "."
    // or ".." in it. The check on the relative part keeps a root directory from being shortened.
    fs::path ordner = fs::absolute(args.text("--out")).lexically_normal();
    // "out/" names the folder out: the console shows it without the trailing separator.
    if (ordner.filename().empty() && ordner.has_relative_path()) ordner = ordner.parent_path();
    fs::create_directories(ordner);
    write_all(ergebnis, ordner, kunde);

    const auto farben = ergebnis.severity_counts();
    // A colour that is missing from the counts yields 0.
    auto anzahl = [&farben](std::string_view farbe) {
        for (const auto& [f, n] : farben)
            if (f == farbe) return n;
        return std::int64_t{0};
    };
    std::vector<std::string> teile;
    // The fixed list sets the order of the summary and names each of the four colours, also those
    // with no finding.
    for (std::string_view farbe : {"red", "yellow", "grey", "green"})
        teile.push_back(std::string(bezeichnung(SEVERITY_LABEL, farbe)) + ": " + zahl_text(anzahl(farbe)));

    sage(aus, zahl_text(ergebnis.gesamt.tickets) + " Tickets mit SLA ausgewertet (Stichtag " +
                  ergebnis.stichtag + " UTC)");
    sage(aus, "  Reaktion eingehalten: " + _q(ergebnis.gesamt.reaktion) +
                  "  -  Loesung eingehalten: " + _q(ergebnis.gesamt.loesung));
    sage(aus, "  Befunde (Service/Prioritaet): " + core::verbinden(teile, "  "));
    sage(aus, "  Abweichung zu Matrix42: " + zahl_text(ergebnis.gesamt.m42_abweichend) +
                  " Tickets  -  Ausreisser: " +
                  zahl_text(static_cast<std::int64_t>(ergebnis.ausreisser.size())));
    sage(aus, "Ausgabe: " + ordner.string());
    return 0;
}

// The exit code is 0 whenever validate returns; its lines are printed but not evaluated, so only
// an exception leads to code 2.
int cmd_validate(const core::Argumente& args, const fs::path& default_settings, std::ostream& aus) {
    std::optional<fs::path> feiertage;
    if (std::optional<std::string> pfad = args.wert("--feiertage")) feiertage = *pfad;
    for (const std::string& zeile :
         validate(args.wert("--settings").value_or(default_settings.string()), feiertage))
        sage(aus, zeile);
    return 0;
}

// Exit codes: 0 for success and for calls the parser answers itself, 2 for wrong arguments and for
// failures while a command runs.
int main(const std::vector<std::string>& argumente, const fs::path& default_settings,
         Konsole konsole) {
    std::unique_ptr<core::Kommandozeile> parser = build_parser(default_settings);
    core::Argumente args;
    try {
        args = parser->lesen(argumente);
    } catch (const core::ArgumentFehler& f) {
        konsole.fehler << f.ausgabe() << std::flush;
        return 2;
    }
    // The parser has already produced the whole answer as text; no command runs, and the text goes
    // to the normal output.
    if (args.beenden()) {
        konsole.aus << args.ausgabe() << std::flush;
        return 0;
    }
    try {
        // Whatever is not "analyze" runs as validate, so a further subcommand in build_parser
        // needs its own branch here.
        int code = args.unterbefehl() == "analyze"
                       ? cmd_analyze(args, default_settings, konsole.aus)
                       : cmd_validate(args, default_settings, konsole.aus);
        konsole.aus << std::flush;
        return code;
    } catch (const core::Fehler& f) {
        // Pushes out the lines already printed before the error message is written, which keeps
        // them in order when both streams go to the same console.
        konsole.aus << std::flush;
        konsole.fehler << "Fehler: " << f.what() << std::endl;
    } catch (const std::exception& f) {
        // A folder that cannot be created, or a value of an unexpected type (a settings entry
        // that is no number, say), surfaces as a library error; the user gets it like any other
        // failure rather than an abort.
        konsole.aus << std::flush;
        konsole.fehler << "Fehler: " << f.what() << std::endl;
    }
    // Reached only after one of the handlers above; the successful path returns inside the try
    // block.
    return 2;
}

}  // namespace sla
