#include "sla/analyse/tagesspannen.h"

#include <algorithm>

namespace sla {

using std::chrono::days;

Tagesspannen::Tagesspannen(const std::set<core::Datum>& tage) {
    // A sorted set arrives in order: each date extends the last range or opens a new one.
    for (core::Datum tag : tage) {
        if (!_spannen.empty() && _spannen.back().second + days(1) >= tag)
            _spannen.back().second = std::max(_spannen.back().second, tag);
        else
            _spannen.emplace_back(tag, tag);
    }
    _tage = static_cast<std::int64_t>(tage.size());
}

Tagesspannen::Tagesspannen(std::initializer_list<core::Datum> tage) {
    for (core::Datum tag : tage) hinzufuegen(tag);
}

void Tagesspannen::hinzufuegen(core::Datum von, core::Datum bis) {
    if (bis < von) return;
    // The first range that ends no earlier than the day before `von` is the first one that
    // touches or overlaps the new range; every one after it that starts by the day after `bis`
    // merges with it too.
    auto erste = std::lower_bound(_spannen.begin(), _spannen.end(), von - days(1),
                                  [](const Spanne& s, core::Datum d) { return s.second < d; });
    auto ende = erste;
    while (ende != _spannen.end() && ende->first <= bis + days(1)) {
        von = std::min(von, ende->first);
        bis = std::max(bis, ende->second);
        _tage -= (ende->second - ende->first).count() + 1;
        ++ende;
    }
    erste = _spannen.erase(erste, ende);
    _spannen.insert(erste, Spanne(von, bis));
    _tage += (bis - von).count() + 1;
}

void Tagesspannen::hinzufuegen(const Tagesspannen& andere) {
    for (const auto& [von, bis] : andere._spannen) hinzufuegen(von, bis);
}

bool Tagesspannen::contains(core::Datum tag) const {
    auto it = std::upper_bound(_spannen.begin(), _spannen.end(), tag,
                               [](core::Datum d, const Spanne& s) { return d < s.first; });
    return it != _spannen.begin() && std::prev(it)->second >= tag;
}

}  // namespace sla
