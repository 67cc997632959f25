/*
 * Checks how the API token is held, hidden in output and found. The first tests cover the secret's
 * own type, which cleans and checks its text and prints as a mask, and the redaction of known
 * secrets in other texts. The rest load tokens from files and the environment through a fixture
 * that first saves and clears the two variables, so settings of the machine do not decide the
 * result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/datei.h"
#include "nimbo/verbindung/token.h"
#include "testhilfe/testhilfe.h"

namespace nimbo {
namespace {

using ::testing::HasSubstr;

// Fixes the expected error kind to TokenFehler, so the tests pass just the action.
template <class F>
std::string fehlertext(F&& tun) {
    return testhilfe::fehlertext<TokenFehler>(std::forward<F>(tun));
}

TEST(Geheimnis, NeverShowsItsValue) {
    // The byte order mark stands between blanks, so cleaning has to go on after removing the first
    // of them.
    Geheimnis g(" \xEF\xBB\xBF geheim-123456 \n");
    EXPECT_EQ(g.wert(), "geheim-123456");
    EXPECT_EQ(g.text(), "Geheimnis(***)");
    std::ostringstream aus;
    aus << g;
    EXPECT_EQ(aus.str(), "Geheimnis(***)");
}

TEST(Geheimnis, RefusesEmptyAddressesAndSentences) {
    EXPECT_EQ(fehlertext([] { Geheimnis(" \t "); }), "Das API-Token ist leer.");
    // Both are likely slips when pasting: the address instead of the token, or a sentence, known
    // by its inner blank.
    for (const char* wert : {"https://firma.example/token", "zwei Woerter"})
        EXPECT_THAT(fehlertext([&] { Geheimnis{wert}; }), HasSubstr("sieht aus wie eine Web-Adresse oder ein Text")) << wert;
}

TEST(Schwaerzen, RedactsSecretsOfEightCharactersOrMore) {
    // Seven characters, one below the limit: the text stays, as redacting short words would blot
    // out ordinary text.
    merken("sieben7");
    merken("achtacht");
    EXPECT_EQ(schwaerzen("a sieben7 b achtacht c"), "a sieben7 b *** c");
    // No merken call is needed here: making a Geheimnis is enough for its value to be redacted.
    Geheimnis kurz("Kurz-1234-Lang");
    Geheimnis lang("XXKurz-1234-LangYY");
    // One secret contains the other. Replacing the shorter first would leave "[XX***YY]" and show
    // part of the longer one.
    EXPECT_EQ(schwaerzen("[XXKurz-1234-LangYY] [Kurz-1234-Lang]"), "[***] [***]");
    EXPECT_EQ(schwaerzen(""), "");
}

// Each test changes the environment and restores it afterwards.
class Laden : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {ENV_TOKEN, ENV_DATEI}) {
            const char* w = std::getenv(name);
            // An empty optional marks a variable that was not set, so TearDown removes it again
            // instead of setting it to empty text.
            alt.emplace_back(name, w ? std::optional<std::string>(w) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, wert] : alt) {
            if (wert) ::setenv(name.c_str(), wert->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    std::filesystem::path datei(const std::string& name, const std::string& inhalt) {
        std::filesystem::path p = ordner / name;
        // Binary mode keeps the line ends exactly as the tests spell them.
        std::ofstream(p, std::ios::binary) << inhalt;
        return p;
    }
    testhilfe::TempOrdner temp{"nimbo-token"};
    const std::filesystem::path ordner = temp.pfad();
    std::vector<std::pair<std::string, std::optional<std::string>>> alt;
};

TEST_F(Laden, ReadsTheTokenFileFormat) {
    // Comment, empty lines and token, with every kind of line end.
    for (const char* inhalt : {"\xEF\xBB\xBF# Kommentar\r\n\r\n   token-aus-datei-1  \r\n\n# noch einer\n",
                               "\xEF\xBB\xBF# Kommentar\r\r   token-aus-datei-1  \r\r# noch einer\r",
                               "# Kommentar\ntoken-aus-datei-1\r# noch einer\r\n", "token-aus-datei-1"}) {
        auto p = datei("t.txt", inhalt);
        EXPECT_EQ(laden(p).wert(), "token-aus-datei-1") << inhalt;
    }

    // A lone "\r" separates lines as well, so the second file has two tokens, not one long one.
    for (const char* inhalt : {"eins-eins-eins\nzwei-zwei-zwei\n", "eins-eins-eins\rzwei-zwei-zwei\r"}) {
        auto zwei = datei("zwei.txt", inhalt);
        EXPECT_EQ(fehlertext([&] { laden(zwei); }),
                  "Token-Datei " + zwei.string() + " muss genau eine Zeile mit dem Token enthalten.");
    }
    // Comments do not count, which leaves no token line; none is refused with the same text as
    // two.
    auto leer = datei("leer.txt", "# nur Kommentar\n");
    EXPECT_THAT(fehlertext([&] { laden(leer); }), HasSubstr("muss genau eine Zeile"));
    EXPECT_EQ(fehlertext([&] { laden(ordner / "fehlt.txt"); }),
              "Token-Datei " + (ordner / "fehlt.txt").string() + " ist nicht lesbar (No such file or directory).");
}

// A token is one line: a huge file named by mistake, or an endless device, is refused before it
// fills the memory, and the text names the file.
TEST_F(Laden, RefusesAHugeOrEndlessFile) {
    const std::filesystem::path gross = ordner / "gross.txt";
    // One byte over the limit, the smallest size that must be refused.
    testhilfe::grosse_datei(gross, core::GRENZE_HANDDATEI + 1);
    std::vector<std::filesystem::path> dateien = {gross};
    // Not every system offers an endless source; without one the large file is checked alone.
    if (const auto endlos = testhilfe::endlose_quelle()) dateien.push_back(*endlos);
    for (const std::filesystem::path& p : dateien)
        EXPECT_EQ(fehlertext([&] { laden(p); }), "Token-Datei " + p.string() + " ist zu groß (mehr als 8 MB).");
    // As large as the limit is still read: a token among blank lines.
    const std::string token = "token-aus-datei-1\n";
    // The token line takes 18 bytes and blanks fill the rest, so the file is exactly as large as
    // the limit.
    const std::filesystem::path genau = datei("genau.txt", token + std::string(core::GRENZE_HANDDATEI - token.size(), ' '));
    EXPECT_EQ(laden(genau).wert(), "token-aus-datei-1");
}

TEST_F(Laden, FollowsItsOrder) {
    auto datei_env = datei("env.txt", "token-aus-env-datei\n");
    auto gegeben = datei("gegeben.txt", "token-gegeben-0001\n");
    ::setenv(ENV_DATEI, datei_env.string().c_str(), 1);
    EXPECT_EQ(laden().wert(), "token-aus-env-datei");
    ::setenv(ENV_TOKEN, "  token-aus-env-0001 ", 1);
    EXPECT_EQ(laden().wert(), "token-aus-env-0001");
    // A path given by the caller comes before both variables, which are still set here.
    EXPECT_EQ(laden(gegeben).wert(), "token-gegeben-0001");
    ::setenv(ENV_TOKEN, "   ", 1);
    // A blank token variable counts as not set, and the search goes on to the file variable.
    EXPECT_EQ(laden().wert(), "token-aus-env-datei");
}

TEST_F(Laden, NamesTheDefaultFileWhenNothingIsFound) {
    EXPECT_EQ(STANDARD_DATEI.filename(), "m42-token.txt");
    EXPECT_EQ(STANDARD_DATEI.parent_path().filename(), ".tarvik");
    // A real token file would be found and loaded, so the error text can't be checked there; the
    // two checks of the name above still run.
    if (std::filesystem::exists(STANDARD_DATEI)) GTEST_SKIP() << "a default token file exists on this machine";
    EXPECT_EQ(fehlertext([] { laden(); }),
              "Kein API-Token gefunden. Bitte in Matrix42 ein API-Token anlegen (docs/TOKEN-ANLEGEN.md) und als Datei " +
                  STANDARD_DATEI.string() + " ablegen oder die Umgebungsvariable TARVIK_M42_TOKEN setzen.");
}

}  // namespace
}  // namespace nimbo
