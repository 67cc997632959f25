#include "core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "core/fehler.h"
#include "core/text.h"
#include "testhilfe/testhilfe.h"

namespace core {
namespace {

std::string fehler_von(std::string_view text) {
    return testhilfe::fehlertext<WertFehler>([&] { json_lesen(text, "t.json"); });
}

std::vector<std::string> schluessel(const json::object& o) {
    std::vector<std::string> s;
    for (const auto& [k, v] : o) s.emplace_back(k);
    return s;
}

TEST(JsonLesen, AcceptsByteOrderMarkAndKeepsKeyOrder) {
    const json::value mit = json_lesen("\xEF\xBB\xBF{\"z\": 1, \"a\": \"\xC3\xA4\", \"m\": null}");
    const json::value ohne = json_lesen("{\"z\": 1, \"a\": \"\xC3\xA4\", \"m\": null}");
    EXPECT_EQ(mit, ohne);
    EXPECT_EQ(schluessel(mit.as_object()), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(mit.at("a").as_string(), "ä");
}

TEST(JsonLesen, RepeatedKeyKeepsLastValueAtFirstPosition) {
    const json::value v = json_lesen(R"({"a": 1, "b": 2, "a": {"x": 3}, "c": 4, "b": 5})");
    EXPECT_EQ(schluessel(v.as_object()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(json_text(v), R"({"a": {"x": 3}, "b": 5, "c": 4})");
}

TEST(JsonLesen, InvalidInputNamesWhatAndWhere) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"", "t.json: ungültiges JSON in Zeile 1, Spalte 1: unerwartetes Ende, der Text ist unvollständig"},
        {"[1, 2", "t.json: ungültiges JSON in Zeile 1, Spalte 6: unerwartetes Ende, der Text ist unvollständig"},
        {"{\"a\": \"x", "t.json: ungültiges JSON in Zeile 1, Spalte 9: unerwartetes Ende, der Text ist unvollständig"},
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", "t.json: ungültiges JSON in Zeile 3, Spalte 7: Syntaxfehler"},
        {"{\"ä\": tru}", "t.json: ungültiges JSON in Zeile 1, Spalte 7: Syntaxfehler"},
        {"[1,]", "t.json: ungültiges JSON in Zeile 1, Spalte 4: Syntaxfehler"},
        {"[1] x", "t.json: ungültiges JSON in Zeile 1, Spalte 5: weitere Zeichen nach dem Ende des Werts"},
        {"{}{}", "t.json: ungültiges JSON in Zeile 1, Spalte 3: weitere Zeichen nach dem Ende des Werts"},
        {"\"a\tb\"", "t.json: ungültiges JSON in Zeile 1, Spalte 3: Syntaxfehler"},
        // A high surrogate without its partner is named at the escape, also before other text.
        {"\"\\ud800\"", "t.json: ungültiges JSON in Zeile 1, Spalte 2: einzelnes UTF-16-Ersatzzeichen \\ud800 ohne sein Gegenstück in einer \\u-Folge"},
        {"[\"ab\\uDBFFcd\"]", "t.json: ungültiges JSON in Zeile 1, Spalte 5: einzelnes UTF-16-Ersatzzeichen \\uDBFF ohne sein Gegenstück in einer \\u-Folge"},
        // An escaped backslash before "ud800" is text, and the fault is the tab after it.
        {"\"\\\\ud800\t\"", "t.json: ungültiges JSON in Zeile 1, Spalte 9: Syntaxfehler"},
        {"\"\\ud800\\u0041\"", "t.json: ungültiges JSON in Zeile 1, Spalte 10: ungültiges UTF-16-Ersatzzeichenpaar in einer \\u-Folge"},
        {"\"\\udc00\"", "t.json: ungültiges JSON in Zeile 1, Spalte 8: ungültiges UTF-16-Ersatzzeichenpaar in einer \\u-Folge"},
        {"\"\\u12g4\"", "t.json: ungültiges JSON in Zeile 1, Spalte 6: Hexadezimalziffer in einer \\u-Folge erwartet"},
        // Invalid UTF-8 is reported with the byte offset in the file, the mark included.
        {"[\"\xC3\x28\"]", "t.json: ungültiges UTF-8 bei Byte 2 (Zeile 1, Spalte 3)"},
        {"\xEF\xBB\xBF[\"\xC3\x28\"]", "t.json: ungültiges UTF-8 bei Byte 5 (Zeile 1, Spalte 3)"},
        {"[\n\"ö\", \"\xC0\xAF\"]", "t.json: ungültiges UTF-8 bei Byte 9 (Zeile 2, Spalte 7)"},
        {"\"\xED\xA0\x80\"", "t.json: ungültiges UTF-8 bei Byte 1 (Zeile 1, Spalte 2)"},
        {"\"\xF4\x90\x80\x80\"", "t.json: ungültiges UTF-8 bei Byte 1 (Zeile 1, Spalte 2)"},
        {"\"\xE2\x82", "t.json: ungültiges UTF-8 bei Byte 1 (Zeile 1, Spalte 2)"},
        {"\xFF", "t.json: ungültiges UTF-8 bei Byte 0 (Zeile 1, Spalte 1)"},
    };
    for (auto [text, meldung] : faelle) EXPECT_EQ(fehler_von(text), meldung) << text;
}

TEST(JsonLesen, DeepNestingHasALimitInsteadOfACrash) {
    const auto verschachtelt = [](std::size_t tiefe) {
        return std::string(tiefe, '[') + std::string(tiefe, ']');
    };
    const json::value tief = json_lesen(verschachtelt(1000));
    EXPECT_EQ(json_text(tief), verschachtelt(1000)) << "a deep document writes back unchanged";
    EXPECT_EQ(fehler_von(verschachtelt(1001)),
              "t.json: ungültiges JSON in Zeile 1, Spalte 1001: zu tief verschachtelt (mehr als 1000 Ebenen)");
    EXPECT_NE(fehler_von(verschachtelt(10000)).find("zu tief verschachtelt"), std::string::npos);
    EXPECT_NE(fehler_von(std::string(100000, '{')).find("t.json: ungültiges JSON"), std::string::npos);
}

TEST(JsonLesen, IntegersKeepTheirKindAndHugeOnesBecomeDoubles) {
    EXPECT_EQ(json_lesen("18446744073709551615").as_uint64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(json_lesen("-9223372036854775808").as_int64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(json_lesen("9223372036854775807").as_int64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(json_lesen("18446744073709551616").as_double(), 18446744073709551616.0);
    EXPECT_EQ(json_lesen("-9223372036854775809").as_double(), -9223372036854775808.0);
    EXPECT_EQ(json_lesen("-0").as_int64(), 0);
    EXPECT_TRUE(std::signbit(json_lesen("-0.0").as_double()));
    EXPECT_EQ(json_lesen("1e-400").as_double(), 0.0);
    EXPECT_TRUE(std::signbit(json_lesen("-1e-400").as_double()));
}

// An infinity read from a file would be written back as no JSON at all, and as a setting it
// compares larger than every value: such a number is an input error at its place.
TEST(JsonLesen, NumberBeyondTheRangeOfADoubleIsAnErrorAtItsPlace) {
    const std::pair<std::string, std::string_view> faelle[] = {
        {"1e999", "Zeile 1, Spalte 1"},
        {"{\"toleranz_minuten\": 1e999}", "Zeile 1, Spalte 22"},
        {"[1,\n  -2.5E+400]", "Zeile 2, Spalte 3"},
        // Just above the largest double, where the nearest value would be infinity.
        {"[1.8e308]", "Zeile 1, Spalte 2"},
        // Too many digits for an integer of 64 bits and more than a double can hold.
        {"[" + std::string(400, '9') + "]", "Zeile 1, Spalte 2"},
    };
    for (const auto& [text, wo] : faelle)
        EXPECT_EQ(fehler_von(text), "t.json: ungültiges JSON in " + std::string(wo) +
                                        ": Zahl außerhalb des Wertebereichs einer Gleitkommazahl")
            << text;
    // The largest double itself and the smallest subnormal still read.
    EXPECT_EQ(json_lesen("1.7976931348623157e308").as_double(), std::numeric_limits<double>::max());
    EXPECT_EQ(json_lesen("4.9e-324").as_double(), std::numeric_limits<double>::denorm_min());
}

// The readers on Boost's parser hand over Boost's value with the number's text; what they keep
// must not depend on Boost's rounding, and the range rule must tell underflow from overflow.
TEST(DoubleGenau, TheTextDecidesAndBoostsValueOnlyTellsTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Fall {
        std::string_view text;
        double gelesen;                 // what Boost made of it
        std::optional<double> wert;
    };
    const Fall faelle[] = {
        {"0.3", 0.30000000000000004, 0.3},             // a rounding miss is corrected
        {"2.2250738585072011e-308", 0.0, 2.2250738585072011e-308},   // a subnormal reads too
        {"1e999", inf, std::nullopt},                  // beyond a double
        {"-1e999", -inf, std::nullopt},
        {"1e400", 1e308, std::nullopt},                // too large even when Boost stops finite
        {"1e-400", 0.0, 0.0},                          // too small: zero is a value
        {"1e-400", 1e-300, 0.0},                       // Boost's small value does not survive
        {"", 7.0, 7.0},                                // no number at all: Boost's value stands
    };
    for (const Fall& f : faelle) EXPECT_EQ(double_genau(f.text, f.gelesen), f.wert) << f.text;
    // The sign of a zero from underflow follows the number.
    const std::optional<double> null = double_genau("-1e-400", -0.0);
    ASSERT_TRUE(null);
    EXPECT_EQ(*null, 0.0);
    EXPECT_TRUE(std::signbit(*null));
}

TEST(JsonText, NonFiniteDoublesAreWrittenAsNullSoTheFileStaysJson) {
    const double inf = std::numeric_limits<double>::infinity();
    const json::value v = json::object{{"a", inf}, {"b", json::array{-inf, std::nan("")}}, {"c", 1.5}};
    for (const JsonForm form : {JsonForm::kompakt(), JsonForm::eingerueckt(2)}) {
        const json::value zurueck = json_lesen(json_text(v, form));
        EXPECT_EQ(zurueck, (json::value{{"a", nullptr}, {"b", json::array{nullptr, nullptr}}, {"c", 1.5}}));
    }
    std::string aus;
    JsonObjektText objekt(aus, JsonForm::kompakt());
    objekt.feld("x", inf);
    objekt.beenden();
    EXPECT_EQ(aus, R"({"x": null})");
}

// Boost's own conversion misses the nearest double for many long decimals; every double the
// writer produces must read back to the identical bits.
TEST(JsonLesen, EveryWrittenDoubleReadsBackExactly) {
    std::mt19937_64 zufall(42);
    int falsch = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = zufall();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        const double zurueck = json_lesen(zahl_text(d)).as_double();
        if (std::memcmp(&d, &zurueck, sizeof d) != 0 && ++falsch < 5) ADD_FAILURE() << zahl_text(d);
    }
    EXPECT_EQ(falsch, 0);
    for (double d : {0.1, 1.0 / 3, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 123456.789e-3})
        EXPECT_EQ(json_lesen(zahl_text(d)).as_double(), d) << zahl_text(d);
}

TEST(JsonLesen, MissingFileIsDateiFehlt) {
    EXPECT_THROW(json_datei_lesen("/nicht/da/keine.json"), DateiFehlt);
}

TEST(ZahlText, ShortestRoundTripWithPointAndExponentRules) {
    const std::pair<double, std::string_view> faelle[] = {
        {240.0, "240.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {1.5e-05, "1.5e-05"},
        {123456789012345.0, "123456789012345.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e20, "1.5e+20"},
        {1.5e+300, "1.5e+300"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (auto [zahl, text] : faelle) EXPECT_EQ(zahl_text(zahl), text) << text;
}

json::value beispiel() {
    json::object innen;
    innen["leer_l"] = json::array();
    innen["leer_o"] = json::object();
    innen["n"] = nullptr;
    json::object o;
    o["name"] = "Müller";
    o["zahlen"] = json::array{1, 2.5, -3};
    o["innen"] = std::move(innen);
    o["ok"] = true;
    return o;
}

TEST(JsonText, WritesTheThreeFormsByteExact) {
    const json::value v = beispiel();
    EXPECT_EQ(json_text(v),
              R"({"name": "Müller", "zahlen": [1, 2.5, -3], "innen": {"leer_l": [], "leer_o": {}, "n": null}, "ok": true})");
    EXPECT_EQ(json_text(v, JsonForm::eingerueckt(2)),
              "{\n"
              "  \"name\": \"Müller\",\n"
              "  \"zahlen\": [\n"
              "    1,\n"
              "    2.5,\n"
              "    -3\n"
              "  ],\n"
              "  \"innen\": {\n"
              "    \"leer_l\": [],\n"
              "    \"leer_o\": {},\n"
              "    \"n\": null\n"
              "  },\n"
              "  \"ok\": true\n"
              "}");
    EXPECT_EQ(json_text(json::array{json::object{{"a", 1}}, "x"}, JsonForm::eingerueckt(1)),
              "[\n {\n  \"a\": 1\n },\n \"x\"\n]");
    const std::pair<json::value, std::string_view> leer[] = {
        {json::array(), "[]"}, {json::object(), "{}"}, {"", "\"\""}, {nullptr, "null"}};
    for (const auto& [wert, text] : leer) {
        EXPECT_EQ(json_text(wert), text);
        EXPECT_EQ(json_text(wert, JsonForm::eingerueckt(2)), text);
    }
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharactersOnly) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"plain", "\"plain\""},
        {"Grün – „ok“ …", "\"Grün – „ok“ …\""},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
    };
    for (auto [text, erwartet] : faelle) EXPECT_EQ(json_string(text), erwartet) << text;
}

// Long texts are scanned several bytes at a time; every byte must be escaped the same way
// wherever it stands, as it is when it stands alone.
// Texts that did not come through the reader (a SQL result, a command line) may hold invalid
// UTF-8; the written file is still JSON that reads back.
TEST(JsonString, RepairsUtf8SoTheFileReadsBack) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string_view> faelle[] = {
        {"M\xFCller"s, "\"M\xEF\xBF\xBDller\""},
        {"\xC3\x0a\0"s, "\"\xEF\xBF\xBD\\n\\u0000\""},
        {"\xF0\x9F\x98"s, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, erwartet] : faelle) {
        EXPECT_EQ(json_string(text), erwartet) << text;
        EXPECT_NO_THROW(json_lesen(json_string(text)));
    }
    const json::value wert = json::object{{"k\xFF"s, "v\xFE"s}};
    EXPECT_EQ(json_text(wert), "{\"k\xEF\xBF\xBD\": \"v\xEF\xBF\xBD\"}");
}

TEST(JsonString, EscapesEveryByteAlikeAtEveryPosition) {
    for (int b = 0; b < 256; ++b) {
        const std::string zeichen(1, static_cast<char>(b));
        const std::string allein = json_string(zeichen);
        const std::string_view maskiert(allein.data() + 1, allein.size() - 2);
        for (std::size_t stelle = 0; stelle < 20; ++stelle) {
            const std::string text = std::string(stelle, 'x') + zeichen + std::string(19 - stelle, 'y');
            std::string erwartet(1, '"');
            erwartet.append(stelle, 'x').append(maskiert).append(19 - stelle, 'y').push_back('"');
            ASSERT_EQ(json_string(text), erwartet) << "byte " << b << " at " << stelle;
        }
    }
}

// The escaping rule byte by byte, on the text repaired first: the scan that skips plain bytes
// eight at a time and checks UTF-8 only from the first byte beyond ASCII must give its bytes.
std::string escape_einfach(std::string_view roh) {
    std::string aus = "\"";
    for (const char c : utf8_ersetzt(roh)) {
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
            case '"': aus += "\\\""; break;
            case '\\': aus += "\\\\"; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            case '\t': aus += "\\t"; break;
            case '\b': aus += "\\b"; break;
            case '\f': aus += "\\f"; break;
            default:
                if (b < 0x20) {
                    char folge[8];
                    std::snprintf(folge, sizeof folge, "\\u%04x", b);
                    aus += folge;
                } else {
                    aus += c;
                }
        }
    }
    return aus + "\"";
}

// Texts of random pieces: plain runs longer and shorter than a word, non-ASCII before and after
// invalid bytes, escapes next to both, so every way through the scan meets every other.
TEST(JsonString, MixedTextsGiveTheBytesOfTheRule) {
    using namespace std::string_literals;
    const std::string stuecke[] = {
        "a", "Zeile 12345678", "ä", "€", "😀", "\"", "\\", "\n", "\x01", "\x1f", "\x7f", "\0"s,
        "\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\x80",
    };
    std::mt19937 zufall(20261017);
    std::uniform_int_distribution<std::size_t> anzahl(0, 12), welches(0, std::size(stuecke) - 1);
    for (int fall = 0; fall < 20000; ++fall) {
        std::string text;
        for (std::size_t n = anzahl(zufall); n > 0; --n) text += stuecke[welches(zufall)];
        ASSERT_EQ(json_string(text), escape_einfach(text)) << testing::PrintToString(text);
    }
}

// Replays a value through the writer call by call; with `ganze` the members and elements of
// containers below the top go through wert() as whole values.
void nachschreiben(JsonSchreiber& aus, const json::value& v, bool ganze, int tiefe = 0) {
    if (ganze && tiefe > 1) {
        aus.wert(v);
        return;
    }
    switch (v.kind()) {
        case json::kind::null: aus.null(); break;
        case json::kind::bool_: aus.wahrheit(v.get_bool()); break;
        case json::kind::int64: aus.ganz(v.get_int64()); break;
        case json::kind::uint64: aus.wert(v); break;
        case json::kind::double_: aus.zahl(v.get_double()); break;
        case json::kind::string: aus.text(v.get_string()); break;
        case json::kind::array:
            aus.liste_beginnen();
            for (const json::value& e : v.get_array()) nachschreiben(aus, e, ganze, tiefe + 1);
            aus.liste_beenden();
            break;
        case json::kind::object:
            aus.objekt_beginnen();
            for (const auto& [k, e] : v.get_object()) {
                aus.schluessel(k);
                nachschreiben(aus, e, ganze, tiefe + 1);
            }
            aus.objekt_beenden();
            break;
    }
}

// Written call by call, a value must give the bytes of json_text in each form, alone and as the
// elements of a list written in parts, through one writer for all of them.
TEST(JsonSchreiber, GivesTheBytesOfJsonTextInEveryFormAndDepth) {
    using namespace std::string_literals;
    std::vector<json::value> werte;
    for (std::string_view text : {
             "{}", "[]", "null", "true", "-7", "18446744073709551615", "0.1", "\"x\"",
             R"({"a": 1})",
             R"({"a": [], "b": {}, "c": [[]], "d": [{}]})",
             R"({"x": "t\"\\\n\u0001", "liste": [1, {"k": [2, 3.5]}, [], "s"], "z": {"y": null, "w": false}})",
             R"([[1, [2, [3, {"tief": [4]}]]], -0.0, 1e-05, 1e+16, 240.0, "Grüße 😀"])",
         })
        werte.push_back(json_lesen(text));
    // What no read document holds: texts and keys to repair, numbers without a JSON form.
    werte.push_back(json::object{{"k\xFF"s, "v\xFE ä \xC3"s}, {"n", std::nan("")}, {"i", -HUGE_VAL}});
    for (int einzug : {0, 1, 2}) {
        const JsonForm form{einzug};
        for (bool ganze : {false, true}) {
            std::string erwartet, liste, alle = "vorher";
            JsonSchreiber schreiber(liste, form, 2), einer(alle, form);
            for (std::size_t i = 0; i < werte.size(); ++i) {
                std::string allein;
                JsonSchreiber neu(allein, form);
                nachschreiben(neu, werte[i], ganze);
                EXPECT_EQ(allein, json_text(werte[i], form)) << werte[i] << " einzug " << einzug;
                nachschreiben(einer, werte[i], ganze);
                JsonObjektText::element_text(erwartet, werte[i], form, i == 0);
                JsonObjektText::element_anfang(liste, form, i == 0);
                nachschreiben(schreiber, werte[i], ganze);
            }
            EXPECT_EQ(liste, erwartet) << "einzug " << einzug;
            std::string hintereinander = "vorher";
            for (const json::value& w : werte) hintereinander += json_text(w, form);
            EXPECT_EQ(alle, hintereinander) << "einzug " << einzug;
        }
    }
}

// The document lives in memory the value owns; parts copied out must outlive the document.
TEST(JsonLesen, CopiedPartsOutliveTheDocument) {
    json::value teil;
    json::array liste;
    {
        json::value dokument = json_lesen(R"({"a": {"lang": "ein Text, der nicht in den Wert passt"}, "b": [1, 2.5]})");
        teil = dokument.at("a");
        liste = dokument.at("b").as_array();
        json::value kopie(dokument.at("a"));
        dokument = nullptr;
        EXPECT_EQ(kopie.at("lang").as_string(), "ein Text, der nicht in den Wert passt");
    }
    EXPECT_EQ(json_text(teil), R"({"lang": "ein Text, der nicht in den Wert passt"})");
    EXPECT_EQ(json_text(liste), "[1, 2.5]");
}

TEST(JsonText, RoundTripsTextsNumbersAndNesting) {
    const std::string_view faelle[] = {
        R"({"Größe": "Äpfel & Öl; ß", "leer": "", "ctl": "a\u0000b\u001b\n\"\\"})",
        R"([18446744073709551615, -9223372036854775808, 9223372036854775807, 0, -1])",
        R"([0.1, 1e-05, 1e+16, 1.5e+300, -0.0, 240.0, 5e-324, 1.7976931348623157e+308])",
        R"({"a": [{"b": [[], {}, [null, true, false]]}], "emoji": "😀", "nbsp": " "})",
    };
    for (std::string_view text : faelle) {
        const json::value v = json_lesen(text);
        EXPECT_EQ(json_text(v), text);
        EXPECT_EQ(json_lesen(json_text(v, JsonForm::eingerueckt(2))), v);
    }
    EXPECT_EQ(json_text(json_lesen(" \r\n\t[1] \r\n\t")), "[1]") << "white space around the value";
    EXPECT_EQ(json_text(json_lesen("\"\\u00e4\\ud83d\\ude00\"")), "\"ä😀\"");
}

