// The evaluation itself: profiles from the inventory, one measurement per ticket and target,
// statistics, groups, traffic lights, outliers, findings and notes.
#include "sla/analyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "sla/parallel.h"
#include "sla/werte.h"

namespace sla {

namespace json = boost::json;
using namespace werte;

namespace {

using core::wahr;

// A missing table, or one that is no array, reads as empty, so callers can loop without a check.
// The static array gives the returned reference something that outlives the call.
const json::array& tabelle(const json::object& inv, std::string_view name) {
    static const json::array LEER;
    auto it = inv.find(name);
    if (it == inv.end() || !it->value().is_array()) return LEER;
    return it->value().get_array();
}

// Stricter than tabelle(): a row of the wrong kind stops the run, and the message names the table
// it came from.
const json::object& als_zeile(const json::value& v, std::string_view tabellen_name) {
    if (!v.is_object())
        throw core::WertFehler("'" + std::string(tabellen_name) + "': Zeile ist kein Objekt.");
    return v.get_object();
}

// Dauer counts microseconds, 60e6 to the minute: 2 minutes become 120,000,000. Rounding to the
// nearest tick keeps a fractional tolerance such as 0.1 from losing a microsecond to truncation.
Dauer minuten_dauer(double minuten) {
    return Dauer(static_cast<std::int64_t>(std::llround(minuten * 60e6)));
}

// The inverse of minuten_dauer(); fractions of a minute are kept for the caller to round.
double in_minuten(Dauer d) { return static_cast<double>(d.count()) / 60e6; }

// An empty optional becomes JSON null, so the key stays in the output. The storage is passed on
// because Boost.JSON moves a value into a container only when both use the same one and copies it
// otherwise.
json::value opt(const std::optional<double>& v, const json::storage_ptr& sp = {}) {
    return v ? json::value(*v, sp) : json::value(nullptr, sp);
}
json::value opt(const std::optional<std::string>& v, const json::storage_ptr& sp = {}) {
    return v ? json::value(json::string_view(*v), sp) : json::value(nullptr, sp);
}
json::value opt(const std::optional<bool>& v, const json::storage_ptr& sp = {}) {
    return v ? json::value(*v, sp) : json::value(nullptr, sp);
}

// The value at place k of the sorted values; only partly orders them, which is enough for the
// statistics of every group row.
double an_stelle(std::vector<double>& werte, std::size_t k) {
    // Afterwards place k holds what a full sort would put there, with nothing larger before it;
    // median() relies on that. k must be below the size.
    std::nth_element(werte.begin(), werte.begin() + static_cast<std::ptrdiff_t>(k), werte.end());
    return werte[k];
}

// The values' order may change.
std::optional<double> median(std::vector<double>& werte) {
    // Without values there is no median, which is told apart from a median of 0.
    if (werte.empty()) return std::nullopt;
    const std::size_t n = werte.size();
    // With an odd count this is the median itself: {7, 1, 4} gives place 1 and the value 4. With
    // an even count it is the upper of the two middle values.
    const double oben = an_stelle(werte, n / 2);
    // Below place n / 2 lie the smaller values; the largest of them is the one before it.
    const double m = n % 2 ? oben : (*std::max_element(werte.begin(), werte.begin() + n / 2) + oben) / 2.0;
    return core::runden(m, 1);
}

// Everything of the settings that the evaluation of one ticket needs, converted once.
struct Regeln {
    // Ticket type name to type number; a name not listed here is treated as type 0.
    json::object typen;
    // Action numbers that count as a reaction in the journal.
    std::set<std::int64_t> reaktion;
    std::int64_t pause = STANDARD_PAUSE_AKTION;
    // Action numbers that end a running pause; other actions leave it running.
    std::set<std::int64_t> pause_ende;
    // In minutes. It widens the limit for the verdict and hides small differences from the
    // Matrix42 deadline.
    double tol = STANDARD_TOLERANZ_MINUTEN;
};

// Converts the settings once, before the tickets are handed to threads, so a bad value fails here
// rather than in the middle of a measurement, and the threads only read the result.
Regeln regeln(const Settings& settings) {
    Regeln r;
    r.typen = als_objekt(settings["ticket_typen"], "ticket_typen");
    // The action numbers are the keys of the object, hence text in JSON, and are converted from
    // there. The values are display names, which data_notes() prints.
    for (const auto& [k, v] : als_objekt(settings["reaktion_aktionen"], "reaktion_aktionen")) {
        (void)v;
        r.reaktion.insert(core::als_int(json::value(json::string(k))));
    }
    r.pause = core::als_int(settings.pause_aktion());
    const json::value& ende = settings["pause_ende_aktionen"];
    if (!ende.is_array()) throw core::WertFehler("Einstellungen: 'pause_ende_aktionen' ist keine Liste.");
    for (const auto& a : ende.get_array()) r.pause_ende.insert(core::als_int(a));
    r.tol = als_double(settings.toleranz_minuten());
    return r;
}

// Walks the events once and turns them into disjoint pauses in ascending order. The events must
// already be sorted by time, as events_sammeln() leaves them. With pause action 5 and end action
// 6, the events 5 at 10:00, 5 at 10:30 and 6 at 11:00 give the one pause 10:00 to 11:00.
Pausen pausen_nach(const std::vector<Ereignis>& events, std::optional<Zeitpunkt> closed,
                   Zeitpunkt stichtag, std::int64_t pause, const std::set<std::int64_t>& ende) {
    Pausen pausen;
    bool offen = false;
    Zeitpunkt seit{};
    for (const auto& [t, aktion] : events) {
        // A second pause action while one is running must not move the start, or the time since
        // the first would be lost.
        if (aktion == pause && !offen) {
            offen = true;
            seit = t;
        } else if (offen && ende.count(aktion)) {
            // A pause begun and ended at the same instant has no length and is not stored, but it
            // still ends.
            if (t > seit) pausen.emplace_back(seit, t);
            offen = false;
        }
    }
    if (offen) {
        // A pause nobody ended runs to the closing, or to the reference time for an open ticket.
        // If that lies before its start, there is no pause.
        const Zeitpunkt bis = closed ? *closed : stichtag;
        if (bis > seit) pausen.emplace_back(seit, bis);
    }
    return pausen;
}

// The number in front keeps two priorities with the same label in separate groups.
std::string prio_schluessel(const Settings& settings, std::int64_t p) {
    return std::to_string(p) + " " + _prio_label(settings, p);
}

// Grey and green return before the two quotas are compared. Otherwise the part with the lower
// quota is named: 90 percent for the reaction and 75 for the solution name "Lösung", and a tie
// names "Reaktion".
std::string empfehlung(Ampel sev, const Gruppenzeile& g) {
    if (sev == Ampel::grau) return "Zu wenige gemessene Tickets - Zeitraum erweitern";
    if (sev == Ampel::gruen) return "Keine Maßnahme nötig";
    const double r = g.reaktion.quote.value_or(0.0), l = g.loesung.quote.value_or(0.0);
    const std::string schwach = r <= l ? "Reaktion" : "Lösung";
    if (sev == Ampel::gelb) return schwach + "szeit beobachten, Ausreißer mit dem Team prüfen";
    return schwach + "szeit verletzt: Zuweisung, Pausen und SLA-Ziel mit dem Team klären";
}

// Whether m42_abweichungen() would give any text, without building the texts: the group rows
// ask this for every ticket in every dimension.
bool weicht_ab(const TicketErgebnis& t) {
    // The conditions must stay the same as in TicketErgebnis::m42_abweichungen(); otherwise the
    // count in a group row and the texts at its tickets would disagree.
    for (const Messung* m : {&t.reaktion, &t.loesung}) {
        if (m->m42_abweichung_min && *m->m42_abweichung_min != 0.0) return true;
        if (m->m42_verletzt && (m->status == Status::eingehalten || m->status == Status::verletzt) &&
            *m->m42_verletzt != (m->status == Status::verletzt))
            return true;
    }
    return false;
}

std::string teil_begruendung(std::string_view name, const Statistik& s) {
    std::string t(name);
    // Without a measurement there is neither quota nor median to print, so the text ends here, for
    // example "Reaktion: keine abgeschlossene Messung, 3 laufend".
    if (s.gemessen == 0) {
        t += ": keine abgeschlossene Messung";
        if (s.offen > 0) t += ", " + std::to_string(s.offen) + " laufend";
        return t;
    }
    // The quota is shown as a whole number: 2 of 3 is held as 66.7 and printed as 67 %.
    t += " " + std::to_string(s.eingehalten) + "/" + std::to_string(s.gemessen) + " eingehalten (" +
         std::to_string(core::runden_int(s.quote.value_or(0.0))) + " %)" + ", Median " +
         fmt_dauer(s.median_min) + " (Ziel " + fmt_dauer(s.ziel_median_min) + ")";
    // These tickets are already among the measured ones that missed the target; the addition tells
    // how many of them are still running.
    if (s.offen_ueberfaellig > 0) t += ", " + std::to_string(s.offen_ueberfaellig) + " offen überfällig";
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

json::object Messung::to_dict() const { return to_dict(json::storage_ptr()); }

// The object and its values are made in the storage handed in, so a large result can be built in
// one memory resource. The overload without an argument uses the default one.
json::object Messung::to_dict(const json::storage_ptr& sp) const {
    json::object o(sp);
    // Matches the nine keys below, so the object does not grow while it is filled; adjust it when
    // a key is added.
    o.reserve(9);
    o["ziel_min"] = opt(ziel_min, sp);
    o["frist"] = opt(frist, sp);
    o["zeitpunkt"] = opt(zeitpunkt, sp);
    o["ist_min"] = opt(ist_min, sp);
    o["status"] = status_schluessel(status);
    o["faktor"] = opt(faktor, sp);
    o["m42_frist"] = opt(m42_frist, sp);
    o["m42_abweichung_min"] = opt(m42_abweichung_min, sp);
    o["m42_verletzt"] = opt(m42_verletzt, sp);
    return o;
}

// Checks both parts by the same two rules, so a ticket can yield up to four texts: a differing
// deadline and a contradicting verdict for each part.
std::vector<std::string> TicketErgebnis::m42_abweichungen() const {
    std::vector<std::string> texte;
    const std::pair<std::string_view, const Messung*> teile[] = {{"Reaktion", &reaktion},
                                                                  {"Lösung", &loesung}};
    for (const auto& [name, m] : teile) {
        // Zero means compared and within the tolerance, an empty value means there was no Matrix42
        // deadline; neither gives a text.
        if (m->m42_abweichung_min && *m->m42_abweichung_min != 0.0) {
            const double v = *m->m42_abweichung_min;
            // A positive value means the Matrix42 deadline lies later than the computed one.
            // Differences under a minute get here only with a tolerance below one minute.
            texte.push_back(std::string(name) + "sfrist " + (v > 0 ? "+" : "") +
                            (std::fabs(v) >= 1 ? fmt_dauer(v) : std::string("<1 min")));
        }
        // Compared only once the computed status is decided. A flag that is set while the target
        // was met gives "eskaliert" against the computed status.
        if (m->m42_verletzt && (m->status == Status::eingehalten || m->status == Status::verletzt) &&
            *m->m42_verletzt != (m->status == Status::verletzt)) {
            texte.push_back(std::string(name) + ": Matrix42 " +
                            (*m->m42_verletzt ? "eskaliert" : "nicht eskaliert") + ", Rechnung " +
                            std::string(status_schluessel(m->status)));
        }
    }
    return texte;
}

json::object TicketErgebnis::to_dict() const { return to_dict(json::storage_ptr()); }

// Keys appear in the output in the order they are assigned here, because a Boost.JSON object keeps
// insertion order.
json::object TicketErgebnis::to_dict(const json::storage_ptr& sp) const {
    json::object o(sp);
    o.reserve(15);
    o["nummer"] = nummer;
    o["typ"] = typ;
    o["prioritaet"] = prioritaet;
    o["sla"] = sla;
    o["service"] = service;
    o["team"] = team;
    o["monat"] = monat;
    o["profil"] = profil;
    o["erfasst"] = erfasst;
    o["person"] = opt(person, sp);
    o["pausen_min"] = pausen_min;
    o["reaktion"] = reaktion.to_dict(sp);
    o["loesung"] = loesung.to_dict(sp);
    json::array h(sp);
    for (const auto& t : hinweise) h.emplace_back(json::string_view(t));
    o["hinweise"] = std::move(h);
    json::array a(sp);
    // The texts are worked out anew for each output and not stored with the ticket; group rows use
    // weicht_ab() to avoid that cost.
    for (const auto& t : m42_abweichungen()) a.emplace_back(json::string_view(t));
    o["m42_abweichungen"] = std::move(a);
    return o;
}

// Quota, medians and the 90 percent value become null when there was nothing to compute them from,
// while the counters are written as numbers.
json::object Statistik::to_dict() const {
    json::object o;
    o["gemessen"] = gemessen;
    o["eingehalten"] = eingehalten;
    o["verletzt"] = verletzt;
    o["offen"] = offen;
    o["offen_ueberfaellig"] = offen_ueberfaellig;
    o["quote"] = opt(quote);
    o["median_min"] = opt(median_min);
    o["p90_min"] = opt(p90_min);
    o["ziel_median_min"] = opt(ziel_median_min);
    return o;
}

json::object Gruppenzeile::to_dict() const {
    json::object o;
    // A row without a key leaves the field out instead of writing null.
    if (schluessel) o["schluessel"] = *schluessel;
    o["tickets"] = tickets;
    o["reaktion"] = reaktion.to_dict();
    o["loesung"] = loesung.to_dict();
    o["m42_abweichend"] = m42_abweichend;
    return o;
}

json::object Ausreisser::to_dict() const {
    json::object o;
    o["ticket"] = ticket;
    o["art"] = art;
    o["faktor"] = faktor;
    o["ist_min"] = opt(ist_min);
    o["ziel_min"] = opt(ziel_min);
    o["offen"] = offen;
    o["service"] = service;
    o["team"] = team;
    o["prioritaet"] = prioritaet;
    o["sla"] = sla;
    return o;
}

json::object Befund::to_dict() const {
    json::object o;
    o["titel"] = titel;
    o["objekt"] = objekt;
    o["prioritaet"] = prioritaet;
    // Written as the text key of the colour, not as its number in the enumeration.
    o["ampel"] = befunde::schluessel(ampel);
    o["bereich"] = bereich;
    o["begruendung"] = begruendung;
    o["empfehlung"] = empfehlung;
    o["tickets"] = tickets;
    o["reaktion"] = reaktion.to_dict();
    o["loesung"] = loesung.to_dict();
    o["m42_abweichend"] = m42_abweichend;
    return o;
}

// The tolerance is kept as the JSON value the settings gave and converted at this point, so a
// value that is no number fails here.
double Parameter::toleranz() const { return als_double(toleranz_minuten); }

json::object Parameter::to_dict() const {
    json::object o;
    o["toleranz_minuten"] = toleranz_minuten;
    o["ausreisser_faktor"] = ausreisser_faktor;
    o["pseudonym"] = pseudonym;
    // An open side of the period is written as null, so both keys are there in either case.
    o["von"] = von ? json::value(json::string(core::datum_text(*von))) : json::value(nullptr);
    o["bis"] = bis ? json::value(json::string(core::datum_text(*bis))) : json::value(nullptr);
    return o;
}

// Returns a pointer into gruppen, valid as long as the result is neither changed nor destroyed. An
// absent name gives nullptr, for example "person" in a run without persons.
const std::vector<Gruppenzeile>* Result::dimension(std::string_view name) const {
    for (const auto& d : gruppen)
        if (d.name == name) return &d.zeilen;
    return nullptr;
}

std::vector<std::pair<Ampel, std::int64_t>> Result::severity_counts() const {
    // The list starts with the four colours at zero, so one without findings is still reported and
    // the order from red to grey is fixed.
    std::vector<std::pair<Ampel, std::int64_t>> zahlen = {
        {Ampel::rot, 0}, {Ampel::gelb, 0}, {Ampel::gruen, 0}, {Ampel::grau, 0}};
    for (const auto& b : befunde)
        for (auto& [farbe, n] : zahlen)
            if (farbe == b.ampel) ++n;
    return zahlen;
}

json::object Result::to_dict(bool mit_tickets) const {
    json::object o;
    o["addon"] = ADDON;
    o["meta"] = meta;
    o["stichtag"] = stichtag;
    o["einstellungen"] = settings_version;
    o["gesamt"] = gesamt.to_dict();
    json::array b;
    b.reserve(befunde.size());
    for (const auto& x : befunde) b.emplace_back(x.to_dict());
    o["befunde"] = std::move(b);
    json::object g;
    // Each dimension becomes an array under its own name, in the order analyze() set up; the
    // arrays keep the sorted order of the rows.
    for (const auto& d : gruppen) {
        json::array zeilen;
        zeilen.reserve(d.zeilen.size());
        for (const auto& z : d.zeilen) zeilen.emplace_back(z.to_dict());
        g[d.name] = std::move(zeilen);
    }
    o["gruppen"] = std::move(g);
    json::array a;
    for (const auto& x : ausreisser) a.emplace_back(x.to_dict());
    o["ausreisser"] = std::move(a);
    json::array h;
    for (const auto& t : data_notes) h.emplace_back(json::string(t));
    o["hinweise"] = std::move(h);
    o["parameter"] = parameter.to_dict();
    // The ticket list is written only on request, so its key is missing otherwise rather than
    // empty.
    if (mit_tickets) {
        json::array t;
        t.reserve(tickets.size());
        for (const auto& x : tickets) t.emplace_back(x.to_dict());
        o["tickets"] = std::move(t);
    }
    return o;
}

// The entries are held through unique_ptr, so a returned pointer survives growth of the list. It
// does not survive setzen() with the same id.
const Profil* Profile::finden(const std::string& id) const {
    auto it = _index.find(id);
    return it == _index.end() ? nullptr : _liste[it->second].second.get();
}

// Used to give each measuring thread Profil objects of its own. The copies are entered in list
// order, so alle() yields the same sequence for both.
Profile Profile::kopie() const {
    Profile p;
    for (const auto& [id, profil] : _liste) p.setzen(id, *profil);
    return p;
}

// An id seen before keeps its place in the list and gets a new Profil object. A new one is
// appended.
void Profile::setzen(const std::string& id, Profil profil) {
    auto it = _index.find(id);
    if (it != _index.end()) {
        _liste[it->second].second = std::make_unique<Profil>(std::move(profil));
        return;
    }
    // The current size is the place of the entry appended next, so the index must be filled before
    // the list grows.
    _index.emplace(id, _liste.size());
    _liste.emplace_back(id, std::make_unique<Profil>(std::move(profil)));
}

// ---------------------------------------------------------------------------------------------
// Profiles

Profile baue_profile(const json::object& inv, const Settings& settings, const Feiertage* extra) {
    // Works in three passes: weekly hours by profile id, stored holidays by country, then the
    // profile rows, which pick from both maps. Ids go through id_klein() on both sides; without
    // that, rows with differently written ids would not meet.
    std::unordered_map<std::string, Woche> wochen;
    for (const auto& v : tabelle(inv, "service_times")) {
        const auto& st = als_zeile(v, "service_times");
        const json::value& start = wert(st, "StartTime");
        const json::value& ende = wert(st, "EndTime");
        // A row without a start or an end carries no service time and is dropped before its
        // weekday is converted.
        if (start.is_null() || ende.is_null()) continue;
        const int tag = wochentag_aus_matrix42(core::als_int(pflicht(st, "WeekDayNumber")));
        // The first row of a profile creates its week. Several rows for one weekday add several
        // ranges, such as 8:00 to 12:00 and 13:00 to 17:00.
        wochen[id_klein(wert(st, "ProfileId"))][tag].emplace_back(tagesminute(core::als_int(start)),
                                                                  tagesminute(core::als_int(ende)));
    }

    // Stored holidays per country; rows without a country share the set under the empty key
    // marked as absent.
    std::map<std::optional<std::string>, Tagesspannen> db_feiertage;
    // Switched off in the settings, the map stays empty and profiles get their holidays from the
    // extra file alone.
    if (wahr(settings.feiertage_aus_db())) {
        for (const auto& v : tabelle(inv, "holidays")) {
            const auto& h = als_zeile(v, "holidays");
            const auto von = parse_ts(wert(h, "DateFrom"));
            if (!von) continue;
            auto it = h.find("UseInEscalation");
            if (it != h.end()) {
                const json::value& f = it->value();
                // Tested by type because the flag may come as a boolean or as a number. 0 and
                // false drop the row, 1 and true keep it, and so do null or a missing field.
                if ((f.is_bool() && !f.get_bool()) || (f.is_int64() && f.get_int64() == 0) ||
                    (f.is_uint64() && f.get_uint64() == 0) || (f.is_double() && f.get_double() == 0.0))
                    continue;
            }
            // A missing end makes it a one-day holiday. An end before the start is raised to the
            // start two steps below, because a reversed range would add nothing at all.
            const auto bis = parse_ts(wert(h, "DateTo")).value_or(*von);
            const json::value& land = wert(h, "Country");
            auto& menge = db_feiertage[land.is_null() ? std::nullopt : std::optional(text(land))];
            menge.hinzufuegen(core::datum_von(*von), core::datum_von(std::max(bis, *von)));
        }
    }

    // The copy returned by get() must outlive the loop below, which reads from it through the
    // reference zeitzonen.
    const json::value zonen_wert = settings.get("zeitzonen", json::object());
    const json::object& zeitzonen = als_objekt(zonen_wert, "zeitzonen");

    Profile profile;
    for (const auto& v : tabelle(inv, "profiles")) {
        const auto& p = als_zeile(v, "profiles");
        const std::string pid = id_klein(wert(p, "Id"));
        auto w = wochen.find(pid);
        // Such a profile never enters the result. Tickets that need it are counted as ohne_profil
        // and mentioned in the notes.
        if (w == wochen.end()) continue;
        const std::string name = text(wert(p, "Name"));
        Zeitzone zone;
        // Settings override the inventory here, matched by the profile's exact name and not by its
        // id.
        auto eintrag = zeitzonen.find(name);
        if (eintrag != zeitzonen.end()) {
            const auto& e = als_objekt(eintrag->value(), name);
            zone.offset = static_cast<int>(core::als_int(pflicht(e, "offset_minuten")));
            zone.sommerzeit = text_oder(wert(e, "sommerzeit"), "keine");
        } else {
            zone = Zeitzone::from_matrix42(text(wert(p, "TimeZoneName")));
        }
        Tagesspannen feiertage;
        // Begins with the dates valid for all profiles and adds those filed under this name;
        // overlapping ranges merge, so no date counts twice.
        if (extra) {
            feiertage = extra->alle;
            auto eigene = extra->profile.find(name);
            if (eigene != extra->profile.end()) feiertage.hinzufuegen(eigene->second);
        }
        if (wahr(wert(p, "ApplyRegionalHolidays"))) {
            const json::value& land = wert(p, "Country");
            // Must build its key like the storing side above: an absent country looks for the
            // entry of holidays without a country, not for an empty text.
            auto db = db_feiertage.find(land.is_null() ? std::nullopt : std::optional(text(land)));
            if (db != db_feiertage.end()) feiertage.hinzufuegen(db->second);
        }
        profile.setzen(pid, Profil(name, w->second, zone, std::move(feiertage)));
    }
    return profile;
}

// ---------------------------------------------------------------------------------------------
// Measurements

Pausen _pausen(const std::vector<Ereignis>& events, std::optional<Zeitpunkt> closed, Zeitpunkt stichtag,
               const Settings& settings) {
    // Converts the pause settings on each call, for callers that hold only the settings. The
    // ticket loop calls pausen_nach() directly with the values regeln() converted once.
    std::set<std::int64_t> ende;
    const json::value& liste = settings["pause_ende_aktionen"];
    if (!liste.is_array()) throw core::WertFehler("Einstellungen: 'pause_ende_aktionen' ist keine Liste.");
    for (const auto& a : liste.get_array()) ende.insert(core::als_int(a));
    return pausen_nach(events, closed, stichtag, core::als_int(settings.pause_aktion()), ende);
}

// Computes the deadline for one target, judges the end or, without one, the reference time against
// it, and then compares with what Matrix42 stored. Deadline and elapsed minutes come from the same
// profile and pauses, so they can be set against each other.
Messung _messe(const Profil& profil, Zeitpunkt start, const json::value& wert_, const json::value& einheit,
               std::optional<Zeitpunkt> ende, const Pausen& pausen, Zeitpunkt stichtag,
               std::optional<Zeitpunkt> m42_frist, const json::value& m42_flag, double tol) {
    Messung m;
    // A level without a target time or unit gives a record with no target, deadline or elapsed
    // time.
    if (wert_.is_null() || einheit.is_null()) return m;
    const auto [deadline, ziel] =
        frist(profil, start, core::als_int(wert_), static_cast<int>(core::als_int(einheit)), pausen);
    m.ziel_min = ziel;
    m.frist = core::minute_text(deadline);
    // The tolerance shifts the verdict but not the reported deadline. With a deadline of 12:00 and
    // 2 minutes, an end at 12:02 is in time and one at 12:03 is late, while frist still shows
    // 12:00.
    const Zeitpunkt grenze = deadline + minuten_dauer(tol);
    if (ende) {
        m.zeitpunkt = core::minute_text(*ende);
        m.ist_min = core::runden(profil.minuten(start, *ende, pausen), 1);
        m.status = *ende <= grenze ? Status::eingehalten : Status::verletzt;
    } else {
        // zeitpunkt stays empty for a running ticket, even when it is already late. The statistics
        // use that to tell an overdue ticket from one finished late.
        m.status = stichtag > grenze ? Status::verletzt : Status::offen;
        m.ist_min = core::runden(profil.minuten(start, stichtag, pausen), 1);
    }
    // A target of zero leaves the factor empty instead of dividing by it. Otherwise 90 minutes
    // against a target of 60 give 1.5. ist_min was set in both branches above.
    if (ziel != 0.0) m.faktor = core::runden(*m.ist_min / ziel, 2);
    if (m42_frist) {
        m.m42_frist = core::minute_text(*m42_frist);
        // Matrix42 minus computed: 12:30 against 12:00 gives 30.0. Within the tolerance the result
        // is exactly 0.0, which the later checks read as agreement.
        const double diff = in_minuten(*m42_frist - deadline);
        m.m42_abweichung_min = std::fabs(diff) <= tol ? 0.0 : core::runden(diff, 1);
    }
    // A null flag leaves the field empty, so a missing statement is not taken for "not escalated".
    if (!m42_flag.is_null()) m.m42_verletzt = wahr(m42_flag);
    return m;
}

namespace {

// Key of a service level: lower-cased SLA id, ticket type, priority, joined by a separator no id
// contains.
std::string level_schluessel(const std::string& sid, std::int64_t typ, std::int64_t prio) {
    // Without a separator, id "a1" with type 2 and id "a" with type 12 would give the same key for
    // equal priorities.
    return sid + '\x1f' + std::to_string(typ) + '\x1f' + std::to_string(prio);
}

// Everything the measurement of one ticket reads, made once before the tickets are measured.
struct Messkontext {
    // Held by reference: inventory and settings must outlive the context. While the threads run,
    // both are only read.
    const Inventar& inv;
    const Settings& settings;
    Regeln regeln;
    // These pointers, like those in levels, lead into the inventory's tables, so the tables must
    // not change as long as the context is used.
    std::unordered_map<std::string, const json::object*> slas;
    std::unordered_map<std::string, const json::object*> levels;
    // The journal by ticket identifier: ereignisse[anfang[n] .. anfang[n + 1]) are those of n.
    std::vector<std::size_t> anfang;
    std::vector<Ereignis> ereignisse;
    // Stands in for the missing end of open tickets and open pauses.
    Zeitpunkt stichtag;
    bool mit_person;
    std::string salz;
    // Both dates belong to the period; an empty one leaves that side open.
    std::optional<Datum> von, bis;
};

void slas_indizieren(Messkontext& k) {
    // When several rows share an id, the last one wins; the same holds for the levels below.
    for (const auto& v : tabelle(k.inv.tabellen, "slas")) {
        const auto& s = als_zeile(v, "slas");
        k.slas[id_klein(wert(s, "Id"))] = &s;
    }
    for (const auto& v : tabelle(k.inv.tabellen, "service_levels")) {
        const auto& l = als_zeile(v, "service_levels");
        // A level with type 0 is stored under that number and serves as the fallback in
        // level_finden().
        k.levels[level_schluessel(id_klein(wert(l, "SlaId")), int_oder_0(wert(l, "TicketType")),
                                  int_oder_0(wert(l, "Priority")))] = &l;
    }
}

// Counting sort by identifier, stable, so each ticket's rows lie together in journal order.
void journal_gruppieren(Messkontext& k) {
    // An error met while the journal was read is kept with the inventory and raised here, at the
    // first use of the journal and before a ticket is measured.
    if (k.inv.journal_fehler) std::rethrow_exception(k.inv.journal_fehler);
    // One entry more than there are identifiers, so that anfang[n + 1] exists for the last one
    // too.
    k.anfang.assign(k.inv.kennungen.groesse() + 1, 0);
    // Counting one place further on makes the running sum below yield starts. Rows of 2, 0 and 3
    // for three tickets give 0, 2, 0, 3 and then 0, 2, 2, 5: the second ticket has the empty range
    // from 2 to 2.
    for (const JournalZeile& z : k.inv.journal) ++k.anfang[z.ticket + 1];
    for (std::size_t n = 1; n < k.anfang.size(); ++n) k.anfang[n] += k.anfang[n - 1];
    k.ereignisse.resize(k.inv.journal.size());
    // Next free place per ticket. It is a copy, because anfang must still hold the starts after
    // the rows are placed.
    std::vector<std::size_t> frei(k.anfang.begin(), k.anfang.end() - 1);
    for (const JournalZeile& z : k.inv.journal) k.ereignisse[frei[z.ticket]++] = Ereignis{z.zeit, z.aktion};
}

// Translates the marker value of the ticket record into an empty optional, so the marker cannot
// enter a comparison as a real time.
std::optional<Zeitpunkt> zeitpunkt(Zeitpunkt z) {
    return z == KEIN_ZEITPUNKT ? std::nullopt : std::optional<Zeitpunkt>(z);
}

// A negative number means no statement and becomes null, which _messe() passes over; 1 is true and
// 0 is false.
json::value flagge(std::int8_t f) { return f < 0 ? json::value(nullptr) : json::value(f == 1); }

// What one thread keeps while it measures its blocks: its own profiles, whose caches fill as it
// goes, and the month texts it made.
struct Messplatz {
    Profile profile;
    // Keyed by the day count since the epoch, so the date text is made once per creation day and
    // thread.
    std::unordered_map<std::int64_t, std::string> monate;
    // A buffer reused from ticket to ticket; its content belongs to the ticket being measured.
    std::vector<Ereignis> events;
};

// The SLA name of a ticket: Name, else Number, else "?", trimmed.
std::string sla_name(const Messkontext& k, const std::string& sid) {
    auto it = k.slas.find(sid);
    // An id missing from the table gets the same "?" as a row without name and number.
    if (it == k.slas.end()) return "?";
    const json::value& n = wert(*it->second, "Name");
    const json::value& nr = wert(*it->second, "Number");
    return core::strip(wahr(n) ? text(n) : wahr(nr) ? text(nr) : "?");
}

// The level of (SLA, type, priority), else the one of the SLA for all types; nullptr for none.
const json::object* level_finden(const Messkontext& k, const std::string& sid, std::int64_t typ, std::int64_t prio) {
    // The priority must match in both lookups; there is no fallback to another one. For a ticket
    // of unknown type, typ is already 0 and the second lookup repeats the first.
    if (auto it = k.levels.find(level_schluessel(sid, typ, prio)); it != k.levels.end()) return it->second;
    if (auto it = k.levels.find(level_schluessel(sid, 0, prio)); it != k.levels.end()) return it->second;
    return nullptr;
}

// The ticket's journal events at or after its creation, sorted by instant, then action.
void events_sammeln(const Messkontext& k, const TicketZeile& t, Messplatz& platz) {
    // Clearing keeps the memory from earlier tickets, which saves an allocation for most of them.
    platz.events.clear();
    for (std::size_t i = k.anfang[t.id]; i < k.anfang[t.id + 1]; ++i)
        if (k.ereignisse[i].first >= t.erstellt) platz.events.push_back(k.ereignisse[i]);
    // Both the pauses and the search for the first reaction rely on this order. Sorting by action
    // as well makes the outcome for events at the same instant independent of the journal's order.
    std::sort(platz.events.begin(), platz.events.end());
}

// The earliest of the first reaction action, the acceptance and the closing, each at or after
// the creation.
std::optional<Zeitpunkt> reaktion_finden(const Messkontext& k, const std::vector<Ereignis>& events,
                                         Zeitpunkt erstellt, std::optional<Zeitpunkt> angenommen,
                                         std::optional<Zeitpunkt> geschlossen) {
    std::optional<Zeitpunkt> reaktion;
    // Drops missing times and times before the creation, and keeps the earliest of the rest. With
    // creation at 8:00, an action at 9:10, acceptance at 8:45 and closing at 10:00 the reaction is
    // 8:45.
    const auto kandidat = [&](std::optional<Zeitpunkt> z) {
        if (z && *z >= erstellt && (!reaktion || *z < *reaktion)) reaktion = z;
    };
    for (const auto& [zeit, aktion] : events)
        if (k.regeln.reaktion.count(aktion)) {
            kandidat(zeit);
            break;   // events are sorted, the first one is the earliest
        }
    kandidat(angenommen);
    // A ticket closed without an action or acceptance has its closing as reaction, so the target
    // does not stay open for it.
    kandidat(geschlossen);
    return reaktion;
}

// One ticket, or none when it is left out (and counted). Conversion errors of its record are
// raised where the evaluation first needs the field.
std::optional<TicketErgebnis> ticket_bewerten(const Messkontext& k, std::size_t index, Messplatz& platz,
                                              Zaehler& zaehler) {
    // Filters by creation date, finds level and profile, gathers events and pauses, and then
    // measures both targets. Each early return raises exactly one counter, and the first reason
    // that applies is the one counted.
    const Inventar& inv = k.inv;
    const TicketZeile& t = inv.tickets[index];
    // Conversion errors are recorded per field and raised on use. The order of these calls
    // therefore decides which error is reported, and a ticket left out earlier does not fail on a
    // field it would not have needed.
    const auto pruefe = [&](TicketFeld f) {
        if (t.fehlerhaft(f)) inv.wirf(index, f);
    };
    pruefe(TicketFeld::zeile);
    pruefe(TicketFeld::erstellt);
    // Tested after the error check, so a missing date is counted while an unreadable one stops the
    // run.
    if (t.erstellt == KEIN_ZEITPUNKT) {
        ++zaehler.ohne_datum;
        return std::nullopt;
    }
    const Datum tag = core::datum_von(t.erstellt);
    // Compares calendar days, so a ticket created at 23:59 on the last day still belongs to the
    // period.
    if ((k.von && tag < *k.von) || (k.bis && tag > *k.bis)) {
        ++zaehler.zeitraum;
        return std::nullopt;
    }
    const std::string& sid = inv.texte.text(t.sla);
    std::string sla = sla_name(k, sid);

    // Stays 0 for an empty or unlisted type name, which leads straight to the level for all types.
    std::int64_t ttype = 0;
    const std::string& typ = inv.texte.text(t.typ);
    if (!typ.empty()) {
        auto it = k.regeln.typen.find(typ);
        if (it != k.regeln.typen.end()) ttype = int_oder_0(it->value());
    }
    pruefe(TicketFeld::prioritaet);
    const json::object* level = level_finden(k, sid, ttype, t.prioritaet);
    if (!level) {
        ++zaehler.ohne_level;
        return std::nullopt;
    }
    // Taken from the thread's own copy, since its caches change during measuring. The id is
    // normalised as in baue_profile().
    const Profil* profil = platz.profile.finden(id_klein(wert(*level, "ProfileId")));
    if (!profil) {
        ++zaehler.ohne_profil;
        return std::nullopt;
    }

    events_sammeln(k, t, platz);
    pruefe(TicketFeld::geschlossen);
    const auto closed = zeitpunkt(t.geschlossen);
    // Computed once and used for both targets, so the reaction and the solution are extended by
    // the same pauses.
    const Pausen pausen = pausen_nach(platz.events, closed, k.stichtag, k.regeln.pause, k.regeln.pause_ende);
    pruefe(TicketFeld::angenommen);
    const auto reaktion = reaktion_finden(k, platz.events, t.erstellt, zeitpunkt(t.angenommen), closed);

    TicketErgebnis e;
    pruefe(TicketFeld::nummer);
    e.nummer = t.nummer;
    e.typ = typ;
    e.prioritaet = t.prioritaet;
    e.sla = std::move(sla);
    e.service = inv.texte.text(t.service);
    e.team = inv.texte.text(t.team);
    // neu is true for the first ticket of a day on this thread, and then the text is made; later
    // ones take it from the map.
    auto [monat, neu] = platz.monate.try_emplace(tag.time_since_epoch().count());
    // The first seven characters of the date text are year and month, as in 2024-03 from
    // 2024-03-15.
    if (neu) monat->second = core::datum_text(tag).substr(0, 7);
    e.monat = monat->second;
    e.profil = profil->name();
    e.erfasst = core::minute_text(t.erstellt);
    // The name itself does not enter the result: it is replaced by a pseudonym, and without
    // mit_person the field stays empty.
    if (k.mit_person && t.person != KEIN_TEXT) e.person = pseudonym(inv.texte.text(t.person), k.salz);
    Dauer pausiert{0};
    // Adds up clock time, not service time: a pause from 17:00 to 9:00 the next day counts 960
    // minutes. The pauses are disjoint, so nothing is counted twice.
    for (const auto& [a, b] : pausen) pausiert += b - a;
    e.pausen_min = core::runden(static_cast<double>(pausiert.count()) / 1e6 / 60.0, 1);
    pruefe(TicketFeld::reaktion_frist);
    // The end is the reaction found above; empty, it makes the target open or overdue at the
    // reference time.
    e.reaktion = _messe(*profil, t.erstellt, wert(*level, "ReactionTime"), wert(*level, "ReactionTimeUnit"), reaktion,
                        pausen, k.stichtag, zeitpunkt(t.reaktion_frist), flagge(t.reaktion_eskaliert), k.regeln.tol);
    pruefe(TicketFeld::loesung_frist);
    // The same measurement for the solution, with the closing as its end.
    e.loesung = _messe(*profil, t.erstellt, wert(*level, "SolutionTime"), wert(*level, "SolutionTimeUnit"), closed,
                       pausen, k.stichtag, zeitpunkt(t.loesung_frist), flagge(t.loesung_eskaliert), k.regeln.tol);
    // Noted only when the type was recognised and level_finden() still had to take the level for
    // type 0.
    if (int_oder_0(wert(*level, "TicketType")) == 0 && ttype != 0)
        e.hinweise.push_back("Service Level 'Alle Tickettypen' verwendet");
    return e;
}

// Tickets per block: enough work per block to outweigh handing it out, small enough that the
// blocks spread evenly over the threads.
constexpr std::size_t BLOCK = 1024;

// Each block writes to its own entry, so the threads need no lock for results and counters.
struct Blockergebnis {
    std::vector<TicketErgebnis> tickets;
    Zaehler zaehler;
    // Null as long as no ticket of the block has failed.
    std::exception_ptr fehler;
};

}  // namespace

std::vector<TicketErgebnis> bewerte_tickets(const Inventar& inv, const Settings& settings, const Profile& profile,
                                            Zeitpunkt stichtag, bool mit_person, const std::string& salz,
                                            std::optional<Datum> von, std::optional<Datum> bis, Zaehler& zaehler) {
    // The values follow the order of the fields in Messkontext; the five empty ones are filled by
    // the next three calls.
    Messkontext k{inv, settings, {}, {}, {}, {}, {}, stichtag, mit_person, salz, von, bis};
    // Indexes, journal and rules must be complete before the threads start, because
    // ticket_bewerten() reads them without locking.
    slas_indizieren(k);
    journal_gruppieren(k);
    k.regeln = regeln(settings);

    // Tickets are independent once the profiles exist: blocks of them are measured on all
    // threads, each with its own copy of the profiles, and joined in ticket order. A block stops
    // at its first failing ticket; the failure of the earliest such ticket is the run's.
    const std::size_t anzahl = inv.tickets.size();
    // Division rounded up: 2500 tickets give 3 blocks, the last with 452, and no tickets give 0.
    const std::size_t bloecke = (anzahl + BLOCK - 1) / BLOCK;
    std::vector<Blockergebnis> ergebnisse(bloecke);
    // More threads than blocks would have nothing to do; the inner max() keeps the bound at one
    // when there are no tickets.
    const std::size_t threads = std::min(thread_zahl(), std::max<std::size_t>(bloecke, 1));
    std::vector<std::optional<Messplatz>> plaetze(threads);
    // The number of blocks is one past the last index and stands for "no failure yet".
    std::atomic<std::size_t> erster_fehler{bloecke};
    bloecke_verteilen(bloecke, threads, [&](std::size_t b, std::size_t arbeiter) {
        // The profiles are copied when a worker takes its first block, so an idle worker costs no
        // copy. Each worker must have a number of its own, as its place is used without a lock.
        if (!plaetze[arbeiter]) plaetze[arbeiter].emplace(Messplatz{profile.kopie(), {}, {}});
        Messplatz* platz = &*plaetze[arbeiter];
        // Blocks after a known failure cannot change the outcome and are skipped. Earlier ones
        // still have to run, because they may hold an earlier failure.
        if (b > erster_fehler.load()) return;
        Blockergebnis& e = ergebnisse[b];
        const std::size_t ende = std::min(anzahl, (b + 1) * BLOCK);
        e.tickets.reserve(ende - b * BLOCK);
        // The exception is stored instead of leaving the worker; it is raised again below on the
        // calling thread.
        try {
            for (std::size_t i = b * BLOCK; i < ende; ++i)
                if (auto t = ticket_bewerten(k, i, *platz, e.zaehler)) e.tickets.push_back(std::move(*t));
        } catch (...) {
            e.fehler = std::current_exception();
            // Lowers the shared value to the smallest failing block. A failed exchange reloads
            // alt, and the loop ends once b is no longer smaller: if blocks 5 and 3 fail together,
            // 3 remains in either order.
            for (std::size_t alt = erster_fehler.load(); b < alt && !erster_fehler.compare_exchange_weak(alt, b);) {
            }
        }
    });

    std::vector<TicketErgebnis> tickets;
    std::size_t gesamt = 0;
    // Goes through the blocks in ticket order, so the first error met belongs to the earliest
    // failing ticket, however the threads ran. Nothing has been added to zaehler by then.
    for (const Blockergebnis& e : ergebnisse) {
        if (e.fehler) std::rethrow_exception(e.fehler);
        gesamt += e.tickets.size();
    }
    tickets.reserve(gesamt);
    // Joining by block number restores the order of the inventory, on which later stable sorts
    // depend for ties.
    for (Blockergebnis& e : ergebnisse) {
        for (TicketErgebnis& t : e.tickets) tickets.push_back(std::move(t));
        e.tickets = {};
        // Added to what the caller's counters already hold, so the caller starts with fresh ones.
        zaehler.ohne_level += e.zaehler.ohne_level;
        zaehler.ohne_profil += e.zaehler.ohne_profil;
        zaehler.zeitraum += e.zaehler.zeitraum;
        zaehler.ohne_datum += e.zaehler.ohne_datum;
    }
    return tickets;
}

// ---------------------------------------------------------------------------------------------
// Statistics, groups, ratings

Statistik _quote(const std::vector<const Messung*>& ms) {
    // Decided measurements, met or violated, form the base of the quota; running ones are only
    // counted. Targets are collected from every measurement that has one, whatever its status.
    Statistik s;
    std::vector<double> ist, ziele;
    for (const Messung* m : ms) {
        const bool ok = m->status == Status::eingehalten;
        if (ok || m->status == Status::verletzt) {
            ++s.gemessen;
            if (ok) ++s.eingehalten;
            // Limited to finished measurements, because the elapsed time of an overdue one still
            // grows.
            if (m->zeitpunkt && m->ist_min) ist.push_back(*m->ist_min);
            if (!ok && !m->zeitpunkt) ++s.offen_ueberfaellig;
        } else if (m->status == Status::offen) {
            ++s.offen;
        }
        if (m->ziel_min) ziele.push_back(*m->ziel_min);
    }
    s.verletzt = s.gemessen - s.eingehalten;
    // Skipped without a decided measurement, which leaves the quota empty rather than 0 percent. 9
    // of 12 give 75.0.
    if (s.gemessen) s.quote = core::runden(static_cast<double>(s.eingehalten) / s.gemessen * 100.0, 1);
    if (!ist.empty()) {
        const std::size_t n = ist.size();
        // For 10 values the place is 9, the largest; for 30 it is 27, the third largest.
        const std::size_t i = std::min(n - 1, static_cast<std::size_t>(std::floor(0.9 * n)));
        s.p90_min = core::runden(an_stelle(ist, i), 1);
    }
    // The call before has already rearranged the values, which does no harm, as median() orders
    // them itself.
    s.median_min = median(ist);
    s.ziel_median_min = median(ziele);
    return s;
}

Gruppenzeile _zeile(const std::vector<const TicketErgebnis*>& tickets, std::optional<std::string> schluessel) {
    // Reaction and solution are rated apart, because a ticket can meet one and miss the other. The
    // tickets are passed as pointers and must outlive the call.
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
    g.reaktion = _quote(r);
    g.loesung = _quote(l);
    return g;
}

std::string _prio_label(const Settings& settings, std::int64_t p) {
    // Falls back to the number as text when the settings have no entry for it, so a new priority
    // does not stop the report.
    const std::string schluessel = std::to_string(p);
    const json::value& prios = settings["prioritaeten"];
    if (prios.is_object()) {
        auto it = prios.get_object().find(schluessel);
        if (it != prios.get_object().end()) return text(it->value());
    }
    return schluessel;
}

Ampel ampel(const Gruppenzeile& g, const Settings& settings) {
    const json::object& a = als_objekt(settings["ampel"], "ampel");
    // An optional entry inside 'ampel'; without it three decided measurements are needed.
    const std::int64_t min_gemessen = core::als_int(a.contains("min_gemessen") ? a.at("min_gemessen") : json::value(STANDARD_MIN_GEMESSEN));
    std::vector<double> quoten;
    for (const Statistik* s : {&g.reaktion, &g.loesung})
        if (s->gemessen >= min_gemessen && s->quote) quoten.push_back(*s->quote);
    // With neither part measured often enough the group is grey, and the limits are not looked up.
    if (quoten.empty()) return Ampel::grau;
    // The lower quota decides, so a good reaction cannot hide a poor solution.
    const double q = *std::min_element(quoten.begin(), quoten.end());
    const auto schwelle = [&](std::string_view k) {
        auto it = a.find(k);
        if (it == a.end()) throw core::SchluesselFehlt(std::string(k));
        return als_double(it->value());
    };
    // A quota equal to the limit reaches the colour: with limits 90 and 80, 90.0 is green, 89.9 is
    // yellow and 79.9 is red.
    if (q >= schwelle("gruen_ab_prozent")) return Ampel::gruen;
    if (q >= schwelle("gelb_ab_prozent")) return Ampel::gelb;
    return Ampel::rot;
}

std::vector<Ausreisser> ausreisser(const std::vector<TicketErgebnis>& tickets, const Settings& settings) {
    const double schwelle = als_double(settings.ausreisser_faktor());
    const std::int64_t max = core::als_int(settings.ausreisser_max());
    std::vector<Ausreisser> zeilen;
    for (const auto& t : tickets) {
        const std::pair<std::string_view, const Messung*> teile[] = {{"Reaktion", &t.reaktion},
                                                                      {"Lösung", &t.loesung}};
        for (const auto& [art, m] : teile) {
            // Takes violated targets whose factor reaches the limit. With a limit of 3 and a
            // target of 60 minutes, 200 minutes (3.33) are listed and 150 (2.5) are not. Both
            // parts of one ticket can appear.
            if (m->status != Status::verletzt || !m->faktor || *m->faktor == 0.0 || *m->faktor < schwelle) continue;
            Ausreisser a;
            a.ticket = t.nummer;
            a.art = art;
            a.faktor = *m->faktor;
            a.ist_min = m->ist_min;
            a.ziel_min = m->ziel_min;
            // Marks a ticket still running: its factor rests on the time up to the reference time.
            a.offen = !m->zeitpunkt;
            a.service = t.service;
            a.team = t.team;
            a.prioritaet = t.prioritaet;
            a.sla = t.sla;
            zeilen.push_back(std::move(a));
        }
    }
    // Largest factor first. Stable, so equal factors stay in ticket order, with the reaction
    // before the solution.
    std::stable_sort(zeilen.begin(), zeilen.end(),
                     [](const Ausreisser& x, const Ausreisser& y) { return x.faktor > y.faktor; });
    // Cut after sorting, so the largest remain. A negative limit acts like 0 and empties the list.
    if (static_cast<std::int64_t>(zeilen.size()) > std::max<std::int64_t>(max, 0))
        zeilen.resize(static_cast<std::size_t>(std::max<std::int64_t>(max, 0)));
    return zeilen;
}

std::vector<Befund> befunde(const std::vector<TicketErgebnis>& tickets, const std::vector<Ausreisser>& aus,
                            const Settings& settings) {
    using Schluessel = std::pair<std::string, std::int64_t>;
    // Keeps the groups in order of first appearance, while the map beside it sorts by key.
    std::vector<Schluessel> reihenfolge;
    std::map<Schluessel, std::vector<const TicketErgebnis*>> mitglieder;
    for (const auto& t : tickets) {
        // Tickets without a service are split by their SLA instead of falling into one large
        // group, for example "ohne Service · Gold".
        Schluessel k{t.service == "(ohne Service)" ? "ohne Service · " + t.sla : t.service, t.prioritaet};
        auto [it, neu] = mitglieder.try_emplace(k);
        if (neu) reihenfolge.push_back(k);
        it->second.push_back(&t);
    }
    struct Sortiert {
        std::string klein;
        std::int64_t prio;
        // Points into reihenfolge, which must not grow once folge is being filled.
        const Schluessel* k;
    };
    std::vector<Sortiert> folge;
    // The lower-cased name is made once per group and not in every comparison of the sort.
    for (const auto& k : reihenfolge) folge.push_back({core::klein(k.first), k.second, &k});
    // By service without regard to case, then by priority number from high to low.
    std::stable_sort(folge.begin(), folge.end(), [](const Sortiert& a, const Sortiert& b) {
        if (a.klein != b.klein) return a.klein < b.klein;
        return a.prio > b.prio;
    });

    // The views refer to the texts in aus, as those in nummern refer to the tickets; both lists
    // outlive this call.
    std::unordered_set<std::string_view> ausreisser_nummern;
    for (const auto& a : aus) ausreisser_nummern.insert(a.ticket);

    std::vector<Befund> liste;
    for (const auto& f : folge) {
        const auto& ts = mitglieder[*f.k];
        // The rating uses the same row and traffic light functions as the rest of the report, so a
        // finding agrees with a group row over the same tickets.
        const Gruppenzeile g = _zeile(ts, std::nullopt);
        const Ampel sev = ampel(g, settings);
        std::set<std::string> sla_namen, teams;
        // Only the outliers' numbers matter among the group's ticket numbers.
        std::unordered_set<std::string_view> nummern;
        for (const auto* t : ts) {
            sla_namen.insert(t->sla);
            teams.insert(t->team);
            if (ausreisser_nummern.count(t->nummer)) nummern.insert(t->nummer);
        }
        Befund b;
        b.objekt = f.k->first;
        b.prioritaet = f.k->second;
        b.titel = b.objekt + " · Prio " + _prio_label(settings, b.prioritaet);
        b.ampel = sev;
        // A single SLA is named; several are only counted, as in "3 SLAs".
        b.bereich = "SLA-Einhaltung / " +
                    (sla_namen.size() == 1 ? *sla_namen.begin() : std::to_string(sla_namen.size()) + " SLAs");

        std::vector<std::string> teile = {teil_begruendung("Reaktion", g.reaktion),
                                          teil_begruendung("Lösung", g.loesung)};
        std::vector<std::string> team_liste(teams.begin(), teams.end());
        std::string team_teil = "Teams: ";
        // Names at most four teams, in alphabetical order, and counts the rest: six teams end in
        // "+2".
        for (std::size_t i = 0; i < team_liste.size() && i < 4; ++i)
            team_teil += (i ? ", " : "") + team_liste[i];
        if (team_liste.size() > 4) team_teil += " +" + std::to_string(team_liste.size() - 4);
        teile.push_back(team_teil);
        if (g.m42_abweichend > 0)
            teile.push_back("Matrix42 weicht bei " + std::to_string(g.m42_abweichend) + " Ticket(s) ab");
        std::vector<std::string> genannt;
        // aus is sorted by factor, so the first three hits are the group's largest. A ticket
        // listed for both parts can take two of the three places.
        for (const auto& a : aus) {
            if (genannt.size() == 3) break;
            if (nummern.count(a.ticket)) genannt.push_back(a.ticket + " (" + fmt_faktor(a.faktor) + " " + a.art + ")");
        }
        if (!genannt.empty()) teile.push_back("Ausreißer: " + core::verbinden(genannt, ", "));
        // The parts are joined in the order they were added: both targets, teams, then deviations
        // and outliers where there are any.
        b.begruendung = core::verbinden(teile, " · ");
        b.empfehlung = empfehlung(sev, g);
        b.tickets = g.tickets;
        b.reaktion = g.reaktion;
        b.loesung = g.loesung;
        b.m42_abweichend = g.m42_abweichend;
        liste.push_back(std::move(b));
    }
    // Final order: by the rank of the colour, then groups with more tickets first, then by title.
    // What still ties keeps the order of the sort above.
    std::stable_sort(liste.begin(), liste.end(), [](const Befund& a, const Befund& b) {
        const int ra = befunde::rang(a.ampel), rb = befunde::rang(b.ampel);
        if (ra != rb) return ra < rb;
        if (a.tickets != b.tickets) return a.tickets > b.tickets;
        return a.titel < b.titel;
    });
    return liste;
}

Gruppenzeile gesamt(const std::vector<TicketErgebnis>& tickets) {
    // Returns a default row, so the result also has an overall row when no ticket was evaluated.
    if (tickets.empty()) return Gruppenzeile{};
    std::vector<const TicketErgebnis*> alle;
    alle.reserve(tickets.size());
    for (const auto& t : tickets) alle.push_back(&t);
    return _zeile(alle, "gesamt");
}

std::vector<std::string> data_notes(const json::object& inv, const Settings& settings, const Profile& profile,
                                    const Zaehler& zaehler) {
    std::vector<std::string> notes;
    // The number of tickets without an SLA comes from the first row of the inventory's stats table
    // and not from the counters; a missing or oddly shaped table just leaves the note out.
    auto stats = inv.find("stats");
    if (stats != inv.end() && stats->value().is_array() && !stats->value().get_array().empty() &&
        stats->value().get_array()[0].is_object()) {
        const json::value& n = wert(stats->value().get_array()[0].get_object(), "InPeriodWithoutSla");
        if (wahr(n)) notes.push_back(text(n) + " Tickets im Zeitraum ohne SLA - nicht ausgewertet.");
    }
    // The counters come from bewerte_tickets(), so this function has to run after it. Zero gives
    // no note.
    if (zaehler.ohne_level)
        notes.push_back(std::to_string(zaehler.ohne_level) + " Tickets: kein Service Level für Tickettyp/Priorität im SLA.");
    if (zaehler.ohne_profil)
        notes.push_back(std::to_string(zaehler.ohne_profil) + " Tickets: Servicezeitprofil ohne Wochenzeiten.");
    if (zaehler.zeitraum)
        notes.push_back(std::to_string(zaehler.zeitraum) + " Tickets außerhalb des gewählten Zeitraums.");
    // One note per profile in the order of the profile list, including profiles no ticket used.
    for (const auto& [id, p] : profile.alle()) {
        (void)id;
        // The offset is held in minutes: 60 is shown as UTC+1 and -300 as UTC-5, where the minus
        // comes from the number itself.
        const std::int64_t stunden = core::runden_int(p->zeitzone().offset / 60.0);
        notes.push_back("Profil " + p->name() + ": Zeitzone UTC" + (stunden >= 0 ? "+" : "") +
                        std::to_string(stunden) + " (Sommerzeit " + p->zeitzone().sommerzeit + "), " +
                        std::to_string(p->feiertage().size()) + " Feiertage.");
    }
    std::vector<std::string> namen;
    for (const auto& [k, v] : als_objekt(settings["reaktion_aktionen"], "reaktion_aktionen")) {
        (void)k;
        namen.push_back(text(v));
    }
    // Sorted by name, so the sentence does not depend on the order of the actions in the settings.
    std::sort(namen.begin(), namen.end());
    notes.push_back("Reaktion = erste Bearbeiteraktion im Journal (" + core::verbinden(namen, ", ") +
                    ") oder Annahmedatum, wie Matrix42. Pausen verlängern beide Fristen.");
    return notes;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The group rows of one dimension in its order: months and priorities by key, the others by
// ticket count descending, then key.
Dimension dimension_bilden(const std::string& name, const std::vector<TicketErgebnis>& ts,
                           const std::function<std::string(const TicketErgebnis&)>& schluessel) {
    // The comparisons below read the key without a check, so each row from gruppe() must have one.
    Dimension d{name, gruppe(ts, schluessel)};
    if (name == "monat" || name == "prioritaet")
        std::stable_sort(d.zeilen.begin(), d.zeilen.end(),
                         [](const Gruppenzeile& a, const Gruppenzeile& b) { return *a.schluessel < *b.schluessel; });
    else
        std::stable_sort(d.zeilen.begin(), d.zeilen.end(), [](const Gruppenzeile& a, const Gruppenzeile& b) {
            // Equal ticket counts are ordered by key, which gives the same sequence in each run.
            if (a.tickets != b.tickets) return a.tickets > b.tickets;
            return *a.schluessel < *b.schluessel;
        });
    return d;
}

}  // namespace

Result analyze(const json::object& inv, const Settings& settings, Zeitpunkt stichtag, const Feiertage* extra,
               bool mit_person, std::optional<Datum> von, std::optional<Datum> bis) {
    // Converts the JSON inventory into its compact form first. The temporary lives until the call
    // returns, long enough for the references held during the evaluation.
    return analyze(inventar_aus_json(inv), settings, stichtag, extra, mit_person, von, bis);
}

Result analyze(const Inventar& inventar, const Settings& settings, Zeitpunkt stichtag, const Feiertage* extra,
               bool mit_person, std::optional<Datum> von, std::optional<Datum> bis) {
    Result res;
    const json::object& inv = inventar.tabellen;
    // The salt for the pseudonyms; the installation id from the meta block replaces it when there
    // is one.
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
    // A missing or null meta block is replaced, so readers of the result find an object there.
    if (res.meta.is_null()) res.meta = json::object();

    // Built before the tickets are measured and read again for the notes, which list zone and
    // holidays of each profile.
    const Profile profile = baue_profile(inv, settings, extra);
    Zaehler zaehler;
    res.tickets = bewerte_tickets(inventar, settings, profile, stichtag, mit_person, salz, von, bis, zaehler);

    // The tasks below share this list without a lock, so res.tickets must not change until they
    // are done.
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
    // Without persons the dimension is absent. The key is the pseudonym, and tickets lacking one
    // are gathered under a common name.
    if (mit_person)
        dimensionen.push_back({"person", [](const TicketErgebnis& t) { return t.person.value_or("(ohne Bearbeiter)"); }});
    // Sized before the tasks start: each writes its own element, and growing the vector meanwhile
    // would move the others.
    res.gruppen.resize(dimensionen.size());
    std::vector<std::function<void()>> aufgaben;
    // i is captured by value because the task runs after the loop has ended.
    for (std::size_t i = 0; i < dimensionen.size(); ++i)
        aufgaben.push_back([&, i] { res.gruppen[i] = dimension_bilden(dimensionen[i].first, ts, dimensionen[i].second); });
    // Kept in one task because the findings read res.ausreisser, which must be complete by then.
    aufgaben.push_back([&] {
        res.ausreisser = ausreisser(ts, settings);
        res.befunde = befunde(ts, res.ausreisser, settings);
    });
    aufgaben.push_back([&] { res.gesamt = gesamt(ts); });
    // One slot per task, written by that task alone.
    std::vector<std::exception_ptr> fehler(aufgaben.size());
    bloecke_verteilen(aufgaben.size(), thread_zahl(), [&](std::size_t i, std::size_t) {
        try {
            aufgaben[i]();
        } catch (...) {
            fehler[i] = std::current_exception();
        }
    });
    // Raised in task order after all have ended, so with several failures the one reported does
    // not depend on timing.
    for (const std::exception_ptr& f : fehler)
        if (f) std::rethrow_exception(f);
    // Needs the counters filled while the tickets were measured.
    res.data_notes = data_notes(inv, settings, profile, zaehler);

    res.stichtag = core::minute_text(stichtag);
    res.settings_version = text(settings.get("version", ""));
    // The tolerance is passed on as the settings gave it, whereas the outlier factor on the next
    // line is converted to a number first.
    res.parameter.toleranz_minuten = settings.toleranz_minuten();
    res.parameter.ausreisser_faktor = als_double(settings.ausreisser_faktor());
    res.parameter.pseudonym = mit_person;
    res.parameter.von = von;
    res.parameter.bis = bis;
    return res;
}

}  // namespace sla
