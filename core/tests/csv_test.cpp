#include "core/csv.h"

#include <gtest/gtest.h>

#include "core/datei.h"
#include "core/fehler.h"
#include "testhilfe/testhilfe.h"

namespace core {
namespace {

TEST(CsvSchreiben, QuotesOnlyWhatNeedsIt) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"plain", "plain"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"er sagte \"ja\"", "\"er sagte \"\"ja\"\"\""},
        {"zwei\nzeilen", "\"zwei\nzeilen\""},
        {"cr\r", "\"cr\r\""},
        {"komma, punkt. 'x' äöü", "komma, punkt. 'x' äöü"},
        {" blank ", " blank "},
    };
    for (auto [zelle, erwartet] : faelle) EXPECT_EQ(csv_zelle(zelle), erwartet) << zelle;
}

// A team named "=1+2" showed as 3 in a spreadsheet: every cell that would begin a formula gets
// an apostrophe, while the numbers the tools write, negative ones too, stay values.
TEST(CsvSchreiben, CellsThatWouldBeFormulasBecomeText) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"=1+2", "'=1+2"},
        {"+49 30 1234", "'+49 30 1234"},
        {"-1+2", "'-1+2"},
        {"@SUMME(A1)", "'@SUMME(A1)"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1+1", "\"'\r=1+1\""},          // quoted for the CR, the apostrophe inside
        {"=A1;B1", "\"'=A1;B1\""},
        {"=\"x\"", "\"'=\"\"x\"\"\""},
        {"-", "'-"},
        {"--5", "'--5"},
        {"-5,", "'-5,"},
        {"-,5", "'-,5"},
        {"-1e", "'-1e"},
        // Numbers as the tools write them.
        {"-45,0", "-45,0"},
        {"-3", "-3"},
        {"-0.5", "-0.5"},
        {"-1.5e-05", "-1.5e-05"},
        {"12,5", "12,5"},
        {"2026-03-02T09:00:00", "2026-03-02T09:00:00"},
        // Only the beginning counts.
        {"a=1+2", "a=1+2"},
        {" =1+2", " =1+2"},
    };
    for (auto [zelle, text] : faelle) EXPECT_EQ(csv_zelle(zelle), text) << zelle;
}

// Raw NUL bytes and invalid UTF-8 from the input never reach the file; the formula rule sees the
// cell as the file holds it.
TEST(CsvSchreiben, CellsAreValidUtf8WithoutNul) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string_view> faelle[] = {
        {"a\0b"s, "ab"},
        {"\0\0"s, ""},
        {"\0=1+1"s, "'=1+1"},
        {"M\xFCller"s, "M\xEF\xBF\xBDller"},
        {"\xC3(;x"s, "\"\xEF\xBF\xBD(;x\""},
        {"gr\xC3\xBC\xC3\x9F"s, "gr\xC3\xBC\xC3\x9F"},
    };
    for (const auto& [zelle, text] : faelle) EXPECT_EQ(csv_zelle(zelle), text) << zelle;
    const std::string_view zeile[] = {"=1+2", "-45,0", std::string_view("x\0y", 3)};
    std::string aus;
    csv_zeile_anhaengen(aus, zeile);
    EXPECT_EQ(aus, "'=1+2;-45,0;xy\r\n");
    // A row whose only cell was NUL bytes keeps its line.
    const std::vector<CsvZeile> zeilen = {{"ID"}, {std::string(3, '\0')}, {"1"}};
    EXPECT_EQ(csv_lesen(csv_text(zeilen)).zeilen.size(), 2u);
    EXPECT_EQ(csv_text({{"=HYPERLINK(\"http://x\")", "3"}}), std::string(CSV_BOM) + "\"'=HYPERLINK(\"\"http://x\"\")\";3\r\n");
}

