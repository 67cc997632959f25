// Console lines reach the system's write whole: a console shows every write on its own, so a
// character whose bytes came in two writes appeared as two replacement characters.
#include "core/konsole.h"

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "core/programm.h"

namespace {

struct Aufzeichnung {
    std::vector<std::string> schreiben;
    core::Schreiber schreiber() {
        return [this](std::string_view text) {
            schreiben.emplace_back(text);
            return true;
        };
    }
};

using Zeilen = std::vector<std::string>;

}  // namespace

TEST(Zeilenpuffer, PassesOnWholeLinesAndOnAFlushWhatIsPending) {
    Aufzeichnung a;
    core::Zeilenpuffer puffer(a.schreiber());
    std::ostream strom(&puffer);
    strom << "J" << "\xC3" << "\xBC" << "rgen M" << "ü" << "ller" << '\n';   // "ü" in two pieces first
    strom << "zwei\ndrei\nvier";
    EXPECT_EQ(a.schreiben, (Zeilen{"Jürgen Müller\n", "zwei\ndrei\n"}));
    strom << " und " << 5 << std::flush;   // a line without its end, shown in place (progress)
    strom << std::flush;                     // nothing pending: no write at all
    strom.put('\n');
    EXPECT_EQ(a.schreiben, (Zeilen{"Jürgen Müller\n", "zwei\ndrei\n", "vier und 5", "\n"}));
    EXPECT_TRUE(strom.good());
}

TEST(Zeilenpuffer, AFailedWriteLeavesTheStreamBad) {
    for (bool als_zeichen : {false, true}) {
        core::Zeilenpuffer puffer([](std::string_view) { return false; });
        std::ostream strom(&puffer);
        strom << "noch nichts geschrieben";
        EXPECT_TRUE(strom.good());
        if (als_zeichen)
            strom.put('\n');
        else
            strom << "\n";
        EXPECT_TRUE(strom.bad()) << als_zeichen;
    }
}

// The frame of every tool: the lines of standard output and error, std::cerr's too (it flushes
// after every piece) and the error line the frame writes, each reach the write in one piece.
TEST(ModulStarten, EveryConsoleLineReachesTheWriteWhole) {
    Aufzeichnung aus, fehler;
    {
        const core::Konsolenzeilen zeilen(aus.schreiber(), fehler.schreiber());
        char a0[] = "sla";
        char* argv[] = {a0, nullptr};
        const int code = core::modul_starten(1, argv, [](const std::vector<std::string>&, core::Konsole k) -> int {
            k.aus << "Ausgabe: C:\\J" << "\xC3" << "\xBC" << "rgen\n" << 2 << " Befunde";
            k.fehler << "Hinweis: " << "m" << "\xC3\xB6" << "glich" << '\n';
            throw core::DateiFehlt("Datei nicht gefunden: C:\\März €.json");
        });
        EXPECT_EQ(code, core::FEHLER_ERWARTET);
    }
    EXPECT_EQ(aus.schreiben, (Zeilen{"Ausgabe: C:\\Jürgen\n", "2 Befunde"}));
    EXPECT_EQ(fehler.schreiben, (Zeilen{"Hinweis: möglich\n", "Fehler: Datei nicht gefunden: C:\\März €.json\n"}));
}

// A module's run writes through line buffers of its own onto the process's streams, and leaves
// them as it found them.
TEST(ModulStarten, TakesOverTheProcessStreamsForTheRun) {
    std::streambuf* const aus_vorher = std::cout.rdbuf();
    std::streambuf* const fehler_vorher = std::cerr.rdbuf();
    bool uebernommen = false;
    char a0[] = "sla";
    char* argv[] = {a0, nullptr};
    core::modul_starten(1, argv, [&](const std::vector<std::string>&, core::Konsole k) {
        uebernommen = dynamic_cast<core::Zeilenpuffer*>(k.aus.rdbuf()) != nullptr &&
                      dynamic_cast<core::Zeilenpuffer*>(k.fehler.rdbuf()) != nullptr &&
                      !(k.fehler.flags() & std::ios::unitbuf);
        return 0;
    });
    EXPECT_TRUE(uebernommen);
    EXPECT_EQ(std::cout.rdbuf(), aus_vorher);
    EXPECT_EQ(std::cerr.rdbuf(), fehler_vorher);
    EXPECT_TRUE(std::cerr.flags() & std::ios::unitbuf);
}
