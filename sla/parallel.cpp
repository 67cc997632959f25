/*
 * Spreads numbered blocks over threads that draw the next number from one shared atomic counter,
 * with bloecke_ausfuehren adding the passing on of exceptions and aufgaben_ausfuehren running a
 * list of functions as blocks.
 */
#include "sla/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "core/threadzahl.h"

namespace sla {

std::size_t thread_zahl() { return core::thread_zahl(); }

// `arbeit` must not throw here: an exception leaving a helper thread ends the program.
void bloecke_verteilen(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t, std::size_t)>& arbeit) {
    std::atomic<std::size_t> naechster{0};
    const auto arbeiten = [&](std::size_t arbeiter) {
        for (std::size_t b = naechster++; b < bloecke; b = naechster++) arbeit(b, arbeiter);
    };
    const std::size_t helfer = std::min(threads, bloecke) > 0 ? std::min(threads, bloecke) - 1 : 0;
    // Declared after the counter and the lambda, so its destructor joins the threads while both
    // still exist.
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
    // By now each block has run; the lowest-numbered failure wins, whichever came first in time.
    for (const std::exception_ptr& f : fehler)
        if (f) std::rethrow_exception(f);
}

void aufgaben_ausfuehren(const std::vector<std::function<void()>>& aufgaben, std::size_t threads) {
    bloecke_ausfuehren(aufgaben.size(), threads, [&](std::size_t i) { aufgaben[i](); });
}

}  // namespace sla
