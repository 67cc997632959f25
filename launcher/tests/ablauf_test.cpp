// End-to-end tests on real deliverables: each test starts the built executable with a private
// temporary folder and checks what the probe module saw, the exit status and what is left behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testhilfe/testhilfe.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using testhilfe::Ergebnis;
using testhilfe::Lauf;

class Ablauf : public ::testing::Test {
protected:
    Lauf::Optionen optionen(const std::string& programm, std::vector<std::string> args) {
        Lauf::Optionen o;
        o.programm = programm;
        o.argumente = {programm};
        o.argumente.insert(o.argumente.end(), args.begin(), args.end());
        o.umgebung["TMPDIR"] = temp;
        return o;
    }
    Ergebnis starten(const std::string& programm, std::vector<std::string> args,
                     std::map<std::string, std::string> umgebung = {}) {
        Lauf::Optionen o = optionen(programm, std::move(args));
        for (auto& [k, v] : umgebung) o.umgebung[k] = v;
        return Lauf(o).ende();
    }
    std::vector<std::string> reste() const {
        std::vector<std::string> namen;
        for (const auto& e : fs::directory_iterator(temp)) namen.push_back(e.path().filename().string());
        return namen;
    }

    // `n` folders as runs of one killed parent leave them: private, a module, settings below.
    std::vector<std::string> verwaiste(int n) const {
        pid_t tot = 0;
        char name[] = "true";
        char* argv[] = {name, nullptr};
        if (posix_spawnp(&tot, "true", nullptr, nullptr, argv, environ) != 0) return {};
        waitpid(tot, nullptr, 0);
        std::vector<std::string> namen;
        for (int i = 0; i < n; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "onefile_%d_%06d_AAAAAAAAAAA", static_cast<int>(tot), i);
            const fs::path p = fs::path(temp) / text;
            fs::create_directories(p / "settings");
            fs::permissions(p, fs::perms::owner_all);
            for (const char* datei : {"start_probe.so", "libcrypto.so.3", "settings/default.json"})
                std::ofstream(p / datei) << "x";
            namen.push_back(text);
        }
        return namen;
    }

    testhilfe::TempOrdner ordner{"launcher_ablauf"};
    const std::string temp = ordner.text();
};

TEST_F(Ablauf, TheModuleSeesTheUsersArgumentsAndTheLaunchersWhereabouts) {
    Ergebnis e = starten(PROBE, {"zeigen", "", "a b", "c\"d\\"});
    ASSERT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    EXPECT_EQ(e.wert("argc"), "5");
    EXPECT_TRUE(e.hat_zeile("argv[0]=<" + fs::canonical(PROBE).string() + ">"));
    EXPECT_TRUE(e.hat_zeile("argv[2]=<>"));
    EXPECT_TRUE(e.hat_zeile("argv[3]=<a b>"));
    EXPECT_TRUE(e.hat_zeile("argv[4]=<c\"d\\>"));
    EXPECT_EQ(e.wert("ORVANE_ONEFILE_DIRECTORY"), fs::canonical(PROBE).parent_path().string());
    EXPECT_EQ(e.wert("ORVANE_ORIGINAL_ARGV0"), PROBE);
    EXPECT_EQ(e.fehler, "");

    // The child found the parent's directory: the name the parent chose from its own id and
    // the run values it left in the environment, and the parent removed it afterwards.
    const std::string ordner = temp + "/onefile_" + e.wert("ORVANE_ONEFILE_PARENT") + "_" +
                               e.wert("ORVANE_ONEFILE_TIME_US") + "_" + e.wert("ORVANE_ONEFILE_RANDOM");
    EXPECT_EQ(e.wert("modul"), ordner + "/start_probe.so");
    EXPECT_EQ(e.wert("ORVANE_ONEFILE_TIME_US").size(), 6u);
    EXPECT_EQ(e.wert("ORVANE_ONEFILE_RANDOM").size(), 11u);
    EXPECT_TRUE(reste().empty());
}

