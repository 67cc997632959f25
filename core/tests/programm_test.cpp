// The front-end frame: dispatch from the sub-command table, the request read before any work,
// and every kind of failure ending with its one line and exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "core/fehler.h"
#include "core/programm.h"

namespace {

// What one call of starte leaves behind: the exit code and the full text of both streams, copied
// so that it outlives them.
struct Lauf {
    int code;
    std::string aus;
    std::string fehler;
};

// Counts how often the work of "zahl" began. probe keeps only a reference to it, so the counter
// must outlive the program built with it.
struct Zaehler {
    int gearbeitet = 0;
};

// Built by the reading step of "zahl" and handed to its work, which sees this value and not the
// raw arguments.
struct ZahlAuftrag {
    long long n;
};

// A program with two sub-commands; `ende` decides what the work does.
core::Programm probe(Zaehler& zaehler, std::function<int(core::Konsole)> ende) {
    core::Programm p;
    p.name = "probe";
    p.version = "probe 1.0";
    p.unterbefehle = {
        core::unterbefehl<ZahlAuftrag>(
            "zahl", "eine Zahl",
            [](core::Befehl& b) { b.option("--n").ganzzahl().standard("1"); b.option("--datum"); },
            [](const core::Argumente& a) {
                // Thrown while the request is being read, so the work never starts and the counter
                // stays at 0. A run without --datum passes this comparison.
                if (a.text("--datum") == "falsch") throw core::WertFehler("Datum falsch");
                return ZahlAuftrag{a.zahl("--n")};
            },
            [&zaehler, ende](const ZahlAuftrag& auftrag, core::Konsole k) {
                // Counted first, so a run whose `ende` throws still counts as begun.
                ++zaehler.gearbeitet;
                // Written before `ende` decides the outcome: with the default of --n, even a
                // failing run leaves "n=1" on the output.
                k.aus << "n=" << auftrag.n << "\n";
                return ende(k);
            }),
        core::unterbefehl<int>(
            "leer", "", nullptr, [](const core::Argumente&) { return 0; },
            [](const int&, core::Konsole k) { k.aus << "leer\n"; return core::ERFOLG; }),
    };
    return p;
}

Lauf starte(const core::Programm& p, const std::vector<std::string>& argumente) {
    std::ostringstream aus, fehler;
    int code = core::ausfuehren(p, argumente, {aus, fehler});
    return {code, aus.str(), fehler.str()};
}

}  // namespace

TEST(ProgrammAusfuehren, DispatchesOnlyDeclaredSubCommands) {
    Zaehler z;
    const core::Programm p = probe(z, [](core::Konsole) { return core::ERFOLG; });
    struct Fall {
        std::vector<std::string> argumente;
        int code;
        std::string aus;
        std::string fehler_anfang;
    };
    const Fall faelle[] = {
        {{"zahl", "--n", "5"}, 0, "n=5\n", ""},
        {{"leer"}, 0, "leer\n", ""},
        {{"--version"}, 0, "probe 1.0\n", ""},
        // An unknown name must never fall through to one of the others.
        {{"zahlen"}, 2, "", "Aufruf: probe"},
        {{}, 2, "", "Aufruf: probe"},
        {{"zahl", "--n", "x"}, 2, "", "Aufruf: probe zahl"},
    };
    for (const Fall& f : faelle) {
        Lauf l = starte(p, f.argumente);
        EXPECT_EQ(l.code, f.code) << l.fehler;
        EXPECT_EQ(l.aus, f.aus);
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test. An empty prefix matches every text: the successful cases do not check the error
        // stream here.
        EXPECT_EQ(l.fehler.rfind(f.fehler_anfang, 0), 0u) << l.fehler;
    }
}

TEST(ProgrammAusfuehren, ARequestThatCannotBeReadStopsBeforeAnyWork) {
    Zaehler z;
    Lauf l = starte(probe(z, [](core::Konsole) { return core::ERFOLG; }), {"zahl", "--datum", "falsch"});
    EXPECT_EQ(l.code, core::FEHLER_ERWARTET);
    EXPECT_EQ(l.fehler, "Fehler: Datum falsch\n");
    // The exit code alone would not prove this, since a failure inside the work can end with the
    // same code.
    EXPECT_EQ(z.gearbeitet, 0);
}

