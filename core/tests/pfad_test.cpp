// Paths given on the command line: the empty text is the current folder, and the absolute form
// never ends in a separator except at the root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/pfad.h"
#include "testhilfe/testhilfe.h"

namespace fs = std::filesystem;

TEST(PfadAusText, EmptyMeansTheCurrentFolder) {
    EXPECT_EQ(core::pfad_aus_text(""), fs::path("."));
    EXPECT_EQ(core::pfad_aus_text("out/report"), fs::path("out/report"));
    // UTF-8 in, the same UTF-8 out, whatever the narrow code page is.
    EXPECT_EQ(core::pfad_text(core::pfad_aus_text("März/bericht")), "März/bericht");
}

TEST(AbsoluterPfad, NormalFormWithoutTrailingSeparator) {
    const fs::path hier = fs::current_path();
    const std::pair<const char*, fs::path> faelle[] = {
        {"", hier},                 // never a library error for the empty path
        {".", hier},
        {"./", hier},
        {"out/", hier / "out"},     // "out/" names the folder out
        {"a/./b/../c", hier / "a" / "c"},
        {"/", testhilfe::absolut("/")},       // the root keeps its separator
        {"/x/y/", testhilfe::absolut("/x/y")},
    };
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(core::absoluter_pfad(core::pfad_aus_text(text)), erwartet) << text;
    EXPECT_EQ(core::absoluter_pfad(fs::path()), hier);
}

// Two spellings of one file are one file; two files are two, also when neither exists yet.
TEST(GleicheDatei, FoldsTheSpellingAndFollowsLinks) {
    testhilfe::TempOrdner o;
    std::ofstream(o / "a.json") << "{}";
    struct Fall {
        fs::path a, b;
        bool gleich;
    };
    std::vector<Fall> faelle = {
        {o / "a.json", o / "a.json", true},
        {o / "." / "a.json", o / "a.json", true},
        {o / "unter" / ".." / "a.json", o / "a.json", true},
        {o / "neu.json", o / "x" / ".." / "neu.json", true},   // neither exists
        {o / "a.json", o / "b.json", false},
        {o / "neu.json", o / "b.json", false},
        {o / "a.json", o.pfad(), false},
    };
    std::error_code ec;
    fs::create_symlink("a.json", o / "verweis.json", ec);
    if (!ec) faelle.push_back({o / "verweis.json", o / "a.json", true});
    fs::create_hard_link(o / "a.json", o / "zweit.json", ec);
    if (!ec) faelle.push_back({o / "zweit.json", o / "a.json", true});
    for (const Fall& f : faelle) {
        EXPECT_EQ(core::gleiche_datei(f.a, f.b), f.gleich) << f.a << " " << f.b;
        EXPECT_EQ(core::gleiche_datei(f.b, f.a), f.gleich) << f.b << " " << f.a;
    }
}

#ifdef _WIN32
// A share and a path after \\?\ keep their form; a trailing separator goes, never the root's.
TEST(AbsoluterPfad, SharesAndLongPathsKeepTheirForm) {
    const std::pair<const char*, const char*> faelle[] = {
        {R"(\\server\share\out)", R"(\\server\share\out)"},
        {R"(\\server\share\out\)", R"(\\server\share\out)"},
        {"//server/share/a/./../b", R"(\\server\share\b)"},
        {R"(\\server\share\)", R"(\\server\share\)"},   // the share's root, like C:\ below
        {R"(\\?\C:\x)", R"(\\?\C:\x)"},
        {R"(\\?\C:\x\)", R"(\\?\C:\x)"},
        {R"(\\?\C:\)", R"(\\?\C:\)"},
        {R"(\\?\UNC\server\share\x)", R"(\\?\UNC\server\share\x)"},
        {R"(\\?\UNC\server\share\)", R"(\\?\UNC\server\share\)"},
        {R"(C:\a\.\b\..\c\)", R"(C:\a\c)"},
        {R"(C:\)", R"(C:\)"},
    };
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(core::pfad_text(core::absoluter_pfad(core::pfad_aus_text(text))), erwartet) << text;
}

// Spellings Windows takes for one file, none of which exists: the \\?\ prefix and letter case.
TEST(GleicheDatei, LongPathPrefixAndLetterCaseOnWindows) {
    struct Fall {
        const char *a, *b;
        bool gleich;
    };
    const Fall faelle[] = {
        {R"(\\?\C:\tarvik-nie\a.json)", R"(c:\Tarvik-nie\A.json)", true},
        {R"(\\?\UNC\server\share\a.json)", R"(\\SERVER\share\a.json)", true},
        {R"(\\server\share\a.json)", R"(\\server\andere\a.json)", false},
        {R"(\\server\share\a.json)", R"(C:\server\share\a.json)", false},
    };
    for (const Fall& f : faelle) {
        const fs::path a = core::pfad_aus_text(f.a), b = core::pfad_aus_text(f.b);
        EXPECT_EQ(core::gleiche_datei(a, b), f.gleich) << f.a << " " << f.b;
        EXPECT_EQ(core::gleiche_datei(b, a), f.gleich) << f.b << " " << f.a;
    }
}
#endif

// The root of a Windows path, on every system: a drive, a share with its server, the long-path
// forms of both, a device, and nothing for a relative path or a lone drive letter.
TEST(WurzelLaenge, DriveShareLongFormsAndDevices) {
    const std::pair<const wchar_t*, std::size_t> faelle[] = {
        {L"C:\\daten\\x", 3},
        {L"C:/daten", 3},
        {L"C:", 0},   // the current folder of drive C, no root
        {L"daten\\x", 0},
        {L"\\\\server\\freigabe\\ordner", 18},
        {L"\\\\server\\freigabe", 17},
        {L"\\\\?\\C:\\daten", 7},
        {L"\\\\?\\UNC\\server\\freigabe\\ordner", 24},
        {L"\\\\?\\unc\\server\\freigabe", 23},
        {L"\\\\.\\COM1", 8},
        {L"", 0},
    };
    for (const auto& [pfad, laenge] : faelle)
        EXPECT_EQ(core::wurzel_laenge(pfad), laenge) << fs::path(pfad).string();
}
