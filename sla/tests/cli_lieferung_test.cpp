// The built `sla` executable end to end: the launcher unpacks the module and the settings folder,
// and the tool's exit codes and console texts reach the caller unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/datei.h"
#include "core/pfad.h"
#include "sla/befehle/cli.h"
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

// Names outside ASCII on every way in and out: the inventory in a folder with umlauts, the
// extraction below a temporary folder with them (a user called Jürgen Müller), so the module and
// its settings lie there, and the report in a folder "März", which the summary shows folded.
TEST_F(SlaLieferung, NamesOutsideAsciiOnEveryPath) {
    const std::string benutzer = core::pfad_text(ordner.pfad()) + "/Jürgen Müller";
    const std::string temp = benutzer + "/Temp";
    fs::create_directories(core::pfad_aus_text(temp));
    const std::string inventar = benutzer + "/März €.json";
    fs::copy_file(quelltext() / "sla/tests/daten/cli/inventar.json", core::pfad_aus_text(inventar));
    const std::string aus = core::pfad_text(ordner.pfad()) + "/März";

    const testhilfe::Ergebnis l =
        testhilfe::ausfuehren(SLA_LIEFERUNG, {"analyze", "-i", inventar, "--today", "2026-01-31", "-o", aus},
                              {{"TMP", temp}, {"TEMP", temp}, {"TMPDIR", temp}});
    ASSERT_EQ(l.code(), 0) << l.fehler;
    EXPECT_TRUE(fs::exists(core::pfad_aus_text(aus) / "sla-report.html"));
    const std::string ausgabe = core::pfad_text(core::absoluter_pfad(core::pfad_aus_text(aus)));
    EXPECT_NE(l.aus.find("\nAusgabe: " + sla::konsolentext(ausgabe) + "\n"), std::string::npos) << l.aus;
}

#ifdef _WIN32
// An output folder on a share or after the \\?\ prefix is written there, and the summary names
// it as it was given.
TEST_F(SlaLieferung, OutputOnAShareAndAfterTheLongPathPrefix) {
    testhilfe::Freigabe freigabe;
    if (freigabe.unc().empty()) GTEST_SKIP() << "eine Freigabe gibt es hier nur unter wine";
    const std::string inventar = core::pfad_text(quelltext() / "sla/tests/daten/cli/inventar.json");
    const std::string lang = R"(\\?\)" + core::pfad_text(core::absoluter_pfad(ordner / "lang"));
    const std::pair<std::string, fs::path> faelle[] = {
        {freigabe.unc() + R"(\bericht)", freigabe.ordner() / "bericht"},
        {lang, ordner / "lang"},
    };
    for (const auto& [ziel, dahinter] : faelle) {
        const testhilfe::Ergebnis l = starte({"analyze", "-i", inventar, "--today", "2026-01-31", "-o", ziel});
        ASSERT_EQ(l.code(), 0) << ziel << "\n" << l.fehler;
        EXPECT_NE(l.aus.find("\nAusgabe: " + ziel + "\n"), std::string::npos) << l.aus;
        EXPECT_TRUE(fs::exists(dahinter / "sla-report.html")) << ziel;
    }
}
#endif

#ifdef __linux__
// Standard output on /dev/full (Linux only): the summary is lost, so the run cannot count as
// done, though the report files are written; an argument error, said on standard error, keeps 2.
TEST_F(SlaLieferung, OutputThatCannotBeWrittenEndsWithOne) {
    const std::string inventar = (quelltext() / "sla/tests/daten/cli/inventar.json").string();
    const fs::path aus = ordner / "bericht";
    const std::pair<std::string, int> faelle[] = {
        {"analyze -i '" + inventar + "' --today 2026-01-31 -o '" + aus.string() + "'", 1},
        {"validate", 1},
        {"--version", 1},
        {"analyze -o '" + (ordner / "nie").string() + "'", 2},
    };
    for (const auto& [argumente, code] : faelle) {
        const std::string zeile = "'" SLA_LIEFERUNG "' " + argumente + " > /dev/full";
        const testhilfe::Ergebnis e = testhilfe::befehl(zeile);
        EXPECT_EQ(e.code(), code) << zeile << "\n" << e.fehler;
        EXPECT_EQ(e.fehler.find("Fehler: Standardausgabe kann nicht geschrieben werden") != std::string::npos, code == 1)
            << zeile << "\n" << e.fehler;
    }
    EXPECT_TRUE(fs::exists(aus / "sla-report.html"));
}
#endif

#ifdef __linux__
namespace {

// The writes to standard output and error that strace recorded (-xx: every byte as \xNN).
std::vector<std::pair<int, std::string>> schreibvorgaenge(const fs::path& protokoll) {
    std::vector<std::pair<int, std::string>> aus;
    std::istringstream zeilen(core::datei_lesen(protokoll));
    for (std::string z; std::getline(zeilen, z);) {
        const std::size_t beginn = z.find("write(");
        if (beginn == std::string::npos || z.size() < beginn + 10 || (z[beginn + 6] != '1' && z[beginn + 6] != '2') ||
            z.compare(beginn + 7, 3, ", \"") != 0)
            continue;
        std::string text;
        for (std::size_t i = beginn + 10; i + 3 < z.size() && z.compare(i, 2, "\\x") == 0; i += 4)
            text += static_cast<char>(std::stoi(z.substr(i + 2, 2), nullptr, 16));
        aus.emplace_back(z[beginn + 6] - '0', text);
    }
    return aus;
}

}  // namespace

