// tagesspannen — a set of calendar dates held as closed ranges [von, bis], the form holidays
// come in (a holidays file's `datum`/`bis`, an inventory's DateFrom/DateTo). A range of ten
// thousand years costs as much as a single day: nothing is expanded into days.
// Ranges are kept sorted, disjoint and not touching: adding [3, 5] to [1, 2] gives [1, 5].
// Adding costs O(ranges held); a lookup O(log ranges). A value type without shared state:
// copies are independent, reading one from several threads is safe, changing it is not.
// Readers that have a range feed it with hinzufuegen(von, bis); one date is the range [d, d].
#pragma once
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "core/zeit.h"

namespace sla {

class Tagesspannen {
public:
    using Spanne = std::pair<core::Datum, core::Datum>;   // both dates included

    Tagesspannen() = default;
    // From single dates, so that code holding a std::set of days can hand it over as it is.
    Tagesspannen(const std::set<core::Datum>& tage);                 // NOLINT: implicit on purpose
    Tagesspannen(std::initializer_list<core::Datum> tage);

    // Adds every date from von to bis; a range with bis before von adds nothing.
    void hinzufuegen(core::Datum von, core::Datum bis);
    void hinzufuegen(core::Datum tag) { hinzufuegen(tag, tag); }
    void hinzufuegen(const Tagesspannen& andere);

    bool contains(core::Datum tag) const;
    bool empty() const { return _spannen.empty(); }
    // Number of dates held (not of ranges).
    std::int64_t size() const { return _tage; }
    // The ranges in ascending order.
    const std::vector<Spanne>& spannen() const { return _spannen; }

    friend bool operator==(const Tagesspannen& a, const Tagesspannen& b) { return a._spannen == b._spannen; }

private:
    std::vector<Spanne> _spannen;
    std::int64_t _tage = 0;
};

}  // namespace sla
