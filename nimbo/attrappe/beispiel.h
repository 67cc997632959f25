// beispiel — the generated sample data set of demo mode: Matrix42 protocols (sign-ins, imports,
// workflows, connectors, scans, journal) over a period before a fixed end, their lookup classes,
// and the inventory classes the add-on collectors read.
// Fully determined by its arguments: the same end, period and seed give the same rows, ids
// included, on every machine and library version, because the generator (core/zufall.h) never
// goes through std:: distributions. The default set ends at 2026-10-17 12:00:00
// whatever the date of the run. Pure computation, no I/O.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/zeit.h"
#include "core/zufall.h"
#include "nimbo/attrappe/attrappe.h"

namespace nimbo {

inline constexpr core::Zeitpunkt STANDARD_ENDE{std::chrono::sys_days{std::chrono::year{2026} / 10 / 17} +
                                              std::chrono::hours{12}};

// The sample set ending at `bis`, with `tage` days of protocol rows (0 to tage - 1 days before
// `bis`), drawn from a generator seeded with `seed`; includes inventar_daten.
Datenbestand daten(core::Zeitpunkt bis = STANDARD_ENDE, int tage = 30, std::uint64_t seed = 42);

// The inventory classes: cost centre, organisational unit, location, status values, assets with
// their common and computer rows, knowledge-base articles and statistics, installed
// applications, data queries with columns and filters. Ids are drawn from `generator`.
Datenbestand inventar_daten(core::Zufall& generator);

}  // namespace nimbo