// Written member by member, with every list member element by element, an object must give the
// bytes of json_text in each form.
TEST(JsonObjektText, GivesTheBytesOfTheWholeObject) {
    const std::string_view faelle[] = {
        "{}",
        R"({"a": 1})",
        R"({"a": [], "b": {}})",
        R"({"x": "t", "liste": [1, {"k": [2, 3]}, [], "s"], "leer": [], "z": {"y": null}})",
        R"({"nur": [[1], [2]]})",
    };
    for (std::string_view text : faelle) {
        const json::object objekt = json_lesen(text).as_object();
        for (int einzug : {0, 1, 2}) {
            std::string aus = "vorher";
            JsonObjektText schreiber(aus, JsonForm{einzug});
            for (const auto& [k, v] : objekt) {
                if (!v.is_array()) {
                    schreiber.feld(k, v);
                    continue;
                }
                schreiber.liste_beginnen(k);
                for (const json::value& e : v.as_array()) schreiber.element(e);
                schreiber.liste_beenden();
            }
            schreiber.beenden();
            EXPECT_EQ(aus, "vorher" + json_text(objekt, JsonForm{einzug})) << text << " einzug " << einzug;
        }
    }
}

// A list made in parts: the first element through the writer, the rest as separate texts.
TEST(JsonObjektText, ListInPartsGivesTheSameBytes) {
    const json::object objekt = json_lesen(R"({"a": 1, "liste": [{"x": [1]}, 2, "drei", [], {}]})").as_object();
    for (int einzug : {0, 2}) {
        for (std::size_t erste : {0u, 1u, 3u}) {
            std::string aus;
            JsonObjektText schreiber(aus, JsonForm{einzug});
            schreiber.feld("a", objekt.at("a"));
            schreiber.liste_beginnen("liste");
            const json::array& liste = objekt.at("liste").as_array();
            for (std::size_t i = 0; i < erste; ++i) schreiber.element(liste[i]);
            std::string rest;
            for (std::size_t i = erste; i < liste.size(); ++i)
                JsonObjektText::element_text(rest, liste[i], JsonForm{einzug}, i == 0);
            schreiber.elemente_anhaengen(rest, liste.size() - erste);
            schreiber.liste_beenden();
            schreiber.beenden();
            EXPECT_EQ(aus, json_text(objekt, JsonForm{einzug})) << einzug << " " << erste;
        }
    }
}

