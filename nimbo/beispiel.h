// beispiel — the generated sample data set of demo mode: Matrix42 protocols (sign-ins, imports,
// workflows, connectors, scans, journal) over a period before a fixed end, their lookup classes,
// and the inventory classes the add-on collectors read.
// Fully determined by its arguments: the same end, period and seed give the same rows, ids
// included, on every machine and library version, because the generator below is defined here
// and never goes through std:: distributions. The default set ends at 2026-10-17 12:00:00
// whatever the date of the run. Pure computation, no I/O.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/zeit.h"
#include "nimbo/attrappe.h"

namespace nimbo {

// xoshiro256** seeded through splitmix64: a fixed algorithm, so a seed means the same sequence
// everywhere.
class Zufall {
public:
    explicit Zufall(std::uint64_t seed);
    std::uint64_t naechste();
    // Uniform in [0, 1) with 53 bits.
    double gleich();
    // Uniform integer in [von, bis], both included; von <= bis.
    std::int64_t ganz(std::int64_t von, std::int64_t bis);
    // True with probability p.
    bool mit(double p) { return gleich() < p; }
    // 128 random bits in the text form of a UUID (lower-case hexadecimal, 8-4-4-4-12).
    std::string uuid();
    template <class T>
    const T& wahl(const std::vector<T>& aus) { return aus[static_cast<std::size_t>(ganz(0, static_cast<std::int64_t>(aus.size()) - 1))]; }

private:
    std::uint64_t s_[4];
};

inline constexpr core::Zeitpunkt STANDARD_ENDE{std::chrono::sys_days{std::chrono::year{2026} / 10 / 17} +
                                              std::chrono::hours{12}};

// The sample set ending at `bis`, with `tage` days of protocol rows (0 to tage - 1 days before
// `bis`), drawn from a generator seeded with `seed`; includes inventar_daten.
Datenbestand daten(core::Zeitpunkt bis = STANDARD_ENDE, int tage = 30, std::uint64_t seed = 42);

// The inventory classes: cost centre, organisational unit, location, status values, assets with
// their common and computer rows, knowledge-base articles and statistics, installed
// applications, data queries with columns and filters. Ids are drawn from `generator`.
Datenbestand inventar_daten(Zufall& generator);

}  // namespace nimbo
