// The whole `sla analyze` run on a large generated inventory against a bare parse of the same
// file with the suite's JSON reader (core::json_datei_lesen: reading the file and parsing), plus the stages of the run (reading and checking, evaluation, writing),
// so a missed goal shows where the time goes. Goal: the run takes at most twice the bare parse,
// and its peak memory stays below four times the file size.
//
// The inventory is SLA_BENCH_INVENTAR (default /tmp/sla-bench-inventar.json); when it is missing,
// it is generated with 200,000 tickets and 1,000,000 journal rows. Peak memory is measured in a
// child process per run, so the parent's own buffers do not count.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "core/datei.h"
#include "core/json.h"
#include "sla/analyzer.h"
#include "sla/cli.h"
#include "sla/quelle.h"
#include "sla/report.h"
#include "sla/settings.h"

namespace {

namespace fs = std::filesystem;

fs::path inventar_pfad() {
    const char* p = std::getenv("SLA_BENCH_INVENTAR");
    return p ? p : "/tmp/sla-bench-inventar.json";
}

fs::path settings_pfad() { return fs::path(SLA_QUELLTEXT) / "sla/settings/default.json"; }

fs::path ausgabe() { return fs::temp_directory_path() / "sla-bench-ausgabe"; }

int lauf() {
    std::ostringstream aus, fehler;
    const int rc = sla::main({"analyze", "-i", inventar_pfad().string(), "--today", "2026-10-17", "-o",
                              ausgabe().string()},
                             settings_pfad(), {aus, fehler});
    if (rc != 0) std::cerr << fehler.str();
    return rc;
}

void BM_BareParse(benchmark::State& state) {
    for (auto _ : state) {
        boost::json::value v = core::json_datei_lesen(inventar_pfad());
        benchmark::DoNotOptimize(v);
    }
}

void BM_SlaAnalyze(benchmark::State& state) {
    for (auto _ : state)
        if (lauf() != 0) state.SkipWithError("sla analyze fehlgeschlagen");
}

// Stages of the run, each on its own.
void BM_Stufe_Lesen(benchmark::State& state) {
    for (auto _ : state) {
        sla::Inventar inv = sla::aus_datei(inventar_pfad());
        benchmark::DoNotOptimize(inv);
    }
}

void BM_Stufe_Analyze(benchmark::State& state) {
    const sla::Inventar inv = sla::aus_datei(inventar_pfad());
    const sla::Settings settings = sla::Settings::load(settings_pfad());
    const auto stichtag = core::iso_lesen("2026-10-17T23:59:59");
    for (auto _ : state) {
        sla::Result r = sla::analyze(inv, settings, stichtag);
        benchmark::DoNotOptimize(r);
    }
}

void BM_Stufe_Schreiben(benchmark::State& state) {
    const sla::Inventar inv = sla::aus_datei(inventar_pfad());
    const sla::Settings settings = sla::Settings::load(settings_pfad());
    const sla::Result r = sla::analyze(inv, settings, core::iso_lesen("2026-10-17T23:59:59"));
    fs::create_directories(ausgabe());
    for (auto _ : state) sla::write_all(r, ausgabe());
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SlaAnalyze)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Stufe_Lesen)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Stufe_Analyze)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Stufe_Schreiben)->Unit(benchmark::kMillisecond)->Iterations(2);

// Runs one function in a child and gives its wall time and peak resident memory.
std::pair<double, long> im_kind(int (*f)()) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(f());
    int status = 0;
    rusage nutzung{};
    wait4(pid, &status, 0, &nutzung);
    const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, -1};
    return {sekunden, nutzung.ru_maxrss * 1024L};
}

int nur_parsen() {
    const boost::json::value v = core::json_datei_lesen(inventar_pfad());
    return v.is_object() ? 0 : 1;
}

// Ratio and memory from the benchmark's own results, printed after the table.
class Bericht : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) zeiten[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> zeiten;
};

}  // namespace

int main(int argc, char** argv) {
    if (!fs::exists(inventar_pfad())) {
        const std::string befehl = std::string(SLA_INVENTAR_GENERATOR) + " --tickets 200000 --journal 1000000 -o " +
                                   inventar_pfad().string();
        std::cerr << "Erzeuge " << inventar_pfad() << " ...\n";
        if (std::system(befehl.c_str()) != 0) return 1;
    }
    // Memory first, while this process is still small.
    const auto groesse = static_cast<double>(fs::file_size(inventar_pfad()));
    const auto [t_lauf, rss_lauf] = im_kind(lauf);
    const auto [t_parse, rss_parse] = im_kind(nur_parsen);

    benchmark::Initialize(&argc, argv);
    Bericht bericht;
    benchmark::RunSpecifiedBenchmarks(&bericht);
    benchmark::Shutdown();

    std::cout << "\nInventar: " << inventar_pfad().string() << ", " << groesse / 1e6 << " MB\n";
    const double parse = bericht.zeiten["BM_BareParse/iterations:3"];
    const double analyze = bericht.zeiten["BM_SlaAnalyze/iterations:3"];
    if (parse > 0) std::cout << "Verhaeltnis sla analyze / Parsen: " << analyze / parse << " (Ziel <= 2)\n";
    std::cout << "Einzellauf im Kindprozess: sla analyze " << t_lauf << " s, Parsen " << t_parse << " s\n";
    std::cout << "Spitzenspeicher sla analyze: " << rss_lauf / 1e6 << " MB = " << rss_lauf / groesse
              << "x Dateigroesse (Ziel < 4); Parsen allein: " << rss_parse / 1e6 << " MB = " << rss_parse / groesse
              << "x\n";
    return 0;
}
