/*
 * Combines a process-wide flag with the environment into one answer, on which the SQL lock throws.
 */
#include "nimbo/modus.h"

#include <atomic>
#include <cstdlib>

#include "core/text.h"

namespace nimbo {

namespace {
std::atomic<bool> _cloud{false};
}

void setze_cloud(bool an) { _cloud.store(an); }

bool ist_cloud() {
    // The environment can add the lock, never lift it.
    if (_cloud.load()) return true;
    const char* wert = std::getenv(ENV_MODUS);
    // An unset variable is null and counts as not cloud.
    return wert && core::klein(core::strip(wert)) == "cloud";
}

void sql_erlaubt() {
    if (ist_cloud())
        throw CloudModusFehler(
            "Cloud-Modus: SQL ist gesperrt - in der Matrix42-Cloud gibt es keinen SQL-Zugriff. "
            "Bitte die Quelle 'api' (API-Token) benutzen.");
}

}  // namespace nimbo