TEST_F(Ablauf, EveryEntryIsUnpackedWithItsSizeAndSubfolders) {
    Ergebnis e = starten(PROBE, {"zeigen"});
    ASSERT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    const std::string erwartet[] = {
        "start_probe.so " + std::to_string(fs::file_size(PROBE_LIEFERMODUL)),
        "libssl.so.3 " + std::to_string(fs::file_size(SSL_DATEI)),
        "libcrypto.so.3 " + std::to_string(fs::file_size(CRYPTO_DATEI)),
        "daten/leer.bin 0",
        "daten/genau.bin 32768",
        "daten/eins_mehr.bin 32769",
        "unter/tiefer/grüße.txt 28",
    };
    for (const auto& zeile : erwartet) EXPECT_TRUE(e.hat_zeile("datei " + zeile)) << zeile << "\n" << e.aus;
}

TEST_F(Ablauf, TheModuleLoadsTheOpenSslLibrariesBesideIt) {
    Ergebnis e = starten(PROBE, {"zeigen", "ssl"});
    ASSERT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    const std::string ordner = fs::path(e.wert("modul")).parent_path().string();
    EXPECT_EQ(e.wert("ssl_ctx"), "ja");
    EXPECT_TRUE(e.hat_zeile("geladen " + ordner + "/libssl.so.3")) << e.aus;
    EXPECT_TRUE(e.hat_zeile("geladen " + ordner + "/libcrypto.so.3")) << e.aus;
}

TEST_F(Ablauf, APayloadOfTheModuleAloneUnpacksOneFile) {
    Ergebnis e = starten(PROBE_EINS, {"zeigen"});
    ASSERT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    EXPECT_EQ(e.aus.find("datei "), e.aus.rfind("datei "));
    EXPECT_TRUE(e.hat_zeile("datei start_probe.so " + std::to_string(fs::file_size(PROBE_MODUL))));
}

TEST_F(Ablauf, AFrameFromTheZstdCommandLineUnpacks) {
    Ergebnis e = starten(PROBE_HAND, {"zeigen"});
    ASSERT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    EXPECT_TRUE(e.hat_zeile("datei hand/text.txt 16")) << e.aus;
    EXPECT_TRUE(e.hat_zeile("datei start_probe.so " + std::to_string(fs::file_size(PROBE_MODUL))));
}

TEST_F(Ablauf, ACutFrameStopsWithTheDecodeErrorAndLeavesWhatWasWritten) {
    Ergebnis e = starten(PROBE_KURZ, {"zeigen"});
    EXPECT_TRUE(e.beendet_mit(2));
    EXPECT_EQ(e.aus, "Error, couldn't decode attached data.\n");
    ASSERT_EQ(reste().size(), 1u);
    EXPECT_TRUE(fs::exists(temp + "/" + reste()[0] + "/start_probe.so"));
}

TEST_F(Ablauf, AnEntryNameThatClimbsOutOfTheFolderIsRefusedAndWritesNothingOutside) {
    Ergebnis e = starten(PROBE_HINAUS, {"zeigen"});
    EXPECT_TRUE(e.beendet_mit(2)) << e.aus << e.fehler;
    EXPECT_EQ(e.aus, "Error, couldn't decode attached data.\n");
    EXPECT_FALSE(fs::exists(fs::path(temp).parent_path() / "hinaus.txt"));
    EXPECT_FALSE(fs::exists(fs::path(temp) / "hinaus.txt"));
}

TEST_F(Ablauf, TheChildsExitCodeBecomesTheParents) {
    const std::pair<std::vector<std::string>, int> faelle[] = {
        {{"exit=0"}, 0}, {{"exit=7"}, 7}, {{"toete=9"}, 128 + 9}, {{"toete=15"}, 128 + 15}};
    for (const auto& [args, code] : faelle) {
        Ergebnis e = starten(PROBE_EINS, args);
        EXPECT_TRUE(e.beendet_mit(code)) << args[0] << " status " << e.status;
        EXPECT_TRUE(reste().empty()) << args[0];
    }
}

// An ignored SIGCHLD survives exec; the parent must still learn the child's exit code.
TEST_F(Ablauf, AParentStartedWithChildSignalsIgnoredStillPassesTheExitCodeOn) {
    Lauf::Optionen o = optionen("/usr/bin/perl", {"-e", "$SIG{CHLD} = 'IGNORE'; exec @ARGV or exit 99",
                                                  PROBE_EINS, "exit=7"});
    Ergebnis e = Lauf(o).ende();
    EXPECT_TRUE(e.beendet_mit(7)) << "status " << e.status << " " << e.aus << e.fehler;
    EXPECT_TRUE(reste().empty());
}

