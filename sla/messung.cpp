// The measurement of the tickets: pauses, one measurement per target, and every ticket of the
// inventory measured in blocks on all threads.
#include "sla/analyzer.h"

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
#include "sla/analyse_intern.h"
#include "sla/werte.h"
#include <atomic>
#include "sla/parallel.h"

namespace sla {

namespace json = boost::json;
using namespace werte;
using namespace analyse;
using core::wahr;

namespace {

// Everything of the settings that the evaluation of one ticket needs, converted once.
struct Regeln {
    json::object typen;
    std::set<std::int64_t> reaktion;
    std::int64_t pause = STANDARD_PAUSE_AKTION;
    std::set<std::int64_t> pause_ende;
    double tol = STANDARD_TOLERANZ_MINUTEN;
};

Regeln regeln(const Settings& settings) {
    Regeln r;
    r.typen = als_objekt(settings["ticket_typen"], "ticket_typen");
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

Pausen pausen_nach(const std::vector<Ereignis>& events, std::optional<Zeitpunkt> closed,
                   Zeitpunkt stichtag, std::int64_t pause, const std::set<std::int64_t>& ende) {
    Pausen pausen;
    bool offen = false;
    Zeitpunkt seit{};
    for (const auto& [t, aktion] : events) {
        if (aktion == pause && !offen) {
            offen = true;
            seit = t;
        } else if (offen && ende.count(aktion)) {
            if (t > seit) pausen.emplace_back(seit, t);
            offen = false;
        }
    }
    if (offen) {
        const Zeitpunkt bis = closed ? *closed : stichtag;
        if (bis > seit) pausen.emplace_back(seit, bis);
    }
    return pausen;
}

}  // namespace

Pausen _pausen(const std::vector<Ereignis>& events, std::optional<Zeitpunkt> closed, Zeitpunkt stichtag,
               const Settings& settings) {
    std::set<std::int64_t> ende;
    const json::value& liste = settings["pause_ende_aktionen"];
    if (!liste.is_array()) throw core::WertFehler("Einstellungen: 'pause_ende_aktionen' ist keine Liste.");
    for (const auto& a : liste.get_array()) ende.insert(core::als_int(a));
    return pausen_nach(events, closed, stichtag, core::als_int(settings.pause_aktion()), ende);
}

Messung _messe(const Profil& profil, Zeitpunkt start, const json::value& wert_, const json::value& einheit,
               std::optional<Zeitpunkt> ende, const Pausen& pausen, Zeitpunkt stichtag,
               std::optional<Zeitpunkt> m42_frist, const json::value& m42_flag, double tol) {
    Messung m;
    if (wert_.is_null() || einheit.is_null()) return m;
    const auto [deadline, ziel] =
        frist(profil, start, core::als_int(wert_), static_cast<int>(core::als_int(einheit)), pausen);
    m.ziel_min = ziel;
    m.frist = core::minute_text(deadline);
    const Zeitpunkt grenze = deadline + minuten_dauer(tol);
    if (ende) {
        m.zeitpunkt = core::minute_text(*ende);
        m.ist_min = core::runden(profil.minuten(start, *ende, pausen), 1);
        m.status = *ende <= grenze ? Status::eingehalten : Status::verletzt;
    } else {
        m.status = stichtag > grenze ? Status::verletzt : Status::offen;
        m.ist_min = core::runden(profil.minuten(start, stichtag, pausen), 1);
    }
    if (ziel != 0.0) m.faktor = core::runden(*m.ist_min / ziel, 2);
    if (m42_frist) {
        m.m42_frist = core::minute_text(*m42_frist);
        const double diff = in_minuten(*m42_frist - deadline);
        m.m42_abweichung_min = std::fabs(diff) <= tol ? 0.0 : core::runden(diff, 1);
    }
    if (!m42_flag.is_null()) m.m42_verletzt = wahr(m42_flag);
    return m;
}

namespace {

// Key of a service level: lower-cased SLA id, ticket type, priority, joined by a separator no id
// contains.
std::string level_schluessel(const std::string& sid, std::int64_t typ, std::int64_t prio) {
    return sid + '\x1f' + std::to_string(typ) + '\x1f' + std::to_string(prio);
}

// Everything the measurement of one ticket reads, made once before the tickets are measured.
struct Messkontext {
    const Inventar& inv;
    const Settings& settings;
    Regeln regeln;
    std::unordered_map<std::string, const json::object*> slas;
    std::unordered_map<std::string, const json::object*> levels;
    // The journal by ticket identifier: ereignisse[anfang[n] .. anfang[n + 1]) are those of n.
    std::vector<std::size_t> anfang;
    std::vector<Ereignis> ereignisse;
    Zeitpunkt stichtag;
    bool mit_person;
    std::string salz;
    std::optional<Datum> von, bis;
};

void slas_indizieren(Messkontext& k) {
    for (const auto& v : tabelle(k.inv.tabellen, "slas")) {
        const auto& s = als_zeile(v, "slas");
        k.slas[id_klein(wert(s, "Id"))] = &s;
    }
    for (const auto& v : tabelle(k.inv.tabellen, "service_levels")) {
        const auto& l = als_zeile(v, "service_levels");
        k.levels[level_schluessel(id_klein(wert(l, "SlaId")), int_oder_0(wert(l, "TicketType")),
                                  int_oder_0(wert(l, "Priority")))] = &l;
    }
}

// Counting sort by identifier, stable, so each ticket's rows lie together in journal order.
void journal_gruppieren(Messkontext& k) {
    if (k.inv.journal_fehler) std::rethrow_exception(k.inv.journal_fehler);
    k.anfang.assign(k.inv.kennungen.groesse() + 1, 0);
    for (const JournalZeile& z : k.inv.journal) ++k.anfang[z.ticket + 1];
    for (std::size_t n = 1; n < k.anfang.size(); ++n) k.anfang[n] += k.anfang[n - 1];
    k.ereignisse.resize(k.inv.journal.size());
    std::vector<std::size_t> frei(k.anfang.begin(), k.anfang.end() - 1);
    for (const JournalZeile& z : k.inv.journal) k.ereignisse[frei[z.ticket]++] = Ereignis{z.zeit, z.aktion};
}

std::optional<Zeitpunkt> zeitpunkt(Zeitpunkt z) {
    return z == KEIN_ZEITPUNKT ? std::nullopt : std::optional<Zeitpunkt>(z);
}

json::value flagge(std::int8_t f) { return f < 0 ? json::value(nullptr) : json::value(f == 1); }

// What one thread keeps while it measures its blocks: its own profiles, whose caches fill as it
// goes, and the month texts it made.
struct Messplatz {
    Profile profile;
    std::unordered_map<std::int64_t, std::string> monate;
    std::vector<Ereignis> events;
};

// The SLA name of a ticket: Name, else Number, else "?", trimmed.
std::string sla_name(const Messkontext& k, const std::string& sid) {
    auto it = k.slas.find(sid);
    if (it == k.slas.end()) return "?";
    const json::value& n = wert(*it->second, "Name");
    const json::value& nr = wert(*it->second, "Number");
    return core::strip(wahr(n) ? text(n) : wahr(nr) ? text(nr) : "?");
}

// The level of (SLA, type, priority), else the one of the SLA for all types; nullptr for none.
const json::object* level_finden(const Messkontext& k, const std::string& sid, std::int64_t typ, std::int64_t prio) {
    if (auto it = k.levels.find(level_schluessel(sid, typ, prio)); it != k.levels.end()) return it->second;
    if (auto it = k.levels.find(level_schluessel(sid, 0, prio)); it != k.levels.end()) return it->second;
    return nullptr;
}

// The ticket's journal events at or after its creation, sorted by instant, then action.
void events_sammeln(const Messkontext& k, const TicketZeile& t, Messplatz& platz) {
    platz.events.clear();
    for (std::size_t i = k.anfang[t.id]; i < k.anfang[t.id + 1]; ++i)
        if (k.ereignisse[i].first >= t.erstellt) platz.events.push_back(k.ereignisse[i]);
    std::sort(platz.events.begin(), platz.events.end());
}

// The earliest of the first reaction action, the acceptance and the closing, each at or after
// the creation.
std::optional<Zeitpunkt> reaktion_finden(const Messkontext& k, const std::vector<Ereignis>& events,
                                         Zeitpunkt erstellt, std::optional<Zeitpunkt> angenommen,
                                         std::optional<Zeitpunkt> geschlossen) {
    std::optional<Zeitpunkt> reaktion;
    const auto kandidat = [&](std::optional<Zeitpunkt> z) {
        if (z && *z >= erstellt && (!reaktion || *z < *reaktion)) reaktion = z;
    };
    for (const auto& [zeit, aktion] : events)
        if (k.regeln.reaktion.count(aktion)) {
            kandidat(zeit);
            break;   // events are sorted, the first one is the earliest
        }
    kandidat(angenommen);
    kandidat(geschlossen);
    return reaktion;
}

// One ticket, or none when it is left out (and counted). Conversion errors of its record are
// raised where the evaluation first needs the field.
std::optional<TicketErgebnis> ticket_bewerten(const Messkontext& k, std::size_t index, Messplatz& platz,
                                              Zaehler& zaehler) {
    const Inventar& inv = k.inv;
    const TicketZeile& t = inv.tickets[index];
    const auto pruefe = [&](TicketFeld f) {
        if (t.fehlerhaft(f)) inv.wirf(index, f);
    };
    pruefe(TicketFeld::zeile);
    pruefe(TicketFeld::erstellt);
    if (t.erstellt == KEIN_ZEITPUNKT) {
        ++zaehler.ohne_datum;
        return std::nullopt;
    }
    const Datum tag = core::datum_von(t.erstellt);
    if ((k.von && tag < *k.von) || (k.bis && tag > *k.bis)) {
        ++zaehler.zeitraum;
        return std::nullopt;
    }
    const std::string& sid = inv.texte.text(t.sla);
    std::string sla = sla_name(k, sid);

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
    const Profil* profil = platz.profile.finden(id_klein(wert(*level, "ProfileId")));
    if (!profil) {
        ++zaehler.ohne_profil;
        return std::nullopt;
    }

    events_sammeln(k, t, platz);
    pruefe(TicketFeld::geschlossen);
    const auto closed = zeitpunkt(t.geschlossen);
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
    auto [monat, neu] = platz.monate.try_emplace(tag.time_since_epoch().count());
    if (neu) monat->second = core::datum_text(tag).substr(0, 7);
    e.monat = monat->second;
    e.profil = profil->name();
    e.erfasst = core::minute_text(t.erstellt);
    if (k.mit_person && t.person != KEIN_TEXT) e.person = pseudonym(inv.texte.text(t.person), k.salz);
    Dauer pausiert{0};
    for (const auto& [a, b] : pausen) pausiert += b - a;
    e.pausen_min = core::runden(static_cast<double>(pausiert.count()) / 1e6 / 60.0, 1);
    pruefe(TicketFeld::reaktion_frist);
    e.reaktion = _messe(*profil, t.erstellt, wert(*level, "ReactionTime"), wert(*level, "ReactionTimeUnit"), reaktion,
                        pausen, k.stichtag, zeitpunkt(t.reaktion_frist), flagge(t.reaktion_eskaliert), k.regeln.tol);
    pruefe(TicketFeld::loesung_frist);
    e.loesung = _messe(*profil, t.erstellt, wert(*level, "SolutionTime"), wert(*level, "SolutionTimeUnit"), closed,
                       pausen, k.stichtag, zeitpunkt(t.loesung_frist), flagge(t.loesung_eskaliert), k.regeln.tol);
    if (int_oder_0(wert(*level, "TicketType")) == 0 && ttype != 0)
        e.hinweise.push_back("Service Level 'Alle Tickettypen' verwendet");
    return e;
}

// Tickets per block: enough work per block to outweigh handing it out, small enough that the
// blocks spread evenly over the threads.
constexpr std::size_t BLOCK = 1024;

struct Blockergebnis {
    std::vector<TicketErgebnis> tickets;
    Zaehler zaehler;
    std::exception_ptr fehler;
};

}  // namespace

std::vector<TicketErgebnis> bewerte_tickets(const Inventar& inv, const Settings& settings, const Profile& profile,
                                            Zeitpunkt stichtag, bool mit_person, const std::string& salz,
                                            std::optional<Datum> von, std::optional<Datum> bis, Zaehler& zaehler) {
    Messkontext k{inv, settings, {}, {}, {}, {}, {}, stichtag, mit_person, salz, von, bis};
    slas_indizieren(k);
    journal_gruppieren(k);
    k.regeln = regeln(settings);

    // Tickets are independent once the profiles exist: blocks of them are measured on all
    // threads, each with its own copy of the profiles, and joined in ticket order. A block stops
    // at its first failing ticket; the failure of the earliest such ticket is the run's.
    const std::size_t anzahl = inv.tickets.size();
    const std::size_t bloecke = (anzahl + BLOCK - 1) / BLOCK;
    std::vector<Blockergebnis> ergebnisse(bloecke);
    const std::size_t threads = std::min(thread_zahl(), std::max<std::size_t>(bloecke, 1));
    std::vector<std::optional<Messplatz>> plaetze(threads);
    std::atomic<std::size_t> erster_fehler{bloecke};
    bloecke_verteilen(bloecke, threads, [&](std::size_t b, std::size_t arbeiter) {
        if (!plaetze[arbeiter]) plaetze[arbeiter].emplace(Messplatz{profile.kopie(), {}, {}});
        Messplatz* platz = &*plaetze[arbeiter];
        if (b > erster_fehler.load()) return;
        Blockergebnis& e = ergebnisse[b];
        const std::size_t ende = std::min(anzahl, (b + 1) * BLOCK);
        e.tickets.reserve(ende - b * BLOCK);
        try {
            for (std::size_t i = b * BLOCK; i < ende; ++i)
                if (auto t = ticket_bewerten(k, i, *platz, e.zaehler)) e.tickets.push_back(std::move(*t));
        } catch (...) {
            e.fehler = std::current_exception();
            for (std::size_t alt = erster_fehler.load(); b < alt && !erster_fehler.compare_exchange_weak(alt, b);) {
            }
        }
    });

    std::vector<TicketErgebnis> tickets;
    std::size_t gesamt = 0;
    for (const Blockergebnis& e : ergebnisse) {
        if (e.fehler) std::rethrow_exception(e.fehler);
        gesamt += e.tickets.size();
    }
    tickets.reserve(gesamt);
    for (Blockergebnis& e : ergebnisse) {
        for (TicketErgebnis& t : e.tickets) tickets.push_back(std::move(t));
        e.tickets = {};
        zaehler.ohne_level += e.zaehler.ohne_level;
        zaehler.ohne_profil += e.zaehler.ohne_profil;
        zaehler.zeitraum += e.zaehler.zeitraum;
        zaehler.ohne_datum += e.zaehler.ohne_datum;
    }
    return tickets;
}

}  // namespace sla