TEST(ProgrammAusfuehren, EveryFailureEndsWithOneLineAndItsCode) {
    struct Fall {
        const char* was;
        std::function<int(core::Konsole)> ende;
        int code;
        // Compared as a prefix only, because the wording of library exceptions differs between
        // implementations; for those, "Fehler: " is all that is fixed.
        std::string fehler;
    };
    // A returned code passes through unchanged, here 7. An exception of the core's own kind ends
    // with 2, other exceptions with 1, and so does a thrown int, which only a catch-all handler
    // can take.
    const Fall faelle[] = {
        {"own code", [](core::Konsole) { return 7; }, 7, ""},
        {"expected kind", [](core::Konsole) -> int { throw core::DateiFehlt("Datei nicht gefunden: x"); }, 2,
         "Fehler: Datei nicht gefunden: x\n"},
        {"plain std exception", [](core::Konsole) -> int { throw std::runtime_error("kaputt"); }, 1,
         "Fehler: kaputt\n"},
        // Library exceptions are no core::Fehler: they are unexpected, but still end in one line.
        {"filesystem", [](core::Konsole) -> int {
             throw std::filesystem::filesystem_error("fs", std::make_error_code(std::errc::permission_denied));
         }, 1, "Fehler: "},
        {"boost.json", [](core::Konsole) -> int { return static_cast<int>(boost::json::value("x").as_int64()); },
         1, "Fehler: "},
        {"not an exception", [](core::Konsole) -> int { throw 42; }, 1, "Fehler: unbekannter Fehler\n"},
    };
    for (const Fall& f : faelle) {
        Zaehler z;
        Lauf l = starte(probe(z, f.ende), {"zahl"});
        EXPECT_EQ(l.code, f.code) << f.was;
        // What was printed before the failure stays.
        EXPECT_EQ(l.aus, "n=1\n") << f.was;
        EXPECT_EQ(l.fehler.rfind(f.fehler, 0), 0u) << f.was << ": " << l.fehler;
        // back() on an empty string is undefined, and the "own code" case may write no error at
        // all.
        if (!l.fehler.empty()) {
            EXPECT_EQ(l.fehler.back(), '\n') << f.was;
        }
        // Together with the check of the last character, a single line break means that the
        // message is exactly one line, whatever text the exception carried.
        EXPECT_EQ(std::count(l.fehler.begin(), l.fehler.end(), '\n'), l.fehler.empty() ? 0 : 1) << f.was;
    }
}

TEST(ProgrammAusfuehren, AProgramWithoutSubCommandsRunsItsOwn) {
    core::Programm p;
    p.name = "eins";
    // The same three steps as a sub-command: declare the options, read them into a request (here a
    // plain string), then work on it.
    p.eigen = core::handlung<std::string>(
        [](core::Befehl& b) { b.option("--wort").standard("hallo"); },
        [](const core::Argumente& a) { return a.text("--wort"); },
        [](const std::string& wort, core::Konsole k) { k.aus << wort << "\n"; return core::ERFOLG; });
    EXPECT_EQ(starte(p, {}).aus, "hallo\n");
    EXPECT_EQ(starte(p, {"--wort", "welt"}).aus, "welt\n");
    // No positional argument is declared and there is no sub-command table, so a stray word ends
    // in the usage text, which names the program alone.
    Lauf l = starte(p, {"weiter"});
    EXPECT_EQ(l.code, 2);
    EXPECT_EQ(l.fehler.rfind("Aufruf: eins", 0), 0u) << l.fehler;
}

