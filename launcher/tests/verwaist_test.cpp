// The removal of folders that killed runs left: the decisions on a table of times, the system's
// answers against the clock around them, and one temporary folder with every kind of entry.

#include "pfadtext.h"
#include "plattform.h"
#include "verwaist.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testhilfe/testhilfe.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int64_t SEKUNDE = 10000000;
constexpr int64_t MS = 10000;

// A `sleep` of its own, with extra environment variables; ended and collected at the end.
class Schlaefer {
public:
    explicit Schlaefer(std::vector<std::string> umgebung = {}) {
        std::vector<std::string> texte = umgebung;
        for (char** e = environ; *e; ++e) texte.push_back(*e);
        std::vector<char*> env;
        for (auto& t : texte) env.push_back(t.data());
        env.push_back(nullptr);
        char name[] = "sleep", dauer[] = "60";
        char* argv[] = {name, dauer, nullptr};
        if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, env.data()) != 0) pid_ = 0;
    }
    ~Schlaefer() { ende(); }
    Schlaefer(const Schlaefer&) = delete;
    Schlaefer& operator=(const Schlaefer&) = delete;
    pid_t pid() const { return pid_; }
    void toeten() {
        if (pid_) kill(pid_, SIGKILL);
    }
    void ende() {
        if (!pid_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// The id of a process that has ended and been collected.
pid_t vorbei() {
    pid_t pid = 0;
    char name[] = "true";
    char* argv[] = {name, nullptr};
    if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return 0;
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(Verwaist, AParentStartsBeforeItsFolderAndItsChildAfter) {
    const int64_t angelegt = 134100000000000000;  // 2025-12-12, as systemzeit() counts
    const std::pair<int64_t, bool> eltern[] = {
        {-1, true},                                     // a process whose start cannot be read may be the parent
        {0, false},                                     // gone
        {angelegt - 3600 * SEKUNDE, true},
        {angelegt, true},
        {angelegt + launcher::ZEIT_SPIELRAUM, true},    // within the clocks' slack
        {angelegt + launcher::ZEIT_SPIELRAUM + 1, false},  // the id was given again after the folder was made
        {angelegt + 3600 * SEKUNDE, false},
    };
    for (auto [beginn, moeglich] : eltern) EXPECT_EQ(launcher::eltern_moeglich(beginn, angelegt), moeglich) << beginn;
    const std::pair<int64_t, bool> nachfahren[] = {
        {-1, true},
        {0, false},
        {angelegt + 3600 * SEKUNDE, true},
        {angelegt, true},
        {angelegt - launcher::ZEIT_SPIELRAUM, true},
        {angelegt - launcher::ZEIT_SPIELRAUM - 1, false},  // the child of an earlier process of that id
        {angelegt - 3600 * SEKUNDE, false},
    };
    for (auto [beginn, moeglich] : nachfahren)
        EXPECT_EQ(launcher::nachfahre_moeglich(beginn, angelegt), moeglich) << beginn;
}

// The start from /proc, in clock ticks since boot, against the wall clock read around the start.
TEST(Verwaist, AProcesssStartIsTheWallClockTimeItWasStartedAt) {
    const int64_t vorher = plattform::systemzeit();
    Schlaefer s;
    const int64_t nachher = plattform::systemzeit();
    ASSERT_NE(s.pid(), 0);
    const int64_t beginn = plattform::prozess_beginn(s.pid());
    EXPECT_GE(beginn, vorher - 20 * MS);
    EXPECT_LE(beginn, nachher + 20 * MS);
    EXPECT_GT(plattform::prozess_beginn(getpid()), 0);
    EXPECT_LE(plattform::prozess_beginn(getpid()), vorher);

    s.toeten();
    for (int i = 0; i < 200 && plattform::prozess_beginn(s.pid()) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(plattform::prozess_beginn(s.pid()), 0) << "a killed process not yet collected has ended";
    s.ende();
    EXPECT_EQ(plattform::prozess_beginn(s.pid()), 0);
    EXPECT_EQ(plattform::prozess_beginn(vorbei()), 0);
}

TEST(Verwaist, AFoldersTimeIsWhenItWasMade) {
    testhilfe::TempOrdner temp{"launcher_verwaist"};
    const std::string ordner = temp.text() + "/neu";
    const int64_t vorher = plattform::systemzeit();
    ASSERT_EQ(mkdir(ordner.c_str(), 0700), 0);
    const int64_t nachher = plattform::systemzeit();
    EXPECT_GE(plattform::ordner_angelegt(ordner.c_str()), vorher - 20 * MS);
    EXPECT_LE(plattform::ordner_angelegt(ordner.c_str()), nachher + 20 * MS);
    EXPECT_EQ(plattform::ordner_angelegt((temp.text() + "/fehlt").c_str()), 0);
}

// The variables sit behind more environment than one read takes.
TEST(Verwaist, AChildIsFoundByTheRunItsEnvironmentNames) {
    Schlaefer s({"GROSS=" + std::string(100000, 'x'), "ORVANE_ONEFILE_PARENT=123456",
                 "ORVANE_ONEFILE_RANDOM=AAAAAAAAAAA"});
    ASSERT_NE(s.pid(), 0);
    static plattform::Nachfahre liste[4096];
    size_t anzahl = 0;
    ASSERT_TRUE(plattform::nachfahren_lesen("ORVANE_ONEFILE_PARENT", "ORVANE_ONEFILE_RANDOM", liste, 4096, &anzahl));
    bool gefunden = false;
    for (size_t i = 0; i < anzahl; ++i)
        if (liste[i].id == s.pid()) {
            gefunden = true;
            EXPECT_EQ(liste[i].eltern, 123456);
            EXPECT_STREQ(liste[i].zufall, "AAAAAAAAAAA");
        }
    EXPECT_TRUE(gefunden);
    EXPECT_FALSE(plattform::nachfahren_lesen("ORVANE_ONEFILE_PARENT", "ORVANE_ONEFILE_RANDOM", liste, 0, &anzahl))
        << "a list that does not fit is no answer";
}

class Aufraeumen : public ::testing::Test {
protected:
    std::string pfad(const std::string& name) const { return temp.text() + "/" + name; }
    std::string name(long prozess, const char* rest) const { return "onefile_" + std::to_string(prozess) + rest; }
    // A folder as a run leaves it: private, a file, a subfolder with a file.
    std::string ordner(const std::string& name, mode_t modus = 0700) const {
        const std::string p = pfad(name);
        EXPECT_EQ(mkdir(p.c_str(), 0700), 0) << p;
        std::ofstream(p + "/start_probe.so") << "modul";
        EXPECT_EQ(mkdir((p + "/settings").c_str(), 0700), 0);
        std::ofstream(p + "/settings/default.json") << "{}";
        chmod(p.c_str(), modus);
        return name;
    }
    // Time enough for everything, however busy the machine.
    void aufraeumen(int64_t frist = 600 * SEKUNDE) const {
        const std::string eigener = pfad(name(getpid(), "_999999_ZZZZZZZZZZA"));
        launcher::verwaiste_entfernen(eigener.c_str(), frist);
    }

    testhilfe::TempOrdner temp{"launcher_verwaist"};
};

TEST_F(Aufraeumen, RemovesOnlyTheFoldersOfRunsThatAreGone) {
    const pid_t tot = vorbei();
    Schlaefer lebt;
    ASSERT_NE(lebt.pid(), 0);

    // A folder made more than the slack before the process that now holds its id started.
    ASSERT_EQ(mkdir(pfad("alt").c_str(), 0700), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    Schlaefer spaeter;
    ASSERT_NE(spaeter.pid(), 0);
    const std::string wieder_vergeben = name(spaeter.pid(), "_000003_AAAAAAAAAAA");
    ASSERT_EQ(rename(pfad("alt").c_str(), pfad(wieder_vergeben).c_str()), 0);

    // A child whose parent was killed still works in its run's folder.
    const pid_t eltern_tot = vorbei();
    Schlaefer waise({"ORVANE_ONEFILE_PARENT=" + std::to_string(eltern_tot), "ORVANE_ONEFILE_RANDOM=BBBBBBBBBBA"});

    const std::string weg[] = {
        ordner(name(tot, "_000001_AAAAAAAAAAA")),
        wieder_vergeben,
        ordner(name(eltern_tot, "_000011_CCCCCCCCCCA")),  // the same parent, another run
    };
    const std::string bleibt[] = {
        ordner(name(lebt.pid(), "_000002_AAAAAAAAAAA")),  // a live run, or one that is just unpacking
        ordner(name(getpid(), "_000004_AAAAAAAAAAA")),    // this process's id
        ordner(name(tot, "_000006_AAAAAAAAAAA"), 0777),   // others could write into it
        ordner(name(tot, "_00008_AAAAAAAAAAA")),          // not the template's name
        ordner(name(tot, "_000009_AAAAAAAAAAA.alt")),
        ordner("onefile_0" + std::to_string(tot) + "_000009_AAAAAAAAAAA"),
        ordner("anderes"),
        ordner(name(eltern_tot, "_000010_BBBBBBBBBBA")),  // the orphaned child's
    };
    std::ofstream(pfad(name(tot, "_000007_AAAAAAAAAAA"))) << "a file, no folder";
    ordner("ziel");
    const std::string verknuepfung = name(tot, "_000005_AAAAAAAAAAA");
    ASSERT_EQ(symlink(pfad("ziel").c_str(), pfad(verknuepfung).c_str()), 0);
    // Inside a folder that goes, a link to somewhere else: the link goes, not what it points at.
    ASSERT_EQ(symlink(pfad("ziel").c_str(), (pfad(weg[0]) + "/verknuepft").c_str()), 0);

    aufraeumen();

    for (const auto& n : weg) EXPECT_FALSE(fs::exists(fs::symlink_status(pfad(n)))) << n;
    for (const auto& n : bleibt) EXPECT_TRUE(fs::exists(pfad(n) + "/settings/default.json")) << n;
    EXPECT_TRUE(fs::is_regular_file(pfad(name(tot, "_000007_AAAAAAAAAAA"))));
    EXPECT_TRUE(fs::is_symlink(pfad(verknuepfung)));
    EXPECT_TRUE(fs::exists(pfad("ziel") + "/settings/default.json"));

    // Once the orphan has ended too, its run is over.
    waise.ende();
    aufraeumen();
    EXPECT_FALSE(fs::exists(pfad(name(eltern_tot, "_000010_BBBBBBBBBBA"))));
    EXPECT_TRUE(fs::exists(pfad(name(lebt.pid(), "_000002_AAAAAAAAAAA"))));
}

// A start whose time for removing is up still removes one folder, so each start at least keeps
// up with the runs killed since the one before.
TEST_F(Aufraeumen, AStartOutOfTimeRemovesOneFolderAndLeavesTheRestForTheNext) {
    const pid_t tot = vorbei();
    for (const char* rest : {"_000001_AAAAAAAAAAA", "_000002_AAAAAAAAAAA", "_000003_AAAAAAAAAAA"}) ordner(name(tot, rest));
    auto uebrig = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(temp.pfad())) n += e.path().filename().string().rfind("onefile_", 0) == 0;
        return n;
    };
    aufraeumen(0);
    EXPECT_EQ(uebrig(), 2u);
    aufraeumen(0);
    EXPECT_EQ(uebrig(), 1u);
    aufraeumen();
    EXPECT_EQ(uebrig(), 0u);
}

TEST_F(Aufraeumen, LeavesAnotherUsersFolder) {
    const std::string n = ordner(name(vorbei(), "_000001_AAAAAAAAAAA"));
    if (chown(pfad(n).c_str(), 65534, 65534) != 0) GTEST_SKIP() << "nur mit dem Recht, Besitzer zu aendern";
    aufraeumen();
    EXPECT_TRUE(fs::exists(pfad(n) + "/settings/default.json"));
}

TEST_F(Aufraeumen, AMissingTemporaryFolderIsNoFailure) {
    launcher::verwaiste_entfernen("/proc/nix/onefile_1_000001_AAAAAAAAAAA", launcher::OHNE_FRIST);
    launcher::verwaiste_entfernen("onefile_1_000001_AAAAAAAAAAA", launcher::OHNE_FRIST);
    launcher::verwaiste_entfernen_bei_platzmangel("/proc/nix/onefile_1_000001_AAAAAAAAAAA", UINT64_MAX);
    EXPECT_EQ(plattform::freier_platz("/proc/nix"), UINT64_MAX);
}

// The sweep beside the child: it asks before every folder after the first whether to go on, and
// stops at the first no, without looking at what is left; entries that stay cost no question.
TEST_F(Aufraeumen, APassBesideTheChildRemovesOneFolderAndThenGoesOnWhileTold) {
    const pid_t tot = vorbei();
    for (int i = 1; i <= 6; ++i) ordner(name(tot, ("_00000" + std::to_string(i) + "_AAAAAAAAAAA").c_str()));
    ordner("anderes");
    ordner(name(getpid(), "_000009_AAAAAAAAAAA"));
    struct Frage {
        int gestellt = 0;
        int ja = 0;
    };
    auto weiter = [](void* k) {
        Frage& f = *static_cast<Frage*>(k);
        return f.gestellt++ < f.ja;
    };
    auto uebrig = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(temp.pfad())) n += e.path().filename().string().rfind("onefile_", 0) == 0;
        return n - 1;  // the folder of this process's id stays
    };
    const std::string eigener = pfad(name(getpid(), "_999999_ZZZZZZZZZZA"));
    const std::pair<int, size_t> faelle[] = {{0, 5}, {2, 2}, {5, 0}};  // answers "yes", folders left
    int gestellt = 0;
    for (auto [ja, bleiben] : faelle) {
        Frage f{0, ja};
        launcher::verwaiste_entfernen(eigener.c_str(), launcher::OHNE_FRIST, weiter, &f);
        EXPECT_EQ(uebrig(), bleiben) << ja;
        gestellt += f.gestellt;
    }
    EXPECT_EQ(gestellt, 1 + 3 + 1) << "one question for each folder after the first, none once all are gone";
    EXPECT_TRUE(fs::exists(pfad("anderes") + "/settings/default.json"));
}

TEST_F(Aufraeumen, APassWithoutLimitRemovesAPileOfAThousandFolders) {
    const pid_t tot = vorbei();
    for (int i = 0; i < 1000; ++i) {
        char rest[32];
        std::snprintf(rest, sizeof rest, "_%06d_AAAAAAAAAAA", i);
        ordner(name(tot, rest));
    }
    const std::string lebt = ordner(name(getppid(), "_000001_BBBBBBBBBBA"));
    aufraeumen(launcher::OHNE_FRIST);
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(temp.pfad())) namen.push_back(e.path().filename().string());
    EXPECT_EQ(namen, std::vector<std::string>{lebt});
}

// Before its own extraction a start removes only when the disk lacks the room for its payload.
TEST_F(Aufraeumen, AStartRemovesBeforeItsExtractionOnlyWhenTheDiskIsShortOfSpace) {
    const pid_t tot = vorbei();
    const std::string n = ordner(name(tot, "_000001_AAAAAAAAAAA"));
    const std::string eigener = pfad(name(getpid(), "_999999_ZZZZZZZZZZA"));
    const uint64_t frei = plattform::freier_platz(temp.text().c_str());
    ASSERT_GT(frei, 0u);
    ASSERT_LT(frei, UINT64_MAX);
    launcher::verwaiste_entfernen_bei_platzmangel(eigener.c_str(), frei / 2);
    EXPECT_TRUE(fs::exists(pfad(n)));
    launcher::verwaiste_entfernen_bei_platzmangel(eigener.c_str(), UINT64_MAX - 1);
    EXPECT_FALSE(fs::exists(pfad(n)));
}

}  // namespace