TEST(CsvSchreiben, FileHasMarkSeparatorAndCrLf) {
    EXPECT_EQ(csv_text({{"a", "b"}, {"1;2", ""}, {}, {""}}),
              "\xEF\xBB\xBF" "a;b\r\n\"1;2\";\r\n\r\n\"\"\r\n");
    EXPECT_EQ(csv_text({}), "\xEF\xBB\xBF");
}

TEST(CsvSchreiben, RowAppendedAloneIsTheRowOfTheWholeText) {
    // Large tables are written row by row; their text must not differ from csv_text's.
    const std::vector<CsvZeile> zeilen = {{"a", "b;c", "d\"e"}, {""}, {}, {"", ""}, {"x\ny"}};
    std::string aus(CSV_BOM);
    for (const CsvZeile& zeile : zeilen) {
        std::vector<std::string_view> zellen(zeile.begin(), zeile.end());
        csv_zeile_anhaengen(aus, zellen);
    }
    EXPECT_EQ(aus, csv_text(zeilen));
}

TEST(CsvLesen, ReadsHeaderAndRows) {
    struct Fall {
        std::string_view text;
        CsvZeile kopf;
        std::vector<CsvZeile> zeilen;
    };
    const Fall faelle[] = {
        {"\xEF\xBB\xBF" "a;b\r\n1;2\r\n", {"a", "b"}, {{"1", "2"}}},
        {"a;b\n1;2\n3", {"a", "b"}, {{"1", "2"}, {"3"}}},
        {"a;b\r\n\"x;y\";\"er sagte \"\"ja\"\"\"\r\n", {"a", "b"}, {{"x;y", "er sagte \"ja\""}}},
        {"a\r\n\"zwei\r\nzeilen\"\r\n\"\"\r\n", {"a"}, {{"zwei\r\nzeilen"}, {""}}},
        {"a;b\r\n\r\n;\r\n", {"a", "b"}, {{"", ""}}},      // empty lines carry no row
        {"a;b;c\r\n1\r\n1;2;3;4\r\n", {"a", "b", "c"}, {{"1"}, {"1", "2", "3", "4"}}},
        {"a\r\n5\" Disk\r\n", {"a"}, {{"5\" Disk"}}},      // a quote inside a cell is a character
        {"", {}, {}},
        {"\xEF\xBB\xBF", {}, {}},
        {"x;y", {"x", "y"}, {}},
    };
    for (const Fall& f : faelle) {
        const CsvTabelle t = csv_lesen(f.text);
        EXPECT_EQ(t.kopf, f.kopf) << f.text;
        EXPECT_EQ(t.zeilen, f.zeilen) << f.text;
    }
}

TEST(CsvLesen, MalformedQuotingIsAnError) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"a\r\n\"offen\r\nweiter", "CSV: Anführungszeichen aus Zeile 2 wird nicht geschlossen"},
        {"a\r\n\"zu\"x\r\n", "CSV: Zeichen nach dem schließenden Anführungszeichen in Zeile 2"},
    };
    for (auto [text, meldung] : faelle) {
        try {
            csv_lesen(text);
            ADD_FAILURE() << text;
        } catch (const WertFehler& f) {
            EXPECT_EQ(f.what(), meldung);
        }
    }
}

TEST(Csv, WrittenRowsReadBack) {
    const std::vector<CsvZeile> zeilen = {
        {"zeit", "text", "wer"},
        {"2025-12-26T08:00:00", "Fehler; \"kritisch\"\r\nZeile 2", "Müller"},
        {"", "", "x"},
    };
    const testhilfe::TempOrdner ordner("csv_test");
    const auto pfad = ordner / "rund.csv";
    csv_schreiben(pfad, zeilen);
    const CsvTabelle t = csv_lesen(datei_lesen(pfad));
    EXPECT_EQ(t.kopf, zeilen[0]);
    EXPECT_EQ(t.zeilen, std::vector<CsvZeile>(zeilen.begin() + 1, zeilen.end()));
}

}  // namespace
}  // namespace core
