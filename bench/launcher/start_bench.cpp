// Start-up overhead and unpacking throughput of the launcher, each against its comparison point:
// the same module loaded and entered directly, and the zstd command line decoding the same frame
// into a file. Every iteration starts a fresh process and waits for it (wall-clock time).
//
// BM_Start/<deliverable>   the deliverable, module asked to end at once
// BM_Direkt/<module>       launcher_direkt loading the module, same arguments
// BM_Zstd/<deliverable>    zstd -d of the deliverable's frame to a file
// The overhead is Start minus Direkt; the launcher's unpacking throughput is the stream size
// divided by that overhead.
// BM_Verwaist/<n>          the probe in a temporary folder of its own with 50 foreign entries
//                          and n folders of killed runs (16 files each); its child ends at once,
//                          which stops the sweep after the first folder
// BM_Alle/<n>              the same, with a child that sleeps: the time from the start until
//                          all n folders are gone
// BM_Lebend/<n>            n folders of a live run, which every run reads and keeps

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Lieferung {
    const char* name;
    const char* programm;
    const char* block;
    const char* modul;
    std::vector<std::string> argumente;
};

const std::vector<Lieferung>& lieferungen() {
    static const std::vector<Lieferung> liste = [] {
        std::vector<Lieferung> l = {
            {"probe", BENCH_PROBE, BENCH_PROBE_BLOCK, BENCH_PROBE_MODUL, {"exit=0"}},
            {"gross", BENCH_GROSS, BENCH_GROSS_BLOCK, BENCH_PROBE_MODUL, {"exit=0"}},
        };
#ifdef BENCH_SLA
        l.push_back({"sla", BENCH_SLA, BENCH_SLA_BLOCK, BENCH_SLA_MODUL, {"--help"}});
#endif
        return l;
    }();
    return liste;
}

void ausfuehren(const std::string& programm, const std::vector<std::string>& argumente, bool still) {
    std::vector<std::string> texte = argumente;
    std::vector<char*> argv;
    for (auto& t : texte) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    if (still) posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, programm.c_str(), &aktionen, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("kann " + programm + " nicht starten");
    posix_spawn_file_actions_destroy(&aktionen);
    int status = 0;
    waitpid(pid, &status, 0);
}

uint64_t stromgroesse(const std::string& rahmen) {
    const std::string strom = rahmen + ".strom";
    ausfuehren("/usr/bin/zstd", {"zstd", "-q", "-d", "-f", rahmen, "-o", strom}, true);
    uint64_t n = fs::file_size(strom);
    fs::remove(strom);
    return n;
}