// What the system is handed: every console line in one write of its own, the error line too
// (std::cerr would hand over "Fehler: ", the message and the line end one by one). strace
// records the writes; without it, or without the right to trace, the test is skipped.
TEST_F(SlaLieferung, EachConsoleLineIsOneWrite) {
    const fs::path protokoll = ordner / "writes.txt";
    const std::string inventar = (quelltext() / "sla/tests/daten/cli/inventar.json").string();
    struct Fall {
        std::string argumente;
        int strom;
        std::size_t zeilen;
    };
    const Fall faelle[] = {
        {"analyze -i '" + inventar + "' --today 2026-01-31 -o '" + (ordner / "bericht").string() + "'", 1, 5},
        {"analyze -i '" + (ordner / "fehlt ä.json").string() + "'", 2, 1},
    };
    for (const Fall& f : faelle) {
        const testhilfe::Ergebnis e = testhilfe::befehl("strace -f -qq -s 65536 -xx -e trace=write -e signal=none -o '" +
                                                        protokoll.string() + "' '" SLA_LIEFERUNG "' " + f.argumente);
        if (!fs::exists(protokoll) || fs::file_size(protokoll) == 0) GTEST_SKIP() << "kein strace: " << e.fehler;
        std::vector<std::string> zeilen;
        for (const auto& [strom, text] : schreibvorgaenge(protokoll)) {
            EXPECT_EQ(strom, f.strom) << text;
            EXPECT_EQ(text.find('\n'), text.size() - 1) << text;   // one whole line
            zeilen.push_back(text);
        }
        EXPECT_EQ(zeilen.size(), f.zeilen) << f.argumente;
        fs::remove(protokoll);
    }
}

// An inventory from a pipe, which cannot be read a second time: a fault is named where it is,
// and an intact inventory is evaluated as from its file.
TEST_F(SlaLieferung, AnInventoryFromAPipe) {
    const std::string sla = std::string("'") + SLA_LIEFERUNG + "'";
    const fs::path nie = ordner / "nie";
    testhilfe::Ergebnis kaputt = testhilfe::befehl("printf '%s' '{\"profiles\": [x' | " + sla +
                                                   " analyze -i /dev/stdin -o '" + nie.string() + "'");
    EXPECT_EQ(kaputt.code(), 2);
    EXPECT_EQ(kaputt.fehler, "Fehler: /dev/stdin: ungültiges JSON in Zeile 1, Spalte 15: Syntaxfehler\n");
    EXPECT_FALSE(fs::exists(nie));

    const std::string inventar = (quelltext() / "sla/tests/daten/cli/inventar.json").string();
    testhilfe::Ergebnis gut = testhilfe::befehl("cat '" + inventar + "' | " + sla +
                                                " analyze -i /dev/stdin --today 2026-01-31 -o '" +
                                                (ordner / "bericht").string() + "'");
    EXPECT_EQ(gut.code(), 0) << gut.fehler;
    EXPECT_EQ(gut.aus.rfind("3 Tickets mit SLA ausgewertet (Stichtag 2026-01-31T23:59 UTC)\n", 0), 0u) << gut.aus;
}
#endif

#ifdef __linux__
// An inventory that never ends, or whose end lies far behind its first fault, is read no further
// than that fault: a device or a pipe may never end, so the run ends at once with the fault, and
// an invalid UTF-8 behind it goes unnamed.
TEST_F(SlaLieferung, AnEndlessInventoryEndsAtItsFirstFault) {
    const std::string sla = std::string("'") + SLA_LIEFERUNG + "'";
    const std::string aus = " -o '" + (ordner / "nie").string() + "'";
    const std::pair<std::string, std::string> faelle[] = {
        {sla + " analyze -i /dev/zero" + aus, "/dev/zero"},
        // The writers' own complaints about the pipe sla closed early are not sla's output.
        {"yes 2>/dev/null | " + sla + " analyze -i /dev/stdin" + aus, "/dev/stdin"},
        {"{ head -c 3000000 /dev/zero; printf '\\377'; } 2>/dev/null | " + sla + " analyze -i /dev/stdin" + aus, "/dev/stdin"},
    };
    for (const auto& [zeile, name] : faelle) {
        const testhilfe::Ergebnis e = testhilfe::befehl(zeile);
        EXPECT_EQ(e.code(), 2) << zeile;
        EXPECT_EQ(e.fehler, "Fehler: " + name + ": ungültiges JSON in Zeile 1, Spalte 1: Syntaxfehler\n") << zeile;
        EXPECT_FALSE(fs::exists(ordner / "nie"));
    }
}
#endif