TEST_F(Ablauf, ANameTypedWithoutPathReachesTheModuleAsTyped) {
    Lauf::Optionen o = optionen(PROBE_EINS, {"zeigen"});
    o.argumente[0] = fs::path(PROBE_EINS).filename().string();
    o.arbeitsordner = fs::path(PROBE_EINS).parent_path().string();
    Ergebnis e = Lauf(o).ende();
    ASSERT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    EXPECT_EQ(e.wert("ORVANE_ORIGINAL_ARGV0"), "probe_eins");
    EXPECT_EQ(e.wert("argv[0]"), "<" + fs::canonical(PROBE_EINS).string() + ">");
}

TEST_F(Ablauf, AStartThroughASymbolicLinkStillFindsItsChild) {
    const std::string link = temp + "/verknuepft";
    fs::create_symlink(fs::canonical(PROBE_EINS), link);
    Ergebnis e = starten(link, {"zeigen", "exit=3"});
    EXPECT_TRUE(e.beendet_mit(3)) << e.aus << e.fehler;
    EXPECT_EQ(e.wert("ORVANE_ORIGINAL_ARGV0"), link);
    fs::remove(link);
    EXPECT_TRUE(reste().empty());
}

// A parent variable that does not name a live process running this same executable makes the
// process a parent: it unpacks for itself and overwrites the variable with its own id.
TEST_F(Ablauf, AParentVariableThatNamesNoParentOfThisExecutableIsOverwritten) {
    pid_t vorbei = 0;
    char wahr[] = "true";
    char* argv[] = {wahr, nullptr};
    ASSERT_EQ(posix_spawnp(&vorbei, "true", nullptr, nullptr, argv, environ), 0);
    waitpid(vorbei, nullptr, 0);

    const std::string faelle[] = {
        "12abc", "", "99999999999", "4294967297", "-1", " ", std::to_string(vorbei), "1", std::to_string(getpid()),
    };
    for (const auto& wert : faelle) {
        Lauf::Optionen o = optionen(PROBE_EINS, {"zeigen", "exit=5"});
        o.umgebung["ORVANE_ONEFILE_PARENT"] = wert;
        o.umgebung["ORVANE_ONEFILE_TIME_US"] = "000001";
        o.umgebung["ORVANE_ONEFILE_RANDOM"] = "AAAAAAAAAAA";
        Lauf lauf(o);
        Ergebnis e = lauf.ende();
        EXPECT_TRUE(e.beendet_mit(5)) << "'" << wert << "': " << e.aus << e.fehler;
        EXPECT_EQ(e.wert("ORVANE_ONEFILE_PARENT"), std::to_string(lauf.pid())) << wert;
        EXPECT_NE(e.wert("ORVANE_ONEFILE_RANDOM"), "AAAAAAAAAAA") << wert;
    }
    EXPECT_TRUE(reste().empty());
}

TEST_F(Ablauf, TheSameExecutableUnderAnotherPathIsNoParent) {
    const std::string kopie_a = temp + "/a", kopie_b = temp + "/b";
    fs::copy_file(PROBE_EINS, kopie_a);
    fs::copy_file(PROBE_EINS, kopie_b);
    fs::permissions(kopie_a, fs::perms::owner_all);
    fs::permissions(kopie_b, fs::perms::owner_all);

    Lauf::Optionen oa = optionen(kopie_a, {"bereit", "schlafe=20"});
    oa.eigene_gruppe = true;
    Lauf a(oa);
    ASSERT_TRUE(a.warten_auf("bereit"));

    Lauf::Optionen ob = optionen(kopie_b, {"zeigen", "exit=4"});
    ob.umgebung["ORVANE_ONEFILE_PARENT"] = std::to_string(a.pid());
    Lauf b(ob);
    Ergebnis eb = b.ende();
    EXPECT_TRUE(eb.beendet_mit(4)) << eb.aus << eb.fehler;
    EXPECT_EQ(eb.wert("ORVANE_ONEFILE_PARENT"), std::to_string(b.pid()));

    kill(-a.pid(), SIGTERM);
    EXPECT_TRUE(a.ende().getoetet_durch(SIGTERM));
    fs::remove(kopie_a);
    fs::remove(kopie_b);
    EXPECT_TRUE(reste().empty());
}

