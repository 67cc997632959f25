// Paths given on the command line: the empty text is the current folder, and the absolute form
// never ends in a separator except at the root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/pfad.h"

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
        {"/", fs::path("/")},       // the root keeps its separator
        {"/x/y/", fs::path("/x/y")},
    };
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(core::absoluter_pfad(core::pfad_aus_text(text)), erwartet) << text;
    EXPECT_EQ(core::absoluter_pfad(fs::path()), hier);
}
