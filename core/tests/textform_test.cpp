/*
 * Checks the text form of JSON values, which writes True, False and None and puts texts in single
 * quotes inside lists and objects. A text at the top level stays bare; literal gives the quoted
 * and escaped form for a single text. text_von differs from textform in showing nothing for null
 * or a missing key.
 */
#include "core/textform.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/json.h"

namespace core {
namespace {

TEST(Textform, ScalarsAndLiterals) {
    // A double keeps its ".0", so 240.0 stays distinct from an integer 240. The unsigned case is
    // the largest 64-bit value, which a signed integer could not hold.
    const std::pair<json::value, std::string_view> faelle[] = {
        {true, "True"},
        {false, "False"},
        {nullptr, "None"},
        {42, "42"},
        {-7, "-7"},
        {std::uint64_t(18446744073709551615ull), "18446744073709551615"},
        {240.0, "240.0"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {"Grün 'x'", "Grün 'x'"},   // a text at the top level stays as it is
        {json::object{{"datum", "2025-12-26"}, {"bis", "2025-12-25"}}, "{'datum': '2025-12-26', 'bis': '2025-12-25'}"},
        {json::array{1, "a", nullptr, true, 2.5}, "[1, 'a', None, True, 2.5]"},
        {json::array{json::array(), json::object()}, "[[], {}]"},
        {json::object{{"a", json::object{{"b", json::array{"ü"}}}}}, "{'a': {'b': ['ü']}}"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [wert, text] : faelle) EXPECT_EQ(textform(wert), text) << json_text(wert);
}

TEST(Textform, QuotesAndEscapesTextsInsideLiterals) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"abc", "'abc'"},
        {"", "''"},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's \"x\"", "'it\\'s \"x\"'"},
        {"C:\\pfad", "'C:\\\\pfad'"},
        {"a\nb\tc\rd", "'a\\nb\\tc\\rd'"},
        {"\x01\x7f", "'\\x01\\x7f'"},
        {"\u00A0\u200B\u2028", "'\\xa0\\u200b\\u2028'"},
        {"äöü € 😀", "'äöü € 😀'"},
    };
    for (auto [text, erwartet] : faelle) EXPECT_EQ(literal(json::string(text)), erwartet) << text;
}

// Members read from files and servers: a missing key and null show nothing in text_von, while
// textform keeps its None for both, as the protocol rows' derived texts need it.
TEST(TextVon, AbsentAndNullAreEmptyEverythingElseItsTextform) {
    const json::object zeile{{"name", "Jürgen"}, {"leer", ""}, {"null", nullptr}, {"zahl", -7},
                             {"ja", false},      {"liste", json::array{1, "a"}}};
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"name", "Jürgen"}, {"leer", ""}, {"null", ""}, {"fehlt", ""},
        {"zahl", "-7"},     {"ja", "False"}, {"liste", "[1, 'a']"},
    };
    // Each key goes through three forms of call: object and key, pointer, and value. For "fehlt"
    // the pointer itself is null, for "null" it points to a null value; both must give an empty
    // text.
    for (auto [schluessel, text] : faelle) {
        EXPECT_EQ(text_von(zeile, schluessel), text) << schluessel;
        EXPECT_EQ(text_von(zeile.if_contains(schluessel)), text) << schluessel;
        EXPECT_EQ(text_von(wert_oder_null(zeile, schluessel)), text) << schluessel;
    }
    // The cast selects the pointer form; a bare nullptr could also be taken as a JSON null.
    EXPECT_EQ(textform(static_cast<const json::value*>(nullptr)), "None");
    EXPECT_EQ(textform(zeile.if_contains("null")), "None");
    EXPECT_EQ(textform(zeile.if_contains("zahl")), "-7");
    EXPECT_EQ(textform(zeile.if_contains("name")), "Jürgen");
}

}  // namespace
}  // namespace core