// A signal to the whole process group reaches the child as a terminal's does; one sent to the
// parent alone (kill PID) is passed on, so the child ends at once instead of after 5 seconds.
TEST_F(Ablauf, AnInterruptWhileTheChildRunsEndsBothAndRemovesTheDirectory) {
    const std::pair<int, bool> faelle[] = {
        {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}};
    for (auto [signal_nr, gruppe] : faelle) {
        Lauf::Optionen o = optionen(PROBE_EINS, {"zeigen", "bereit", "schlafe=20"});
        o.eigene_gruppe = true;
        Lauf lauf(o);
        ASSERT_TRUE(lauf.warten_auf("bereit"));
        EXPECT_TRUE(fs::exists(lauf.bisher().wert("modul")));
        auto gesendet = std::chrono::steady_clock::now();
        kill(gruppe ? -lauf.pid() : lauf.pid(), signal_nr);
        Ergebnis e = lauf.ende();
        double nach = std::chrono::duration<double>(std::chrono::steady_clock::now() - gesendet).count();
        EXPECT_TRUE(e.getoetet_durch(signal_nr)) << signal_nr << " status " << e.status;
        EXPECT_LT(nach, 2.0) << signal_nr << (gruppe ? " to the group" : " to the parent");
        EXPECT_TRUE(reste().empty()) << signal_nr;
    }
}

// Ctrl+C on the terminal reaches the parent and the child alike; the parent must not send the
// child a second one, which a tool that handles the first would take as another key press.
TEST_F(Ablauf, CtrlCOnTheTerminalReachesTheChildOnce) {
    int haupt = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(haupt, 0);
    ASSERT_EQ(grantpt(haupt), 0);
    ASSERT_EQ(unlockpt(haupt), 0);
    Lauf::Optionen o = optionen(PROBE_EINS, {"zaehle", "zeigen", "bereit", "schlafe=20", "gezaehlt"});
    o.terminal = ptsname(haupt);
    Lauf lauf(o);
    ASSERT_TRUE(lauf.warten_auf("bereit"));
    ASSERT_EQ(write(haupt, "\x03", 1), 1);
    Ergebnis e = lauf.ende();
    close(haupt);
    EXPECT_TRUE(e.getoetet_durch(SIGINT)) << e.status << e.aus << e.fehler;
    EXPECT_EQ(e.wert("unterbrechungen"), "1") << e.aus;
    EXPECT_TRUE(reste().empty());
}

TEST_F(Ablauf, AChildThatIgnoresTheInterruptIsEndedAfterFiveSeconds) {
    Lauf::Optionen o = optionen(PROBE_EINS, {"ignoriere", "zeigen", "bereit", "schlafe=30"});
    o.eigene_gruppe = true;
    Lauf lauf(o);
    ASSERT_TRUE(lauf.warten_auf("bereit"));
    auto gesendet = std::chrono::steady_clock::now();
    kill(-lauf.pid(), SIGINT);
    Ergebnis e = lauf.ende();
    double nach = std::chrono::duration<double>(std::chrono::steady_clock::now() - gesendet).count();
    EXPECT_TRUE(e.getoetet_durch(SIGINT)) << e.status;
    EXPECT_GE(nach, 4.9);
    EXPECT_LT(nach, 15.0);
    EXPECT_TRUE(reste().empty());
}

// The interrupt arrives as soon as the extraction directory appears, while the large entry is
// still being written.
TEST_F(Ablauf, AnInterruptDuringExtractionRemovesTheDirectory) {
    for (int signal_nr : {SIGINT, SIGTERM}) {
        int beobachter = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(beobachter, 0);
        ASSERT_GE(inotify_add_watch(beobachter, temp.c_str(), IN_CREATE), 0);
        Lauf lauf(optionen(PROBE_GROSS, {"zeigen"}));
        char ereignis[4096];
        ASSERT_GT(read(beobachter, ereignis, sizeof ereignis), 0);
        kill(lauf.pid(), signal_nr);
        close(beobachter);
        Ergebnis e = lauf.ende();
        EXPECT_TRUE(e.getoetet_durch(signal_nr)) << signal_nr << " status " << e.status << e.aus << e.fehler;
        EXPECT_EQ(e.aus, "") << "the child must not have started";
        EXPECT_TRUE(reste().empty()) << signal_nr;
    }
}

