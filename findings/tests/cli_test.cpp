// The request of tarvik-befunde, and empty paths: "" names the current folder and ends in the
// tool's own messages, never in a library's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/programm.h"
#include "findings/cli.h"
#include "testhilfe/testhilfe.h"

namespace fs = std::filesystem;

namespace {

befunde::Auftrag lesen(const std::vector<std::string>& argumente) {
    return befunde::auftrag_lesen(core::kommandozeile(befunde::programm())->lesen(argumente));
}

// Runs in a fresh empty folder as the current folder, restored afterwards.
class BefundeLeererPfad : public ::testing::Test {
protected:
    void SetUp() override { fs::current_path(ordner); }
    void TearDown() override { fs::current_path(vorher); }
    const fs::path vorher = fs::current_path();
    testhilfe::TempOrdner temp{"befunde-cli"};
    const fs::path ordner = fs::canonical(temp.pfad());
};

}  // namespace

// A number option without bounds would pass 2^63 - 1 on to the work; every one the tool declares
// carries its own range (today it declares none).
TEST(BefundeKommandozeile, EveryNumberOptionHasItsBounds) {
    const std::unique_ptr<core::Kommandozeile> kz = core::kommandozeile(befunde::programm());
    EXPECT_EQ(testhilfe::zahlen_ohne_grenzen(*kz), std::vector<std::string>{});
}

TEST(BefundeAuftrag, FolderFilesAndTarget) {
    const fs::path hier = fs::current_path();
    befunde::Auftrag a = lesen({});
    EXPECT_EQ(a.ordner, fs::path("."));
    EXPECT_EQ(a.ziel, hier / "befunde.json");
    EXPECT_TRUE(a.dateien.empty());

    a = lesen({"--ordner", "", "--nimbo", "logs.json", "--sla", ""});
    EXPECT_EQ(a.ordner, fs::path("."));
    EXPECT_EQ(a.ziel, hier / "befunde.json");
    EXPECT_EQ(a.dateien.at("nimbo"), fs::path("logs.json"));
    EXPECT_EQ(a.dateien.at("sla"), fs::path("."));

    EXPECT_EQ(lesen({"-d", "/tmp/lauf/", "-o", "x/../import.json"}).ziel, hier / "import.json");
    EXPECT_EQ(lesen({"-d", "/tmp/lauf/"}).ziel, testhilfe::absolut("/tmp/lauf/befunde.json"));
    EXPECT_EQ(lesen({"-o", ""}).ziel, hier);
}

TEST_F(BefundeLeererPfad, EmptyFolderOptionIsTheCurrentFolder) {
    std::ostringstream aus, fehler;
    int code = befunde::main({"--ordner", ""}, {aus, fehler});
    EXPECT_EQ(code, 2);
    EXPECT_EQ(aus.str(), "");
    EXPECT_EQ(fehler.str(), "Fehler: keine Ergebnisse der Add-ons in " + ordner.string() + " gefunden.\n");
}

TEST_F(BefundeLeererPfad, EmptyOutOptionNamesAFolderAndFailsWithTheToolsMessage) {
    fs::create_directories("sla/ergebnis");
    {
        std::ofstream("sla/ergebnis/results.json") << R"([{"titel": "T", "objekt": "O", "ampel": "red"}])";
    }
    std::ostringstream aus, fehler;
    int code = befunde::main({"-o", ""}, {aus, fehler});
    EXPECT_EQ(code, 2);
    EXPECT_EQ(fehler.str().rfind("Fehler: Datei kann nicht geschrieben werden: " + ordner.string(), 0), 0u)
        << fehler.str();

    // A file where the target's folder belongs: the folder that cannot be made is named.
    std::ofstream("datei") << "x";
    std::ostringstream aus2, fehler2;
    EXPECT_EQ(befunde::main({"-o", "datei/unter/befunde.json"}, {aus2, fehler2}), 2);
    EXPECT_EQ(fehler2.str().rfind("Fehler: Ordner kann nicht angelegt werden: " + (ordner / "datei" / "unter").string() + " (", 0), 0u)
        << fehler2.str();
}
