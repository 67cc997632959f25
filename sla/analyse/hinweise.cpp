// The notes on the data: skipped tickets, the profiles used, how reaction is measured.
#include "sla/analyse/analyzer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "sla/analyse/analyse_intern.h"
#include "sla/inventar/werte.h"

namespace sla {

namespace json = boost::json;
using namespace werte;
using namespace analyse;
using core::wahr;

// The counters must be final, so this belongs after bewerte_tickets, which fills them. A count of
// zero gives no note, but the closing sentence on reaction is always added, so the list is never
// empty.
std::vector<std::string> data_notes(const json::object& inv, const Settings& settings, const Profile& profile,
                                    const Zaehler& zaehler) {
    std::vector<std::string> notes;
    auto stats = inv.find("stats");
    // The order of these tests matters: each one makes the next access valid, since get_array and
    // get_object require the matching kind. If any fails, the note is left out without an error.
    if (stats != inv.end() && stats->value().is_array() && !stats->value().get_array().empty() &&
        stats->value().get_array()[0].is_object()) {
        const json::value& n = wert(stats->value().get_array()[0].get_object(), "InPeriodWithoutSla");
        if (wahr(n)) notes.push_back(text(n) + " Tickets im Zeitraum ohne SLA - nicht ausgewertet.");
    }
    if (zaehler.ohne_level)
        notes.push_back(std::to_string(zaehler.ohne_level) + " Tickets: kein Service Level für Tickettyp/Priorität im SLA.");
    if (zaehler.ohne_profil)
        notes.push_back(std::to_string(zaehler.ohne_profil) + " Tickets: Servicezeitprofil ohne Wochenzeiten.");
    if (zaehler.zeitraum)
        notes.push_back(std::to_string(zaehler.zeitraum) + " Tickets außerhalb des gewählten Zeitraums.");
    for (const auto& [id, p] : profile.alle()) {
        (void)id;
        // The offset is in minutes and is shown in whole hours: 60 gives "UTC+1", 0 gives "UTC+0",
        // and -300 gives "UTC-5" with the minus from to_string.
        const std::int64_t stunden = core::runden_int(p->zeitzone().offset / 60.0);
        notes.push_back("Profil " + p->name() + ": Zeitzone UTC" + (stunden >= 0 ? "+" : "") +
                        std::to_string(stunden) + " (Sommerzeit " + p->zeitzone().sommerzeit + "), " +
                        std::to_string(p->feiertage().size()) + " Feiertage.");
    }
    std::vector<std::string> namen;
    // The values are the display names; the keys are the action numbers that the measurement
    // compares with the journal.
    for (const auto& [k, v] : als_objekt(settings["reaktion_aktionen"], "reaktion_aktionen")) {
        (void)k;
        namen.push_back(text(v));
    }
    // Sorted so that the sentence does not depend on the order of the entries in the settings.
    std::sort(namen.begin(), namen.end());
    notes.push_back("Reaktion = erste Bearbeiteraktion im Journal (" + core::verbinden(namen, ", ") +
                    ") oder Annahmedatum, wie Matrix42. Pausen verlängern beide Fristen.");
    return notes;
}

}  // namespace sla
