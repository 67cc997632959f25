#include "sla/parallel.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

namespace sla {

std::size_t thread_zahl() {
    if (const char* wert = std::getenv("TARVIK_THREADS")) {
        const std::string_view text(wert);
        std::size_t n = 0;
        const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (fehler == std::errc() && ende == text.data() + text.size() && n >= 1) return n;
    }
    const unsigned maschine = std::thread::hardware_concurrency();
    return maschine ? maschine : 1;
}

void bloecke_verteilen(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t, std::size_t)>& arbeit) {
    std::atomic<std::size_t> naechster{0};
    const auto arbeiten = [&](std::size_t arbeiter) {
        for (std::size_t b = naechster++; b < bloecke; b = naechster++) arbeit(b, arbeiter);
    };
    const std::size_t helfer = std::min(threads, bloecke) > 0 ? std::min(threads, bloecke) - 1 : 0;
    std::vector<std::jthread> pool;
    pool.reserve(helfer);
    for (std::size_t i = 0; i < helfer; ++i) pool.emplace_back(arbeiten, i + 1);
    arbeiten(0);
}

void bloecke_ausfuehren(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t)>& arbeit) {
    std::vector<std::exception_ptr> fehler(bloecke);
    bloecke_verteilen(bloecke, threads, [&](std::size_t b, std::size_t) {
        try {
            arbeit(b);
        } catch (...) {
            fehler[b] = std::current_exception();
        }
    });
    for (const std::exception_ptr& f : fehler)
        if (f) std::rethrow_exception(f);
}

void aufgaben_ausfuehren(const std::vector<std::function<void()>>& aufgaben, std::size_t threads) {
    bloecke_ausfuehren(aufgaben.size(), threads, [&](std::size_t i) { aufgaben[i](); });
}

}  // namespace sla
