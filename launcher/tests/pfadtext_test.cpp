#include "pfadtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string ohne_praefix(std::u16string text) {
    text.push_back(0);
    pfadtext::praefix_entfernen(text.data());
    return std::u16string(text.c_str());
}

std::u16string verbunden(const std::vector<std::u16string>& elemente, size_t kapazitaet = 0x8000, bool* passt = nullptr) {
    std::vector<const char16_t*> zeiger;
    for (const auto& e : elemente) zeiger.push_back(e.c_str());
    std::u16string ziel(kapazitaet, u'#');
    bool ok = pfadtext::befehlszeile_verbinden(zeiger.data(), static_cast<int>(zeiger.size()), ziel.data(), kapazitaet);
    if (passt) *passt = ok;
    return ok ? std::u16string(ziel.c_str()) : std::u16string();
}

TEST(PraefixEntfernen, TurnsPrefixedFormsIntoOrdinaryPaths) {
    const std::pair<std::u16string, std::u16string> faelle[] = {
        {u"\\\\?\\C:\\Programme\\sla.exe", u"C:\\Programme\\sla.exe"},
        {u"\\\\?\\UNC\\server\\freigabe\\sla.exe", u"\\\\server\\freigabe\\sla.exe"},
        {u"\\\\?\\Volume{1234}\\sla.exe", u"\\\\?\\Volume{1234}\\sla.exe"},
        {u"C:\\schon\\normal.exe", u"C:\\schon\\normal.exe"},
        {u"\\\\?\\", u"\\\\?\\"},
        {u"", u""},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(ohne_praefix(ein), aus);
}

TEST(BefehlszeileVerbinden, QuotesWhatTheSplittingWouldOtherwiseChange) {
    const std::pair<std::vector<std::u16string>, std::u16string> faelle[] = {
        {{u"C:\\sla.exe", u"analyze"}, u"C:\\sla.exe analyze"},
        {{u"p", u"a\"b"}, u"p \"a\\\"b\""},
        {{u"p", u"mit blank\\"}, u"p \"mit blank\\\\\""},
        {{u"p", u"a\\\\\"b"}, u"p \"a\\\\\\\\\\\"b\""},
        {{u"p", u"a\\b c"}, u"p \"a\\b c\""},
        {{u"p", u"", u"x"}, u"p \"\" x"},
        {{u"p", u"tab\there"}, u"p \"tab\there\""},
        {{u"ohne\\quote\\"}, u"ohne\\quote\\"},
    };
    for (const auto& [elemente, zeile] : faelle) EXPECT_EQ(verbunden(elemente), zeile);
}

TEST(BefehlszeileVerbinden, ReportsALineThatDoesNotFit) {
    bool passt = true;
    verbunden({u"abc", u"de"}, 7, &passt);
    EXPECT_TRUE(passt);  // "abc de" and its zero take exactly 7
    verbunden({u"abc", u"def"}, 7, &passt);
    EXPECT_FALSE(passt);
    verbunden({u"p", u"a b"}, 7, &passt);
    EXPECT_FALSE(passt);
}

}  // namespace

