// A file where a folder belongs, or a folder where a file belongs: every sub-command that writes
// says which folder or file failed in the tool's own words ("Ordner kann nicht angelegt werden",
// "Datei kann nicht entfernt werden"), on standard error with exit code 1, never with a
// library's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nimbo/tests/befehl_hilfe.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(Dateifehler, AreSaidInTheToolsOwnWords) {
    test::Ordner o;
    const fs::path datei = o / "datei";
    core::datei_schreiben(datei, "kein Ordner");
    fs::create_directories(o / "inv" / "cloud-hinweis.json");   // a folder where the note goes
    struct Fall {
        std::vector<std::string> argumente;
        std::string fehler_beginn;
    };
    const std::string ordner_fehler = "Fehler: Ordner kann nicht angelegt werden: ";
    const Fall faelle[] = {
        {{"builder", "export", "--details-oid", "a", "--nav-alle", "b", "--out", (datei / "x").string()},
         ordner_fehler + (datei / "x").string() + " ("},
        {{"inventar", "solvane", "--demo", "-o", (datei / "x.json").string()}, ordner_fehler + datei.string() + " ("},
        {{"inventar", "pandrix", "--demo", "-o", (datei / "x.json").string()}, ordner_fehler + datei.string() + " ("},
        {{"logs", "--demo", "--protokoll", "--out", datei.string()}, ordner_fehler + datei.string() + " ("},
        {{"logs", "--demo", "--out", (datei / "x").string()}, ordner_fehler},
        {{"archiv", "--demo", "--ordner", (datei / "x").string()}, ordner_fehler},
        // No notes: the note of an earlier run is removed, and here it cannot be.
        {{"inventar", "solvane", "--demo", "-o", (o / "inv" / "s.json").string()},
         "Fehler: Datei kann nicht entfernt werden: " + (o / "inv" / "cloud-hinweis.json").string() + " ("},
    };
    for (const Fall& f : faelle) {
        const test::Ausgabe a = test::nimbo_lauf(f.argumente);
        EXPECT_EQ(a.code, 1) << f.argumente[0] << "\n" << a.aus << a.fehler;
        EXPECT_THAT(a.fehler, StartsWith(f.fehler_beginn)) << f.argumente[0];
        EXPECT_THAT(a.fehler, Not(HasSubstr("filesystem"))) << f.argumente[0];
    }
    EXPECT_EQ(core::datei_lesen(datei), "kein Ordner");
}

}  // namespace
}  // namespace nimbo
