// The built `sla` executable end to end: the launcher unpacks the module and the settings folder,
// and the tool's exit codes and console texts reach the caller unchanged.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/datei.h"

namespace fs = std::filesystem;

#ifdef SLA_LIEFERUNG

namespace {

fs::path quelltext() {
    const char* q = std::getenv("TARVIK_QUELLTEXT");
    return q ? fs::path(q) : fs::path(".");
}

std::string zitiert(const std::string& text) {
    std::string z = "'";
    for (char c : text) z += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return z + "'";
}

struct Lauf {
    int code;
    std::string aus;
    std::string fehler;
};

class SlaLieferung : public ::testing::Test {
protected:
    void SetUp() override {
        std::string muster = (fs::temp_directory_path() / "sla-lieferung-XXXXXX").string();
        ASSERT_NE(::mkdtemp(muster.data()), nullptr);
        ordner = muster;
    }
    void TearDown() override { fs::remove_all(ordner); }

    Lauf starte(const std::string& argumente) {
        std::string befehl = zitiert(SLA_LIEFERUNG) + " " + argumente + " >" +
                             zitiert((ordner / "aus.txt").string()) + " 2>" +
                             zitiert((ordner / "fehler.txt").string()) + " </dev/null";
        int status = std::system(befehl.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                core::datei_lesen(ordner / "aus.txt"), core::datei_lesen(ordner / "fehler.txt")};
    }

    fs::path ordner;
};

}  // namespace

TEST_F(SlaLieferung, ValidateUsesThePackedSettings) {
    Lauf l = starte("validate -f " +
                    zitiert((quelltext() / "sla/settings/feiertage-beispiel.json").string()));
    EXPECT_EQ(l.code, 0) << l.fehler;
    EXPECT_EQ(l.aus, "Feiertage: 18 fuer alle Profile, 2 profilbezogen\nEinstellungen 2026-10-17 gueltig\n");
    EXPECT_EQ(starte("--version").aus, "sla 0.1.0\n");
}

TEST_F(SlaLieferung, AnalyzeWritesTheReportAndFailuresExitWithTwo) {
    std::string inventar = zitiert((quelltext() / "sla/tests/daten/cli/inventar.json").string());
    fs::path aus = ordner / "bericht";
    Lauf l = starte("analyze --inv " + inventar + " --today 2026-01-31 -o " + zitiert(aus.string()));
    ASSERT_EQ(l.code, 0) << l.fehler;
    EXPECT_EQ(l.aus.rfind("3 Tickets mit SLA ausgewertet (Stichtag 2026-01-31T23:59 UTC)\n", 0), 0u);
    for (const char* datei : {"results.json", "befunde-sla.json", "sla-tickets.csv",
                              "sla-gruppen.csv", "sla-befunde.csv", "sla-report.html"})
        EXPECT_TRUE(fs::exists(aus / datei)) << datei;

    Lauf fehler = starte("analyze -i " + inventar + " --today gestern -o " + zitiert((ordner / "nie").string()));
    EXPECT_EQ(fehler.code, 2);
    EXPECT_EQ(fehler.fehler.rfind("Fehler: ", 0), 0u) << fehler.fehler;
    EXPECT_FALSE(fs::exists(ordner / "nie"));

    Lauf argument = starte("analyze -o " + zitiert((ordner / "nie").string()));
    EXPECT_EQ(argument.code, 2);
    EXPECT_NE(argument.fehler.find("Aufruf: sla analyze"), std::string::npos);
    EXPECT_FALSE(fs::exists(ordner / "nie"));
}

#endif
