// modus — the process-wide operating mode. In cloud mode every SQL access is locked, because a
// cloud tenant offers no database access. The flag only grows during a run (the command line
// switches it on); the environment variable TARVIK_MODUS=cloud forces the lock for a whole process.
// Thread-safe: the flag is atomic.
#pragma once
#include <string>

#include "core/fehler.h"

namespace nimbo {

inline constexpr const char* ENV_MODUS = "TARVIK_MODUS";

// SQL was requested while cloud mode is on (a permission error).
struct CloudModusFehler : core::Fehler {
    using core::Fehler::Fehler;
};

void setze_cloud(bool an = true);
// The flag, or TARVIK_MODUS holding "cloud" (surrounding white space removed, any letter case).
bool ist_cloud();
// Throws CloudModusFehler when cloud mode is on; returns otherwise.
void sql_erlaubt();

}  // namespace nimbo
