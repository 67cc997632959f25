/*
 * Feeds argument lists to the command-line parser and checks what comes back: parsed values, help
 * text, or the exact message and usage line of an ArgumentFehler. Most tests go through lies,
 * which builds the sample program of beispiel anew for each call, so nothing carries over between
 * cases; tests that need other declarations build a Kommandozeile of their own. Messages are
 * compared with literal German text, so a change of wording in the parser has to be repeated here.
 * Two kinds of failure are kept apart: ArgumentFehler for what the user typed, std::logic_error
 * for a mistake in a declaration or a query.
 */
#include "core/kommandozeile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace {

using core::ArgumentFehler;
using core::Argumente;
using core::Kommandozeile;

// A program shaped like the suite's tools: program options, two sub-commands, values, choices,
// integers, flags and a positional argument.
std::unique_ptr<Kommandozeile> beispiel(bool abkuerzungen) {
    auto kz = std::make_unique<Kommandozeile>("werkzeug", "Ein Werkzeug zum Testen");
    kz->version("werkzeug 1.2.3").abkuerzungen(abkuerzungen);
    // Declared on the program, so it is accepted before the sub-command's name and is unknown
    // after it, as a row of the error table checks. Its value is still read from the same result
    // as the sub-command's.
    kz->option("--ordner", "-d").standard(".").hilfe("Ausgabeordner");
    auto& analyze = kz->unterbefehl("analyze", "Inventar auswerten");
    // The only required option of analyze: rows that are meant to parse, or to fail for some other
    // reason, have to supply it.
    analyze.option("--inventory", "-i").pflicht().hilfe("Inventardatei");
    analyze.option("--quelle").auswahl({"datei", "api"}).standard("datei");
    analyze.option("--tage").ganzzahl().standard("30");
    // This option and --sql-server share the prefix --s, which the test of ambiguous prefixes
    // relies on. Neither has a default, so wert() is empty when they are not given.
    analyze.option("--settings", "-s");
    analyze.option("--sql-server");
    analyze.schalter("--pseudonym");
    auto& pruefen = kz->unterbefehl("validate", "Einstellungen prüfen");
    pruefen.argument("datei").optional().hilfe("zu prüfende Datei");
    return kz;
}

// The parser is destroyed at the end of the return statement, while callers go on to read values,
// defaults and help from the result. Argumente must therefore not depend on a parser that still
// exists.
Argumente lies(const std::vector<std::string>& args, bool abkuerzungen = false) {
    return beispiel(abkuerzungen)->lesen(args);
}

TEST(Kommandozeile, ValueFormsAndDefaults) {
    struct Fall {
        std::vector<std::string> args;
        std::string inventar;
        std::string quelle;
        long long tage;
        bool pseudonym;
    };
    // A value may follow its option, be joined with "=", or stick to the short name: "-ic.json"
    // and "-i=d.json" give c.json and d.json. "-5" after --tage is a value despite its dash. Of a
    // repeated option the last value wins, and "--inventory=" satisfies the required option with
    // an empty text.
    const Fall faelle[] = {
        {{"analyze", "--inventory", "a.json"}, "a.json", "datei", 30, false},
        {{"analyze", "--inventory=a.json", "--tage", "7"}, "a.json", "datei", 7, false},
        {{"analyze", "-i", "b.json", "--quelle=api"}, "b.json", "api", 30, false},
        {{"analyze", "-ic.json", "--pseudonym"}, "c.json", "datei", 30, true},
        {{"analyze", "-i=d.json", "--tage", "-5"}, "d.json", "datei", -5, false},
        {{"analyze", "--inventory", "x", "--inventory", "y"}, "y", "datei", 30, false},
        {{"analyze", "--inventory=", "--tage=+3"}, "", "datei", 3, false},
        {{"analyze", "--inventory", "März.json"}, "März.json", "datei", 30, false},
    };
    for (const auto& f : faelle) {
        Argumente a = lies(f.args);
        // Fatal on purpose, since the values below mean nothing if the run ended in help or
        // version output.
        ASSERT_FALSE(a.beenden());
        EXPECT_EQ(a.unterbefehl(), "analyze");
        EXPECT_EQ(a.text("--inventory"), f.inventar) << f.args[1];
        EXPECT_EQ(a.text("--quelle"), f.quelle) << f.args[1];
        EXPECT_EQ(a.zahl("--tage"), f.tage) << f.args[1];
        EXPECT_EQ(a.schalter("--pseudonym"), f.pseudonym) << f.args[1];
        EXPECT_FALSE(a.wert("--settings").has_value());
        EXPECT_EQ(a.text("--ordner"), ".");
        // A default supplies a value but does not count as given.
        EXPECT_FALSE(a.gegeben("--ordner"));
    }
}