// SIGKILL leaves no chance to clean up; the next start of any deliverable removes what is left,
// but never the folder of a run still going, nor that of a child whose parent alone was killed.
TEST_F(Ablauf, TheNextStartRemovesTheFolderOfAKilledRunAndNoOtherOne) {
    auto laufend = [&](Lauf::Optionen o) {
        o.eigene_gruppe = true;
        return o;
    };
    auto ordner_von = [](const Lauf& lauf) { return fs::path(lauf.bisher().wert("modul")).parent_path(); };
    Lauf lebt(laufend(optionen(PROBE_EINS, {"zeigen", "bereit", "schlafe=30"})));
    ASSERT_TRUE(lebt.warten_auf("bereit"));
    Lauf getoetet(laufend(optionen(PROBE_EINS, {"zeigen", "bereit", "schlafe=30"})));
    ASSERT_TRUE(getoetet.warten_auf("bereit"));
    Lauf verwaist(laufend(optionen(PROBE_EINS, {"zeigen", "bereit", "schlafe=30"})));
    ASSERT_TRUE(verwaist.warten_auf("bereit"));

    kill(-getoetet.pid(), SIGKILL);
    EXPECT_TRUE(getoetet.ende().getoetet_durch(SIGKILL));
    kill(verwaist.pid(), SIGKILL);
    ASSERT_TRUE(fs::exists(ordner_von(getoetet))) << "the killed run left no folder to remove";

    Ergebnis e = starten(PROBE, {"exit=0"});
    EXPECT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    EXPECT_FALSE(fs::exists(ordner_von(getoetet)));
    EXPECT_TRUE(fs::exists(ordner_von(lebt) / "start_probe.so"));
    EXPECT_TRUE(fs::exists(ordner_von(verwaist) / "start_probe.so"));

    kill(-verwaist.pid(), SIGKILL);
    verwaist.ende();
    e = starten(PROBE_HAND, {"exit=0"});
    EXPECT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    EXPECT_FALSE(fs::exists(ordner_von(verwaist)));
    EXPECT_TRUE(fs::exists(ordner_von(lebt) / "start_probe.so"));

    kill(-lebt.pid(), SIGTERM);
    EXPECT_TRUE(lebt.ende().getoetet_durch(SIGTERM));
    EXPECT_TRUE(reste().empty());
}

// A pile left over months goes while one run's child runs, however large; the start itself
// removes nothing while the disk has room, so a run that fails before its child leaves the pile.
TEST_F(Ablauf, APileOfKilledRunsGoesWhileTheChildOfOneRunRuns) {
    verwaiste(1000);
    Ergebnis e = starten(PROBE_KURZ, {"zeigen"});
    EXPECT_TRUE(e.beendet_mit(2)) << e.aus << e.fehler;
    EXPECT_EQ(reste().size(), 1000u + 1) << "the start removed folders before its own extraction";
    for (const auto& n : reste())
        if (!fs::exists(fs::path(temp) / n / "settings/default.json")) fs::remove_all(fs::path(temp) / n);

    Lauf::Optionen o = optionen(PROBE_EINS, {"zeigen", "bereit", "schlafe=60"});
    o.eigene_gruppe = true;
    Lauf lauf(o);
    ASSERT_TRUE(lauf.warten_auf("bereit"));
    const std::string eigener = fs::path(lauf.bisher().wert("modul")).parent_path().filename().string();
    for (int i = 0; i < 600 && reste().size() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reste(), std::vector<std::string>{eigener}) << "one run left folders of killed runs";
    kill(-lauf.pid(), SIGTERM);
    EXPECT_TRUE(lauf.ende().getoetet_durch(SIGTERM));
    EXPECT_TRUE(reste().empty());
}

