// End-to-end tests on real deliverables: each test starts the built executable with a private
// temporary folder and checks what the probe module saw, the exit status and what is left behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Ergebnis {
    int status = 0;
    std::string aus, fehler;
    double sekunden = 0;

    bool beendet_mit(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool getoetet_durch(int signal_nr) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal_nr; }
    // The value of a "NAME=value" line the probe printed.
    std::string wert(const std::string& name) const {
        std::istringstream zeilen(aus);
        for (std::string z; std::getline(zeilen, z);)
            if (z.rfind(name + "=", 0) == 0) return z.substr(name.size() + 1);
        return "(keine Zeile)";
    }
    bool hat_zeile(const std::string& zeile) const { return ("\n" + aus).find("\n" + zeile + "\n") != std::string::npos; }
};

class Lauf {
public:
    struct Optionen {
        std::string programm;
        std::vector<std::string> argumente;  // element 0 included
        std::map<std::string, std::string> umgebung;
        std::string arbeitsordner;
        bool eigene_gruppe = false;
        // A terminal's device: the run gets a session of its own with it as the controlling
        // terminal and standard input.
        std::string terminal;
    };

    explicit Lauf(const Optionen& o) {
        int aus[2], err[2];
        if (pipe2(aus, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::map<std::string, std::string> umg;
        for (char** e = environ; *e; ++e) {
            std::string s = *e;
            size_t gl = s.find('=');
            if (s.rfind("ORVANE_", 0) != 0 && gl != std::string::npos) umg[s.substr(0, gl)] = s.substr(gl + 1);
        }
        for (const auto& [k, v] : o.umgebung) umg[k] = v;
        std::vector<std::string> texte;
        for (const auto& [k, v] : umg) texte.push_back(k + "=" + v);
        std::vector<char*> env, argv;
        for (auto& t : texte) env.push_back(t.data());
        env.push_back(nullptr);
        std::vector<std::string> args = o.argumente;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, aus[1], 1);
        posix_spawn_file_actions_adddup2(&aktionen, err[1], 2);
        if (!o.arbeitsordner.empty()) posix_spawn_file_actions_addchdir_np(&aktionen, o.arbeitsordner.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        if (!o.terminal.empty()) {
            // The new session's leader opens the terminal first, which makes it the controlling one.
            posix_spawn_file_actions_addopen(&aktionen, 0, o.terminal.c_str(), O_RDWR, 0);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        } else if (o.eigene_gruppe) {
            posix_spawnattr_setpgroup(&attr, 0);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        }
        beginn_ = std::chrono::steady_clock::now();
        int e = posix_spawn(&pid_, o.programm.c_str(), &aktionen, &attr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&aktionen);
        posix_spawnattr_destroy(&attr);
        close(aus[1]);
        close(err[1]);
        aus_ = aus[0];
        err_ = err[0];
        if (e != 0) throw std::runtime_error("posix_spawn: " + std::string(strerror(e)));
    }

    ~Lauf() {
        if (aus_ >= 0) close(aus_);
        if (err_ >= 0) close(err_);
    }

    pid_t pid() const { return pid_; }
    const Ergebnis& bisher() const { return ergebnis_; }

    // Reads until the probe printed `zeile` on a line of its own; false at the end of the output.
    bool warten_auf(const std::string& zeile) {
        while (!ergebnis_.hat_zeile(zeile))
            if (!lesen()) return false;
        return true;
    }

    Ergebnis ende() {
        while (lesen()) {
        }
        waitpid(pid_, &ergebnis_.status, 0);
        ergebnis_.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn_).count();
        return ergebnis_;
    }

private:
    bool lesen() {
        if (aus_ < 0 && err_ < 0) return false;
        pollfd p[2] = {{aus_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(p, 2, 20000) <= 0) return false;
        char puffer[65536];
        int* fds[2] = {&aus_, &err_};
        std::string* ziele[2] = {&ergebnis_.aus, &ergebnis_.fehler};
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(*fds[i], puffer, sizeof puffer);
            if (n > 0) ziele[i]->append(puffer, static_cast<size_t>(n));
            else {
                close(*fds[i]);
                *fds[i] = -1;
            }
        }
        return true;
    }

    pid_t pid_ = 0;
    int aus_ = -1, err_ = -1;
    Ergebnis ergebnis_;
    std::chrono::steady_clock::time_point beginn_;
};

class Ablauf : public ::testing::Test {
protected:
    void SetUp() override {
        char muster[] = "/tmp/launcher_ablauf_XXXXXX";
        temp = mkdtemp(muster);
    }
    void TearDown() override { fs::remove_all(temp); }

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

    std::string temp;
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

std::string befehl_ausgabe(const std::string& befehl, const std::string& datei) {
    EXPECT_EQ(std::system((befehl + " > " + datei + " 2>&1").c_str()), 0) << befehl;
    std::ifstream ein(datei);
    return std::string((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
}

// A deliverable must run where the project's libraries are missing.
TEST_F(Ablauf, TheLauncherNeedsOnlyTheCLibraryAndTheModuleExportsOnlyRunCode) {
    std::string d = befehl_ausgabe(std::string("readelf -d ") + PROBE + " | grep NEEDED", temp + "/d");
    EXPECT_NE(d.find("[libc.so.6]"), std::string::npos) << d;
    EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1) << d;

    std::string m = befehl_ausgabe(std::string("readelf -d ") + PROBE_MODUL, temp + "/m");
    EXPECT_NE(m.find("Library runpath: [$ORIGIN]"), std::string::npos) << m;
    EXPECT_NE(m.find("[libssl.so.3]"), std::string::npos) << m;
    EXPECT_NE(m.find("[libcrypto.so.3]"), std::string::npos) << m;
    EXPECT_EQ(m.find("libstdc++"), std::string::npos) << m;
    EXPECT_EQ(m.find("libgcc_s"), std::string::npos) << m;

    std::string s = befehl_ausgabe(std::string("nm -D --defined-only ") + PROBE_MODUL, temp + "/s");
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
    const std::string liste = temp + "/liste";
    ASSERT_EQ(std::system(("zstd -lv " + rahmen + " > " + liste + " 2>&1").c_str()), 0);
    std::ifstream l(liste);
    std::string text((std::istreambuf_iterator<char>(l)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Zstandard Frames: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Window Size: 128 MiB"), std::string::npos) << text;
    EXPECT_NE(text.find("Check: None"), std::string::npos) << text;
    EXPECT_EQ(text.find("Decompressed Size"), std::string::npos) << text;

    ASSERT_EQ(std::system(("zstd -q -d " + rahmen + " -o " + strom).c_str()), 0);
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
