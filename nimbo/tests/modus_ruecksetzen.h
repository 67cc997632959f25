// modus_ruecksetzen — the tests' way back from cloud mode. The tool has none (cloud mode only
// grows), but one test process runs many cases, and each must start outside cloud mode.
#pragma once
#include <atomic>

namespace nimbo {
namespace modus_intern {
extern std::atomic<bool> cloud;
}

inline void cloud_zuruecksetzen() { modus_intern::cloud.store(false); }

}  // namespace nimbo
