// The thread count of a run and the blocks handed out over the threads.
#include "sla/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace sla {
namespace {

TEST(ThreadZahl, FollowsTheVariableOnlyForAWholeNumberOfAtLeastOne) {
    const unsigned maschine = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
    const std::pair<const char*, std::size_t> faelle[] = {
        {"1", 1}, {"4", 4}, {"64", 64},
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

}  // namespace
}  // namespace sla
