// The built `sla` executable end to end: the launcher unpacks the module and the settings folder,
// and the tool's exit codes and console texts reach the caller unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testhilfe/testhilfe.h"

namespace fs = std::filesystem;

namespace {

using testhilfe::quelltext;

testhilfe::Ergebnis starte(const std::vector<std::string>& argumente) {
    return testhilfe::ausfuehren(SLA_LIEFERUNG, argumente);
}

class SlaLieferung : public ::testing::Test {
protected:
    testhilfe::TempOrdner ordner{"sla-lieferung"};
};

}  // namespace

TEST_F(SlaLieferung, ValidateUsesThePackedSettings) {
    testhilfe::Ergebnis l = starte({"validate", "-f", (quelltext() / "sla/settings/feiertage-beispiel.json").string()});
    EXPECT_EQ(l.code(), 0) << l.fehler;
    EXPECT_EQ(l.aus, "Feiertage: 18 fuer alle Profile, 2 profilbezogen\nEinstellungen 2026-10-17 gueltig\n");
    EXPECT_EQ(starte({"--version"}).aus, "sla 0.1.0\n");
}

TEST_F(SlaLieferung, AnalyzeWritesTheReportAndFailuresExitWithTwo) {
    const std::string inventar = (quelltext() / "sla/tests/daten/cli/inventar.json").string();
    fs::path aus = ordner / "bericht";
    testhilfe::Ergebnis l = starte({"analyze", "--inv", inventar, "--today", "2026-01-31", "-o", aus.string()});
    ASSERT_EQ(l.code(), 0) << l.fehler;
    EXPECT_EQ(l.aus.rfind("3 Tickets mit SLA ausgewertet (Stichtag 2026-01-31T23:59 UTC)\n", 0), 0u);
    for (const char* datei : {"results.json", "befunde-sla.json", "sla-tickets.csv",
                              "sla-gruppen.csv", "sla-befunde.csv", "sla-report.html"})
        EXPECT_TRUE(fs::exists(aus / datei)) << datei;

    testhilfe::Ergebnis fehler =
        starte({"analyze", "-i", inventar, "--today", "gestern", "-o", (ordner / "nie").string()});
    EXPECT_EQ(fehler.code(), 2);
    EXPECT_EQ(fehler.fehler.rfind("Fehler: ", 0), 0u) << fehler.fehler;
    EXPECT_FALSE(fs::exists(ordner / "nie"));

    testhilfe::Ergebnis argument = starte({"analyze", "-o", (ordner / "nie").string()});
    EXPECT_EQ(argument.code(), 2);
    EXPECT_NE(argument.fehler.find("Aufruf: sla analyze"), std::string::npos);
    EXPECT_FALSE(fs::exists(ordner / "nie"));
}