std::string rahmen_aus_block(const std::string& block, const std::string& ziel) {
    std::ifstream ein(block, std::ios::binary);
    std::string daten((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    std::ofstream(ziel, std::ios::binary) << daten.substr(3, daten.size() - 11);
    return ziel;
}

void BM_Start(benchmark::State& state, const Lieferung* l) {
    std::vector<std::string> argv = {l->programm};
    argv.insert(argv.end(), l->argumente.begin(), l->argumente.end());
    for (auto _ : state) ausfuehren(l->programm, argv, true);
    const std::string rahmen = rahmen_aus_block(l->block, fs::temp_directory_path() / "launcher_bench.zst");
    state.counters["strom_bytes"] = static_cast<double>(stromgroesse(rahmen));
    fs::remove(rahmen);
}

void BM_Direkt(benchmark::State& state, const Lieferung* l) {
    std::vector<std::string> argv = {BENCH_DIREKT, l->modul};
    argv.insert(argv.end(), l->argumente.begin(), l->argumente.end());
    for (auto _ : state) ausfuehren(BENCH_DIREKT, argv, true);
}

void BM_Zstd(benchmark::State& state, const Lieferung* l) {
    const std::string rahmen = rahmen_aus_block(l->block, fs::temp_directory_path() / "launcher_bench.zst");
    const std::string ziel = rahmen + ".aus";
    uint64_t groesse = stromgroesse(rahmen);
    for (auto _ : state) ausfuehren("/usr/bin/zstd", {"zstd", "-q", "-d", "-f", rahmen, "-o", ziel}, true);
    state.SetBytesProcessed(static_cast<int64_t>(groesse * state.iterations()));
    fs::remove(rahmen);
    fs::remove(ziel);
}

// A temporary folder of the benchmark's own, as a user's looks: 50 entries of other programs.
struct Tempordner {
    fs::path pfad = fs::temp_directory_path() / ("launcher_bench_" + std::to_string(getpid()));
    Tempordner() {
        fs::remove_all(pfad);
        fs::create_directories(pfad);
        for (int i = 0; i < 25; ++i) {
            fs::create_directories(pfad / ("fremd_" + std::to_string(i)));
            std::ofstream(pfad / ("fremd_" + std::to_string(i) + ".tmp")) << "x";
        }
        setenv("TMPDIR", pfad.c_str(), 1);
    }
    ~Tempordner() {
        unsetenv("TMPDIR");
        fs::remove_all(pfad);
    }
    // n folders named as the launcher names them, for the process `eltern`, each with 16 files
    // as a payload leaves them.
    void laeufe(int64_t n, long eltern) const {
        for (int64_t i = 0; i < n; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "onefile_%ld_%06lld_AAAAAAAAAAA", eltern, static_cast<long long>(i));
            const fs::path ordner = pfad / name;
            fs::create_directories(ordner / "settings");
            for (int k = 0; k < 16; ++k) std::ofstream(ordner / (k < 2 ? "settings" : "") / ("datei" + std::to_string(k))) << "x";
        }
    }
};

long beendeter_prozess() {
    pid_t pid = 0;
    char name[] = "true";
    char* argv[] = {name, nullptr};
    if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("true");
    waitpid(pid, nullptr, 0);
    return pid;
}

// A run whose child ends at once; `entfernt` counts the folders it removed.
void BM_Verwaist(benchmark::State& state) {
    Tempordner temp;
    const long tot = beendeter_prozess();
    double entfernt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(temp.pfad))
            if (e.path().filename().string().rfind("onefile_", 0) == 0) fs::remove_all(e.path());
        temp.laeufe(state.range(0), tot);
        state.ResumeTiming();
        ausfuehren(BENCH_PROBE, {BENCH_PROBE, "exit=0"}, true);
        state.PauseTiming();
        const auto eintraege = std::distance(fs::directory_iterator(temp.pfad), fs::directory_iterator());
        entfernt += static_cast<double>(50 + state.range(0) - eintraege);
        state.ResumeTiming();
    }
    state.counters["entfernt"] = benchmark::Counter(entfernt, benchmark::Counter::kAvgIterations);
}

size_t uebrige(const fs::path& ordner, const std::string& praefix) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(ordner)) n += e.path().filename().string().rfind(praefix, 0) == 0;
    return n;
}

// A run whose child sleeps, from its start until the last of the n folders is gone (looked at
// every millisecond); then the run is ended by SIGTERM, outside the time.
void BM_Alle(benchmark::State& state) {
    Tempordner temp;
    const long tot = beendeter_prozess();
    const std::string praefix = "onefile_" + std::to_string(tot) + "_";
    for (auto _ : state) {
        state.PauseTiming();
        temp.laeufe(state.range(0), tot);
        std::vector<std::string> texte = {BENCH_PROBE, "schlafe=60"};
        std::vector<char*> argv;
        for (auto& t : texte) argv.push_back(t.data());
        argv.push_back(nullptr);
        state.ResumeTiming();
        pid_t pid;
        if (posix_spawn(&pid, BENCH_PROBE, nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("kann die Sonde nicht starten");
        while (uebrige(temp.pfad, praefix) > 0) usleep(1000);
        state.PauseTiming();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        state.ResumeTiming();
    }
}

// The benchmark's own parent started before the folders were made, as a run's parent does.
void BM_Lebend(benchmark::State& state) {
    Tempordner temp;
    temp.laeufe(state.range(0), getppid());
    for (auto _ : state) ausfuehren(BENCH_PROBE, {BENCH_PROBE, "exit=0"}, true);
    if (std::distance(fs::directory_iterator(temp.pfad), fs::directory_iterator()) != 50 + state.range(0))
        state.SkipWithError("ein Ordner eines laufenden Laufs wurde entfernt");
}

BENCHMARK(BM_Verwaist)->Arg(0)->Arg(1)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alle)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lebend)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool REGISTRIERT = [] {
    for (const auto& l : lieferungen()) {
        benchmark::RegisterBenchmark(("BM_Start/" + std::string(l.name)).c_str(), BM_Start, &l)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Direkt/" + std::string(l.name)).c_str(), BM_Direkt, &l)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Zstd/" + std::string(l.name)).c_str(), BM_Zstd, &l)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