// The child's end stops the sweep before its next folder: the exit code comes as ever, and what
// is left goes beside the next run's child. An interrupt in the middle of it ends the run in the
// interrupt's time, and the sweep never takes the run's own folder.
TEST_F(Ablauf, TheSweepGivesWayToTheChildsEndAndToAnInterrupt) {
    verwaiste(1000);
    Ergebnis e = starten(PROBE_EINS, {"exit=7"});
    EXPECT_TRUE(e.beendet_mit(7)) << e.aus << e.fehler;
    const size_t nach_einem = reste().size();
    EXPECT_LT(nach_einem, 1000u) << "a run removes one folder in any case";
    EXPECT_GT(nach_einem, 0u) << "the sweep went on after the child had ended";

    for (int signal_nr : {SIGINT, SIGTERM}) {
        verwaiste(1000);
        Lauf::Optionen o = optionen(PROBE_EINS, {"zeigen", "bereit", "schlafe=20"});
        o.eigene_gruppe = true;
        Lauf lauf(o);
        ASSERT_TRUE(lauf.warten_auf("bereit"));
        EXPECT_TRUE(fs::exists(lauf.bisher().wert("modul")));
        auto gesendet = std::chrono::steady_clock::now();
        kill(-lauf.pid(), signal_nr);
        Ergebnis u = lauf.ende();
        double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - gesendet).count();
        EXPECT_TRUE(u.getoetet_durch(signal_nr)) << signal_nr << " status " << u.status;
        EXPECT_LT(dauer, 2.0) << signal_nr;
        EXPECT_FALSE(fs::exists(fs::path(lauf.bisher().wert("modul")).parent_path())) << signal_nr;
        for (const auto& n : reste()) EXPECT_NE(n.find("_AAAAAAAAAAA"), std::string::npos) << n;
    }
}

// A temporary folder in which nothing can be created is no foreign directory: the first file
// simply cannot be written.
TEST_F(Ablauf, AnExtractionDirectoryThatCannotBeCreatedFailsToOpenTheFirstFile) {
    Lauf::Optionen o = optionen(PROBE_EINS, {"zeigen"});
    o.umgebung["TMPDIR"] = "/proc/nix";
    Lauf lauf(o);
    Ergebnis e = lauf.ende();
    EXPECT_TRUE(e.beendet_mit(2)) << e.status;
    EXPECT_EQ(e.aus, "");
    const std::string vorn = "Error, failed to open '/proc/nix/onefile_" + std::to_string(lauf.pid()) + "_";
    const std::string hinten = "/start_probe.so' for writing.\n";
    EXPECT_EQ(e.fehler.rfind(vorn, 0), 0u) << e.fehler;
    ASSERT_GE(e.fehler.size(), hinten.size());
    EXPECT_EQ(e.fehler.substr(e.fehler.size() - hinten.size()), hinten) << e.fehler;
}

TEST_F(Ablauf, AFirstEntryTheChildCannotEnterEndsWithTwo) {
    Ergebnis e = starten(PROBE_KEIN_MODUL, {"zeigen"});
    EXPECT_TRUE(e.beendet_mit(2));
    // The file is there but no module: the loader's own refusal, with its text naming the file.
    EXPECT_EQ(e.fehler.rfind("Error, load DLL. ([Error " + std::to_string(ELIBBAD) + "] " + temp + "/onefile_", 0), 0u)
        << e.fehler;
    EXPECT_NE(e.fehler.find("/start_probe.so: "), std::string::npos) << e.fehler;
    EXPECT_EQ(e.fehler.back(), '\n');
    EXPECT_TRUE(reste().empty());

    e = starten(PROBE_OHNE_EINTRITT, {"zeigen"});
    EXPECT_TRUE(e.beendet_mit(2));
    EXPECT_EQ(e.aus, "Error, DLL entry point not found.\n");
    EXPECT_TRUE(reste().empty());
}

std::string befehl_ausgabe(const std::string& befehl) {
    const Ergebnis e = testhilfe::befehl(befehl);
    EXPECT_TRUE(e.beendet_mit(0)) << befehl << ": " << e.fehler;
    return e.aus + e.fehler;
}

