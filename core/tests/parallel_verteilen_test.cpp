// The thread count of a run, the blocks handed out over the threads and tasks run side by side.
#include "core/parallel.h"
#include "core/threadzahl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace core {
namespace {

TEST(ThreadZahl, FollowsTheVariableOnlyForAWholeNumberOfAtLeastOne) {
    const std::size_t maschine = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
    const std::pair<const char*, std::size_t> faelle[] = {
        {"1", 1}, {"4", std::min<std::size_t>(4, maschine)},
        // More than the machine has runs on what it has.
        {"64", std::min<std::size_t>(64, maschine)}, {"100000", maschine}, {"18446744073709551615", maschine},
        // Anything else leaves the machine's count: zero, signs, blanks, words, trailing text.
        {"0", maschine}, {"-2", maschine}, {" 3", maschine}, {"3x", maschine}, {"", maschine}, {"viele", maschine}};
    for (auto [wert, erwartet] : faelle) {
        ::setenv("TARVIK_THREADS", wert, 1);
        EXPECT_EQ(thread_zahl(), erwartet) << "'" << wert << "'";
    }
    ::unsetenv("TARVIK_THREADS");
    EXPECT_EQ(thread_zahl(), maschine);
}

TEST(BloeckeVerteilen, EveryBlockOnceOnAThreadOfItsRange) {
    const std::pair<std::size_t, std::size_t> faelle[] = {{0, 4}, {1, 4}, {3, 1}, {100, 7}, {5, 64}};
    for (const auto& fall : faelle) {
        const std::size_t bloecke = fall.first, threads = fall.second;
        std::vector<std::atomic<int>> aufrufe(bloecke);
        std::atomic<bool> arbeiter_im_bereich{true};
        bloecke_verteilen(bloecke, threads, [&](std::size_t b, std::size_t arbeiter) {
            ++aufrufe[b];
            if (arbeiter >= threads) arbeiter_im_bereich = false;
        });
        for (std::size_t b = 0; b < bloecke; ++b) EXPECT_EQ(aufrufe[b].load(), 1) << b << " von " << bloecke;
        EXPECT_TRUE(arbeiter_im_bereich) << bloecke << " Bloecke, " << threads << " Threads";
    }
}

// One thread means the calling thread only: work that must stay on it can rely on that.
TEST(BloeckeVerteilen, OneThreadIsTheCallingThread) {
    const std::thread::id hier = std::this_thread::get_id();
    bool immer_hier = true;
    bloecke_verteilen(10, 1, [&](std::size_t, std::size_t) { immer_hier = immer_hier && std::this_thread::get_id() == hier; });
    EXPECT_TRUE(immer_hier);
}

// The error a run reports must not depend on which thread was quicker: the first failing task in
// the list wins, and the tasks after it have still run (their files are complete, not cut off).
TEST(AufgabenAusfuehren, AllRunThenTheFirstFailureInTheListIsRethrown) {
    for (const std::size_t threads : {1, 3, 16}) {
        std::vector<std::atomic<int>> aufrufe(6);
        std::vector<std::function<void()>> aufgaben;
        for (std::size_t i = 0; i < aufrufe.size(); ++i)
            aufgaben.push_back([&, i] {
                ++aufrufe[i];
                if (i == 4) throw std::runtime_error("vierte");
                if (i == 2) {
                    // The later failure comes first in time when the threads allow it.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    throw std::runtime_error("zweite");
                }
            });
        try {
            aufgaben_ausfuehren(aufgaben, threads);
            ADD_FAILURE() << "no failure reported with " << threads << " threads";
        } catch (const std::runtime_error& f) {
            EXPECT_STREQ(f.what(), "zweite") << threads << " threads";
        }
        for (std::size_t i = 0; i < aufrufe.size(); ++i) EXPECT_EQ(aufrufe[i].load(), 1) << i;
    }
    aufgaben_ausfuehren({}, 4);   // nothing to do is no failure
}

TEST(BloeckeAusfuehren, TheLowestFailingBlockDecides) {
    std::atomic<int> gelaufen{0};
    try {
        bloecke_ausfuehren(100, 8, [&](std::size_t b) {
            ++gelaufen;
            if (b == 80) throw std::runtime_error("80");
            if (b == 37) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                throw std::runtime_error("37");
            }
        });
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& f) {
        EXPECT_STREQ(f.what(), "37");
    }
    EXPECT_EQ(gelaufen.load(), 100);
}

}  // namespace
}  // namespace sla