namespace {

std::string als_utf8(const std::u16string& name, size_t kapazitaet = 256) {
    std::string ziel(kapazitaet, '#');
    size_t n = pfadtext::eintragsname_utf8(name.data(), name.size(), '/', ziel.data(), kapazitaet);
    return n < kapazitaet ? std::string(ziel.c_str()) : "(zu lang)";
}

TEST(EintragsnameUtf8, MapsSeparatorsAndEncodesEveryPlane) {
    EXPECT_EQ(als_utf8(u"settings\\default.json"), "settings/default.json");
    EXPECT_EQ(als_utf8(u"gr\u00fc\u00dfe\\\u20ac.txt"), "grüße/€.txt");
    EXPECT_EQ(als_utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(als_utf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(als_utf8(u"abcd", 5), "abcd");
    EXPECT_EQ(als_utf8(u"abcde", 5), "(zu lang)");
    EXPECT_EQ(als_utf8(u"\u00fc\u00fc", 5), "üü");
    EXPECT_EQ(als_utf8(u"\u00fc\u00fc", 4), "(zu lang)");
}

// Names as they arrive from the stream, converted first, so that a "\" that becomes a
// separator is judged as one.
TEST(EintragsnameSicher, RefusesNamesThatLeaveTheExtractionFolder) {
    const std::pair<std::u16string, bool> faelle[] = {
        {u"start_probe.so", true},
        {u"settings\\default.json", true},
        {u"..start.so", true},          // dots inside a name are no step up
        {u"a\\..b\\c..", true},
        {u"a\\.\\b", true},
        {u"..", false},
        {u"..\\ausserhalb.txt", false},
        {u"settings\\..\\..\\ausserhalb.txt", false},
        {u"a/../../b", false},
        {u"a\\..", false},
        {u"/etc/passwd", false},
        {u"\\etc\\passwd", false},   // a leading "\" becomes a leading "/"
    };
    for (const auto& [name, sicher] : faelle)
        EXPECT_EQ(pfadtext::eintragsname_sicher(als_utf8(name).c_str(), '/'), sicher) << als_utf8(name);
    // Where "\" is the separator, a drive or stream name is refused as well.
    EXPECT_FALSE(pfadtext::eintragsname_sicher("C:\\Windows\\x.dll", '\\'));
    EXPECT_FALSE(pfadtext::eintragsname_sicher("modul.dll:strom", '\\'));
    EXPECT_FALSE(pfadtext::eintragsname_sicher("a/..\\b", '\\'));
    EXPECT_TRUE(pfadtext::eintragsname_sicher("settings\\default.json", '\\'));
}

// Only a name the launcher itself makes may ever be judged for removal.
TEST(ExtraktionsnameLesen, TakesOnlyNamesOfTheTemplate) {
    struct Fall {
        const char* name;
        bool unser;
        long prozess;
        long mikrosekunden;
    };
    const Fall faelle[] = {
        {"onefile_4711_000007_IQHFT9HQGrI", true, 4711, 7},
        {"onefile_1_999999_-_-_-_-_-_w", true, 1, 999999},
        {"onefile_2147483647_123456_AAAAAAAAAAA", true, 2147483647, 123456},
        {"onefile_2147483648_123456_AAAAAAAAAAA", false, 0, 0},     // beyond a 32-bit id
        {"onefile_99999999999999999999_123456_AAAAAAAAAAA", false, 0, 0},
        {"onefile_04711_000007_IQHFT9HQGrI", false, 0, 0},          // "%ld" writes no leading zero
        {"onefile_0_000007_IQHFT9HQGrI", false, 0, 0},
        {"onefile_-4711_000007_IQHFT9HQGrI", false, 0, 0},
        {"onefile__000007_IQHFT9HQGrI", false, 0, 0},
        {"onefile_4711_00007_IQHFT9HQGrI", false, 0, 0},            // five digits
        {"onefile_4711_0000007_IQHFT9HQGrI", false, 0, 0},          // seven
        {"onefile_4711_00000x_IQHFT9HQGrI", false, 0, 0},
        {"onefile_4711_000007_IQHFT9HQGr", false, 0, 0},            // ten characters
        {"onefile_4711_000007_IQHFT9HQGrIA", false, 0, 0},          // twelve
        {"onefile_4711_000007_IQHFT9HQGrB", false, 0, 0},           // B carries a bit the last one never has
        {"onefile_4711_000007_IQHFT9H+GrI", false, 0, 0},           // "+" is plain base64, not base64url
        {"onefile_4711_000007_IQHFT9HQGrI.alt", false, 0, 0},
        {"onefile_4711_000007_IQHFT9HQGrI/", false, 0, 0},
        {"Onefile_4711_000007_IQHFT9HQGrI", false, 0, 0},
        {"xonefile_4711_000007_IQHFT9HQGrI", false, 0, 0},
        {"onefile_4711-000007_IQHFT9HQGrI", false, 0, 0},
        {"onefile_4711_000007-IQHFT9HQGrI", false, 0, 0},
        {"onefile_", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Fall& f : faelle) {
        pfadtext::Extraktionsname teile{-1, -1, "?"};
        EXPECT_EQ(pfadtext::extraktionsname_lesen(f.name, &teile), f.unser) << f.name;
        if (!f.unser) continue;
        EXPECT_EQ(teile.prozess, f.prozess) << f.name;
        EXPECT_EQ(teile.mikrosekunden, f.mikrosekunden) << f.name;
        EXPECT_EQ(std::string(teile.zufall), std::string(f.name).substr(std::string(f.name).size() - 11)) << f.name;
    }
}

TEST(PfadFalten, RemovesDotsAndRepeatedSeparators) {
    const std::pair<std::string, std::string> faelle[] = {
        {"/tmp//x/./y", "/tmp/x/y"}, {"/a/b/../c", "/a/c"}, {"/..", "/"},
        {"/a/../../b", "/b"},        {"/tmp/", "/tmp"},     {"/", "/"},
        {"/a/b/..", "/a"},           {"/..a/.b", "/..a/.b"},
    };
    for (auto [ein, aus] : faelle) {
        pfadtext::pfad_falten(ein.data());
        EXPECT_EQ(std::string(ein.c_str()), aus);
    }
}

}  // namespace
