#include "nimbo/verbindung/modus.h"

#include <atomic>
#include <cstdlib>

#include "core/text.h"

namespace nimbo {

// Outside an unnamed namespace only so that the tests, which run many cases in one process, can
// start each case outside cloud mode (nimbo/tests/modus_ruecksetzen.h).
namespace modus_intern {
std::atomic<bool> cloud{false};
}

namespace {

struct Moduswort {
    Modus modus;
    std::string_view wort;
};
constexpr Moduswort MODUSWOERTER[] = {{Modus::cloud, "cloud"}, {Modus::onprem, "onprem"}};

}  // namespace

std::string_view modus_text(Modus modus) {
    for (const Moduswort& m : MODUSWOERTER)
        if (m.modus == modus) return m.wort;
    return {};
}

std::optional<Modus> modus_aus_text(std::string_view wort) {
    const std::string klein = core::klein(wort);
    for (const Moduswort& m : MODUSWOERTER)
        if (m.wort == klein) return m.modus;
    return std::nullopt;
}

void setze_cloud() { modus_intern::cloud.store(true); }

bool ist_cloud() {
    if (modus_intern::cloud.load()) return true;
    const char* wert = std::getenv(ENV_MODUS);
    return wert && modus_aus_text(core::strip(wert)) == Modus::cloud;
}

void sql_erlaubt() {
    if (ist_cloud())
        throw CloudModusFehler(
            "Cloud-Modus: SQL ist gesperrt - in der Matrix42-Cloud gibt es keinen SQL-Zugriff. "
            "Bitte die Quelle 'api' (API-Token) benutzen.");
}

}  // namespace nimbo
