// Work on threads: the error reported does not depend on the thread count or on which thread was
// quicker, ordered parts arrive in order within their window, and a failure on either side of a
// hand-over ends the call instead of leaving a thread waiting.
#include "core/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/threadzahl.h"

namespace core {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t THREADZAHLEN[] = {1, 2, 7, 15};

TEST(BloeckeAusfuehren, TheFirstFailingBlockInBlockOrderDecidesForAnyThreadCount) {
    struct Fall {
        std::size_t bloecke;
        std::vector<std::size_t> scheitern;   // failing blocks, the first the slowest to fail
        std::size_t erwartet;
    };
    const Fall faelle[] = {
        {100, {37, 80, 99}, 37},
        {16, {0, 15}, 0},
        {3, {2}, 2},
        {1000, {500, 501, 999}, 500},
    };
    for (const std::size_t threads : THREADZAHLEN)
        for (const Fall& f : faelle) {
            std::vector<std::atomic<int>> gelaufen(f.bloecke);
            try {
                bloecke_ausfuehren(f.bloecke, threads, [&](std::size_t b) {
                    ++gelaufen[b];
                    for (std::size_t k = 0; k < f.scheitern.size(); ++k)
                        if (b == f.scheitern[k]) {
                            // The earliest block fails last in time when the threads allow it.
                            if (k == 0) std::this_thread::sleep_for(20ms);
                            throw std::runtime_error(std::to_string(b));
                        }
                });
                ADD_FAILURE() << "no failure with " << threads << " threads";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), std::to_string(f.erwartet)) << threads << " threads, " << f.bloecke << " blocks";
            }
            // Every block ran, the failing ones and those after them.
            for (std::size_t b = 0; b < f.bloecke; ++b) EXPECT_EQ(gelaufen[b].load(), 1) << b;
        }
}

TEST(GeordnetErzeugen, PartsArriveInOrderAndAreMadeWithinTheWindow) {
    struct Fall {
        std::size_t teile, fenster;
    };
    const Fall faelle[] = {{0, 4}, {1, 4}, {100, 1}, {100, 5}, {1000, 9}, {50, 2}, {3, 40}};
    for (const std::size_t erzeuger : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{15}})
        for (const Fall& f : faelle) {
            std::atomic<std::size_t> abgegeben{0};
            std::atomic<bool> im_fenster{true}, leer_uebergeben{true};
            std::size_t naechster = 0;
            geordnet_erzeugen(
                f.teile, erzeuger, f.fenster,
                [&](std::size_t t, std::string& text) {
                    if (!text.empty()) leer_uebergeben = false;
                    if (t >= abgegeben.load() + f.fenster) im_fenster = false;
                    text = "Teil " + std::to_string(t);
                },
                [&](std::size_t t, std::string& text) {
                    EXPECT_EQ(t, naechster);
                    EXPECT_EQ(text, "Teil " + std::to_string(naechster));
                    ++naechster;
                    ++abgegeben;
                });
            EXPECT_EQ(naechster, f.teile) << erzeuger << " workers";
            EXPECT_TRUE(im_fenster) << erzeuger << " workers, window " << f.fenster;
            EXPECT_TRUE(leer_uebergeben);
        }
}

TEST(GeordnetErzeugen, AFailedPartIsRaisedAfterThePartsBeforeIt) {
    for (const std::size_t erzeuger : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{15}}) {
        std::size_t abgegeben = 0;
        try {
            geordnet_erzeugen(
                200, erzeuger, 8,
                [&](std::size_t t, std::string& text) {
                    if (t == 41) {
                        std::this_thread::sleep_for(10ms);
                        throw std::runtime_error("41");
                    }
                    if (t == 43) throw std::runtime_error("43");
                    text = std::to_string(t);
                },
                [&](std::size_t, std::string&) { ++abgegeben; });
            ADD_FAILURE() << "no failure with " << erzeuger << " workers";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "41") << erzeuger << " workers";
        }
        EXPECT_EQ(abgegeben, 41u) << erzeuger << " workers";
    }
}

// The workers wait for room in the window when the consumer fails: they must be released, or
// the call never returns.
TEST(GeordnetErzeugen, AConsumerThatThrowsEndsTheCall) {
    for (const std::size_t erzeuger : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{15}})
        for (const std::size_t bei : {std::size_t{0}, std::size_t{5}, std::size_t{999}}) {
            std::atomic<std::size_t> gemacht{0};
            try {
                geordnet_erzeugen(
                    1000, erzeuger, 3, [&](std::size_t, std::string& text) { text = "x"; ++gemacht; },
                    [&](std::size_t t, std::string&) {
                        if (t == bei) {
                            // Let the workers fill the window and wait.
                            std::this_thread::sleep_for(5ms);
                            throw std::runtime_error("voll");
                        }
                    });
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "voll");
            }
            EXPECT_LE(gemacht.load(), bei + 1 + 3) << erzeuger << " workers, failure at " << bei;
        }
}

