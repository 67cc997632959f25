// parallel — how many threads a run uses, and work split into numbered blocks over them.
// The count is core::thread_zahl without a cap of the tool's own: the machine's hardware threads,
// or TARVIK_THREADS (at most the machine's).
// bloecke_verteilen calls `arbeit(block, arbeiter)` once for every block number, on up to
// `threads` threads, the calling thread among them, and returns when all are done. `arbeiter`
// (0 … threads - 1) names the thread, so each can keep state of its own; which thread takes
// which block is not fixed, so callers keep their results by block number. An exception escaping `arbeit` ends
// the process: callers keep their errors per block instead.
// bloecke_ausfuehren is bloecke_verteilen for work that may fail: every block runs, and when all
// have ended the failure of the lowest-numbered failing block is rethrown, so the error a run
// reports does not depend on which thread was quicker. aufgaben_ausfuehren does the same for a
// list of tasks, the first failing one in the list deciding.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

namespace sla {

std::size_t thread_zahl();

void bloecke_verteilen(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t, std::size_t)>& arbeit);

void bloecke_ausfuehren(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t)>& arbeit);
void aufgaben_ausfuehren(const std::vector<std::function<void()>>& aufgaben, std::size_t threads);

}  // namespace sla
