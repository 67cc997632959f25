// `nimbo builder`: the export writes twelve pages whose layout and data-model texts parse, with
// new ids on every run, and needs both ids; the check reports what it finds, against the demo
// imitation and on premises.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/datei.h"
#include "core/json.h"
#include "core/text.h"
#include "nimbo/tests/befehl_hilfe.h"
#include "nimbo/tests/modus_ruecksetzen.h"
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

TEST(BefehlBuilder, ExportWritesTwelvePagesWithFreshIds) {
    test::Ordner o;
    const fs::path aus = o / "tief/builder";
    std::vector<std::string> texte;
    for (int lauf = 0; lauf < 2; ++lauf) {
        const Ausgabe a = nimbo_lauf(
            {"builder", "export", "--details-oid", "{ABC-123}", "--nav-alle", "nav-9", "--out", aus.string()});
        EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
        EXPECT_EQ(a.aus, "12 Dashboard-Layouts ohne SQL-Datenquellen -> " + (aus / "dashboards-cloud.json").string() + "\n");
        texte.push_back(core::datei_lesen(aus / "dashboards-cloud.json"));
    }
    EXPECT_NE(texte[0], texte[1]);
    EXPECT_EQ(texte[0].rfind("{\n \"tarvik Dashboard\": {\n  \"content\": ", 0), 0u) << texte[0].substr(0, 80);
    const json::object seiten = core::json_lesen(texte[0]).as_object();
    ASSERT_EQ(seiten.size(), 12u);
    for (const auto& s : seiten) {
        const json::value content = core::json_lesen(s.value().at("content").as_string());
        const json::value dme = core::json_lesen(s.value().at("dme").as_string());
        EXPECT_EQ(content.at("Name"), "root-container") << s.key();
        EXPECT_EQ(dme.at("Sources").as_array()[0].at("DataQueryId"), "{abc-123}") << s.key();
    }
    EXPECT_THAT(texte[0], HasSubstr("Grün"));   // non-ASCII written as is, also inside the texts
}

TEST(BefehlBuilder, ExportNeedsBothIdsAndOpensNothing) {
    test::Ordner o;
    const std::vector<std::vector<std::string>> faelle = {
        {"builder", "export", "--details-oid", "x"},
        {"builder", "export", "--nav-alle", "y"},
        {"builder", "export", "--details-oid", "", "--nav-alle", "y"},
        {"builder", "export", "--demo"},
    };
    for (std::vector<std::string> args : faelle) {
        args.push_back("--out");
        args.push_back((o / "aus").string());
        const Ausgabe a = nimbo_lauf(args);
        EXPECT_EQ(a.code, 1) << args[2];
        EXPECT_EQ(a.fehler, "builder export braucht --details-oid und --nav-alle (aus 'builder pruefen').\n");
        EXPECT_EQ(a.aus, "");
        EXPECT_FALSE(fs::exists(o / "aus"));
    }
}

TEST(BefehlBuilder, UnknownActionIsAnArgumentError) {
    const Ausgabe a = nimbo_lauf({"builder", "loeschen"});
    EXPECT_EQ(a.code, 2);
    EXPECT_THAT(a.fehler, HasSubstr("loeschen"));
}

// The check's two filters (LIKE with OR, and the list of page names) are read by the
// imitation: the details query and two of the sample's entry pages are found.
TEST(BefehlBuilder, CheckAgainstTheDemoImitationRunsToItsReport) {
    const Ausgabe a = nimbo_lauf({"builder", "pruefen", "--demo"});
    EXPECT_EQ(a.code, 1) << a.aus << a.fehler;
    EXPECT_EQ(a.fehler, "");
    const std::vector<std::string> zeilen = core::teilen(a.aus, "\n");
    ASSERT_EQ(zeilen.size(), 2u + 10u + 1u) << a.aus;
    EXPECT_THAT(zeilen[0], ::testing::StartsWith("Datenquelle Tarvik Befund: Typ d auf ZELTA_tarvikBefund (OID "));
    EXPECT_EQ(zeilen[1], "Einstiegsseiten: 2 / 12");
    EXPECT_EQ(zeilen[2], "  fehlt: Einstiegsseite \"tarvik Orsa\" fehlt.");
    EXPECT_EQ(zeilen[11], "  fehlt: Einstiegsseite \"tarvik Log-Auswertung\" fehlt.");
    EXPECT_THAT(a.aus, Not(HasSubstr("SLA-Bericht")));
}

// On premises the check reads the portal tables through the query script; a stand-in answers.
TEST(BefehlBuilder, CheckPrintsItsLinesAndEndsWithOneWhenPagesAreMissing) {
    cloud_zuruecksetzen();   // an earlier test of this process may have switched SQL off
    ASSERT_FALSE(ist_cloud());
    test::Ordner o;
    fs::create_directories(o / "bin");
#ifdef _WIN32
    fs::copy_file(POWERSHELL_PORTAL, o / "bin/powershell.exe");
    const char trenner = ';';
#else
    fs::copy_file(testhilfe::quelltext() / "nimbo/tests/daten/builder/powershell", o / "bin/powershell");
    fs::permissions(o / "bin/powershell", fs::perms::owner_all);
    const char trenner = ':';
#endif
    const std::string alter_pfad = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((o / "bin").string() + trenner + alter_pfad).c_str(), 1);
    const Ausgabe a = nimbo_lauf({"builder", "pruefen", "--sql-server", "db01"});
    ::setenv("PATH", alter_pfad.c_str(), 1);

    EXPECT_EQ(a.code, 1) << a.aus << a.fehler;
    std::string erwartet =
        "Datenquelle Tarvik Befund: Typ D auf ZELTA_tarvikBefund (OID oid-1)\n"
        "Einstiegsseiten: 2 / 12\n"
        "SQL-Datenquellen tarvik vorhanden (1) - in der Cloud nicht benutzbar, Cloud-Layouts brauchen sie nicht.\n";
    for (const char* addon : {"Kelmar", "Nivora", "Pandrix", "Solvane", "Trivel", "Quendra", "Zerrin", "Halvik",
                              "SLA-Bericht", "Log-Auswertung"})
        erwartet += std::string("  fehlt: Einstiegsseite \"tarvik ") + addon + "\" fehlt.\n";
    EXPECT_EQ(a.aus, erwartet);
}

}  // namespace
}  // namespace nimbo