TEST(Nebenher, TheTasksExceptionReachesTheCallerAtWarten) {
    const std::thread::id hier = std::this_thread::get_id();
    std::thread::id dort;
    Nebenher n([&] {
        dort = std::this_thread::get_id();
        throw std::runtime_error("nebenher");
    });
    try {
        n.warten();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "nebenher");
    }
    EXPECT_NE(dort, hier);
    // Asked again, the same failure: it is not lost by a second look.
    EXPECT_THROW(n.warten(), std::runtime_error);

    // Without a thread of its own the task runs at once, and its failure is that of the call.
    bool gelaufen = false;
    EXPECT_THROW(Nebenher([] { throw std::runtime_error("sofort"); }, false), std::runtime_error);
    Nebenher sofort([&] { gelaufen = std::this_thread::get_id() == hier; }, false);
    EXPECT_TRUE(gelaufen);
    sofort.warten();
}

// A caller that fails itself leaves the scope while the task still runs: the task is waited for,
// not cut off.
TEST(Nebenher, ACallerThatThrowsStillWaitsForTheTask) {
    std::atomic<bool> fertig{false};
    try {
        Nebenher n([&] {
            std::this_thread::sleep_for(20ms);
            fertig = true;
        });
        throw std::runtime_error("vorn");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(fertig);
}

TEST(Werkstatt, EveryTaskOfAGroupRunsAndItsFailureStaysInItsGroup) {
    for (const std::size_t faeden : THREADZAHLEN) {
        std::atomic<std::size_t> gestartet{0};
        const std::thread::id hier = std::this_thread::get_id();
        std::atomic<bool> fremd{false};
        {
            Werkstatt w(faeden, [&] { ++gestartet; });
            Werkstatt::Gruppe gut, schlecht;
            std::vector<std::atomic<int>> gelaufen(300);
            for (std::size_t i = 0; i < gelaufen.size(); ++i) {
                w.auftrag(i % 3 == 0 ? schlecht : gut, [&, i] {
                    ++gelaufen[i];
                    if (std::this_thread::get_id() != hier) fremd = true;
                    if (i == 150) throw std::runtime_error("150");
                });
            }
            w.warten(gut);
            EXPECT_THROW(w.warten(schlecht), std::runtime_error) << faeden << " threads";
            for (std::size_t i = 0; i < gelaufen.size(); ++i) EXPECT_EQ(gelaufen[i].load(), 1) << i;
            // A group's failure is thrown once; the group serves again.
            w.auftrag(schlecht, [] {});
            w.warten(schlecht);
        }
        // Every own thread started, and with one thread in all there is none: the caller did all.
        EXPECT_EQ(gestartet.load(), faeden - 1);
        if (faeden == 1) {
            EXPECT_FALSE(fremd.load());
        }
    }
}

TEST(FaedenFuerEintraege, OnePerShareAtLeastOneAtMostTheCap) {
    const std::size_t maschine = maschinen_threads();
    const std::size_t gedeckelt = std::min(maschine, SPEICHERARBEIT_FAEDEN_HOECHSTENS);
    struct Fall {
        const char* wert;   // TARVIK_THREADS, nullptr: not set
        std::size_t eintraege, erwartet;
    };
    const Fall faelle[] = {
        {nullptr, 0, 1},
        {nullptr, EINTRAEGE_JE_FADEN - 1, 1},
        {nullptr, 2 * EINTRAEGE_JE_FADEN, std::min<std::size_t>(2, gedeckelt)},
        {nullptr, 1000 * EINTRAEGE_JE_FADEN, gedeckelt},
        {"1", 1000 * EINTRAEGE_JE_FADEN, 1},
        // The user's count lifts the cap, up to the machine.
        {"12", 1000 * EINTRAEGE_JE_FADEN, std::min<std::size_t>(12, maschine)},
    };
    for (const Fall& f : faelle) {
        if (f.wert)
            ::setenv("TARVIK_THREADS", f.wert, 1);
        else
            ::unsetenv("TARVIK_THREADS");
        EXPECT_EQ(faeden_fuer_eintraege(f.eintraege), f.erwartet) << (f.wert ? f.wert : "-") << " " << f.eintraege;
    }
    ::unsetenv("TARVIK_THREADS");
}

}  // namespace
}  // namespace core
