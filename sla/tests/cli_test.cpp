// The `sla` command line run in-process: exit codes, console texts, the reference instant, and
// that a run failing on its input leaves no output folder behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/pfad.h"
#include "core/zeit.h"
#include "sla/analyse/analyzer.h"
#include "sla/befehle/cli.h"
#include "testhilfe/testhilfe.h"

namespace fs = std::filesystem;

namespace {

using testhilfe::quelltext;

// Fixtures are read straight from the source tree, so a change to one of these files changes what
// the tests below expect.
fs::path daten(const std::string& name) { return quelltext() / "sla/tests/daten/cli" / name; }
fs::path default_settings() { return quelltext() / "sla/settings/default.json"; }

// Everything a caller of the tool can observe of one run: the exit code, the normal output and the
// error output, kept apart so that a test can demand that one of them stays empty.
struct Lauf {
    int code;
    std::string aus;
    std::string fehler;
};

// Calls sla::main directly with two string streams in place of the console and copies their
// contents once it has returned. The packaged settings go in as the default, so a run without `-s`
// does not depend on the working directory.
Lauf starte(const std::vector<std::string>& argumente) {
    std::ostringstream aus, fehler;
    int code = sla::main(argumente, default_settings(), {aus, fehler});
    return {code, aus.str(), fehler.str()};
}

class SlaCli : public ::testing::Test {
protected:
    // Builds a complete, valid analyze call and puts the extra options behind it, so a test names
    // only what differs. An option may then occur twice: with {"--today", "morgen"} the valid date
    // comes first, and the failure test relies on the later value still being read.
    std::vector<std::string> analyze(std::vector<std::string> mehr) {
        std::vector<std::string> a = {"analyze", "-i", daten("inventar.json").string(), "--today",
                                      "2026-01-31", "-o", (ordner / "aus").string()};
        a.insert(a.end(), mehr.begin(), mehr.end());
        return a;
    }

    // Must stay declared before `ordner`, because members are initialised in declaration order and
    // `ordner` is taken from it. GoogleTest builds a new fixture for each test, so no test sees
    // another's output.
    testhilfe::TempOrdner temp{"sla-cli"};
    const fs::path ordner = temp.pfad();
};

}  // namespace

// A number option without bounds would pass 2^63 - 1 on to the work; every one the tool declares
// carries its own range (today it declares none).
TEST(SlaKommandozeile, EveryNumberOptionHasItsBounds) {
    const std::unique_ptr<core::Kommandozeile> kz = core::kommandozeile(sla::programm(default_settings()));
    // Comparing with an empty list, instead of checking a count, makes a failure print the
    // offending entries.
    EXPECT_EQ(testhilfe::zahlen_ohne_grenzen(*kz), std::vector<std::string>{});
}

TEST(SlaSay, FoldsTheTableAndNothingElse) {
    EXPECT_EQ(sla::konsolentext("Lösung · Prüfung – Maß ÄÖÜ äöü"), "Loesung - Pruefung - Mass AeOeUe aeoeue");
    // Characters outside the table pass through unchanged: ß becomes ss, while the ellipsis, the
    // arrow and é stay as they are.
    EXPECT_EQ(sla::konsolentext("Ausreißer… → é"), "Ausreisser… → é");
    EXPECT_EQ(sla::konsolentext("plain ASCII 123"), "plain ASCII 123");
}

