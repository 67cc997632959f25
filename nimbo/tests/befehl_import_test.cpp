// `nimbo import` end to end: the merged findings of the sample results checked and created
// against the demo imitation and against an imitation over HTTPS that already holds findings or
// forbids the class; the on-premises rule; progress; no token in any output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "findings/befund.h"
#include "findings/zusammenfuehren.h"
#include "nimbo/tests/befehl_hilfe.h"
#include "nimbo/verbindung/modus.h"
#include "testhilfe/testhilfe.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using ::testing::HasSubstr;
using ::testing::Not;
using test::Ausgabe;
using test::nimbo_lauf;

using testhilfe::quelltext;

// befunde.json as tarvik-befunde merges it from the sample results.
json::array zusammengefuehrt(const fs::path& ziel) {
    // Returns the same rows it writes to ziel, so a test can work out its expected counts and
    // texts from the sample instead of fixing them as numbers.
    json::array zeilen = befunde::sammeln(quelltext() / "findings/tests/daten/alle", {}).zeilen;
    befunde::befunde_schreiben(ziel, zeilen);
    return zeilen;
}

std::string zahl(std::size_t n) { return std::to_string(n); }

// The expected line is built from the row count: nothing is stored in the demo data that matches
// the sample, so all rows must count as new, and without --schreiben the line ends in the hint
// rather than in a created count.
TEST(BefehlImport, DemoChecksTheMergedFindingsAndCreatesNothing) {
    test::Ordner o;
    const json::array zeilen = zusammengefuehrt(o / "befunde.json");
    // Guards against a sample that was emptied or moved: with no rows, the expected line would
    // shrink to zeros and prove nothing.
    ASSERT_GT(zeilen.size(), 20u);
    const Ausgabe a = nimbo_lauf({"import", "--demo", (o / "befunde.json").string()});
    EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
    EXPECT_EQ(a.aus, zahl(zeilen.size()) + " Befunde: 0 schon in Matrix42, " + zahl(zeilen.size()) +
                         " neu - nur geprueft (zum Anlegen: --schreiben)\n");
    EXPECT_EQ(a.fehler, "");
}

TEST(BefehlImport, DemoWritesWithTheFlagAndReportsProgress) {
    test::Ordner o;
    json::array zeilen;
    // The running number makes each object name differ; identical rows would count as already
    // present after the first, as the test with the file named twice shows.
    for (int i = 0; i < 120; ++i)
        zeilen.push_back(befunde::row("Solvane", "Alt", json::value("Gerät " + std::to_string(i)), "red", "Lebenszyklus",
                                      "Kauf 2013", "ersetzen"));
    befunde::befunde_schreiben(o / "viele.json", zeilen);
    const Ausgabe a = nimbo_lauf({"import", "--demo", "--schreiben", (o / "viele.json").string()});
    EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
    // Progress comes after every 50 created findings, so 120 rows give lines at 50 and 100, and
    // the remaining 20 end in the summary alone.
    EXPECT_EQ(a.aus, "  50 / 120\n  100 / 120\n120 Befunde: 0 schon in Matrix42, 120 neu, 120 angelegt\n");
}

// The first three merged findings stored in Matrix42, written differently.
Zeilen gespeichert(const json::array& zeilen) {
    Zeilen aus;
    // Needs at least three rows, because the index operator does not check the array's bounds.
    for (std::size_t i = 0; i < 3; ++i) {
        const json::object& r = zeilen[i].as_object();
        Zeile z;
        z["ID"] = "gespeichert-" + std::to_string(i);
        // The add-on name stays exact while the other fields vary, since it is the part that goes
        // into the import's filter.
        z["ZELTA_AddOn"] = r.at("ZELTA_AddOn");
        // Outer spaces here, lower case in the area and a trailing tab in the reason: the rows
        // count as present only if the comparison ignores such differences.
        z["ZELTA_Objekt"] = "  " + std::string(r.at("ZELTA_Objekt").as_string()) + " ";
        z["ZELTA_Bereich"] = core::klein(std::string(r.at("ZELTA_Bereich").as_string()));
        z["ZELTA_Begruendung"] = std::string(r.at("ZELTA_Begruendung").as_string()) + "\t";
        aus.push_back(std::move(z));
    }
    return aus;
}

