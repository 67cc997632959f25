// The parts of betriebssystem built alike on every system from its child processes.
#include "core/betriebssystem.h"

#include <algorithm>
#include <thread>

namespace core::betriebssystem {

namespace {

// How often the end of the child is checked while no output arrives.
constexpr auto TAKT = std::chrono::milliseconds(20);

// Rounds up, so 0.4 ms left becomes a wait of 1 ms; rounding down would give 0 and make the caller
// poll without pause until the moment comes. A moment already past gives 0, never a negative wait.
int bis_dahin(std::chrono::steady_clock::time_point bis, std::chrono::steady_clock::time_point jetzt) {
    return static_cast<int>(std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(bis - jetzt).count(), 0));
}

}  // namespace

Ausgang ausfuehren(const KindOptionen& optionen, std::chrono::milliseconds frist, std::chrono::milliseconds nachlauf) {
    using Uhr = std::chrono::steady_clock;
    Kind kind(optionen);
    Ausgang ausgang;
    const auto schluss = Uhr::now() + frist;
    bool beendet = false;
    std::optional<Uhr::time_point> leseschluss;
    auto abgelaufen = [&] {
        kind.baum_beenden();
        ausgang.abgelaufen = true;
        return ausgang;
    };
    try {
        for (bool offen = true; offen;) {
            const auto jetzt = Uhr::now();
            if (leseschluss && jetzt >= *leseschluss) break;
            if (!beendet && jetzt >= schluss) return abgelaufen();
            // A running child is waited for in short steps, as its end alone does not wake lesen()
            // while something it started holds the pipes open.
            const auto bis = beendet ? *leseschluss : std::min(schluss, jetzt + TAKT);
            offen = kind.lesen(bis_dahin(bis, jetzt), ausgang.aus, ausgang.fehler) != Kind::Gelesen::zu;
            if (!beendet && kind.beendet()) {
                beendet = true;
                leseschluss = Uhr::now() + nachlauf;
            }
        }
        // Both streams can close before the child ends; it then gets only what is left of the same
        // deadline.
        if (!beendet && !kind.warten(bis_dahin(schluss, Uhr::now()))) return abgelaufen();
        ausgang.code = kind.abwarten().code;
    } catch (...) {
        // The destructor would leave the child running, so it is ended here before the exception
        // goes on.
        kind.baum_beenden();
        throw;
    }
    return ausgang;
}

}  // namespace core::betriebssystem