TEST(JsonFeld, MissingKeyIsSchluesselFehltWithTheKeyInQuotes) {
    const json::object o = json_lesen(R"({"da": 1})").as_object();
    EXPECT_EQ(feld(o, "da").as_int64(), 1);
    EXPECT_EQ(feld_oder_null(o, "weg"), nullptr);
    try {
        feld(o, "ZELTA_Titel");
        ADD_FAILURE();
    } catch (const SchluesselFehlt& f) {
        EXPECT_STREQ(f.what(), "'ZELTA_Titel'");
    }
}

}  // namespace
}  // namespace core

TEST(JsonWertOderNull, MissingKeyReadsAsNull) {
    const boost::json::object o = core::json_lesen(R"({"a": 1, "n": null})").as_object();
    EXPECT_EQ(core::wert_oder_null(o, "a"), boost::json::value(1));
    EXPECT_TRUE(core::wert_oder_null(o, "n").is_null());
    EXPECT_TRUE(core::wert_oder_null(o, "weg").is_null());
    EXPECT_EQ(&core::wert_oder_null(o, "a"), o.if_contains("a"));   // the member itself, no copy
}

// What "X or Y" passes over in rows from servers and scanners: nothing, null and the empty text;
// a zero, false or an empty list still has something to show, unlike for wahr.
TEST(JsonLeer, AbsentNullAndTheEmptyTextOnly) {
    const std::pair<boost::json::value, bool> faelle[] = {
        {nullptr, true},
        {"", true},
        {" ", false},                    // white space is something to show
        {"None", false},
        {0, false},
        {std::uint64_t(0), false},
        {0.0, false},
        {false, false},
        {boost::json::array(), false},
        {boost::json::object(), false},
    };
    for (const auto& [wert, erwartet] : faelle) {
        EXPECT_EQ(core::leer(wert), erwartet) << core::json_text(wert);
        EXPECT_EQ(core::leer(&wert), erwartet) << core::json_text(wert);
    }
    EXPECT_TRUE(core::leer(static_cast<const boost::json::value*>(nullptr)));
}

TEST(JsonAscii, EscapedTextIsAsciiAndReadsBackAsTheSameValue) {
    // Each row: a value, and the ASCII characters asked to be escaped too.
    const std::pair<const char*, const char*> faelle[] = {
        {R"({"t":"Grüße € 日本 😀"})", ""},                       // two-, three- and four-byte forms
        {R"({"t":"a&b<c>'d'","n":1.5})", "&'<>"},               // listed ASCII inside strings only
        {R"(["\"\\",""])", "&'<>"},                              // existing escapes stay
    };
    for (auto [text, auch] : faelle) {
        const std::string aus = core::json_ascii(text, auch);
        for (unsigned char c : aus) EXPECT_LT(c, 0x80) << aus;
        for (char c : std::string_view(auch)) EXPECT_EQ(aus.find(c), std::string::npos) << aus;
        EXPECT_EQ(core::json_lesen(aus), core::json_lesen(text)) << aus;
    }
    EXPECT_EQ(core::json_ascii(R"("😀")"), R"("\ud83d\ude00")");
}
