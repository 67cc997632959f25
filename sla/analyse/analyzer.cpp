// The evaluation as a whole: profiles, measurement, then the dimensions, outliers, findings,
// overall row and notes made from the measured tickets.
#include "sla/analyse/analyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>

#include "core/fehler.h"
#include "core/json.h"
#include "core/parallel.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/threadzahl.h"
#include "core/zahlen.h"
#include "sla/analyse/analyse_intern.h"
#include "sla/inventar/werte.h"

namespace sla {

namespace json = boost::json;
using namespace werte;
using namespace analyse;
using core::wahr;

namespace {

// The group rows of one dimension in its order: months and priorities by key, the others by
// ticket count descending, then key.
Dimension dimension_bilden(const std::string& name, const std::vector<TicketErgebnis>& ts,
                           const std::function<std::string(const TicketErgebnis&)>& schluessel) {
    // gruppe returns the rows in order of first appearance and passes a key for each one, which is
    // why the comparisons below dereference schluessel without a check.
    Dimension d{name, gruppe(ts, schluessel)};
    // Keys compare as text; a month key "YYYY-MM" therefore sorts by time.
    if (name == "monat" || name == "prioritaet")
        std::stable_sort(d.zeilen.begin(), d.zeilen.end(),
                         [](const Gruppenzeile& a, const Gruppenzeile& b) { return *a.schluessel < *b.schluessel; });
    else
        std::stable_sort(d.zeilen.begin(), d.zeilen.end(), [](const Gruppenzeile& a, const Gruppenzeile& b) {
            // With 5, 9 and 5 tickets the 9 comes first and the two rows of 5 follow by key, so
            // the order does not depend on the order of the tickets.
            if (a.tickets != b.tickets) return a.tickets > b.tickets;
            return *a.schluessel < *b.schluessel;
        });
    return d;
}

}  // namespace

Result analyze(const json::object& inv, const Settings& settings, Zeitpunkt stichtag, const Feiertage* extra,
               bool mit_person, std::optional<Datum> von, std::optional<Datum> bis) {
    // The converted inventory is a temporary that lives until the inner call returns; the result
    // keeps its own copy of the meta data.
    return analyze(inventar_aus_json(inv), settings, stichtag, extra, mit_person, von, bis);
}

Result analyze(const Inventar& inventar, const Settings& settings, Zeitpunkt stichtag, const Feiertage* extra,
               bool mit_person, std::optional<Datum> von, std::optional<Datum> bis) {
    Result res;
    const json::object& inv = inventar.tabellen;
    // Fallback salt, replaced below only when meta.installation.id holds a usable value.
    // Pseudonyms depend on the salt, so a change of it changes every person's code.
    std::string salz = standard_salz();
    if (auto m = inv.find("meta"); m != inv.end()) {
        res.meta = m->value();
        if (m->value().is_object()) {
            const json::value& inst = wert(m->value().get_object(), "installation");
            if (inst.is_object()) {
                const json::value& id = wert(inst.get_object(), "id");
                if (wahr(id)) salz = text(id);
            }
        }
    }
    // A missing "meta" leaves the default object in place; this catches a "meta" that is present
    // but null.
    if (res.meta.is_null()) res.meta = json::object();

    const Profile profile = baue_profile(inv, settings, extra);
    Zaehler zaehler;
    // Fills zaehler as well as the tickets, so data_notes may run only after it.
    res.tickets = bewerte_tickets(inventar, settings, profile, stichtag, mit_person, salz, von, bis, zaehler);

    // The tasks below read the tickets through this reference, so res.tickets must not change
    // until they have ended.
    const auto& ts = res.tickets;
    // The dimensions, the outliers with the findings and the overall row read only the tickets:
    // they are made side by side, and a failure is reported in the order they are listed.
    using Schluessel = std::function<std::string(const TicketErgebnis&)>;
    std::vector<std::pair<std::string, Schluessel>> dimensionen = {
        {"service", [](const TicketErgebnis& t) { return t.service; }},
        {"team", [](const TicketErgebnis& t) { return t.team; }},
        {"prioritaet", [&](const TicketErgebnis& t) { return prio_schluessel(settings, t.prioritaet); }},
        {"monat", [](const TicketErgebnis& t) { return t.monat; }},
        {"sla", [](const TicketErgebnis& t) { return t.sla; }}};
    // Tickets without a person share one row. Without mit_person the dimension is absent
    // altogether, not empty.
    if (mit_person)
        dimensionen.push_back({"person", [](const TicketErgebnis& t) { return t.person.value_or("(ohne Bearbeiter)"); }});
    // Sized before the tasks start: each one writes only its own slot, and the vector never
    // reallocates under them.
    res.gruppen.resize(dimensionen.size());
    std::vector<std::function<void()>> aufgaben;
    // The index is captured by value because the loop variable has moved on by the time the task
    // runs.
    for (std::size_t i = 0; i < dimensionen.size(); ++i)
        aufgaben.push_back([&, i] { res.gruppen[i] = dimension_bilden(dimensionen[i].first, ts, dimensionen[i].second); });
    // One task for both, since the findings read the outliers just made.
    aufgaben.push_back([&] {
        res.ausreisser = ausreisser(ts, settings);
        res.befunde = befunde(ts, res.ausreisser, settings);
    });
    aufgaben.push_back([&] { res.gesamt = gesamt(ts); });
    // Five dimensions and two further tasks make seven, eight with persons. They hold references
    // to locals of this function, so all must have ended before it goes on.
    core::aufgaben_ausfuehren(aufgaben, core::thread_zahl());
    res.data_notes = data_notes(inv, settings, profile, zaehler);

    res.stichtag = core::minute_text(stichtag);
    res.settings_version = text(settings.get("version", ""));
    // Kept as the settings give it, while the outlier factor is converted to a number.
    res.parameter.toleranz_minuten = settings.toleranz_minuten();
    res.parameter.ausreisser_faktor = als_double(settings.ausreisser_faktor());
    res.parameter.pseudonym = mit_person;
    res.parameter.von = von;
    res.parameter.bis = bis;
    return res;
}

}  // namespace sla

