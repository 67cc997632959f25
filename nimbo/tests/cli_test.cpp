// The program frame in process: console folding and redaction, the progress line, the mode rule,
// the mapping of failures to exit codes, and the arguments read into the requests.
#include <gtest/gtest.h>

#include <httplib.h>

#include <sstream>
#include <stdexcept>

#include "core/kommandozeile.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/verbindung/modus.h"
#include "nimbo/verbindung/token.h"

namespace nimbo {
namespace {

// Each pair holds the input and the expected folded text. An umlaut becomes two letters and the
// arrow becomes "->", so the result can have more characters than the input. The en dash and the
// middle dot both end up as "-", and the two German quotation marks both become the straight one.
TEST(Ascii, FoldsEveryCharacterOfTheTableAndNothingElse) {
    const std::pair<const char*, const char*> faelle[] = {
        {"ä ö ü Ä Ö Ü ß", "ae oe ue Ae Oe Ue ss"},
        {"Connector-Läufe – Ergebnis → Bericht", "Connector-Laeufe - Ergebnis -> Bericht"},
        {"„zitiert“ …", "\"zitiert\" ..."},
        {"3 × 4 · fünf", "3 x 4 - fuenf"},
        // Not in the table: passes unchanged, also the other dashes and quotes.
        {"é € — ‚x‘ ”", "é € — ‚x‘ ”"},
        {"", ""},
    };
    for (auto [ein, aus] : faelle) EXPECT_EQ(detail::ascii_gefaltet(ein), aus) << ein;
}

// Redaction comes first: folded, a secret with an umlaut would no longer be recognised.
TEST(Say, RedactsBeforeItFolds) {
    // The secret goes in without naming a stream, and the output below has to find it by itself.
    // The tests register different secrets, none of which appears in another test's expected text.
    merken("schlüssel-geheim-4711");
    merken("ACCESS-0123456789abcdef");
    std::ostringstream aus;
    zeile_ausgeben(aus, "Token schlüssel-geheim-4711 und ACCESS-0123456789abcdef – bitte prüfen");
    EXPECT_EQ(aus.str(), "Token *** und *** - bitte pruefen\n");
}

TEST(LinksAusrichten, PadsByCodePointsAndNeverCuts) {
    // "Connector-Läufe" has 15 code points but 16 bytes, so a field of 18 needs three blanks;
    // counting bytes would add two and shift the next column. A text longer than its field comes
    // back whole.
    const std::tuple<const char*, std::size_t, const char*> faelle[] = {
        {"Connector-Läufe", 18, "Connector-Läufe   "},
        {"genau", 5, "genau"},
        {"länger als das Feld", 5, "länger als das Feld"},
        {"", 2, "  "},
    };
    for (auto [text, breite, erwartet] : faelle) EXPECT_EQ(links_ausrichten(text, breite), erwartet) << text;
}

TEST(FortschrittZeile, RewritesOneLineInPlaceAndClearsIt) {
    std::ostringstream terminal;
    {
        // The inner scope destroys the progress line before the terminal text is read, so the
        // expectation also shows that the destructor writes nothing more after fertig.
        Fortschrittszeile f(&terminal);
        f.zeigen("Anmeldungen: 500 Zeilen");
        f.zeigen("Scans: 7");
        f.fertig();
        // A second fertig finds no text left to clear and must leave the stream as it is.
        f.fertig();
    }
    // The first text is 23 characters wide and the second 8, so 15 blanks are added to wipe the
    // rest of the older one. Clearing then covers 8 characters only, because the padding has
    // already removed the others, and returns the cursor to the start.
    EXPECT_EQ(terminal.str(), "\rAnmeldungen: 500 Zeilen\rScans: 7               \r        \r");

    // Without a terminal nothing is written anywhere.
    Fortschrittszeile ohne(nullptr);
    // No expectation follows: the step passes by returning, which means that the null stream has
    // to be checked before it is used.
    ohne.zeigen("nichts");
}

TEST(FortschrittZeile, IsRedactedAndFoldedLikeTheConsole) {
    merken("fortschritt-geheim-99");
    std::ostringstream terminal;
    Fortschrittszeile f(&terminal);
    f.zeigen("Änderungen fortschritt-geheim-99");
    // The object is still alive and fertig has not been called, so the stream holds one carriage
    // return and the text, without any clearing.
    EXPECT_EQ(terminal.str(), "\rAenderungen ***");
}

TEST(ModusVon, FollowsTheOptionsInAnyLetterCase) {
    struct Fall {
        std::optional<std::string> modus, sql_server;
        const char* erwartet;
    };
    // A mode that is given decides, whatever its letter case. An empty mode counts as not given,
    // and then the SQL server decides: with one the result is "onprem", without one it is "cloud".
    const Fall faelle[] = {
        {std::nullopt, std::nullopt, "cloud"},
        {std::nullopt, "SRV01", "onprem"},
        {"OnPrem", std::nullopt, "onprem"},
        {"ONPREM", std::nullopt, "onprem"},
        {"cloud", "SRV01", "cloud"},   // the SQL server is then ignored
        {"Cloud", std::nullopt, "cloud"},
        {"", "SRV01", "onprem"},
    };
    for (const Fall& f : faelle) {
        Verbindung v;
        v.modus = f.modus;
        v.sql_server = f.sql_server;
        EXPECT_EQ(modus_von(v), f.erwartet) << f.modus.value_or("-") << " " << f.sql_server.value_or("-");
    }
    // The words are compared without trimming or dropping the hyphen, so " cloud" and "on-prem"
    // are refused like a word that is wholly unknown.
    for (const char* falsch : {"hybrid", "on-prem", " cloud"}) {
        Verbindung v;
        v.modus = falsch;
        EXPECT_THROW(modus_von(v), ArgumentAbgelehnt) << falsch;
    }
}

// The mode's word leads back to the mode in any letter case; a word with white space or any other
// word names none, and the command line refuses it with its one text.
TEST(ModusText, WordAndModeRoundTripAndTheCommandLineRefusesOtherWords) {
    for (Modus modus : {Modus::cloud, Modus::onprem}) EXPECT_EQ(modus_aus_text(modus_text(modus)), modus);
    EXPECT_EQ(modus_text(Modus::cloud), "cloud");
    EXPECT_EQ(modus_text(Modus::onprem), "onprem");
    // An unknown word gives an empty optional here and no exception. The refusal with its text
    // comes from modus_waehlen, which is tried further down.
    const std::pair<const char*, std::optional<Modus>> faelle[] = {
        {"Cloud", Modus::cloud}, {"CLOUD", Modus::cloud}, {"OnPrem", Modus::onprem}, {"onprem", Modus::onprem},
        {"", std::nullopt},      {" cloud", std::nullopt}, {"on-prem", std::nullopt}, {"hybrid", std::nullopt},
        {"api", std::nullopt},
    };
    for (auto [wort, modus] : faelle) EXPECT_EQ(modus_aus_text(wort), modus) << wort;
    for (const char* falsch : {"hybrid", "on-prem", " cloud", "sql"}) {
        Verbindung v;
        v.modus = falsch;
        try {
            modus_waehlen(v);
            // This is reached only if the word was accepted. It records a failure without leaving
            // the test, so the remaining words are still tried.
            ADD_FAILURE() << falsch;
        } catch (const ArgumentAbgelehnt& f) {
            // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
            // addresses.
            EXPECT_STREQ(f.what(), "--modus muss Cloud oder OnPrem sein") << falsch;
        }
    }
    Verbindung v;
    v.sql_server = "SRV01";
    EXPECT_EQ(modus_waehlen(v), Modus::onprem);
    // The SQL server set above stays in place, so this second choice shows that an explicit mode
    // wins over it.
    v.modus = "Cloud";
    EXPECT_EQ(modus_waehlen(v), Modus::cloud);
}

// The run owns the imitation: it stops when the run ends, also when the sub-command fails. The
// on-premises mode keeps the process's cloud switch off for the tests that follow.
TEST(LaufKontext, TheImitationStopsWhenTheRunEndsAlsoOnFailure) {
    Verbindung v;
    v.demo = true;
    v.modus = "OnPrem";
    // The address and the metadata are declared outside the try block because they are examined
    // after the run has been destroyed.
    std::string url;
    Laufmetadaten meta;
    try {
        Lauf lauf(v);
        // This has to be an ASSERT: it leaves the test on null, before the next line would
        // dereference the pointer.
        ASSERT_NE(lauf.attrappe(), nullptr);
        url = lauf.attrappe()->url();
        EXPECT_EQ(lauf.quelle().beschreibung(), "api " + url);
        meta = lauf.meta("Kunde");
        // The run is a local of the try block, so unwinding destroys it before the handler is
        // entered. Everything after the handler therefore sees the state after the end of the run.
        throw std::runtime_error("mitten im Lauf");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(ist_cloud());
    httplib::Client client(url);
    client.set_connection_timeout(2);
    // The result converts to false only when no response came at all; even an error status would
    // make it true. So this shows that nothing answers at the address any more, and the timeout
    // keeps the wait short.
    EXPECT_FALSE(client.Get("/"));

    std::vector<std::string> schluessel;
    for (const auto& [k, w] : meta) schluessel.emplace_back(k);
    // Comparing the vectors fixes the order of the keys as well as their names.
    EXPECT_EQ(schluessel, (std::vector<std::string>{"kunde", "quelle", "modus", "erstellt", "installation", "demo"}));
    EXPECT_EQ(meta.at("quelle"), "Beispieldaten (Attrappe)");
    EXPECT_EQ(meta.at("modus"), "onprem");
    EXPECT_EQ(meta.at("installation").as_object().at("ziel").as_string(), url);
}

// Serves twice: as what a run really produced and, in the table below, as what it should produce.
struct Gemeldet {
    int code;
    std::string aus, fehler;
};

// Runs the function through abgesichert with both output streams held in memory. The strings are
// taken after the call has returned, when the output is complete.
Gemeldet melden(const std::function<int()>& lauf) {
    std::ostringstream aus, fehler;
    Konsole k{aus, fehler, nullptr};
    int code = abgesichert(k, lauf);
    return {code, aus.str(), fehler.str()};
}

// The exception type cannot be deduced from the argument, so the caller names it, as in
// wirft<QuelleFehler>("..."). Only the pointer to the text is captured, so the text must outlive
// the returned function, which string literals do.
template <class F>
std::function<int()> wirft(const char* text) {
    // The return type has to be written out: a body that only throws would be deduced as void,
    // which does not convert to a function returning int.
    return [text]() -> int { throw F(text); };
}

// Expected failures of a run: "Fehler: " on standard output through the console (redacted and
// folded), exit code 2. Rejected combinations: their text on standard error as it is, code 1.
// Anything else: a redacted diagnostic on standard error, code 1.
TEST(Abgesichert, MapsEveryFailureToItsExitCodeAndStream) {
    merken("melde-geheim-0815");
    struct Fall {
        std::function<int()> lauf;
        Gemeldet erwartet;
    };
    // A run that returns normally keeps its own code, as the 4 shows, and nothing is printed for
    // it. In the thrown cases the type of the exception, not its text, selects the code and the
    // stream.
    const Fall faelle[] = {
        {[] { return 0; }, {0, "", ""}},
        {[] { return 4; }, {4, "", ""}},
        {wirft<QuelleFehler>("Keine Rechte für melde-geheim-0815"), {2, "Fehler: Keine Rechte fuer ***\n", ""}},
        {wirft<KeineRechte>("Anmeldung abgelehnt"), {2, "Fehler: Anmeldung abgelehnt\n", ""}},
        {wirft<NichtUnterstuetzt>("Nur-Lesen"), {2, "Fehler: Nur-Lesen\n", ""}},
        {wirft<TokenFehler>("Das API-Token ist leer."), {2, "Fehler: Das API-Token ist leer.\n", ""}},
        {wirft<CloudModusFehler>("Cloud-Modus: SQL ist gesperrt"), {2, "Fehler: Cloud-Modus: SQL ist gesperrt\n", ""}},
        {wirft<core::WertFehler>("Ungültige Matrix42-URL"), {2, "Fehler: Ungueltige Matrix42-URL\n", ""}},
        // The combination texts go out unchanged: neither folded nor redacted.
        {wirft<ArgumentAbgelehnt>("Unbekannte Protokolle: ['ä'] - erlaubt: x"), {1, "", "Unbekannte Protokolle: ['ä'] - erlaubt: x\n"}},
        {wirft<core::DateiFehler>("stand.json nicht schreibbar: melde-geheim-0815"), {1, "", "Fehler: stand.json nicht schreibbar: ***\n"}},
        {wirft<core::DateiFehlt>("Ordner/stand.json"), {1, "", "Fehler: Ordner/stand.json\n"}},
        {wirft<std::runtime_error>("Archiv wird schon benutzt – später"), {1, "", "Fehler: Archiv wird schon benutzt - spaeter\n"}},
    };
    for (const Fall& f : faelle) {
        Gemeldet g = melden(f.lauf);
        EXPECT_EQ(g.code, f.erwartet.code) << g.aus << g.fehler;
        EXPECT_EQ(g.aus, f.erwartet.aus);
        EXPECT_EQ(g.fehler, f.erwartet.fehler);
    }
}

// The list starts with the sub-command, without a program name in front. Errors of the parser are
// not caught, so tests can expect them from this call.
core::Argumente gelesen(const std::vector<std::string>& argumente) {
    return core::kommandozeile(programm())->lesen(argumente);
}

// Returns the text of the refusal, or an empty string if the request was accepted. Only
// ArgumentAbgelehnt is caught; a parser error on the way would leave the helper and fail the test.
std::string abgelehnt(const std::vector<std::string>& argumente) {
    try {
        logs_auftrag(gelesen(argumente));
    } catch (const ArgumentAbgelehnt& f) {
        return f.what();
    }
    return "";
}

TEST(LogsAuftrag, RejectsEveryPartThatIsNoCatalogueId) {
    const std::string erlaubt =
        " - erlaubt: login, import, import_zeile, wf_fehler, wf_instanz, wf_klassisch, connector, scan, journal, audit, entra";
    // The text is split at commas and each part is stripped of blanks, but letter case counts: "
    // Scan " is reported as 'Scan'. A lone comma gives two empty parts, both listed. A part with
    // an apostrophe is shown in double quotes.
    const std::pair<const char*, std::string> faelle[] = {
        {"login,,scan", "Unbekannte Protokolle: ['']" + erlaubt},
        {"login, Scan ,xyz", "Unbekannte Protokolle: ['Scan', 'xyz']" + erlaubt},
        {",", "Unbekannte Protokolle: ['', '']" + erlaubt},
        {"it's", "Unbekannte Protokolle: [\"it's\"]" + erlaubt},
        {" login , scan ", ""},
    };
    for (const auto& [quellen, text] : faelle) EXPECT_EQ(abgelehnt({"logs", "--quellen", quellen}), text) << quellen;

    LogsAuftrag a = logs_auftrag(gelesen({"logs", "--quellen", " login , scan "}));
    EXPECT_EQ(a.quellen, (std::vector<std::string>{"login", "scan"}));
    // The unknown name is listed as often as it was given, so the check has to see the parts
    // before duplicates are dropped.
    EXPECT_EQ(abgelehnt({"logs", "--quellen", "xyz,login,xyz"}), "Unbekannte Protokolle: ['xyz', 'xyz']" + erlaubt);
}

// A protocol named twice would be read and counted twice; each is kept once, where it first
// appears, with blanks around it not making it another.
TEST(QuellenAuswahl, KeepsEachIdOnceInTheOrderOfItsFirstAppearance) {
    // In "login,,login," the parts are login, empty, login, empty; the first of each stays, which
    // leaves login and the empty id.
    const std::pair<const char*, std::vector<std::string>> faelle[] = {
        {"login,login", {"login"}},
        {"scan, login ,scan,login", {"scan", "login"}},
        {"login,,login,", {"login", ""}},   // archiv keeps any id; logs refuses the empty one
        {"journal", {"journal"}},
    };
    for (const auto& [text, ids] : faelle) {
        EXPECT_EQ(quellen_auswahl(text), ids) << text;
        EXPECT_EQ(archiv_auftrag(gelesen({"archiv", "--ordner", "a", "--quellen", text})).quellen, ids) << text;
        // Each row has at least one id, so back() is valid, and the one row with an empty id has
        // it last. That row stops here because logs would throw.
        if (ids.back().empty()) continue;
        EXPECT_EQ(logs_auftrag(gelesen({"logs", "--quellen", text})).quellen, ids) << text;
    }
}

TEST(LogsAuftrag, ReadsDefaultsAndEmptyPathsAsTheCurrentFolder) {
    LogsAuftrag a = logs_auftrag(gelesen({"logs"}));
    EXPECT_EQ(a.tage, 30);
    EXPECT_EQ(a.max_zeilen, 50000);
    EXPECT_EQ(a.out, std::filesystem::path("out/logs"));
    EXPECT_FALSE(a.archiv);
    EXPECT_FALSE(a.quellen);
    EXPECT_FALSE(a.verbindung.demo);

    a = logs_auftrag(gelesen({"logs", "--out", "", "--archiv", "", "--tage", "400", "--demo", "--kunde", "Müller & Co"}));
    EXPECT_EQ(a.out, std::filesystem::path("."));
    // An option given with an empty value is still given: the archive becomes the current folder,
    // whereas leaving the option out, as above, means no archive.
    EXPECT_EQ(a.archiv, std::filesystem::path("."));
    EXPECT_EQ(a.tage, 400);
    EXPECT_TRUE(a.verbindung.demo);
    EXPECT_EQ(a.kunde, "Müller & Co");
}

TEST(ArchivAuftrag, KeepsEveryPartAndReadsTheFolder) {
    // The name "eigen" is not in the list that logs allows, yet archiv takes it; the blank behind
    // it is removed all the same.
    ArchivAuftrag a = archiv_auftrag(gelesen({"archiv", "--ordner", "", "--quellen", "login,,eigen "}));
    EXPECT_EQ(a.ordner, std::filesystem::path("."));
    EXPECT_EQ(a.quellen, (std::vector<std::string>{"login", "", "eigen"}));
    EXPECT_EQ(a.erst_tage, 30);
    EXPECT_FALSE(a.aufbewahren_monate);
    a = archiv_auftrag(gelesen({"archiv", "--ordner", "a", "--aufbewahren-monate", "0"}));
    // Zero months is a value of its own and must not be taken for the option being absent, which
    // the expectation above shows as an empty optional.
    EXPECT_EQ(a.aufbewahren_monate, 0);
}

// Every option of every sub-command is refused unless given whole, also where the prefix is
// unique; the connection options come with every sub-command.
TEST(Kommandozeile, RefusesAbbreviatedOptionsEverywhere) {
    const std::vector<std::vector<std::string>> abgekuerzt = {
        {"verbinden", "--dem"}, {"verbinden", "--sql", "s"}, {"verbinden", "--token", "t"},
        {"logs", "--pseudo"}, {"logs", "--max", "5"},
        {"archiv", "--ordner", "x", "--aufbewahren", "3"}, {"archiv", "--ordn", "x"}, {"--vers"},
    };
    for (const auto& argumente : abgekuerzt) EXPECT_THROW(gelesen(argumente), core::ArgumentFehler) << argumente.back();
    for (const char* befehl : {"verbinden", "logs", "archiv"}) {
        std::vector<std::string> argumente = {befehl, "--url", "https://x.example", "--token-datei", "t", "--ca-datei",
                                              "c", "--modus", "cloud", "--sql-server", "s", "--datenbank", "d", "--demo"};
        // The folder is required for archiv alone; without it the call would fail for a reason
        // other than the connection options.
        if (std::string(befehl) == "archiv") argumente.insert(argumente.end(), {"--ordner", "o"});
        EXPECT_NO_THROW(gelesen(argumente)) << befehl;
    }
}

TEST(Hauptprogramm, VersionHelpAndArgumentErrors) {
    // Standard output is compared from its start, standard error by a part it must contain. An
    // empty string matches whatever was written, so it leaves that stream open.
    struct Fall {
        std::vector<std::string> argumente;
        int code;
        const char* aus_beginn;
        const char* fehler_enthaelt;
    };
    // Code 2 belongs to arguments the parser cannot read, code 1 to arguments that parse but are
    // then refused, such as the mode "hybrid".
    const Fall faelle[] = {
        {{"--version"}, 0, "nimbo 0.1.0\n", ""},
        {{"--help"}, 0, "Aufruf: nimbo", ""},
        {{}, 2, "", "Aufruf: nimbo"},
        {{"zaubern"}, 2, "", "Aufruf: nimbo"},
        {{"logs", "--tage", "viele"}, 2, "", "Aufruf: nimbo logs"},
        {{"archiv"}, 2, "", "--ordner"},
        {{"verbinden", "--demo", "--modus", "hybrid"}, 1, "", "--modus muss Cloud oder OnPrem sein\n"},
        {{"logs", "--quellen", "login,,scan"}, 1, "", "Unbekannte Protokolle: ['']"},
    };
    for (const Fall& f : faelle) {
        std::ostringstream aus, fehler;
        int code = main(f.argumente, {aus, fehler});
        EXPECT_EQ(code, f.code) << fehler.str();
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix without scanning the rest.
        EXPECT_EQ(aus.str().rfind(f.aus_beginn, 0), 0u) << aus.str();
        EXPECT_NE(fehler.str().find(f.fehler_enthaelt), std::string::npos) << fehler.str();
    }
}

}  // namespace
}  // namespace nimbo