TEST(Kommandozeile, ProgramOptionsPositionalsAndDoubleDash) {
    // After "--" a leading dash no longer marks an option, so "-seltsam.json" becomes the value of
    // datei.
    Argumente a = lies({"-d", "/tmp/aus", "validate", "--", "-seltsam.json"});
    EXPECT_EQ(a.unterbefehl(), "validate");
    EXPECT_EQ(a.text("--ordner"), "/tmp/aus");
    EXPECT_TRUE(a.gegeben("--ordner"));
    EXPECT_EQ(a.text("datei"), "-seltsam.json");

    Argumente ohne = lies({"validate"});
    EXPECT_FALSE(ohne.gegeben("datei"));
    EXPECT_THROW(ohne.text("--inventory"), std::logic_error);   // belongs to the other command
}

TEST(Kommandozeile, ARepeatedPositionalTakesEveryRemainingArgument) {
    Kommandozeile kz("werkzeug");
    auto& imp = kz.unterbefehl("import");
    // Without optional(), a repeated positional still needs at least one value, which the bare
    // "import" below checks.
    imp.argument("befunde").mehrfach();
    imp.schalter("--schreiben");
    struct Fall {
        std::vector<std::string> args;
        std::vector<std::string> werte;
    };
    // The values need not be adjacent: in the second row --schreiben stands between a.json and
    // b.json and is still read as a switch. In the third it follows "--" and so is a value.
    const Fall faelle[] = {
        {{"import", "a.json"}, {"a.json"}},
        {{"import", "a.json", "--schreiben", "b.json", "c.json"}, {"a.json", "b.json", "c.json"}},
        {{"import", "--", "-a.json", "--schreiben"}, {"-a.json", "--schreiben"}},
    };
    for (const auto& f : faelle) {
        Argumente a = kz.lesen(f.args);
        EXPECT_EQ(a.werte("befunde"), f.werte) << f.args[1];
        // For a repeated positional, text() gives the first value, whereas for a repeated option
        // it gives the last.
        EXPECT_EQ(a.text("befunde"), f.werte.front());
    }
    try {
        kz.lesen({"import"});
        ADD_FAILURE();
    } catch (const ArgumentFehler& e) {
        EXPECT_EQ(std::string(e.what()), "diese Angaben fehlen: befunde");
        EXPECT_EQ(e.nutzung(), "Aufruf: werkzeug import [-h] [--schreiben] befunde [befunde ...]");
    }
    // werte() also serves a positional that is not repeated, with no or one element.
    EXPECT_TRUE(lies({"validate"}).werte("datei").empty());
    EXPECT_EQ(lies({"validate", "x"}).werte("datei"), std::vector<std::string>{"x"});
}

// Neither "--version" without a sub-command nor "analyze -h" without the required --inventory is
// an error: both end the run before missing arguments are reported.
TEST(Kommandozeile, HelpAndVersionEndTheRun) {
    Argumente version = lies({"--version"});
    EXPECT_TRUE(version.beenden());
    EXPECT_EQ(version.ausgabe(), "werkzeug 1.2.3\n");

    Argumente hilfe = lies({"analyze", "-h"});
    EXPECT_TRUE(hilfe.beenden());
    EXPECT_NE(hilfe.ausgabe().find("Aufruf: werkzeug analyze [-h] -i INVENTORY"), std::string::npos);
    EXPECT_NE(hilfe.ausgabe().find("Inventardatei"), std::string::npos);
    EXPECT_NE(hilfe.ausgabe().find("[--quelle {datei,api}]"), std::string::npos);

    Argumente programm = lies({"--help"});
    EXPECT_NE(programm.ausgabe().find("Ein Werkzeug zum Testen"), std::string::npos);
    EXPECT_NE(programm.ausgabe().find("validate"), std::string::npos);
    EXPECT_NE(programm.ausgabe().find("Einstellungen prüfen"), std::string::npos);
}