TEST(ModulStarten, SkipsTheLauncherPathAndNeverThrows) {
    ::setenv("ORVANE_ORIGINAL_ARGV0", "/irgendwo/sla", 1);
    char a0[] = "/tmp/launcher", a1[] = "analyze", a2[] = "-x";
    char* argv[] = {a0, a1, a2, nullptr};
    std::vector<std::string> gesehen;
    bool variable_weg = false;
    int code = core::modul_starten(3, argv, [&](const std::vector<std::string>& argumente, core::Konsole) {
        gesehen = argumente;
        // Looked up inside the run, because the variable has to be gone by the time the tool's own
        // code executes, not merely afterwards.
        variable_weg = std::getenv("ORVANE_ORIGINAL_ARGV0") == nullptr;
        return 3;
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(gesehen, (std::vector<std::string>{"analyze", "-x"}));
    EXPECT_TRUE(variable_weg);

    // modul_starten takes no streams from its caller, so its error line can be caught only by
    // swapping the buffer of std::cerr.
    std::ostringstream fehler;
    std::streambuf* alt = std::cerr.rdbuf(fehler.rdbuf());
    code = core::modul_starten(1, argv, [](const std::vector<std::string>&, core::Konsole) -> int {
        throw std::logic_error("Fehler im Programm");
    });
    std::cerr.rdbuf(alt);
    EXPECT_EQ(code, core::FEHLER_UNERWARTET);
    EXPECT_EQ(fehler.str(), "Fehler: Fehler im Programm\n");
}

namespace {

// Standard output on a full disk, buffered as the process's is: a write is taken, and the flush
// of what was taken fails; a flush with nothing taken succeeds.
struct VolleAusgabe : std::streambuf {
    // No put area is set, so single characters arrive here. not_eof never yields the end-of-file
    // value, so the write counts as taken.
    int_type overflow(int_type z) override { offen = true; return traits_type::not_eof(z); }
    // An empty write leaves the mark as it was, and an earlier mark is kept. Returning n reports
    // everything as taken.
    std::streamsize xsputn(const char*, std::streamsize n) override { offen = n > 0 || offen; return n; }
    // The -1 turns into badbit on the stream that flushes. The mark is never reset, so later
    // flushes fail as well.
    int sync() override { return offen ? -1 : 0; }
    bool offen = false;
};

}  // namespace

// Lines that never reached the user must not end as success; a run that wrote nothing to
// standard output keeps its own code, whatever lies behind the stream.
TEST(ModulStarten, OutputThatCannotBeWrittenEndsWithOneAndSaysSo) {
    struct Fall {
        const char* was;
        std::function<int(core::Konsole)> werkzeug;
        int code;
        std::string fehler;
    };
    const std::string verloren = std::string("Fehler: ") + core::STANDARDAUSGABE_FEHLT + "\n";
    // Lost output overrides the tool's own result: 0, 4 and the 2 of an expected failure all
    // become 1. The failure's own line still comes first, followed by the one about the output.
    // Without output, 0 and 2 stay.
    const Fall faelle[] = {
        {"done", [](core::Konsole k) { k.aus << "fertig\n"; return core::ERFOLG; }, 1, verloren},
        {"own code", [](core::Konsole k) { k.aus << "Hinweis\n"; return 4; }, 1, verloren},
        {"expected failure", [](core::Konsole k) -> int { k.aus << "teil\n"; throw core::WertFehler("kaputt"); },
         1, "Fehler: kaputt\n" + verloren},
        {"nothing written", [](core::Konsole) { return core::ERFOLG; }, 0, ""},
        {"only errors written", [](core::Konsole k) { k.fehler << "Aufruf: x\n"; return 2; }, 2, "Aufruf: x\n"},
    };
    char a0[] = "/tmp/launcher";
    char* argv[] = {a0, nullptr};
    for (const Fall& f : faelle) {
        // Made anew for each case, since the mark of an earlier one would make even a silent run
        // fail.
        VolleAusgabe voll;
        std::ostringstream fehler;
        std::streambuf* alt_aus = std::cout.rdbuf(&voll);
        std::streambuf* alt_fehler = std::cerr.rdbuf(fehler.rdbuf());
        const int code = core::modul_starten(1, argv, [&](const std::vector<std::string>&, core::Konsole k) {
            return f.werkzeug(k);
        });
        // The process's streams outlive both local buffers, so they get their old ones back before
        // this pass ends.
        std::cout.rdbuf(alt_aus);
        std::cout.clear();
        std::cerr.rdbuf(alt_fehler);
        EXPECT_EQ(code, f.code) << f.was;
        EXPECT_EQ(fehler.str(), f.fehler) << f.was;
    }
}
