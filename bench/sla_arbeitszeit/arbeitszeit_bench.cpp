// Service minutes over a three-year interval (the whole-day cache keeps it to one addition per
// date once the dates are cached) and a 30-day deadline, for a Berlin office profile; spans and
// holiday ranges of ten thousand years.
#include <benchmark/benchmark.h>

#include "sla/analyse/arbeitszeit.h"

namespace {

using namespace std::chrono;
using sla::Profil;
using sla::Zeitpunkt;

Zeitpunkt utc(int j, unsigned m, unsigned t, int h = 0, int mi = 0) {
    return sys_days(year(j) / month(m) / day(t)) + hours(h) + minutes(mi);
}

Profil buero() {
    sla::Woche woche;
    for (int tag = 0; tag < 5; ++tag) woche[tag] = {{480, 720}, {780, 1020}};
    std::set<sla::Datum> feiertage;
    for (int j = 2024; j <= 2027; ++j) {
        feiertage.insert(sys_days(year(j) / 1 / 1));
        feiertage.insert(sys_days(year(j) / 5 / 1));
        feiertage.insert(sys_days(year(j) / 10 / 3));
        feiertage.insert(sys_days(year(j) / 12 / 25));
        feiertage.insert(sys_days(year(j) / 12 / 26));
    }
    return Profil("Buero", woche, sla::Zeitzone{60, "EU"}, feiertage);
}

void MinutenDreiJahre(benchmark::State& state) {
    const Profil profil = buero();
    const Zeitpunkt a = utc(2024, 2, 5, 9, 17), b = utc(2027, 2, 4, 15, 43);
    benchmark::DoNotOptimize(profil.minuten(a, b));   // fills the caches
    for (auto _ : state) benchmark::DoNotOptimize(profil.minuten(a, b));
}
BENCHMARK(MinutenDreiJahre)->Unit(benchmark::kMicrosecond);

void MinutenDreiJahreMitPausen(benchmark::State& state) {
    const Profil profil = buero();
    const Zeitpunkt a = utc(2024, 2, 5, 9, 17), b = utc(2027, 2, 4, 15, 43);
    const sla::Pausen pausen = {{utc(2024, 3, 1, 10), utc(2024, 4, 2, 8)}, {utc(2025, 6, 1), utc(2025, 6, 20)}};
    benchmark::DoNotOptimize(profil.minuten(a, b, pausen));
    for (auto _ : state) benchmark::DoNotOptimize(profil.minuten(a, b, pausen));
}
BENCHMARK(MinutenDreiJahreMitPausen)->Unit(benchmark::kMicrosecond);

// The first call on a fresh profile converts every date's windows to UTC.
void MinutenDreiJahreErsterAufruf(benchmark::State& state) {
    const Profil vorlage = buero();
    const Zeitpunkt a = utc(2024, 2, 5, 9, 17), b = utc(2027, 2, 4, 15, 43);
    for (auto _ : state) {
        const Profil profil(vorlage);
        benchmark::DoNotOptimize(profil.minuten(a, b));
    }
}
BENCHMARK(MinutenDreiJahreErsterAufruf)->Unit(benchmark::kMicrosecond);

void FristDreissigTage(benchmark::State& state) {
    const Profil profil = buero();
    const Zeitpunkt start = utc(2025, 3, 12, 14, 5);
    benchmark::DoNotOptimize(sla::frist(profil, start, 30, 30));
    for (auto _ : state) benchmark::DoNotOptimize(sla::frist(profil, start, 30, 30));
}
BENCHMARK(FristDreissigTage)->Unit(benchmark::kMicrosecond);

void FristDreissigTageMitPause(benchmark::State& state) {
    const Profil profil = buero();
    const Zeitpunkt start = utc(2025, 3, 12, 14, 5);
    const sla::Pausen pausen = {{utc(2025, 3, 14, 9), utc(2025, 3, 19, 12)}};
    benchmark::DoNotOptimize(sla::frist(profil, start, 30, 30, pausen));
    for (auto _ : state) benchmark::DoNotOptimize(sla::frist(profil, start, 30, 30, pausen));
}
BENCHMARK(FristDreissigTageMitPause)->Unit(benchmark::kMicrosecond);

// Exports use 0001-01-01 and 9999-12-31 for "none": a span of ten thousand years on a fresh
// profile costs what its holidays and summer-time switches cost, not what its days would.
void MinutenZehntausendJahreErsterAufruf(benchmark::State& state) {
    const Profil vorlage = buero();
    const Zeitpunkt a = utc(1, 1, 1), b = utc(9999, 12, 31, 23, 59);
    for (auto _ : state) {
        const Profil profil(vorlage);
        benchmark::DoNotOptimize(profil.minuten(a, b));
    }
}
BENCHMARK(MinutenZehntausendJahreErsterAufruf)->Unit(benchmark::kMillisecond);

// Eight holiday ranges of ten thousand years each, as a damaged export may carry them.
void FeiertagsspannenZehntausendJahre(benchmark::State& state) {
    sla::Woche woche;
    for (int tag = 0; tag < 5; ++tag) woche[tag] = {{480, 1020}};
    for (auto _ : state) {
        sla::Tagesspannen feiertage;
        for (int i = 0; i < 8; ++i) feiertage.hinzufuegen(sys_days(year(1) / 1 / 1), sys_days(year(9999) / 12 / 31));
        const Profil profil("Lang", woche, sla::Zeitzone{60, "EU"}, feiertage);
        benchmark::DoNotOptimize(profil.minuten(utc(2026, 1, 5, 9), utc(2026, 2, 5, 9)));
    }
}
BENCHMARK(FeiertagsspannenZehntausendJahre)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