TEST(SlaStichtag, ReadsDateTimeAndEndOfDay) {
    using namespace std::chrono;
    // A date without a time means the last second of that day, so everything that happened on the
    // day itself lies before the instant.
    EXPECT_EQ(core::iso_text(sla::stichtag_lesen(std::string("2026-01-31"))), "2026-01-31T23:59:59");
    EXPECT_EQ(core::iso_text(sla::stichtag_lesen(std::string("2026-01-31T10:00"))), "2026-01-31T10:00:00");
    // A zone suffix is converted to UTC.
    EXPECT_EQ(core::iso_text(sla::stichtag_lesen(std::string("2026-01-31T10:00+02:00"))),
              "2026-01-31T08:00:00");
    // Without a value the current UTC time is used, cut to whole seconds. The check below allows a
    // few seconds between the two clock readings.
    core::Zeitpunkt jetzt = sla::stichtag_lesen(std::nullopt);
    EXPECT_EQ(jetzt, floor<seconds>(jetzt));
    EXPECT_LT(abs(duration_cast<seconds>(core::jetzt_utc() - jetzt).count()), 5);
    EXPECT_EQ(sla::stichtag_lesen(std::string("")), floor<seconds>(sla::stichtag_lesen(std::string(""))));
    EXPECT_THROW(sla::stichtag_lesen(std::string("31.01.2026")), core::WertFehler);
    // Well formed but not on the calendar: it must be refused, not rolled over to 2 March.
    EXPECT_THROW(sla::stichtag_lesen(std::string("2026-02-30")), core::WertFehler);
}

TEST(SlaQuote, RoundsHalvesToEvenWithCounts) {
    sla::Statistik s;
    EXPECT_EQ(sla::quote_zusammenfassung(s), "-");
    s.gemessen = 109;
    s.eingehalten = 101;
    // The percentage is taken from `quote` and is not recomputed from the counts, which only fill
    // the parentheses. That is why the ties below can be set while 101/109 stays.
    s.quote = 92.7;
    EXPECT_EQ(sla::quote_zusammenfassung(s), "93 % (101/109)");
    // A tie goes to the even neighbour: 92.5 gives 92, where rounding half up would give 93. The
    // 87.5 below gives 88, which rules out simply rounding ties down.
    s.quote = 92.5;
    EXPECT_EQ(sla::quote_zusammenfassung(s), "92 % (101/109)");
    s.quote = 87.5;
    EXPECT_EQ(sla::quote_zusammenfassung(s), "88 % (101/109)");
}

