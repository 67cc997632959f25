// The requests of `sla analyze` and `sla validate`: every argument read once, up front, with
// empty paths naming the current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/fehler.h"
#include "core/programm.h"
#include "core/zeit.h"
#include "sla/befehle/cli.h"
#include "testhilfe/testhilfe.h"

namespace fs = std::filesystem;

namespace {

// Default settings path given to the program; a request without -s must return it unchanged.
const fs::path SETTINGS = "/opt/sla/settings/default.json";

// Parses a command line as the program would; the list starts with the subcommand, not with an
// executable name.
core::Argumente lesen(const std::vector<std::string>& argumente) {
    return core::kommandozeile(sla::programm(SETTINGS))->lesen(argumente);
}

}  // namespace

TEST(AnalyzeAuftrag, OutputFolderIsAbsoluteAndEmptyIsHere) {
    const fs::path hier = fs::current_path();
    // Extra arguments paired with the expected folder. Paths compare by element, so "bericht/"
    // must lose its trailing slash to equal hier / "bericht", and /tmp/x/../y must be folded to
    // /tmp/y.
    const std::pair<std::vector<std::string>, fs::path> faelle[] = {
        {{}, hier / "out/report"},
        {{"-o", ""}, hier},
        {{"--out", "bericht/"}, hier / "bericht"},
        {{"-o", "/tmp/x/../y"}, testhilfe::absolut("/tmp/y")},
    };
    for (const auto& [mehr, ordner] : faelle) {
        std::vector<std::string> a = {"analyze", "-i", "inv.json"};
        a.insert(a.end(), mehr.begin(), mehr.end());
        // back() on an empty vector is undefined, so the case without extra arguments prints an
        // empty label.
        EXPECT_EQ(sla::analyze_auftrag(lesen(a)).ausgabe, ordner) << (mehr.empty() ? "" : mehr.back());
    }
}

TEST(AnalyzeAuftrag, ReadsEveryArgumentOnce) {
    sla::AnalyzeAuftrag a = sla::analyze_auftrag(
        lesen({"analyze", "--inv", "inv.json", "-s", "", "-f", "f.json", "--today", "2026-01-31", "--von",
               "2025-12-01", "--cust", "Kunde", "--pseud"}));
    EXPECT_EQ(a.inventar, "inv.json");
    EXPECT_EQ(a.quelle, sla::Quellart::datei);
    // An option given as empty text counts as given: it yields "." and not the default, which
    // applies only when -s is absent, as the last check shows.
    EXPECT_EQ(a.settings, fs::path("."));
    EXPECT_EQ(a.feiertage, fs::path("f.json"));
    // A bare date stands for the end of that day, so 2026-01-31 becomes 23:59:59.
    EXPECT_EQ(core::iso_text(a.stichtag), "2026-01-31T23:59:59");
    EXPECT_EQ(a.von, core::datum_lesen("2025-12-01"));
    EXPECT_EQ(a.bis, std::nullopt);
    EXPECT_EQ(a.kunde, "Kunde");
    EXPECT_TRUE(a.pseudonym);
    EXPECT_EQ(sla::analyze_auftrag(lesen({"analyze", "-i", "x"})).settings, SETTINGS);
}

TEST(AnalyzeAuftrag, ADateThatDoesNotParseIsFoundBeforeAnyFileIsRead) {
    // 2026-02-30 has the right shape but is no calendar day.
    for (const char* option : {"--today", "--von", "--bis"})
        EXPECT_THROW(sla::analyze_auftrag(lesen({"analyze", "-i", "fehlt.json", option, "2026-02-30"})),
                     core::WertFehler)
            << option;
}

TEST(ValidateAuftrag, DefaultsAndEmptyPaths) {
    sla::ValidateAuftrag v = sla::validate_auftrag(lesen({"validate"}));
    EXPECT_EQ(v.settings, SETTINGS);
    EXPECT_EQ(v.feiertage, std::nullopt);
    // Given but empty differs from absent: -f "" yields ".", while leaving -f out yields nullopt.
    v = sla::validate_auftrag(lesen({"validate", "-s", "", "-f", ""}));
    EXPECT_EQ(v.settings, fs::path("."));
    EXPECT_EQ(v.feiertage, fs::path("."));
}

// An empty output folder is the current one: the run writes there and names it.
TEST(AnalyzeAuftrag, EmptyOutputFolderWritesIntoTheCurrentFolder) {
    testhilfe::TempOrdner temp("sla-leer");
    // Resolves symbolic links, so that the text compared with the summary below matches the
    // current folder as the system reports it.
    const fs::path ordner = fs::canonical(temp.pfad());
    const fs::path vorher = fs::current_path();
    fs::current_path(ordner);
    std::ostringstream aus, fehler;
    const int code = sla::main({"analyze", "-i", (testhilfe::quelltext() / "sla/tests/daten/cli/inventar.json").string(),
                                "--today", "2026-01-31", "-o", ""},
                               testhilfe::quelltext() / "sla/settings/default.json", {aus, fehler});
    // The current folder belongs to the whole process, so it is restored before the checks and
    // before temp goes out of scope.
    fs::current_path(vorher);
    EXPECT_EQ(code, 0) << fehler.str();
    EXPECT_EQ(fehler.str(), "");
    EXPECT_TRUE(fs::exists(ordner / "results.json"));
    // The line ends on both sides make the match cover one whole line, not a longer path that
    // merely starts the same.
    EXPECT_NE(aus.str().find("\nAusgabe: " + ordner.string() + "\n"), std::string::npos) << aus.str();
}
