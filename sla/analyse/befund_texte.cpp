// Outliers and the findings per service and priority with their reasoning and recommendation.
#include "sla/analyse/analyzer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>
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

// The label of a priority: the settings' `prioritaeten` entry, else the number itself.
std::string prio_bezeichnung(const Settings& settings, std::int64_t p) {
    // JSON object keys are strings, so the number is looked up in its decimal form, "2" for
    // priority 2. A setting that is no object and an object without that key both end in the plain
    // number.
    const std::string schluessel = std::to_string(p);
    const json::value& prios = settings["prioritaeten"];
    if (prios.is_object()) {
        auto it = prios.get_object().find(schluessel);
        if (it != prios.get_object().end()) return text(it->value());
    }
    return schluessel;
}

}  // namespace

namespace analyse {

// Number and label are always joined, so a priority without a label in the settings shows its
// number twice: 3 becomes "3 3".
std::string prio_schluessel(const Settings& settings, std::int64_t p) {
    return std::to_string(p) + " " + prio_bezeichnung(settings, p);
}

}  // namespace analyse

namespace {

// The grey and green cases return before the quotas are read. For the other levels the part with
// the lower quota is named, and a tie goes to the reaction: 80 and 80 give "Reaktion".
std::string empfehlung(Ampel sev, const Gruppenzeile& g) {
    if (sev == Ampel::grau) return "Zu wenige gemessene Tickets - Zeitraum erweitern";
    if (sev == Ampel::gruen) return "Keine Maßnahme nötig";
    const double r = g.reaktion.quote.value_or(0.0), l = g.loesung.quote.value_or(0.0);
    const std::string schwach = r <= l ? "Reaktion" : "Lösung";
    if (sev == Ampel::gelb) return schwach + "szeit beobachten, Ausreißer mit dem Team prüfen";
    return schwach + "szeit verletzt: Zuweisung, Pausen und SLA-Ziel mit dem Team klären";
}

std::string teil_begruendung(std::string_view name, const Statistik& s) {
    std::string t(name);
    // Leaving here keeps ratio, percentage and medians out of the text when nothing has been
    // measured to its end; the running tickets are the only number still given.
    if (s.gemessen == 0) {
        t += ": keine abgeschlossene Messung";
        if (s.offen > 0) t += ", " + std::to_string(s.offen) + " laufend";
        return t;
    }
    // The quota is printed as a percentage without scaling: 8 of 10 with a quota of 80.0 reads
    // "8/10 eingehalten (80 %)".
    t += " " + std::to_string(s.eingehalten) + "/" + std::to_string(s.gemessen) + " eingehalten (" +
         std::to_string(core::runden_int(s.quote.value_or(0.0))) + " %)" + ", Median " +
         fmt_dauer(s.median_min) + " (Ziel " + fmt_dauer(s.ziel_median_min) + ")";
    if (s.offen_ueberfaellig > 0) t += ", " + std::to_string(s.offen_ueberfaellig) + " offen überfällig";
    return t;
}

// The finding of one group of tickets.
Befund befund_bilden(const std::pair<std::string, std::int64_t>& k, const std::vector<const TicketErgebnis*>& ts,
                     const std::vector<Ausreisser>& aus, const std::unordered_set<std::string_view>& ausreisser_nummern,
                     const Settings& settings) {
    // Runs for several groups at once, so it only reads what it is handed and writes to locals
    // alone.
    const Gruppenzeile g = gruppenzeile(ts, std::nullopt);
    const Ampel sev = ampel(g, settings);
    // Sets drop duplicates and sort the names, so the text does not depend on the order of the
    // tickets.
    std::set<std::string> sla_namen, teams;
    // Only the outliers' numbers matter among the group's ticket numbers.
    std::unordered_set<std::string_view> nummern;
    for (const auto* t : ts) {
        sla_namen.insert(t->sla);
        teams.insert(t->team);
        if (ausreisser_nummern.count(t->nummer)) nummern.insert(t->nummer);
    }
    Befund b;
    b.objekt = k.first;
    b.prioritaet = k.second;
    b.titel = b.objekt + " · Prio " + prio_bezeichnung(settings, b.prioritaet);
    b.ampel = sev;
    b.bereich = "SLA-Einhaltung / " +
                (sla_namen.size() == 1 ? *sla_namen.begin() : std::to_string(sla_namen.size()) + " SLAs");

    std::vector<std::string> teile = {teil_begruendung("Reaktion", g.reaktion),
                                      teil_begruendung("Lösung", g.loesung)};
    std::vector<std::string> team_liste(teams.begin(), teams.end());
    std::string team_teil = "Teams: ";
    // At most four teams are named and the rest counted: six teams give four names and " +2".
    for (std::size_t i = 0; i < team_liste.size() && i < 4; ++i)
        team_teil += (i ? ", " : "") + team_liste[i];
    if (team_liste.size() > 4) team_teil += " +" + std::to_string(team_liste.size() - 4);
    teile.push_back(team_teil);
    if (g.m42_abweichend > 0)
        teile.push_back("Matrix42 weicht bei " + std::to_string(g.m42_abweichend) + " Ticket(s) ab");
    std::vector<std::string> genannt;
    // Takes the first three matches in the order of the list, which are the largest factors when
    // it comes from ausreisser(). A ticket that broke both targets has two entries there and can
    // fill two of the three places.
    for (const auto& a : aus) {
        if (genannt.size() == 3) break;
        if (nummern.count(a.ticket)) genannt.push_back(a.ticket + " (" + fmt_faktor(a.faktor) + " " + a.art + ")");
    }
    if (!genannt.empty()) teile.push_back("Ausreißer: " + core::verbinden(genannt, ", "));
    b.begruendung = core::verbinden(teile, " · ");
    b.empfehlung = empfehlung(sev, g);
    b.tickets = g.tickets;
    b.reaktion = g.reaktion;
    b.loesung = g.loesung;
    b.m42_abweichend = g.m42_abweichend;
    return b;
}

// A group's text and priority as seen while the tickets are gathered.
struct Gruppenblick {
    // Only a view: whoever stores it as a key must keep the characters alive and in place as long
    // as the map.
    std::string_view text;
    std::int64_t prio;
    bool operator==(const Gruppenblick&) const = default;
    struct Hash {
        std::size_t operator()(const Gruppenblick& g) const {
            // The multiplication spreads small priorities over the whole word before they are
            // mixed with the text's hash. A collision costs time only, since equality compares
            // both members.
            return std::hash<std::string_view>()(g.text) ^ (std::hash<std::int64_t>()(g.prio) * 0x9E3779B97F4A7C15ull);
        }
    };
};

}  // namespace

