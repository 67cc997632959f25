// The thread count of a tool: the variable within what the machine has, else the tool's default.
#include "core/threadzahl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace core {
namespace {

TEST(ThreadZahl, TheVariableCountsUpToTheMachineAndOverridesTheToolsCap) {
    const std::size_t maschine = std::max(1u, std::thread::hardware_concurrency());
    ASSERT_EQ(maschinen_threads(), maschine);
    struct Fall {
        const char* wert;          // nullptr: the variable is not set
        std::size_t hoechstens;    // the tool's cap without the variable
        std::size_t erwartet;
    };
    const Fall faelle[] = {
        {"1", THREADS_UNBEGRENZT, 1},
        {"2", 8, std::min<std::size_t>(2, maschine)},
        // The variable is the user's choice: it lifts the tool's own cap, up to the machine.
        {"12", 8, std::min<std::size_t>(12, maschine)},
        // Counts no machine has end at the machine's instead of failing for lack of threads
        // after the first files were written; one beyond the range of a number likewise.
        {"100000", THREADS_UNBEGRENZT, maschine},
        {"18446744073709551615", 8, maschine},
        {"18446744073709551616", 8, maschine},
        // Not a whole number of at least 1: ignored, the tool's default holds.
        {"0", 8, std::min<std::size_t>(8, maschine)},
        {"-2", THREADS_UNBEGRENZT, maschine},
        {" 3", 8, std::min<std::size_t>(8, maschine)},
        {"3x", THREADS_UNBEGRENZT, maschine},
        {"", 8, std::min<std::size_t>(8, maschine)},
        {nullptr, 8, std::min<std::size_t>(8, maschine)},
        {nullptr, THREADS_UNBEGRENZT, maschine},
        {nullptr, 0, 1},
    };
    for (const Fall& f : faelle) {
        if (f.wert)
            ::setenv("TARVIK_THREADS", f.wert, 1);
        else
            ::unsetenv("TARVIK_THREADS");
        EXPECT_EQ(thread_zahl(f.hoechstens), f.erwartet) << (f.wert ? f.wert : "(nicht gesetzt)") << " " << f.hoechstens;
    }
    ::unsetenv("TARVIK_THREADS");
}

}  // namespace
}  // namespace core
