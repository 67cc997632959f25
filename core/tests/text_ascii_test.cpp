// The byte-level helpers: ASCII lower case, hexadecimal digits, the repair of invalid UTF-8,
// the folding of text for an ASCII console, the place of the first invalid byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/text.h"

TEST(KleinAscii, OnlyTheAsciiLettersChange) {
    // Umlauts and other UTF-8 stay byte for byte: ids and keywords are compared as ASCII.
    EXPECT_EQ(core::klein_ascii(std::string("ID-ÄbC_Z@[`{")), "id-Äbc_z@[`{");
    EXPECT_EQ(core::klein_ascii('A'), 'a');
    EXPECT_EQ(core::klein_ascii('\xC4'), '\xC4');
}

TEST(IstZiffer, TheTenAsciiDigitsAndNoOtherByte) {
    for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(core::ist_ziffer(c)) << c;
    // The neighbours in ASCII, letters, and the bytes of other digits: '²' in Latin-1 and the
    // lead byte of an Arabic-Indic digit in UTF-8.
    for (char c : {'/', ':', ' ', 'a', 'O', '\0', '\xB2', '\xD9', '\x7F'}) EXPECT_FALSE(core::ist_ziffer(c)) << int(c);
}

TEST(Hex, DigitsAndFixedWidth) {
    struct Fall {
        std::uint64_t wert;
        int stellen;
        core::Hex form;
        const char* text;
    };
    const Fall faelle[] = {
        {0xAB, 2, core::Hex::klein, "ab"},
        {0xAB, 2, core::Hex::gross, "AB"},
        {0x7, 4, core::Hex::klein, "0007"},                         // zero-padded
        {0x12345, 4, core::Hex::klein, "2345"},                     // only the low digits
        {0xFEDCBA9876543210, 16, core::Hex::gross, "FEDCBA9876543210"},  // a whole 64-bit word
    };
    for (const Fall& f : faelle) {
        std::string aus = "x";
        core::hex_anhaengen(aus, f.wert, f.stellen, f.form);
        EXPECT_EQ(aus, std::string("x") + f.text) << f.text;
    }
    EXPECT_EQ(core::hex_ziffer(0x1F), 'f');
}

TEST(Utf8Ersetzt, EachInvalidByteBecomesOneReplacement) {
    const std::pair<std::string, std::string> faelle[] = {
        {"Grüße", "Grüße"},                              // valid text unchanged
        {"M\xFCller", "M\xEF\xBF\xBDller"},              // Latin-1 ü
        {"a\xC3", "a\xEF\xBF\xBD"},                      // sequence cut off at the end
        {"\xE2\x82x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},      // a broken three-byte sequence: two bytes
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong form of '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
    };
    for (const auto& [roh, text] : faelle) {
        EXPECT_EQ(core::utf8_ersetzt(roh), text);
        EXPECT_TRUE(core::gueltiges_utf8(core::utf8_ersetzt(roh)));
    }
}

TEST(AsciiFalten, ReplacesWhatTheTableNamesAndPassesEveryOtherByte) {
    constexpr core::AsciiErsatz TABELLE[] = {{U'ä', "ae"}, {U'→', "->"}, {U'😀', ":-)"}, {U'ß', ""}};
    const std::pair<std::string, std::string> faelle[] = {
        {"Bär → Maß", "Baer -> Ma"},                 // two- and three-byte forms; an empty replacement
        {"gut 😀", "gut :-)"},                        // a four-byte form
        {"é € Ü", "é € Ü"},                          // not in this table: unchanged
        {"\xFC" "ber", "\xFC" "ber"},                // Latin-1 byte: passes as it is
        {"x\xA4y", "x\xA4y"},                        // a stray continuation byte
        {"Ende \xE2\x86", "Ende \xE2\x86"},          // an arrow cut off at the end of the text
        {"", ""},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(core::ascii_falten(ein, TABELLE), aus) << ein;
    // The caller's table decides: without entries nothing changes.
    EXPECT_EQ(core::ascii_falten("Bär → Maß", {}), "Bär → Maß");
}

TEST(Utf8Fehlerstelle, TheOffsetOfTheFirstInvalidByteOnBothSidesOfAnEightByteWord) {
    constexpr std::size_t KEINE = std::string_view::npos;
    const std::pair<std::string, std::size_t> faelle[] = {
        {"", KEINE},
        {"abcdefghij", KEINE},
        {"Grüße aus Köln, 12345678 ü", KEINE},
        {"abcdefgh\xFF", 8},              // right after a whole ASCII word
        {"abcdefg\xC3", 7},               // a sequence cut off at the end
        {"12345678ü\xFF", 10},             // after a valid two-byte sequence
        {"x\xE2\x82y", 1},                 // a broken three-byte sequence
        {"\xC0\xAF", 0},                   // an overlong form
        {"abcdefghijklmno\xED\xA0\x80", 15},  // a surrogate
    };
    for (const auto& [text, stelle] : faelle) EXPECT_EQ(core::utf8_fehlerstelle(text), stelle) << text;
}