// A deliverable must run where the project's libraries are missing.
TEST_F(Ablauf, TheLauncherNeedsOnlyTheCLibraryAndTheModuleExportsOnlyRunCode) {
    std::string d = befehl_ausgabe(std::string("readelf -d ") + PROBE + " | grep NEEDED");
    EXPECT_NE(d.find("[libc.so.6]"), std::string::npos) << d;
    EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;

    std::string m = befehl_ausgabe(std::string("readelf -d ") + PROBE_MODUL);
    EXPECT_NE(m.find("Library runpath: [$ORIGIN]"), std::string::npos) << m;
    EXPECT_NE(m.find("[libssl.so.3]"), std::string::npos) << m;
    EXPECT_NE(m.find("[libcrypto.so.3]"), std::string::npos) << m;
    EXPECT_EQ(m.find("libstdc++"), std::string::npos) << m;
    EXPECT_EQ(m.find("libgcc_s"), std::string::npos) << m;

    std::string s = befehl_ausgabe(std::string("nm -D --defined-only ") + PROBE_MODUL);
    EXPECT_NE(s.find(" T run_code\n"), std::string::npos) << s;
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1) << s;
}

// The packer's frame is a standard zstd frame: one frame, no checksum, no content size, a
// 128 MiB window, and the stream inside it holds the entries in order.
TEST_F(Ablauf, ThePackersFrameIsReadByTheZstdCommandLine) {
    std::ifstream ein(PROBE_BLOCK, std::ios::binary);
    std::string block((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    ASSERT_GT(block.size(), 11u);
    EXPECT_EQ(block.substr(0, 3), "KAY");
    uint64_t laenge = 0;
    for (int i = 7; i >= 0; --i) laenge = (laenge << 8) | static_cast<unsigned char>(block[block.size() - 8 + i]);
    EXPECT_EQ(laenge, block.size() - 8);

    const std::string rahmen = temp + "/rahmen.zst", strom = temp + "/strom";
    std::ofstream(rahmen, std::ios::binary) << block.substr(3, block.size() - 11);
    const Ergebnis liste = testhilfe::ausfuehren("zstd", {"-lv", rahmen});
    ASSERT_TRUE(liste.beendet_mit(0)) << liste.fehler;
    const std::string text = liste.aus + liste.fehler;
    EXPECT_NE(text.find("Zstandard Frames: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Window Size: 128 MiB"), std::string::npos) << text;
    EXPECT_NE(text.find("Check: None"), std::string::npos) << text;
    EXPECT_EQ(text.find("Decompressed Size"), std::string::npos) << text;

    ASSERT_TRUE(testhilfe::ausfuehren("zstd", {"-q", "-d", rahmen, "-o", strom}).beendet_mit(0));
    std::ifstream s(strom, std::ios::binary);
    std::string inhalt((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::u16string, uint64_t>> eintraege;
    size_t pos = 0;
    for (;;) {
        std::u16string name;
        for (;;) {
            ASSERT_LE(pos + 2, inhalt.size());
            char16_t c = static_cast<char16_t>(static_cast<unsigned char>(inhalt[pos]) |
                                               (static_cast<unsigned char>(inhalt[pos + 1]) << 8));
            pos += 2;
            if (!c) break;
            name.push_back(c);
        }
        if (name.empty()) break;
        uint64_t groesse = 0;
        for (int i = 7; i >= 0; --i) groesse = (groesse << 8) | static_cast<unsigned char>(inhalt[pos + i]);
        pos += 8 + groesse;
        eintraege.push_back({name, groesse});
    }
    EXPECT_EQ(pos, inhalt.size());
    const std::vector<std::pair<std::u16string, uint64_t>> erwartet = {
        {u"start_probe.so", fs::file_size(PROBE_LIEFERMODUL)},
        {u"libssl.so.3", fs::file_size(SSL_DATEI)},
        {u"libcrypto.so.3", fs::file_size(CRYPTO_DATEI)},
        {u"daten\\leer.bin", 0},
        {u"daten\\genau.bin", 0x8000},
        {u"daten\\eins_mehr.bin", 0x8001},
        {u"unter\\tiefer\\gr\u00fc\u00dfe.txt", 28},
    };
    EXPECT_EQ(eintraege, erwartet);
}

}  // namespace
