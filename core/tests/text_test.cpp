/*
 * Checks helpers that measure, cut, strip, lower-case, shorten, split and join UTF-8 text. Lengths
 * and cut positions count code points, while the place of an invalid byte is a byte offset.
 * Invalid bytes are treated differently by purpose: measuring and cutting keep them, the validity
 * check rejects them, and the output text replaces them. The tests share no state and can run in
 * any order.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(Text, MeasuresAndCutsInCodePoints) {
    const std::string_view text = "Grüße 😀!";   // 8 code points, 13 bytes
    EXPECT_EQ(laenge(text), 8u);
    EXPECT_EQ(anfang(text, 3), "Grü");
    EXPECT_EQ(anfang(text, 100), text);
    // Start and count are code points: six of them lie before the emoji, which begins at byte 8.
    // Without a count the rest of the text is taken, and a start beyond the end gives an empty
    // text.
    EXPECT_EQ(teil(text, 6, 1), "😀");
    EXPECT_EQ(teil(text, 4), "e 😀!");
    EXPECT_EQ(teil(text, 20), "");
    // A stray byte counts as one code point and is kept as it is.
    EXPECT_EQ(laenge("a\xFF" "b"), 3u);
    EXPECT_EQ(anfang("a\xFF" "b", 2), "a\xFF");
    // The stray byte 0xFF becomes 0xDC00 + 0xFF = 0xDCFF, a surrogate value that valid UTF-8
    // cannot yield, so utf8 can turn it back into the same single byte.
    const std::vector<char32_t> punkte = code_points("a\xFF\xC3\xA4");
    EXPECT_EQ(punkte, (std::vector<char32_t>{U'a', 0xDCFF, U'ä'}));
    EXPECT_EQ(utf8(std::u32string(punkte.begin(), punkte.end())), "a\xFF\xC3\xA4") << "decoding loses nothing";
}

TEST(Text, RecognisesValidUtf8Only) {
    // In the last row the first sequence would decode to 0x110000, just past U+10FFFF, the second
    // has the lead byte of a five-byte form, and the third is a continuation byte without a lead.
    const std::pair<std::string_view, bool> faelle[] = {
        {"", true}, {"abc", true}, {"äöü€😀", true},
        {"\xC3", false}, {"\xC3\x28", false}, {"\xC0\xAF", false},   // cut, bad continuation, overlong
        {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false},            // overlong, surrogate
        {"\xF4\x90\x80\x80", false}, {"\xF8\x88\x80\x80\x80", false}, {"\x80", false},
    };
    for (auto [text, gueltig] : faelle) EXPECT_EQ(gueltiges_utf8(text), gueltig) << text;
}

// The checks skip plain ASCII eight bytes at a time: a sequence must be judged alike wherever it
// stands, on both sides of a word's edge, and a text that needs no change is not copied.
TEST(Text, Utf8CheckAndOutputTextAlikeAtEveryPosition) {
    using namespace std::string_literals;
    // The NUL needs the s suffix: built from a plain literal, the string would end before it and
    // be empty.
    const std::pair<std::string, bool> folgen[] = {
        {"ä", true}, {"€", true}, {"😀", true}, {"\x7f", true}, {"\0"s, true},
        {"\xFF", false}, {"\x80", false}, {"\xC3", false}, {"\xE2\x82", false}, {"\xED\xA0\x80", false},
        {"\xC0\xAF", false}, {"\xF4\x90\x80\x80", false},
    };
    for (const auto& [folge, gueltig] : folgen) {
        // At position 7 the two bytes of "ä" fall on both sides of the first word's edge. The rest
        // puts the sequence at the text's end, one byte before it, or ahead of more than a whole
        // word.
        for (std::size_t stelle = 0; stelle < 18; ++stelle) {
            for (std::size_t rest : {0u, 1u, 9u}) {
                const std::string text = std::string(stelle, 'x') + folge + std::string(rest, 'y');
                const std::string name = testing::PrintToString(text);
                EXPECT_EQ(gueltiges_utf8(text), gueltig) << name;
                // A cut or broken sequence is reported at its first byte, not where the
                // continuation is missing.
                EXPECT_EQ(utf8_fehlerstelle(text), gueltig ? std::string_view::npos : stelle) << name;
                std::string puffer;
                const std::string_view aus = ausgabe_text(text, puffer);
                std::string erwartet = utf8_ersetzt(text);
                // NUL is valid UTF-8 but has no place in output text, so that case passes the
                // check and still needs a changed copy.
                std::erase(erwartet, '\0');
                EXPECT_EQ(aus, erwartet) << name;
                if (erwartet == text) {
                    EXPECT_EQ(aus.data(), text.data()) << name;
                }
            }
        }
    }
}

TEST(Text, StripRemovesUnicodeWhiteSpaceAtBothEnds) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"  Titel \t\r\n", "Titel"},
        {"\u00A0\u2000\u2003\u200A\u3000x y\u2028\u2029\u202F\u205F\u1680\u0085\u000B\u000C", "x y"},
        {"   ", ""},
        {"", ""},
        {"\u200Bwort\u200B", "\u200Bwort\u200B"},   // zero-width space is no white space
        {" a\u00A0b ", "a\u00A0b"},
    };
    for (auto [text, erwartet] : faelle) EXPECT_EQ(strip(text), erwartet) << text;
    for (char32_t z : {U' ', U'\t', U'\u00A0', U'\u2007', U'\u3000'}) EXPECT_TRUE(ist_leerraum(z));
    for (char32_t z : {U'a', U'\u200B', U'\u2060', U'\u00AD'}) EXPECT_FALSE(ist_leerraum(z));
}

TEST(Text, LowerCaseCoversUnicode) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"ÄÖÜ ABC", "äöü abc"},
        {"Straße", "straße"},
        {"ÉÈÇ ŁŃ", "éèç łń"},
        {"ΑΒΓ", "αβγ"},
        {"ΟΔΟΣ ΣΟΦΟΣ", "οδος σοφος"},   // capital sigma at a word's end takes the final form
        {"İ", "i\u0307"},
        {"ДОБРО", "добро"},
        {"123-_!", "123-_!"},
    };
    for (auto [text, erwartet] : faelle) EXPECT_EQ(klein(text), erwartet) << text;
}

TEST(Text, ClipRuleGivesExactlyTheLimit) {
    const std::string tausend(1000, 'x');
    EXPECT_EQ(kuerzen(tausend, 1000), tausend);
    // 1001 code points become 999 plus the ellipsis, which counts as one code point although it
    // takes three bytes.
    const std::string gekuerzt = kuerzen(tausend + "y", 1000);
    EXPECT_EQ(laenge(gekuerzt), 1000u);
    EXPECT_EQ(gekuerzt, std::string(999, 'x') + "…");
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"äöüß", "äöüß"},   // 4 code points fit a limit of 4 although they are 8 bytes
        {"äöüßx", "äöü…"},
        {"", ""},
    };
    for (auto [text, erwartet] : faelle) EXPECT_EQ(kuerzen(text, 4), erwartet) << text;
    // A limit of 1 leaves room for the ellipsis alone, and a limit of 0 not even for that.
    EXPECT_EQ(kuerzen("ab", 1), "…");
    EXPECT_EQ(kuerzen("ab", 0), "");
}

TEST(Text, SplitsAndJoins) {
    // The result has one part more than there are separators, so a separator at the end yields a
    // last empty part and an empty text yields one empty part, not none.
    EXPECT_EQ(teilen("a;;b;", ";"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(teilen("", ";"), (std::vector<std::string>{""}));
    EXPECT_EQ(teilen("a, b, c", ", "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(verbinden({"a", "", "b"}, "; "), "a; ; b");
    EXPECT_EQ(verbinden({}, ", "), "");
    EXPECT_TRUE(beginnt_mit("Grün", "Gr"));
    EXPECT_FALSE(endet_mit("Grün", "n "));
}

}  // namespace
}  // namespace core
