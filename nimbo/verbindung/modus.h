// modus — the two operating modes with their words, and the process-wide operating mode. In
// cloud mode every SQL access is locked, because a cloud tenant offers no database access. The
// flag only grows: the command line switches it on and nothing switches it off again; the
// environment variable TARVIK_MODUS=cloud forces the lock for a whole process. Thread-safe: the
// flag is atomic.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/fehler.h"

namespace nimbo {

inline constexpr const char* ENV_MODUS = "TARVIK_MODUS";

// Where a run reads: a cloud tenant through the API, or an on-premises installation, whose
// database the SQL source reads.
enum class Modus { cloud, onprem };
// The mode's word as the run metadata and the console write it: "cloud" or "onprem".
std::string_view modus_text(Modus modus);
// The mode a word names, in any letter case ("OnPrem"); none for every other word (white space
// included), which the caller refuses in its own terms.
std::optional<Modus> modus_aus_text(std::string_view wort);

// SQL was requested while cloud mode is on (a permission error).
struct CloudModusFehler : core::Fehler {
    using core::Fehler::Fehler;
};

// Cloud mode on for the rest of the process.
void setze_cloud();
// The flag, or TARVIK_MODUS holding "cloud" (surrounding white space removed, any letter case).
bool ist_cloud();
// Throws CloudModusFehler when cloud mode is on; returns otherwise.
void sql_erlaubt();

}  // namespace nimbo