std::vector<Ausreisser> ausreisser(const std::vector<TicketErgebnis>& tickets, const Settings& settings) {
    const double schwelle = als_double(settings.ausreisser_faktor());
    const std::int64_t max = core::als_int(settings.ausreisser_max());
    std::vector<Ausreisser> zeilen;
    for (const auto& t : tickets) {
        const std::pair<std::string_view, const Messung*> teile[] = {{"Reaktion", &t.reaktion},
                                                                      {"Lösung", &t.loesung}};
        for (const auto& [art, m] : teile) {
            // The factor is tested for presence before it is read. One equal to the threshold
            // counts: with 2.0 set, 2.0 stays and 1.9 is dropped. A zero factor is dropped even if
            // the threshold is 0 or less.
            if (m->status != Status::verletzt || !m->faktor || *m->faktor == 0.0 || *m->faktor < schwelle) continue;
            Ausreisser a;
            a.ticket = t.nummer;
            a.art = art;
            a.faktor = *m->faktor;
            a.ist_min = m->ist_min;
            a.ziel_min = m->ziel_min;
            // A violated measurement without an end instant is still running.
            a.offen = !m->zeitpunkt;
            a.service = t.service;
            a.team = t.team;
            a.prioritaet = t.prioritaet;
            a.sla = t.sla;
            zeilen.push_back(std::move(a));
        }
    }
    // Sorting comes before the cut, so the cut removes the smallest factors. Equal factors keep
    // the ticket order, with reaction before solution.
    std::stable_sort(zeilen.begin(), zeilen.end(),
                     [](const Ausreisser& x, const Ausreisser& y) { return x.faktor > y.faktor; });
    // A negative maximum is treated as 0 and gives an empty list; cast to size_t unclamped, -1
    // would turn into a huge size.
    if (static_cast<std::int64_t>(zeilen.size()) > std::max<std::int64_t>(max, 0))
        zeilen.resize(static_cast<std::size_t>(std::max<std::int64_t>(max, 0)));
    return zeilen;
}

