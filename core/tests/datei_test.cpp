#include "core/datei.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/fehler.h"
#include "core/json.h"
#include "testhilfe/testhilfe.h"

namespace core {
namespace {

namespace fs = std::filesystem;

class Datei : public testing::Test {
protected:

    std::vector<std::string> namen() const {
        std::vector<std::string> n;
        for (const auto& e : fs::recursive_directory_iterator(ordner)) n.push_back(fs::relative(e.path(), ordner).string());
        std::sort(n.begin(), n.end());
        return n;
    }

    testhilfe::TempOrdner temp{"datei_test"};
    const fs::path ordner = temp.pfad();
};

TEST_F(Datei, WriteCreatesParentsAndReplacesWithoutLeftovers) {
    const fs::path ziel = ordner / "a" / "b" / "befunde.json";
    const std::string binaer("\0\xFF\r\n\xC3\xA4", 6);
    datei_schreiben(ziel, binaer);
    EXPECT_EQ(datei_lesen(ziel), binaer) << "bytes are written as they are";
    datei_schreiben(ziel, "neu");
    EXPECT_EQ(datei_lesen(ziel), "neu");
    datei_schreiben(ziel, "");
    EXPECT_EQ(datei_lesen(ziel), "");
    EXPECT_EQ(namen(), (std::vector<std::string>{"a", "a/b", "a/b/befunde.json"})) << "no temporary file remains";
}

TEST_F(Datei, PartsAreWrittenAsOneFile) {
    const fs::path ziel = ordner / "teile" / "ereignisse.csv";
    datei_schreiben(ziel, "alt und lang");
    const std::string_view teile[] = {"\xEF\xBB\xBF" "kopf\r\n", "", "a;b\r\n", "c;d\r\n"};
    datei_schreiben(ziel, teile);
    EXPECT_EQ(datei_lesen(ziel), "\xEF\xBB\xBF" "kopf\r\na;b\r\nc;d\r\n");
    datei_schreiben(ziel, std::span<const std::string_view>());
    EXPECT_EQ(datei_lesen(ziel), "");
    EXPECT_EQ(namen(), (std::vector<std::string>{"teile", "teile/ereignisse.csv"})) << "no temporary file remains";
}

TEST_F(Datei, FailedWriteKeepsTheOldFile) {
    const fs::path ziel = ordner / "x.json";
    datei_schreiben(ziel, "alt");
    // A folder at the target makes the rename fail after the temporary file was written.
    const fs::path blockiert = ordner / "ordner";
    fs::create_directories(blockiert / "inhalt");
    EXPECT_THROW(datei_schreiben(blockiert, "neu"), DateiFehler);
    EXPECT_EQ(datei_lesen(ziel), "alt");
    EXPECT_EQ(namen(), (std::vector<std::string>{"ordner", "ordner/inhalt", "x.json"}));
}

TEST_F(Datei, AppendCreatesAndExtends) {
    const fs::path ziel = ordner / "log" / "lauf.txt";
    datei_anhaengen(ziel, "eins\n");
    datei_anhaengen(ziel, "zwei\n");
    EXPECT_EQ(datei_lesen(ziel), "eins\nzwei\n");
}

TEST_F(Datei, MissingFileAndFolderAreTypedErrors) {
    EXPECT_EQ(testhilfe::fehlertext<DateiFehlt>([&] { datei_lesen(ordner / "fehlt.json"); }),
              "Datei nicht gefunden: " + (ordner / "fehlt.json").string());
    EXPECT_THROW(datei_lesen(ordner), DateiFehler);
}

TEST_F(Datei, JsonFileRoundTripsWithoutByteOrderMark) {
    const fs::path ziel = ordner / "ergebnis.json";
    const json::value wert = json_lesen(R"({"titel": "Prüfung – ok", "n": 2})");
    json_schreiben(ziel, wert, JsonForm::eingerueckt(2));
    EXPECT_EQ(datei_lesen(ziel), "{\n  \"titel\": \"Prüfung – ok\",\n  \"n\": 2\n}");
    EXPECT_EQ(json_datei_lesen(ziel), wert);
}

TEST_F(Datei, JsonErrorsNameTheFile) {
    const fs::path fixture = testhilfe::quelltext() / "core/tests/daten/abgeschnitten.json";
    EXPECT_EQ(testhilfe::fehlertext<WertFehler>([&] { json_datei_lesen(fixture); }),
              fixture.string() +
                  ": ungültiges JSON in Zeile 3, Spalte 27: unerwartetes Ende, der Text ist unvollständig");
}

}  // namespace
}  // namespace core
