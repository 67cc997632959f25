#include "nimbo/auswertung/zeitfolge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/parallel.h"

namespace nimbo::auswertung {

namespace {

// The normalised time "YYYY-MM-DDTHH:MM:SS" as the number of its digits, so that numbers compare
// as the texts do; nullopt for any other text (and the empty text, which sorts first anyway).
std::optional<std::uint64_t> zeit_zahl(std::string_view t) {
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    std::uint64_t zahl = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) continue;
        const char c = t[i];
        if (c < '0' || c > '9') return std::nullopt;
        zahl = zahl * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return zahl + 1;   // 0 is the empty time
}

// The times of an entry lie apart from it on the heap; the time of an entry a few places ahead
// is requested while the current one is read.
constexpr std::size_t VORAUS = 12;

}  // namespace

std::vector<const Ereignis*> nach_zeit(const std::vector<Ereignis>& ereignisse) {
    const std::size_t n = ereignisse.size();
    // The usual times have one fixed form; as numbers they sort without touching the entries
    // again. Making the numbers waits on memory for every entry, so for many entries it runs on
    // several threads, each over its own range, which also tells whether its range is in order.
    std::vector<std::pair<std::uint64_t, const Ereignis*>> zahlen(n);
    const std::size_t faeden = core::faeden_fuer_eintraege(n);
    std::vector<char> geordnet(faeden, 1), lesbar(faeden, 1);
    const auto bereich = [&](std::size_t t) {
        const std::size_t von = n * t / faeden, bis = n * (t + 1) / faeden;
        for (std::size_t i = von; i < bis; ++i) {
            if (i + VORAUS < bis) __builtin_prefetch(ereignisse[i + VORAUS].zeit_text().data());
            const std::string_view text = ereignisse[i].zeit_text();
            const std::optional<std::uint64_t> z = text.empty() ? std::optional<std::uint64_t>(0) : zeit_zahl(text);
            if (!z) {
                lesbar[t] = 0;
                return;
            }
            zahlen[i] = {*z, &ereignisse[i]};
            if (i > von && *z < zahlen[i - 1].first) geordnet[t] = 0;
        }
    };
    core::bloecke_ausfuehren(faeden, faeden, bereich);

    std::vector<const Ereignis*> ev(n);
    if (std::find(lesbar.begin(), lesbar.end(), 0) != lesbar.end()) {
        for (std::size_t i = 0; i < n; ++i) ev[i] = &ereignisse[i];
        std::stable_sort(ev.begin(), ev.end(),
                         [](const Ereignis* a, const Ereignis* b) { return a->zeit_text() < b->zeit_text(); });
        return ev;
    }
    bool alles_geordnet = std::find(geordnet.begin(), geordnet.end(), 0) == geordnet.end();
    for (std::size_t t = 1; t < faeden && alles_geordnet; ++t) {
        const std::size_t grenze = n * t / faeden;
        if (grenze > 0 && grenze < n && zahlen[grenze].first < zahlen[grenze - 1].first) alles_geordnet = false;
    }
    if (!alles_geordnet)
        std::stable_sort(zahlen.begin(), zahlen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n; ++i) ev[i] = zahlen[i].second;
    return ev;
}

}  // namespace nimbo::auswertung