// Groups the tickets by service and priority, puts the groups in a fixed order, builds their
// findings in parallel and sorts these by urgency. Groups hold pointers into the tickets, which
// must stay unchanged until the findings are built.
std::vector<Befund> befunde(const std::vector<TicketErgebnis>& tickets, const std::vector<Ausreisser>& aus,
                            const Settings& settings) {
    // The groups in order of first appearance; each ticket finds its group by the group's own
    // text, made only for tickets without a service, and never copied for the others.
    using Schluessel = std::pair<std::string, std::int64_t>;
    std::deque<Schluessel> reihenfolge;   // never moves a stored text
    std::vector<std::vector<const TicketErgebnis*>> mitglieder;
    std::unordered_map<Gruppenblick, std::size_t, Gruppenblick::Hash> nummern;
    std::string ohne;
    for (const auto& t : tickets) {
        std::string_view text = t.service.str();
        // Tickets without a service are split by their SLA instead of forming one large group.
        if (text == "(ohne Service)") {
            ohne.assign("ohne Service · ").append(t.sla);
            text = ohne;
        }
        auto it = nummern.find(Gruppenblick{text, t.prioritaet});
        if (it == nummern.end()) {
            reihenfolge.emplace_back(std::string(text), t.prioritaet);
            mitglieder.emplace_back();
            // The key must view the stored text, not the local one: that may point into the buffer
            // which the next ticket without a service overwrites.
            it = nummern.emplace(Gruppenblick{reihenfolge.back().first, t.prioritaet}, reihenfolge.size() - 1).first;
        }
        mitglieder[it->second].push_back(&t);
    }
    struct Sortiert {
        // Lower-cased once per group, so the comparisons need not do it again.
        std::string klein;
        std::int64_t prio;
        const Schluessel* k;
        // Place of the group in the member lists, which stay in order of first appearance while
        // this list is sorted.
        std::size_t nummer;
    };
    std::vector<Sortiert> folge;
    for (std::size_t n = 0; n < reihenfolge.size(); ++n)
        folge.push_back({core::klein(reihenfolge[n].first), reihenfolge[n].second, &reihenfolge[n], n});
    // Within a name the higher priority number comes first, 3 before 1. Names that differ only in
    // case compare as equal here.
    std::stable_sort(folge.begin(), folge.end(), [](const Sortiert& a, const Sortiert& b) {
        if (a.klein != b.klein) return a.klein < b.klein;
        return a.prio > b.prio;
    });

    // Built once before the parallel part and only read there; its views point into the outlier
    // list.
    std::unordered_set<std::string_view> ausreisser_nummern;
    for (const auto& a : aus) ausreisser_nummern.insert(a.ticket);

    // The groups are independent: made side by side into their places; a failure is that of
    // the earliest group in order.
    std::vector<Befund> liste(folge.size());
    core::bloecke_ausfuehren(folge.size(), core::thread_zahl(), [&](std::size_t n) {
        // Each call writes only its own element of a list already at full size, so no lock is
        // needed and nothing moves.
        liste[n] = befund_bilden(*folge[n].k, mitglieder[folge[n].nummer], aus, ausreisser_nummern, settings);
    });
    // Lowest rank first, then the group with more tickets, then the title by bytes. Findings equal
    // in all three keep the order of the groups from above, so the result does not depend on the
    // threads.
    std::stable_sort(liste.begin(), liste.end(), [](const Befund& a, const Befund& b) {
        const int ra = befunde::rang(a.ampel), rb = befunde::rang(b.ampel);
        if (ra != rb) return ra < rb;
        if (a.tickets != b.tickets) return a.tickets > b.tickets;
        return a.titel < b.titel;
    });
    return liste;
}

}  // namespace sla
