// threadzahl — how many threads a tool's work may use, the same rule for every tool.
// The environment variable TARVIK_THREADS, a whole number of at least 1, sets the count (1 runs
// everything on the calling thread); a larger number than the machine has hardware threads is
// capped there, since more threads than cores only add start-up cost and memory, and a count of
// thousands would fail for lack of resources after the first files were written. Any other
// value of the variable is ignored. Without the variable a tool uses the machine's count, at
// most `ohne_vorgabe_hoechstens`. Never less than 1; reads only the environment.
#pragma once
#include <cstddef>
#include <limits>

namespace core {

inline constexpr std::size_t THREADS_UNBEGRENZT = std::numeric_limits<std::size_t>::max();

std::size_t thread_zahl(std::size_t ohne_vorgabe_hoechstens = THREADS_UNBEGRENZT);

// The machine's hardware threads, 1 when the system does not say.
std::size_t maschinen_threads();

}  // namespace core