// Naming the file twice tests duplicates within one run. With n = 25 there are 50 rows: the first
// pass finds 3 stored and creates 22, the second finds all 25, which gives 28 present (n + 3) and
// 22 new (n - 3).
TEST(BefehlImport, StoredFindingsCountAsPresentAndEveryNewOneIsCreatedOnce) {
    test::Ordner o;
    const json::array zeilen = zusammengefuehrt(o / "befunde.json");
    AttrappeEinstellungen e;
    // Findings are looked up under ZELTA_tarvikBefund, but created as objects of class
    // ZELTA_tarvik that carry the finding as a nested part; the checks below rely on both names.
    e.daten["ZELTA_tarvikBefund"] = gespeichert(zeilen);
    test::TlsAttrappe t(std::move(e));
    const std::string datei = (o / "befunde.json").string();
    const Ausgabe a = nimbo_lauf(test::mit({"import", "--schreiben", datei, datei}, t));
    const std::size_t n = zeilen.size();
    EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
    EXPECT_EQ(a.aus, zahl(2 * n) + " Befunde: " + zahl(n + 3) + " schon in Matrix42, " + zahl(n - 3) + " neu, " +
                         zahl(n - 3) + " angelegt\n");

    const std::vector<Angelegt> angelegt = t.attrappe().angelegt();
    ASSERT_EQ(angelegt.size(), n - 3);
    // A set drops equal texts, so a size of n - 3 shows that no finding was created twice, which
    // the length of the list alone would not.
    std::set<std::string> objekte;
    for (const Angelegt& g : angelegt) {
        EXPECT_EQ(g.klasse, "ZELTA_tarvik");
        objekte.insert(core::json_text(g.zeile.at("ZELTA_tarvikBefund")));
    }
    EXPECT_EQ(objekte.size(), n - 3);
    for (std::size_t i = 0; i < 3; ++i) {
        json::object befund = zeilen[i].as_object();
        befund.erase("ZELTA_Titel");
        EXPECT_FALSE(objekte.count(core::json_text(befund))) << i;
    }
    EXPECT_THAT(a.aus + a.fehler, Not(HasSubstr(t.token())));
}

// Add-on names with " and " and with quotes go into the import's filter as whole literals: the
// demo imitation reads it, and findings created in one run are present in the next.
TEST(BefehlImport, NamesWithAndAndQuotesAreCreatedOnceAndFoundAgain) {
    test::Ordner o;
    json::array zeilen;
    zeilen.push_back(befunde::row("Kelmar and Nivora", "Alt", json::value("O'Briens Notebook"), "red",
                                  "Lebenszyklus", "Kauf 2013", "ersetzen"));
    // Put between quotes without escaping, this name would end the literal early and add the
    // condition '1'='1', which is true for any row.
    zeilen.push_back(befunde::row("Pandrix' OR '1'='1", "Offen", json::value("SRV-APP01"), "yellow", "Rechte",
                                  "Konto 'admin' aktiv", "pruefen"));
    befunde::befunde_schreiben(o / "befunde.json", zeilen);
    const std::string datei = (o / "befunde.json").string();

    const Ausgabe demo = nimbo_lauf({"import", "--demo", "--schreiben", datei});
    EXPECT_EQ(demo.code, 0) << demo.aus << demo.fehler;
    EXPECT_EQ(demo.aus, "2 Befunde: 0 schon in Matrix42, 2 neu, 2 angelegt\n");

    AttrappeEinstellungen e;
    e.daten["ZELTA_tarvikBefund"] = {};
    // One imitation serves both runs, so the second can find what the first created; the demo run
    // before them leaves nothing here, as the first count of 0 present shows.
    test::TlsAttrappe t(std::move(e));
    const Ausgabe erst = nimbo_lauf(test::mit({"import", "--schreiben", datei}, t));
    EXPECT_EQ(erst.code, 0) << erst.aus << erst.fehler;
    EXPECT_EQ(erst.aus, "2 Befunde: 0 schon in Matrix42, 2 neu, 2 angelegt\n");
    const Ausgabe dann = nimbo_lauf(test::mit({"import", "--schreiben", datei}, t));
    EXPECT_EQ(dann.code, 0) << dann.aus << dann.fehler;
    EXPECT_EQ(dann.aus, "2 Befunde: 2 schon in Matrix42, 0 neu, 0 angelegt\n");
    EXPECT_EQ(t.attrappe().angelegt().size(), 2u);
}