TEST_F(SlaCli, VersionAndHelpEndWithZero) {
    Lauf v = starte({"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.aus, "sla 0.1.0\n");
    Lauf h = starte({"analyze", "--help"});
    EXPECT_EQ(h.code, 0);
    EXPECT_NE(h.aus.find("--inventory"), std::string::npos);
    EXPECT_NE(h.aus.find("Stichtag fuer offene Tickets"), std::string::npos);
}

TEST_F(SlaCli, ArgumentErrorsPrintUsageAndWriteNothing) {
    const std::vector<std::vector<std::string>> faelle = {
        {"analyze", "-o", (ordner / "aus").string()},                                   // no inventory
        {},                                                                             // no sub-command
        {"analyze", "-i", "x.json", "--quelle", "sql", "-o", (ordner / "aus").string()},  // bad choice
        {"analyze", "-i", "x.json", "--unbekannt", "-o", (ordner / "aus").string()},
        {"validate", "--inventory", "x.json"},
    };
    for (const auto& argumente : faelle) {
        Lauf l = starte(argumente);
        EXPECT_EQ(l.code, 2) << l.fehler;
        // Exit code 2 is shared with failures on the input, so the usage text is what shows that
        // the arguments themselves were refused. The file x.json need not exist for that.
        EXPECT_NE(l.fehler.find("Aufruf: sla"), std::string::npos) << l.fehler;
        EXPECT_EQ(l.aus, "");
        EXPECT_FALSE(fs::exists(ordner / "aus"));
    }
}

TEST_F(SlaCli, FailuresOnTheInputLeaveNoFolder) {
    struct Fall {
        std::vector<std::string> mehr;
        std::string meldung;   // the expected start of the message after "Fehler: "
    };
    const Fall faelle[] = {
        {{"--quelle", "api"}, "Cloud-Modus: bitte --url <Matrix42-Adresse> angeben (z. B. https://kunde.m42cloud.com)."},
        {{"--quelle", "api", "--demo", "--modus", "lokal"}, "--modus muss Cloud oder OnPrem sein"},
        {{"-s", daten("fehlt.json").string()}, ""},
        {{"-s", daten("settings-ohne-pflicht.json").string()}, "Einstellungen: 'reaktion_aktionen' fehlt."},
        {{"-f", daten("feiertage-verkehrt.json").string()},
         "Feiertag {'datum': '2025-12-26', 'bis': '2025-12-25'}: 'bis' liegt vor 'datum'."},
        {{"--today", "morgen"}, ""},
        {{"--von", "2026-13-01"}, ""},
    };
    for (const Fall& f : faelle) {
        Lauf l = starte(analyze(f.mehr));
        EXPECT_EQ(l.code, 2) << l.fehler;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test; the rest of the message is left open.
        EXPECT_EQ(l.fehler.rfind("Fehler: " + f.meldung, 0), 0u) << l.fehler;
        EXPECT_EQ(l.fehler.back(), '\n');
        EXPECT_EQ(l.aus, "");
        EXPECT_FALSE(fs::exists(ordner / "aus")) << l.fehler;
    }
    // Built by hand because analyze() always passes the good inventory.
    Lauf l = starte({"analyze", "-i", daten("inventar-unvollstaendig.json").string(), "-o",
                     (ordner / "aus").string()});
    EXPECT_EQ(l.fehler, "Fehler: Inventar unvollstaendig: 'service_times' fehlt (Scanner zu alt?).\n");
    EXPECT_FALSE(fs::exists(ordner / "aus"));
}

// Settings and holidays are small by nature: a huge file named by mistake, or an endless device,
// is refused before it fills the memory, naming the file, and the run writes nothing.
TEST_F(SlaCli, HugeOrEndlessSettingsAndHolidaysAreRefused) {
    const fs::path gross = ordner / "gross.json";
    // One above the limit, the smallest size that has to be refused.
    testhilfe::grosse_datei(gross, core::GRENZE_HANDDATEI + 1);
    std::vector<fs::path> quellen = {gross};
    // Not every platform offers an endless source; without one, only the large file is tried.
    if (const std::optional<fs::path> endlos = testhilfe::endlose_quelle()) quellen.push_back(*endlos);
    for (const fs::path& q : quellen) {
        const std::vector<std::string> faelle[] = {
            {"validate", "-s", q.string()},
            {"validate", "-f", q.string()},
            analyze({"-s", q.string()}),
            analyze({"-f", q.string()}),
        };
        for (const auto& argumente : faelle) {
            Lauf l = starte(argumente);
            // The second to last argument is the option under test: in {"validate", "-s", path} it
            // is index 1, in the nine arguments from analyze() index 7.
            EXPECT_EQ(l.code, 2) << argumente[0] << " " << argumente[argumente.size() - 2];
            // The ß is expected as it is, so this message does not go through the folding that the
            // summary gets.
            EXPECT_EQ(l.fehler, "Fehler: Datei ist zu groß: " + q.string() + " (mehr als 8 MB)\n");
            EXPECT_EQ(l.aus, "");
            EXPECT_FALSE(fs::exists(ordner / "aus"));
        }
    }
}

TEST_F(SlaCli, AnalyzeWritesSixFilesAndTheSummary) {
    Lauf l = starte(analyze({}));
    // Fatal on purpose, since the checks below read files that exist only after a successful run.
    ASSERT_EQ(l.code, 0) << l.fehler;
    EXPECT_EQ(l.fehler, "");
    for (const char* datei : {"results.json", "befunde-sla.json", "sla-tickets.csv",
                              "sla-gruppen.csv", "sla-befunde.csv", "sla-report.html"})
        EXPECT_TRUE(fs::exists(ordner / "aus" / datei)) << datei;
    // The shares follow from the counts beside them: 2/3 is 66.7 and prints as 67 %, 1/2 as 50 %.
    // Comparing the whole text also catches any additional line.
    EXPECT_EQ(l.aus,
              "3 Tickets mit SLA ausgewertet (Stichtag 2026-01-31T23:59 UTC)\n"
              "  Reaktion eingehalten: 67 % (2/3)  -  Loesung eingehalten: 50 % (1/2)\n"
              "  Befunde (Service/Prioritaet): Rot: 0  Gelb: 0  Grau: 2  Gruen: 0\n"
              "  Abweichung zu Matrix42: 1 Tickets  -  Ausreisser: 1\n"
              "Ausgabe: " + (ordner / "aus").string() + "\n");
    // The customer of the inventory's meta reaches the report, escaped; the console never shows it.
    std::string html = core::datei_lesen(ordner / "aus" / "sla-report.html");
    EXPECT_NE(html.find("Müller &amp; Söhne &lt;GmbH&gt; &middot; Stichtag"), std::string::npos);
}

TEST_F(SlaCli, PrefixesCustomerAndTodayWithTime) {
    // The long options are shortened on purpose: `--inv` has to be taken for `--inventory` and
    // `--tod` for `--today`.
    Lauf l = starte({"analyze", "--inv", daten("inventar.json").string(), "--tod", "2026-01-31T10:00",
                     "--out", (ordner / "aus").string(), "--cust", "Kunde <A>", "--pseud"});
    ASSERT_EQ(l.code, 0) << l.fehler;
    EXPECT_EQ(l.aus.rfind("3 Tickets mit SLA ausgewertet (Stichtag 2026-01-31T10:00 UTC)\n", 0), 0u);
    std::string html = core::datei_lesen(ordner / "aus" / "sla-report.html");
    EXPECT_NE(html.find("Kunde &lt;A&gt; &middot; Stichtag"), std::string::npos);
    EXPECT_NE(html.find("Nach Bearbeiter (pseudonym)"), std::string::npos);
    std::string csv = core::datei_lesen(ordner / "aus" / "sla-tickets.csv");
    // The semicolon before and the line end after the name pin it as the last column of a row.
    EXPECT_NE(csv.find(";bearbeiter_pseudonym\r\n"), std::string::npos);
}

TEST_F(SlaCli, OutputFolderWithUmlautsIsFoldedOnTheConsoleOnly) {
    // Neither "März" nor "bericht" exists yet, so the run has to create both levels. The folder on
    // disk keeps its umlaut while the summary prints "Maerz".
    fs::path maerz = ordner / core::pfad_aus_text("März") / "bericht";
    Lauf l = starte({"analyze", "-i", daten("inventar.json").string(), "--today", "2026-01-31",
                     "-o", core::pfad_text(maerz)});
    ASSERT_EQ(l.code, 0) << l.fehler;
    EXPECT_TRUE(fs::exists(maerz / "results.json"));
    EXPECT_NE(l.aus.find("Ausgabe: " + core::pfad_text(ordner / "Maerz" / "bericht") + "\n"),
              std::string::npos);
}

TEST_F(SlaCli, AnUnwritableOutputIsAnError) {
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the user running the tests has.
    core::datei_schreiben(ordner / "datei", "x");
    Lauf l = starte({"analyze", "-i", daten("inventar.json").string(), "-o",
                     (ordner / "datei" / "aus").string()});
    EXPECT_EQ(l.code, 2);
    EXPECT_EQ(l.fehler.rfind("Fehler: Ordner kann nicht angelegt werden: " + (ordner / "datei" / "aus").string() + " (", 0), 0u)
        << l.fehler;
}

TEST_F(SlaCli, ValidateThePackagedFiles) {
    // Only holidays are named here; the settings line in the output comes from the default that
    // starte() passes. The counts and the date belong to the packaged files and have to be
    // adjusted together with them.
    Lauf l = starte({"validate", "-f", (quelltext() / "sla/settings/feiertage-beispiel.json").string()});
    EXPECT_EQ(l.code, 0) << l.fehler;
    EXPECT_EQ(l.aus, "Feiertage: 18 fuer alle Profile, 2 profilbezogen\nEinstellungen 2026-10-17 gueltig\n");
    Lauf fehlt = starte({"validate", "--sett", daten("settings-ohne-pflicht.json").string()});
    EXPECT_EQ(fehlt.code, 2);
    // The same message analyze gives for this file, so both commands report a missing mandatory
    // setting alike.
    EXPECT_EQ(fehlt.fehler, "Fehler: Einstellungen: 'reaktion_aktionen' fehlt.\n");
}
