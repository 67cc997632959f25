#include "nutzlast.h"
#include "plattform.h"
#include "vorlage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testhilfe/testhilfe.h"

namespace {

char PROGRAMM[] = "/opt/werkzeuge/SLA.EXE";
char* ARGV[] = {PROGRAMM, nullptr};

class Vorlage : public ::testing::Test {
protected:
    void SetUp() override {
        launcher::vorlage_programm(1, ARGV);
        for (const char* v : {"ORVANE_ONEFILE_PARENT", "ORVANE_ONEFILE_TIME_US", "ORVANE_ONEFILE_RANDOM",
                              "ORVANE_ONEFILE_START"})
            unsetenv(v);
        setenv("TMPDIR", "/var/tmp/probe", 1);
    }

    static std::string expandiert(const char* vorlage, size_t kapazitaet = 4096, bool* ok = nullptr) {
        std::string ziel(kapazitaet, '#');
        bool erfolg = launcher::vorlage_expandieren(ziel.data(), vorlage, kapazitaet);
        if (ok) *ok = erfolg;
        return std::string(ziel.c_str());
    }
};

TEST_F(Vorlage, ExpandsTokensWithoutRegardToCase) {
    setenv("HOME", "/home/anna/", 1);
    setenv("XDG_CACHE_HOME", "/home/anna/.cache//", 1);
    const std::pair<const char*, std::string> faelle[] = {
        {"{temp}/x", "/var/tmp/probe/x"},
        {"{HOME}/x", "/home/anna/x"},
        {"{Cache_Dir}/x", "/home/anna/.cache/x"},
        {"{PROGRAM}", "/opt/werkzeuge/SLA.EXE"},
        {"{PROGRAM_BASE}", "/opt/werkzeuge/SLA"},
        {"{PROGRAM_DIR}", "/opt/werkzeuge"},
        {"{PRODUCT}-{VERSION}-{FILE_VERSION}-{PRODUCT_VERSION}", "tarvik-0.10.0.0-0.10.0.0-0.10.0.0"},
        {"vor{TEMP", "vor"},
        {"{x{PRODUCT}", "tarvik"},
    };
    for (const auto& [vorlage, text] : faelle) EXPECT_EQ(expandiert(vorlage), text) << vorlage;
}

TEST_F(Vorlage, TrailingSeparatorsOfTheTemporaryFolderLeaveOne) {
    setenv("TMPDIR", "/var/tmp/probe///", 1);
    EXPECT_EQ(expandiert("{TEMP}/onefile"), "/var/tmp/probe/onefile");
    setenv("TMPDIR", "/", 1);
    EXPECT_EQ(expandiert("{TEMP}/onefile"), "/onefile");
}

TEST_F(Vorlage, FailsOnUnknownTokensAndOnLiteralsWithoutRoom) {
    bool ok = true;
    expandiert("{UNBEKANNT}", 4096, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(expandiert("abcdef", 4, &ok), "abc");
    EXPECT_FALSE(ok);
    EXPECT_EQ(expandiert("abc", 4, &ok), "abc");
    EXPECT_TRUE(ok);
    // A temporary folder that does not fit is left out rather than cut.
    EXPECT_EQ(expandiert("{TEMP}", 8, &ok), "");
    EXPECT_TRUE(ok);
}

// A token name longer than any known one is an unknown token, no more: a "{" inside it starts
// afresh and a template ending inside it ends with success.
TEST_F(Vorlage, AnOverLongTokenNameIsJustAnUnknownToken) {
    const std::string lang(200, 'X');
    const std::string grenze(63, 'X');
    struct Fall {
        std::string vorlage;
        bool ok;
        std::string text;
    };
    const Fall faelle[] = {
        {"vor{" + lang + "}", false, "vor"},
        {"vor{" + grenze + "}", false, "vor"},
        {"vor{" + lang + "{PRODUCT}", true, "vortarvik"},
        {"vor{" + lang, true, "vor"},
        {"vor{" + lang + "{" + lang, true, "vor"},
    };
    for (const auto& f : faelle) {
        bool ok = !f.ok;
        EXPECT_EQ(expandiert(f.vorlage.c_str(), 4096, &ok), f.text) << f.vorlage.size();
        EXPECT_EQ(ok, f.ok) << f.vorlage.size();
    }
}

TEST_F(Vorlage, RunValuesAreStoredSoThatAChildExpandsTheSameText) {
    std::string erste = expandiert("{PID}_{TIME_US}_{RANDOM}_{TIME}");
    ASSERT_NE(getenv("ORVANE_ONEFILE_TIME_US"), nullptr);
    EXPECT_EQ(std::string(getenv("ORVANE_ONEFILE_TIME_US")).size(), 6u);
    EXPECT_EQ(std::string(getenv("ORVANE_ONEFILE_RANDOM")).size(), 11u);
    EXPECT_EQ(erste, std::to_string(getpid()) + "_" + getenv("ORVANE_ONEFILE_TIME_US") + "_" +
                         getenv("ORVANE_ONEFILE_RANDOM") + "_" + getenv("ORVANE_ONEFILE_START"));
    EXPECT_EQ(expandiert("{PID}_{TIME_US}_{RANDOM}_{TIME}"), erste);

    setenv("ORVANE_ONEFILE_PARENT", "4242", 1);
    setenv("ORVANE_ONEFILE_TIME_US", "000007", 1);
    setenv("ORVANE_ONEFILE_RANDOM", "AAAAAAAAAAA", 1);
    EXPECT_EQ(expandiert("{PID}_{TIME_US}_{RANDOM}"), "4242_000007_AAAAAAAAAAA");
}

TEST_F(Vorlage, TheTimeIsCountedFrom1601InTenthsOfMicroseconds) {
    expandiert("{TIME}");
    long long t = std::atoll(getenv("ORVANE_ONEFILE_START"));
    long long jetzt = (static_cast<long long>(time(nullptr)) + 11644473600LL) * 10000000LL;
    EXPECT_LT(std::llabs(t - jetzt), 50000000LL);
}

TEST_F(Vorlage, AbortsOnAParentIdThatIsNotAllDigits) {
    setenv("ORVANE_ONEFILE_PARENT", "12ab", 1);
    EXPECT_DEATH(expandiert("{PID}"), "");
}

TEST_F(Vorlage, AbortsWhenATokenValueDoesNotFit) {
    EXPECT_DEATH(expandiert("{PROGRAM}", 8), "");
}

TEST(Zufallstext, IsBase64UrlOfEightXorshiftBytes) {
    // Seed 1 gives the low bytes 21 01 c5 4f d1 d0 1a b2 of the first eight xorshift32 states.
    char text[12];
    launcher::zufallstext(0, 0, 1, text);
    EXPECT_STREQ(text, "IQHFT9HQGrI");
    launcher::zufallstext(5, 5, 0, text);  // a seed of 0 becomes 1
    EXPECT_STREQ(text, "IQHFT9HQGrI");
    launcher::zufallstext(0x123456789abcdefULL, 0x7ffd0000ULL, 4711, text);
    EXPECT_EQ(std::string(text).size(), 11u);
    const std::string alphabet = "AEIMQUYcgkosw048";  // the last character carries 4 bits and two zeros
    EXPECT_NE(alphabet.find(text[10]), std::string::npos) << text;
}

class Extraktionsordner : public ::testing::Test {
protected:
    testhilfe::TempOrdner temp{"launcher_ordner"};
    const std::string basis = temp.text();
    const std::string ordner = basis + "/onefile_1_000001_AAAAAAAAAAA";
    const std::string modul = ordner + "/start_probe.so";
};

TEST_F(Extraktionsordner, IsCreatedPrivate) {
    launcher::extraktionsordner_anlegen(ordner.c_str(), modul.c_str());
    struct stat st;
    ASSERT_EQ(lstat(ordner.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(plattform::ordner_privat(ordner.c_str()));
}

TEST_F(Extraktionsordner, AnExistingOneOthersCouldChangeIsRefused) {
    ASSERT_EQ(mkdir(ordner.c_str(), 0700), 0);
    chmod(ordner.c_str(), 0777);
    EXPECT_EXIT(launcher::extraktionsordner_anlegen(ordner.c_str(), modul.c_str()), ::testing::ExitedWithCode(2),
                "is not a private directory of this user");
}

TEST_F(Extraktionsordner, ALinkInItsPlaceIsRefused) {
    std::string echt = basis + "/echt";
    ASSERT_EQ(mkdir(echt.c_str(), 0700), 0);
    ASSERT_EQ(symlink(echt.c_str(), ordner.c_str()), 0);
    EXPECT_EXIT(launcher::extraktionsordner_anlegen(ordner.c_str(), modul.c_str()), ::testing::ExitedWithCode(2),
                "is not a private directory of this user");
}

TEST_F(Extraktionsordner, OneOwnedByAnotherUserIsRefused) {
    ASSERT_EQ(mkdir(ordner.c_str(), 0700), 0);
    if (chown(ordner.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "nur mit dem Recht, Besitzer zu aendern";
    EXPECT_EXIT(launcher::extraktionsordner_anlegen(ordner.c_str(), modul.c_str()), ::testing::ExitedWithCode(2),
                "is not a private directory of this user");
}

}  // namespace
