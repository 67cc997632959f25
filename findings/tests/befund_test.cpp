/*
 * Builds finding rows with row() from loose JSON values, from a short-key entry or from a Befund,
 * and checks the seven ZELTA_ strings that come out: key order, trimming, colour words and
 * clipping. The Befund tests check that zugeschnitten() and ampel_setzen() agree with row(), so a
 * finding stored in between gives the same row. The file tests send rows through
 * befunde_schreiben() and befunde_lesen() in a temporary folder and compare exact bytes, exception
 * types and messages.
 */
#include "findings/befund.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/pfad.h"
#include "core/text.h"
#include "testhilfe/testhilfe.h"

namespace {

namespace json = boost::json;
using befunde::row;

// Leaves everything after the title null, so a case varies only the title's value.
json::object nur_titel(const json::value& titel) {
    return row("Add-on", titel, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// n counts copies of teil, not bytes: "ä" taken 3 times is 3 code points but 6 bytes in UTF-8.
std::string wiederholt(std::string_view teil, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += teil;
    return s;
}

TEST(Befundzeile, KeysInFileOrderAllStrings) {
    json::object z = row("Orsa", "Titel", 42, "red", "Bereich", "Grund", "Tun");
    const char* erwartet[] = {"ZELTA_Titel",   "ZELTA_AddOn",       "ZELTA_Objekt",    "ZELTA_Ampel",
                              "ZELTA_Bereich", "ZELTA_Begruendung", "ZELTA_Empfehlung"};
    // Has to stop the test on a mismatch: the loop below indexes the seven expected keys with i,
    // and an eighth key would read past them.
    ASSERT_EQ(z.size(), 7u);
    std::size_t i = 0;
    // A boost::json object iterates in insertion order, so this checks the order in which the keys
    // were added. The title comes before the add-on here, although row() takes the add-on first.
    for (const auto& [k, v] : z) {
        EXPECT_EQ(k, erwartet[i++]);
        EXPECT_TRUE(v.is_string());
    }
    EXPECT_EQ(z.at("ZELTA_AddOn"), "Orsa");
    EXPECT_EQ(z.at("ZELTA_Objekt"), "42");
    EXPECT_EQ(z.at("ZELTA_Ampel"), "Rot");
}

TEST(Befundzeile, TrafficLightWords) {
    // Only an exact key is translated. " red " is trimmed but stays "red" instead of becoming Rot,
    // null and blank text count as grey, and other values are kept as text, so 3 gives "3".
    const std::pair<json::value, const char*> faelle[] = {
        {"red", "Rot"},   {"yellow", "Gelb"}, {"green", "Grün"}, {"grey", "Grau"},  {"gray", "Grau"},
        {"Gelb", "Gelb"}, {"blue", "blue"},   {"Red", "Red"},    {nullptr, "Grau"}, {"", "Grau"},
        {"   ", "Grau"},  {" red ", "red"},   {3, "3"},
    };
    for (const auto& [ampel, wort] : faelle) {
        json::object z = row("A", "T", "O", ampel, "B", "G", "E");
        EXPECT_EQ(z.at("ZELTA_Ampel"), wort) << json::serialize(ampel);
    }
}

TEST(Befundzeile, NormalisesValues) {
    // Blanks outside ASCII go too, here U+00A0, U+3000 and U+2003 around the x. Numbers and truth
    // values become text, with true written as "True".
    const std::pair<json::value, const char*> faelle[] = {
        {"  Titel mit Rand \t", "Titel mit Rand"},
        {"   ", ""},
        {"\u00a0\u3000x\u2003", "x"},
        {nullptr, ""},
        {42, "42"},
        {2.5, "2.5"},
        {true, "True"},
    };
    for (const auto& [titel, text] : faelle) EXPECT_EQ(nur_titel(titel).at("ZELTA_Titel"), text);
}

TEST(Befundzeile, ClipsEachFieldAtItsLimit) {
    for (const auto& feld : befunde::FELDER) {
        // Both sides of the limit: one below and the limit itself are kept whole, one above and
        // far above are cut.
        for (std::size_t laenge : {feld.grenze - 1, feld.grenze, feld.grenze + 1, feld.grenze + 500}) {
            // Umlauts make bytes and code points differ, so a byte count would fail here.
            const std::string text = wiederholt("ä", laenge);
            json::value werte[7];
            for (auto& w : werte) w = "x";
            // The position of feld in FELDER, taken from its address. This works only because the
            // loop takes feld by reference; a copy would lie outside the array.
            std::size_t i = &feld - befunde::FELDER.data();
            werte[i] = text;
            // row takes the add-on first; FELDER starts with the title.
            json::object z = row(werte[1], werte[0], werte[2], werte[3], werte[4], werte[5], werte[6]);
            const std::string ergebnis(z.at(feld.schluessel).as_string());
            if (laenge <= feld.grenze) {
                EXPECT_EQ(ergebnis, text) << feld.schluessel << " " << laenge;
            } else {
                // The "…" counts towards the limit: a field with limit 100 keeps 99 characters and
                // has "…" as its 100th.
                EXPECT_EQ(core::laenge(ergebnis), feld.grenze) << feld.schluessel;
                EXPECT_EQ(ergebnis, wiederholt("ä", feld.grenze - 1) + "…") << feld.schluessel;
            }
        }
    }
}

TEST(Befundzeile, ShortKeyEntryWithMissingKeys) {
    // The entry gives no reason, which must come out as an empty string and not as an error.
    json::object eintrag{{"titel", "Fehlerspitze"}, {"ampel", "yellow"}, {"objekt", 7}};
    json::object z = befunde::row_aus_eintrag("Log-Auswertung", eintrag);
    EXPECT_EQ(z.at("ZELTA_Titel"), "Fehlerspitze");
    EXPECT_EQ(z.at("ZELTA_AddOn"), "Log-Auswertung");
    EXPECT_EQ(z.at("ZELTA_Objekt"), "7");
    EXPECT_EQ(z.at("ZELTA_Ampel"), "Gelb");
    EXPECT_EQ(z.at("ZELTA_Begruendung"), "");
}

// A finding is cut once: a text the tools have already cut (nimbo keeps its findings cut in
// ergebnis.json, the merger reads them back) gives the bytes of cutting the original.
TEST(Befund, TheClipRuleCutsOnce) {
    // A pointer to member picks the field that a case fills, so one loop covers fields with
    // different limits.
    const struct {
        std::string befunde::Befund::*feld;
        std::string text;
        std::string erwartet;
    } faelle[] = {
        {&befunde::Befund::begruendung, wiederholt("x", 1001), wiederholt("x", 999) + "…"},
        // Blanks go before the cut: 255 letters after two blanks are kept whole.
        {&befunde::Befund::titel, "  " + wiederholt("x", 255), wiederholt("x", 255)},
        // A cut right after a blank keeps the blank before "…", and cutting again keeps both.
        {&befunde::Befund::titel, wiederholt("x", 253) + " yz", wiederholt("x", 253) + " …"},
        {&befunde::Befund::empfehlung, wiederholt("ö", 101), wiederholt("ö", 99) + "…"},
        {&befunde::Befund::ampel_text, wiederholt("b", 101), wiederholt("b", 99) + "…"},
    };
    for (const auto& f : faelle) {
        befunde::Befund b{"Add-on", "T", "O", befunde::Ampel::gelb, "B", "G", "E"};
        b.*f.feld = f.text;
        const befunde::Befund einmal = befunde::zugeschnitten(b);
        EXPECT_EQ(einmal.*f.feld, f.erwartet) << f.text;
        // Cutting again must change nothing. 253 x and " yz" are 256 characters and become 253 x,
        // a blank and "…", exactly 255; the second pass has nothing to cut, and the blank no
        // longer stands at the end where it would be trimmed.
        EXPECT_EQ(befunde::zugeschnitten(einmal), einmal) << f.text;
        // Holds only while row() and zugeschnitten() use the same limits and both trim before they
        // cut.
        EXPECT_EQ(json::serialize(row(einmal)), json::serialize(row(b))) << f.text;
    }
}

// The colour of a finding read from a file: a key is a colour, anything else that is not blank
// is kept as the add-on wrote it, so that the row shows it unchanged.
TEST(Befund, ColourFromAFileValue) {
    const struct {
        json::value wert;
        befunde::Ampel ampel;
        const char* text;
        const char* wort;
    } faelle[] = {
        {"red", befunde::Ampel::rot, "", "Rot"},     {"gray", befunde::Ampel::grau, "", "Grau"},
        {"green", befunde::Ampel::gruen, "", "Grün"}, {"Gelb", befunde::Ampel::grau, "Gelb", "Gelb"},
        {" red ", befunde::Ampel::grau, "red", "red"}, {3, befunde::Ampel::grau, "3", "3"},
        {nullptr, befunde::Ampel::grau, "", "Grau"},  {"  ", befunde::Ampel::grau, "", "Grau"},
    };
    for (const auto& f : faelle) {
        // Starts as rot with a leftover "alt" in the last field, so a value such as "gray" has to
        // replace the colour and leave no old text behind.
        befunde::Befund b{"A", "T", "O", befunde::Ampel::rot, "B", "G", "E", "alt"};
        befunde::ampel_setzen(b, f.wert);
        EXPECT_EQ(b.ampel, f.ampel) << json::serialize(f.wert);
        EXPECT_EQ(b.ampel_text, f.text) << json::serialize(f.wert);
        // A text that is not empty wins over the colour: "Gelb" sets grau, yet the row shows Gelb.
        EXPECT_EQ(row(b).at("ZELTA_Ampel"), f.wort) << json::serialize(f.wert);
    }
}

class Befunddatei : public ::testing::Test {
protected:
    // Declared before ordner, which is initialised from it; members are built in this order.
    testhilfe::TempOrdner temp{"befund_test"};
    const std::filesystem::path ordner = temp.pfad();

    // Binary mode keeps line ends untranslated on Windows, so the comparison is one of exact
    // bytes.
    static std::string lesen(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(Befunddatei, CompactUtf8WithoutEscapes) {
    json::array zeilen{row("Kelmar", "Größe \"prüfen\"", "Maß", "green", "Übersicht", "a\nb", "—"),
                       row("SLA-Bericht", "T", "O", "red", "B", "G", "E")};
    // The folder neu does not exist yet, so befunde_schreiben() has to create it.
    const auto pfad = ordner / "neu" / "befunde.json";
    befunde::befunde_schreiben(pfad, zeilen);
    // One line, with a blank after each comma and colon. Quotes and the newline are escaped
    // because JSON requires it; umlauts and the dash stay as UTF-8.
    EXPECT_EQ(lesen(pfad),
              "[{\"ZELTA_Titel\": \"Größe \\\"prüfen\\\"\", \"ZELTA_AddOn\": \"Kelmar\", "
              "\"ZELTA_Objekt\": \"Maß\", \"ZELTA_Ampel\": \"Grün\", \"ZELTA_Bereich\": \"Übersicht\", "
              "\"ZELTA_Begruendung\": \"a\\nb\", \"ZELTA_Empfehlung\": \"—\"}, "
              "{\"ZELTA_Titel\": \"T\", \"ZELTA_AddOn\": \"SLA-Bericht\", \"ZELTA_Objekt\": \"O\", "
              "\"ZELTA_Ampel\": \"Rot\", \"ZELTA_Bereich\": \"B\", \"ZELTA_Begruendung\": \"G\", "
              "\"ZELTA_Empfehlung\": \"E\"}]");
    EXPECT_EQ(befunde::befunde_lesen(pfad), zeilen);
}

TEST_F(Befunddatei, ReadsWithByteOrderMarkAndRejectsOtherShapes) {
    std::filesystem::create_directories(ordner);
    const auto mit_bom = ordner / "bom.json";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(mit_bom, std::ios::binary) << "\xEF\xBB\xBF[{\"ZELTA_Titel\": \"Tür\"}]";
    EXPECT_EQ(befunde::befunde_lesen(mit_bom).at(0).at("ZELTA_Titel"), "Tür");

    // An object instead of a list, a list of numbers, and text that breaks off all give
    // WertFehler; a missing file has its own type, DateiFehlt.
    for (const char* inhalt : {"{\"befunde\": []}", "[1, 2]", "[{\"a\": 1"}) {
        const auto p = ordner / "falsch.json";
        std::ofstream(p, std::ios::binary) << inhalt;
        EXPECT_THROW(befunde::befunde_lesen(p), core::WertFehler) << inhalt;
    }
    EXPECT_THROW(befunde::befunde_lesen(ordner / "fehlt.json"), core::DateiFehlt);
}

// A message names the file as the user wrote it, umlauts and all, on every system.
TEST_F(Befunddatei, MessagesNameAFileOutsideAsciiInUtf8) {
    const std::string name = core::pfad_text(ordner) + "/März/Prüfung.json";
    // Columns count from 1, blanks included: in the last case the stray x is the eighth character.
    const std::pair<const char*, std::string> faelle[] = {
        {"{\"befunde\": []}", name + ": eine Befunddatei muss eine JSON-Liste sein"},
        {"[1]", name + ": jeder Befund muss ein JSON-Objekt sein"},
        {"[{\"a\": x]", name + ": ungültiges JSON in Zeile 1, Spalte 8: Syntaxfehler"},
    };
    for (const auto& [inhalt, meldung] : faelle) {
        // The folder März is not made beforehand, so this call has to create it. Each case
        // overwrites the file of the one before.
        core::datei_schreiben(core::pfad_aus_text(name), inhalt);
        EXPECT_EQ(testhilfe::fehlertext<core::WertFehler>([&] { befunde::befunde_lesen(core::pfad_aus_text(name)); }),
                  meldung)
            << inhalt;
    }
}

}  // namespace
