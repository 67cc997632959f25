// Statistics of measurements, group rows, the traffic light of a group and the overall row.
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

namespace {

// The value at place k of the sorted values; only partly orders them, which is enough for the
// statistics of every group row.
double an_stelle(std::vector<double>& werte, std::size_t k) {
    // k must be below the size, so callers rule out an empty vector first. For {5, 1, 9, 3} and k
    // = 2 the result is 5.
    std::nth_element(werte.begin(), werte.begin() + static_cast<std::ptrdiff_t>(k), werte.end());
    return werte[k];
}

// The values' order may change.
std::optional<double> median(std::vector<double>& werte) {
    if (werte.empty()) return std::nullopt;
    const std::size_t n = werte.size();
    // For {4, 1, 3, 2} place 2 holds 3, the largest value before it is 2, and the median is 2.5.
    const double oben = an_stelle(werte, n / 2);
    // Below place n / 2 lie the smaller values; the largest of them is the one before it.
    const double m = n % 2 ? oben : (*std::max_element(werte.begin(), werte.begin() + n / 2) + oben) / 2.0;
    return core::runden(m, 1);
}


// Whether m42_abweichungen() would give any text, without building the texts: the group rows
// ask this for every ticket in every dimension.
bool weicht_ab(const TicketErgebnis& t) {
    // A deviation of 0.0 stands for a deadline within the tolerance and does not count. The flag
    // is compared only with a decided status, because a running measurement has no verdict yet.
    for (const Messung* m : {&t.reaktion, &t.loesung}) {
        if (m->m42_abweichung_min && *m->m42_abweichung_min != 0.0) return true;
        if (m->m42_verletzt && (m->status == Status::eingehalten || m->status == Status::verletzt) &&
            *m->m42_verletzt != (m->status == Status::verletzt))
            return true;
    }
    return false;
}

Statistik messstatistik(const std::vector<const Messung*>& ms) {
    Statistik s;
    std::vector<double> ist, ziele;
    ist.reserve(ms.size());
    ziele.reserve(ms.size());
    for (const Messung* m : ms) {
        const bool ok = m->status == Status::eingehalten;
        if (ok || m->status == Status::verletzt) {
            ++s.gemessen;
            if (ok) ++s.eingehalten;
            // Overdue measurements without an end carry the time elapsed so far; they are kept out
            // of the median and the 90 percent value.
            if (m->zeitpunkt && m->ist_min) ist.push_back(*m->ist_min);
            // An open overdue target counts as measured and violated and is listed here in
            // addition, not under offen.
            if (!ok && !m->zeitpunkt) ++s.offen_ueberfaellig;
        } else if (m->status == Status::offen) {
            ++s.offen;
        }
        if (m->ziel_min) ziele.push_back(*m->ziel_min);
    }
    s.verletzt = s.gemessen - s.eingehalten;
    if (s.gemessen) s.quote = core::runden(static_cast<double>(s.eingehalten) / s.gemessen * 100.0, 1);
    if (!ist.empty()) {
        const std::size_t n = ist.size();
        // The place is 0.9 * n rounded down: 5 values give place 4, the largest, and 20 give place
        // 18, the second largest.
        const std::size_t i = std::min(n - 1, static_cast<std::size_t>(std::floor(0.9 * n)));
        s.p90_min = core::runden(an_stelle(ist, i), 1);
    }
    s.median_min = median(ist);
    s.ziel_median_min = median(ziele);
    return s;
}

}  // namespace

// Splits the tickets into two lists of measurements and rates each by itself. A ticket deviating
// in both parts still adds one to m42_abweichend.
Gruppenzeile gruppenzeile(const std::vector<const TicketErgebnis*>& tickets, std::optional<std::string> schluessel) {
    Gruppenzeile g;
    g.schluessel = std::move(schluessel);
    g.tickets = static_cast<std::int64_t>(tickets.size());
    std::vector<const Messung*> r, l;
    r.reserve(tickets.size());
    l.reserve(tickets.size());
    for (const TicketErgebnis* t : tickets) {
        r.push_back(&t->reaktion);
        l.push_back(&t->loesung);
        if (weicht_ab(*t)) ++g.m42_abweichend;
    }
    g.reaktion = messstatistik(r);
    g.loesung = messstatistik(l);
    return g;
}

Ampel ampel(const Gruppenzeile& g, const Settings& settings) {
    const json::object& a = als_objekt(settings["ampel"], "ampel");
    const std::int64_t min_gemessen = core::als_int(a.contains("min_gemessen") ? a.at("min_gemessen") : json::value(STANDARD_MIN_GEMESSEN));
    std::vector<double> quoten;
    // A part with too few measurements has no say, so one lucky or unlucky ticket does not set the
    // colour.
    for (const Statistik* s : {&g.reaktion, &g.loesung})
        if (s->gemessen >= min_gemessen && s->quote) quoten.push_back(*s->quote);
    if (quoten.empty()) return Ampel::grau;
    // The weaker part decides: with 95 and 82 percent and limits of 90 and 80 the group is yellow.
    const double q = *std::min_element(quoten.begin(), quoten.end());
    // Limits are looked up when a comparison needs them, so a missing yellow limit throws only for
    // a group that is not green.
    const auto schwelle = [&](std::string_view k) {
        auto it = a.find(k);
        if (it == a.end()) throw core::SchluesselFehlt(std::string(k));
        return als_double(it->value());
    };
    if (q >= schwelle("gruen_ab_prozent")) return Ampel::gruen;
    if (q >= schwelle("gelb_ab_prozent")) return Ampel::gelb;
    return Ampel::rot;
}

Gruppenzeile gesamt(const std::vector<TicketErgebnis>& tickets) {
    // Without tickets a default row is returned instead of one keyed "gesamt".
    if (tickets.empty()) return Gruppenzeile{};
    std::vector<const TicketErgebnis*> alle;
    alle.reserve(tickets.size());
    for (const auto& t : tickets) alle.push_back(&t);
    return gruppenzeile(alle, "gesamt");
}

}  // namespace sla