TEST(Kommandozeile, ArgumentErrorsCarryUsageAndMessage) {
    struct Fall {
        std::vector<std::string> args;
        std::string meldung;
    };
    // Many rows carry "-i a" so that the missing required option cannot hide the fault under test.
    // "--inv" is unknown here because lies leaves abbreviations off by default.
    const Fall faelle[] = {
        {{}, "ein Unterbefehl ist erforderlich (möglich: analyze, validate)"},
        {{"analyse"}, "unbekannter Unterbefehl: 'analyse' (möglich: analyze, validate)"},
        {{"analyze"}, "diese Angaben fehlen: --inventory"},
        {{"analyze", "-i"}, "die Option -i verlangt einen Wert"},
        {{"analyze", "--inventory", "--pseudonym"}, "die Option --inventory verlangt einen Wert"},
        {{"analyze", "-i", "a", "--quelle", "xml"},
         "ungültige Auswahl für --quelle: 'xml' (möglich: 'datei', 'api')"},
        {{"analyze", "-i", "a", "--tage", "drei"}, "ungültige ganze Zahl für --tage: 'drei'"},
        {{"analyze", "-i", "a", "--pseudonym=ja"}, "die Option --pseudonym nimmt keinen Wert an"},
        {{"analyze", "-i", "a", "--inv", "b"}, "unbekannte Option: --inv"},
        {{"analyze", "-i", "a", "-x"}, "unbekannte Option: -x"},
        {{"analyze", "-i", "a", "--ordner", "b"}, "unbekannte Option: --ordner"},
        {{"analyze", "-i", "a", "rest"}, "überzähliges Argument: 'rest'"},
        {{"validate", "a", "b"}, "überzähliges Argument: 'b'"},
    };
    for (const auto& f : faelle) {
        try {
            lies(f.args);
            ADD_FAILURE() << "kein Fehler für " << f.meldung;
        } catch (const ArgumentFehler& e) {
            EXPECT_EQ(std::string(e.what()), f.meldung);
            // rfind with position 0 can match only at the start, so this tests for a prefix. Only
            // the program's name is expected, as the first rows fail before a sub-command is
            // known.
            EXPECT_EQ(e.nutzung().rfind("Aufruf: werkzeug", 0), 0u) << f.meldung;
        }
    }
}

// A number reaches the work as written or not at all: 2^32 + 1 once became 1 and 2^63 wrapped.
// Each text is read against a bounded option and an unbounded one; none means an argument error.
TEST(Kommandozeile, IntegersFitSixtyFourBitsAndTheirBounds) {
    Kommandozeile kz("p");
    kz.option("--tage").ganzzahl(0, 3660);
    kz.option("--zahl").ganzzahl();
    using Wert = std::optional<std::int64_t>;
    struct Fall {
        const char* text;
        Wert begrenzt, frei;
    };
    // An empty optional means refusal. 3661 fails only the upper bound of --tage, while
    // 9223372036854775808 is one past INT64_MAX and fails both options. Leading zeros stay
    // decimal: "007" is 7.
    const Fall faelle[] = {
        {"0", 0, 0},
        {"3660", 3660, 3660},
        {"+7", 7, 7},
        {"007", 7, 7},
        {"-0", 0, 0},
        {"3661", {}, 3661},
        {"-1", {}, -1},
        {"4294967297", {}, 4294967297},
        {"9223372036854775807", {}, INT64_MAX},
        {"-9223372036854775808", {}, INT64_MIN},
        {"9223372036854775808", {}, {}},
        {"-9223372036854775809", {}, {}},
        {"99999999999999999999999", {}, {}},
        {"1.5", {}, {}},
        {"1e3", {}, {}},
        {"", {}, {}},
        {" 5", {}, {}},
        {"0x10", {}, {}},
        {"٣", {}, {}},   // an Arabic-Indic digit is no decimal digit here
    };
    for (const Fall& f : faelle) {
        for (const auto& [name, erwartet] : {std::pair{"--tage", f.begrenzt}, std::pair{"--zahl", f.frei}}) {
            // Joined with "=", texts such as "", " 5" and "-1" reach the option as its value and
            // cannot be taken for separate arguments.
            const std::vector<std::string> args = {std::string(name) + "=" + f.text};
            if (erwartet) {
                EXPECT_EQ(kz.lesen(args).zahl(name), *erwartet) << name << " " << f.text;
                continue;
            }
            try {
                kz.lesen(args);
                ADD_FAILURE() << name << " " << f.text << " angenommen";
            } catch (const ArgumentFehler& e) {
                const std::string meldung = e.what();
                // The table records only that a text is refused, not why, so either message will
                // do. The wording with the bounds is checked once below.
                EXPECT_TRUE(meldung.starts_with("ungültige ganze Zahl für " + std::string(name)) ||
                            meldung.starts_with("Zahl außerhalb des Bereichs für " + std::string(name)))
                    << meldung;
            }
        }
    }
    try {
        kz.lesen({"--tage", "4294967297"});
        ADD_FAILURE();
    } catch (const ArgumentFehler& e) {
        EXPECT_EQ(std::string(e.what()), "Zahl außerhalb des Bereichs für --tage: '4294967297' (erlaubt: 0 bis 3660)");
    }
    // A default outside the option's own bounds is a mistake of the declaration, not the user's.
    Kommandozeile falsch("p");
    falsch.option("--n").ganzzahl(1, 9).standard("10");
    EXPECT_THROW(falsch.lesen({}).zahl("--n"), std::logic_error);
    // Reversed bounds are refused by the declaration itself, without any call of lesen.
    EXPECT_THROW(Kommandozeile("p").option("--n").ganzzahl(2, 1), std::logic_error);
}

