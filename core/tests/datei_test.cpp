#include "core/datei.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <tuple>

#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "testhilfe/testhilfe.h"

namespace core {
namespace {

namespace fs = std::filesystem;

class Datei : public testing::Test {
protected:

    std::vector<std::string> namen() const {
        std::vector<std::string> n;
        for (const auto& e : fs::recursive_directory_iterator(ordner)) n.push_back(fs::relative(e.path(), ordner).generic_string());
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

// Two writers of one file at the same time, as two runs into one output folder are: each part
// goes to the writer's own temporary file, so the file is whole from one of them, never a mix.
TEST_F(Datei, TwoWritersInPartsOfOneFileDoNotMix) {
    const fs::path ziel = ordner / "aus" / "results.json";
    datei_schreiben(ziel, "alt");
    {
        DateiInTeilen a(ziel), b(ziel);
        a.anhaengen("[1");
        b.anhaengen("[2");
        a.anhaengen(", 1]");
        b.anhaengen(", 2]");
        EXPECT_EQ(datei_lesen(ziel), "alt") << "the target stays as it was until a writer is done";
        a.abschliessen();
        EXPECT_EQ(datei_lesen(ziel), "[1, 1]");
        b.abschliessen();
        EXPECT_EQ(datei_lesen(ziel), "[2, 2]");
    }
    {
        // A writer given up (a later block failed) leaves the file as it was.
        DateiInTeilen c(ziel);
        c.anhaengen("[3");
    }
    EXPECT_EQ(datei_lesen(ziel), "[2, 2]");
    EXPECT_EQ(namen(), (std::vector<std::string>{"aus", "aus/results.json"})) << "no temporary file remains";
    // Nothing written at all is an empty file, as datei_schreiben of an empty text.
    DateiInTeilen leer(ordner / "leer.csv");
    leer.abschliessen();
    EXPECT_EQ(datei_lesen(ordner / "leer.csv"), "");
}

TEST_F(Datei, AFileInPartsThatCannotReplaceItsTargetIsAnError) {
    // A folder at the target: the parts are written, the replacement fails.
    fs::create_directories(ordner / "blockiert" / "inhalt");
    {
        DateiInTeilen a(ordner / "blockiert");
        a.anhaengen("text");
        EXPECT_THROW(a.abschliessen(), DateiFehler);
    }
    EXPECT_EQ(namen(), (std::vector<std::string>{"blockiert", "blockiert/inhalt"})) << "no temporary file remains";
}

TEST(MitCrlf, EveryLoneLineFeedGetsItsCarriageReturn) {
    const std::tuple<const char*, char, const char*> faelle[] = {
        {"", '\0', ""},
        {"a\nb\n", '\0', "a\r\nb\r\n"},
        {"a\r\nb", '\0', "a\r\nb"},           // already CR LF: unchanged
        {"\n\n", '\0', "\r\n\r\n"},
        {"\nx", '\r', "\nx"},                  // the CR ended the part before
        {"\nx", 'a', "\r\nx"},
        {"a\rb", '\0', "a\rb"},                // a lone CR is no line feed
    };
    for (const auto& [text, davor, erwartet] : faelle) EXPECT_EQ(core::mit_crlf(text, davor), erwartet) << text;
}

// Files that follow the platform have CR LF on Windows and LF elsewhere, also when a CR LF is
// split between two parts; every other file keeps the text's bytes.
TEST_F(Datei, PlatformLineEndsOnlyWhereAsked) {
    const std::string plattform = core::PLATTFORM_CRLF ? "a\r\nb\r\nc\r\n" : "a\nb\nc\n";
    datei_schreiben(ordner / "p.txt", "a\nb\nc\n", core::Zeilenende::plattform);
    EXPECT_EQ(datei_lesen(ordner / "p.txt"), plattform);
    datei_schreiben(ordner / "t.txt", "a\nb\nc\n", core::Zeilenende::wie_im_text);
    EXPECT_EQ(datei_lesen(ordner / "t.txt"), "a\nb\nc\n");
    core::DateiInTeilen teile(ordner / "teile.txt", core::Zeilenende::plattform);
    for (const char* teil : {"a\n", "b\r", "\nc", "\n"}) teile.anhaengen(teil);
    teile.abschliessen();
    EXPECT_EQ(datei_lesen(ordner / "teile.txt"), core::PLATTFORM_CRLF ? "a\r\nb\r\nc\r\n" : "a\nb\r\nc\n");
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

// A file where a folder belongs (or the reverse) once surfaced as the library's "filesystem
// error: cannot create directories"; every helper words it with the path that failed.
TEST_F(Datei, SomethingInTheWayIsWordedWithThePath) {
    const fs::path datei = ordner / "datei";
    datei_schreiben(datei, "x");
    fs::create_directories(ordner / "ordner");
    const std::string angelegt = "Ordner kann nicht angelegt werden: ", geschrieben = "Datei kann nicht geschrieben werden: ";
    const std::pair<std::function<void()>, std::string> faelle[] = {
        {[&] { ordner_anlegen(datei); }, angelegt + datei.string() + " ("},
        {[&] { ordner_anlegen(datei / "unter"); }, angelegt + (datei / "unter").string() + " ("},
        {[&] { datei_schreiben(datei / "a.json", "{}"); }, angelegt + datei.string() + " ("},
        {[&] { datei_anhaengen(datei / "a.jsonl", "{}"); }, angelegt + datei.string() + " ("},
        {[&] { DateiInTeilen t(datei / "a.csv"); }, angelegt + datei.string() + " ("},
        {[&] { datei_schreiben(ordner / "ordner", "{}"); }, geschrieben + (ordner / "ordner").string() + " ("},
        {[&] { datei_schreiben(ordner / "ordner" / "", "{}"); }, geschrieben + (ordner / "ordner" / "").string() + " ("},
        {[&] { datei_anhaengen(ordner / "ordner", "{}"); }, geschrieben + (ordner / "ordner").string() + " ("},
        {[&] { datei_entfernen(ordner / "ordner"); },
         "Datei kann nicht entfernt werden: " + (ordner / "ordner").string() + " (ist ein Ordner)"},
    };
    for (const auto& [tun, beginn] : faelle) {
        const std::string text = testhilfe::fehlertext<DateiFehler>(tun);
        EXPECT_TRUE(text.starts_with(beginn)) << text;
        EXPECT_EQ(text.find("filesystem"), std::string::npos) << text;
    }
    EXPECT_EQ(datei_lesen(datei), "x");
    EXPECT_TRUE(fs::is_directory(ordner / "ordner"));
}

// A file small by nature is read with a limit: the first byte beyond it is refused, whether the
// system reports the size (a large sparse file) or not (an endless device), and the refusal
// names the file and the limit.
TEST_F(Datei, ReadingWithALimitRefusesTheFirstByteBeyondIt) {
    datei_schreiben(ordner / "100", std::string(100, 'x'));
    datei_schreiben(ordner / "101", std::string(101, 'x'));
    testhilfe::grosse_datei(ordner / "1-mb", MB);
    testhilfe::grosse_datei(ordner / "1-mb-1", MB + 1);
    struct Fall {
        fs::path pfad;
        std::size_t hoechstens;
        std::string grund;   // empty: read whole
    };
    std::vector<Fall> faelle = {
        {ordner / "100", 100, ""},
        {ordner / "101", 100, "mehr als 100 Bytes"},
        {ordner / "1-mb", MB, ""},
        {ordner / "1-mb-1", MB, "mehr als 1 MB"},
    };
    if (const std::optional<fs::path> endlos = testhilfe::endlose_quelle())
        faelle.push_back({*endlos, MB, "mehr als 1 MB"});
    for (const Fall& f : faelle) {
        if (f.grund.empty()) {
            EXPECT_EQ(datei_lesen(f.pfad, f.hoechstens).size(), f.hoechstens) << f.pfad;
            continue;
        }
        const std::string meldung = "Datei ist zu groß: " + f.pfad.string() + " (" + f.grund + ")";
        EXPECT_EQ(testhilfe::fehlertext<WertFehler>([&] { datei_lesen(f.pfad, f.hoechstens); }), meldung);
        EXPECT_EQ(testhilfe::fehlertext<WertFehler>([&] { json_datei_lesen(f.pfad, f.hoechstens); }), meldung);
    }
    EXPECT_THROW(datei_lesen(ordner / "fehlt", MB), DateiFehlt);
    EXPECT_THROW(datei_lesen(ordner, MB), DateiFehler);
}

// A target name the file system takes has a temporary name it takes too, beside the target:
// names of 230 to 255 bytes, the longest also in characters of two and three bytes, whose cut
// must not split one (and which Windows counts as fewer units than a share's server or wine's
// host counts bytes); two writers of such a target still get a temporary file each.
TEST_F(Datei, LongNamesAreWrittenWhereTheTargetFits) {
    std::string zwei, drei;
    for (int i = 0; i < 127; ++i) zwei += "\xC3\xA4";         // ä
    for (int i = 0; i < 84; ++i) drei += "\xE4\xB8\xAD";      // 中
    const std::string namen_[] = {std::string(230, 'n'), std::string(255, 'n'), "n" + zwei, "nnn" + drei};
    for (const std::string& name : namen_) {
        const fs::path ziel = ordner / pfad_aus_text(name);
        datei_schreiben(ziel, "ganz");
        EXPECT_EQ(datei_lesen(ziel), "ganz") << name.size();
        {
            DateiInTeilen a(ziel), b(ziel);
            a.anhaengen("a");
            b.anhaengen("b");
            std::vector<std::string> temporaer;
            for (const auto& e : fs::directory_iterator(ordner))
                if (e.path() != ziel) temporaer.push_back(pfad_text(e.path().filename()));
            ASSERT_EQ(temporaer.size(), 2u) << name.size();
            for (const std::string& t : temporaer) {
                EXPECT_TRUE(t.starts_with(".") && t.ends_with(".tmp")) << t;
                EXPECT_TRUE(gueltiges_utf8(t)) << t;
            }
            a.abschliessen();
            EXPECT_EQ(datei_lesen(ziel), "a");
            b.abschliessen();
            EXPECT_EQ(datei_lesen(ziel), "b");
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 1)
            << "no temporary file remains";
        fs::remove(ziel);
    }
}

TEST_F(Datei, PresenceAndRemoval) {
    datei_schreiben(ordner / "da.json", "{}");
    EXPECT_TRUE(vorhanden(ordner / "da.json"));
    EXPECT_TRUE(vorhanden(ordner));
    EXPECT_FALSE(vorhanden(ordner / "fehlt.json"));
    EXPECT_FALSE(vorhanden(ordner / "fehlt" / "a.json"));
    EXPECT_FALSE(vorhanden(ordner / "da.json" / "a.json"));   // a file on the way: nothing there
#ifndef _WIN32
    // A name longer than any the system allows: it cannot tell, which is no "not there".
    EXPECT_THROW(vorhanden(ordner / std::string(300, 'x')), DateiFehler);
#endif
    EXPECT_TRUE(datei_entfernen(ordner / "da.json"));
    EXPECT_FALSE(datei_entfernen(ordner / "da.json"));
    EXPECT_FALSE(vorhanden(ordner / "da.json"));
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
