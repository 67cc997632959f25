// parallel — sla's work on threads: the primitives of core/parallel.h under the names sla's code
// uses, and the thread count of a run, core::thread_zahl without a cap of the tool's own (the
// machine's hardware threads, or TARVIK_THREADS, at most the machine's).
#pragma once
#include "core/parallel.h"
#include "core/threadzahl.h"

namespace sla {

inline std::size_t thread_zahl() { return core::thread_zahl(); }

using core::aufgaben_ausfuehren;
using core::bloecke_ausfuehren;
using core::bloecke_verteilen;

}  // namespace sla