TEST(Kommandozeile, AnOptionsOwnCheckIsAnArgumentError) {
    Kommandozeile kz("p");
    // An empty result accepts the value; any other text becomes the message of the ArgumentFehler
    // unchanged.
    kz.option("--out", "-o").pruefung([](const std::string& wert) {
        return wert.ends_with("hinweis.json") ? "--out darf nicht die Hinweisdatei sein" : "";
    });
    EXPECT_EQ(kz.lesen({"-o", "inventar.json"}).text("--out"), "inventar.json");
    try {
        kz.lesen({"-o", "x/hinweis.json"});
        ADD_FAILURE();
    } catch (const ArgumentFehler& e) {
        EXPECT_EQ(std::string(e.what()), "--out darf nicht die Hinweisdatei sein");
        EXPECT_EQ(e.nutzung().rfind("Aufruf: p", 0), 0u);
    }
    // A default is the program's own choice and is not checked.
    kz.option("--alt").standard("hinweis.json").pruefung([](const std::string&) { return "nie"; });
    // The check of --alt refuses whatever it is given, so this read succeeds only if the default
    // bypasses it.
    EXPECT_EQ(kz.lesen({}).text("--alt"), "hinweis.json");
}

TEST(Kommandozeile, ErrorOutputIsUsageThenMessage) {
    try {
        lies({"analyze"});
        FAIL();
    } catch (const ArgumentFehler& e) {
        const std::string aus = e.ausgabe();
        EXPECT_EQ(aus.rfind(e.nutzung() + "\n", 0), 0u);
        EXPECT_TRUE(aus.ends_with("\nwerkzeug analyze: Fehler: diese Angaben fehlen: --inventory\n")) << aus;
    }
}

TEST(Kommandozeile, PrefixesOnlyWhenAllowedAndUnambiguous) {
    // Prefixes work on both levels and together with "=". Values are then looked up by the full
    // name.
    Argumente a = lies({"--ord", "x", "analyze", "--inv", "a.json", "--pseu", "--sq=srv"}, true);
    EXPECT_EQ(a.text("--ordner"), "x");
    EXPECT_EQ(a.text("--inventory"), "a.json");
    EXPECT_TRUE(a.schalter("--pseudonym"));
    EXPECT_EQ(a.text("--sql-server"), "srv");

    EXPECT_TRUE(lies({"--vers"}, true).beenden());
    EXPECT_TRUE(lies({"analyze", "--he"}, true).beenden());

    // "--s" fits two options and is refused with both named; one letter more, as in "--sq" above,
    // settles it.
    try {
        lies({"analyze", "-i", "a", "--s", "x"}, true);
        FAIL();
    } catch (const ArgumentFehler& e) {
        EXPECT_EQ(std::string(e.what()), "mehrdeutige Option: --s passt auf --settings, --sql-server");
    }
    EXPECT_THROW(lies({"--vers"}, false), ArgumentFehler);
}

TEST(Kommandozeile, ExactNameWinsOverLongerNames) {
    Kommandozeile kz("p");
    kz.abkuerzungen(true);
    kz.option("--out");
    kz.option("--outdir");
    // "--out" is also a prefix of "--outdir", so prefix matching alone would call it ambiguous.
    Argumente a = kz.lesen({"--out", "x"});
    EXPECT_EQ(a.text("--out"), "x");
    EXPECT_FALSE(a.gegeben("--outdir"));
}

TEST(Kommandozeile, LongUsageWrapsBelowTheCommand) {
    Kommandozeile kz("nimbo");
    auto& logs = kz.unterbefehl("logs");
    for (const char* name : {"--url", "--token-datei", "--ca-datei", "--modus", "--sql-server",
                             "--datenbank", "--quellen", "--archiv"})
        logs.option(name);
    const std::string nutzung = logs.nutzung();
    std::size_t start = 0;
    // Walks the usage line by line. The last line has no newline, so its end is set to the text's
    // size, and start then passes the size and ends the loop.
    while (start < nutzung.size()) {
        std::size_t ende = nutzung.find('\n', start);
        if (ende == std::string::npos) ende = nutzung.size();
        EXPECT_LE(ende - start, 80u);
        if (start > 0) {
            // Continuation lines are indented by the width of "Aufruf: nimbo logs ", which is 8 +
            // 6 + 5 = 19 characters.
            EXPECT_EQ(nutzung.substr(start, 19), std::string(19, ' '));
        }
        start = ende + 1;
    }
    // An option and its value name must stay together on one line. The value name is the option's
    // name in capitals, with the inner dash turned into an underscore.
    EXPECT_NE(nutzung.find("[--token-datei TOKEN_DATEI]"), std::string::npos);
}

}  // namespace
