#include "core/threadzahl.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace core {

std::size_t maschinen_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

std::size_t thread_zahl(std::size_t ohne_vorgabe_hoechstens) {
    const std::size_t maschine = maschinen_threads();
    if (const char* wert = std::getenv("TARVIK_THREADS")) {
        const std::string_view text(wert);
        std::size_t n = 0;
        const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), n);
        // A number too large for size_t is as much too large as any other beyond the machine.
        if (fehler == std::errc::result_out_of_range && ende == text.data() + text.size()) return maschine;
        if (fehler == std::errc() && ende == text.data() + text.size() && n >= 1) return std::min(n, maschine);
    }
    return std::max<std::size_t>(1, std::min(maschine, ohne_vorgabe_hoechstens));
}

}  // namespace core