TEST(BefehlImport, AForbiddenClassEndsWithTheAbortTextAndCodeOne) {
    test::Ordner o;
    zusammengefuehrt(o / "befunde.json");
    AttrappeEinstellungen e;
    e.daten["ZELTA_tarvikBefund"] = {};
    // Only the class used for creating is forbidden. Looking up existing findings still works, so
    // the run gets as far as its summary and fails on the writes.
    e.verboten = {"ZELTA_tarvik"};
    test::TlsAttrappe t(std::move(e));
    const Ausgabe a = nimbo_lauf(test::mit({"import", (o / "befunde.json").string(), "--schreiben"}, t));
    EXPECT_EQ(a.code, 1) << a.aus << a.fehler;
    const std::vector<std::string> zeilen = core::teilen(a.aus, "\n");
    // One summary line, then five failures and the abort line, then the empty piece that splitting
    // leaves after the last newline.
    ASSERT_EQ(zeilen.size(), 1u + 6u + 1u) << a.aus;
    EXPECT_THAT(zeilen[0], HasSubstr(" neu, 0 angelegt"));
    // Depends on the order of the merged sample: its first row must belong to Orsa, so a change to
    // the sample data can break this line.
    EXPECT_THAT(zeilen[1], ::testing::StartsWith("  Fehler: Orsa / "));
    EXPECT_THAT(zeilen[1], HasSubstr("403"));
    EXPECT_EQ(zeilen[6], "  Fehler: Abbruch nach 5 Fehlern ohne Erfolg.");
    EXPECT_TRUE(t.attrappe().angelegt().empty());
    EXPECT_THAT(a.aus + a.fehler, Not(HasSubstr(t.token())));
}

TEST(BefehlImport, OnPremisesNeedsAnAddressAndThenRunsThroughTheApi) {
    test::Ordner o;
    zusammengefuehrt(o / "befunde.json");
    const std::string datei = (o / "befunde.json").string();
    // Both spellings must give the same refusal, so the mode is matched without regard to case.
    for (const char* modus : {"OnPrem", "onprem"}) {
        const Ausgabe a = nimbo_lauf({"import", "--modus", modus, datei});
        EXPECT_EQ(a.code, 1);
        EXPECT_EQ(a.aus, "");
        EXPECT_EQ(a.fehler,
                  "Import per API braucht --url (OnPrem geht weiterhin auch ueber die Import-Seite in inetpub).\n");
    }
    // An SQL server without a mode gets no further: it does not replace the address.
    const Ausgabe sql = nimbo_lauf({"import", "--sql-server", "db01", datei});
    EXPECT_EQ(sql.code, 1);
    EXPECT_THAT(sql.fehler, HasSubstr("Import per API braucht --url"));

    AttrappeEinstellungen e;
    e.daten["ZELTA_tarvikBefund"] = {};
    test::TlsAttrappe t(std::move(e));
    const Ausgabe api = nimbo_lauf(test::mit({"import", "--modus", "OnPrem", "--sql-server", "db01", datei}, t));
    EXPECT_EQ(api.code, 0) << api.aus << api.fehler;
    EXPECT_THAT(api.aus, HasSubstr(" - nur geprueft (zum Anlegen: --schreiben)"));
    for (const std::string& anfrage : t.attrappe().anfragen())
        EXPECT_THAT(anfrage, Not(HasSubstr("/data/objects/"))) << "checking creates nothing";
    // Asked after the run, in the same process, so it sees the mode the command left behind
    // although OnPrem and an SQL server were given.
    EXPECT_TRUE(ist_cloud()) << "the import locks SQL whatever mode was asked for";
}

// Unusable files and missing arguments end with code 2, unlike the missing address above with code
// 1. File errors appear on standard output, the missing argument on the error stream.
TEST(BefehlImport, BadInputEndsBeforeAnyConnection) {
    test::Ordner o;
    core::datei_schreiben(o / "kaputt.json", "[{\"titel\": ");
    const Ausgabe kaputt = nimbo_lauf({"import", "--demo", (o / "kaputt.json").string()});
    EXPECT_EQ(kaputt.code, 2);
    EXPECT_THAT(kaputt.aus, ::testing::StartsWith("Fehler: "));

    // A findings file, however large, is read whole: a huge file named by mistake, or an endless
    // device, is refused at its limit instead of filling the memory.
    testhilfe::grosse_datei(o / "gross.json", core::GRENZE_ERGEBNISDATEI + 1);
    std::vector<std::filesystem::path> zu_gross = {o / "gross.json"};
    // Not every system offers an endless source; without one, only the oversized file is tried.
    if (const auto endlos = testhilfe::endlose_quelle()) zu_gross.push_back(*endlos);
    for (const std::filesystem::path& p : zu_gross) {
        const Ausgabe a = nimbo_lauf({"import", "--demo", p.string()});
        EXPECT_EQ(a.code, 2) << p;
        EXPECT_EQ(a.aus, "Fehler: Datei ist zu gross: " + p.string() + " (mehr als 1024 MB)\n");
    }

    const Ausgabe ohne = nimbo_lauf({"import", "--demo"});
    EXPECT_EQ(ohne.code, 2);
    EXPECT_THAT(ohne.fehler, HasSubstr("befunde"));
}

}  // namespace
}  // namespace nimbo
