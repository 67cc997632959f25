// The measurement of the tickets: pauses, one measurement per target, and every ticket of the
// inventory measured in blocks on all threads.
#include "sla/analyse/analyzer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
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

// Pauses from the events in order; an open pause runs to `closed`, or to `stichtag` when open.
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

Messung messe(const Profil& profil, Zeitpunkt start, const json::value& wert_, const json::value& einheit,
              std::optional<Zeitpunkt> ende, const Pausen& pausen, Zeitpunkt stichtag,
              std::optional<Zeitpunkt> m42_frist, const json::value& m42_flag, double tol) {
    Messung m;
    if (wert_.is_null() || einheit.is_null()) return m;
    const auto [deadline, ziel] =
        frist(profil, start, core::als_int(wert_), static_cast<int>(core::als_int(einheit)), pausen);
    m.ziel_min = ziel;
    m.frist = deadline;
    const Zeitpunkt grenze = deadline + minuten_dauer(tol);
    if (ende) {
        m.zeitpunkt = *ende;
        m.ist_min = core::runden(profil.minuten(start, *ende, pausen), 1);
        m.status = *ende <= grenze ? Status::eingehalten : Status::verletzt;
    } else {
        m.status = stichtag > grenze ? Status::verletzt : Status::offen;
        m.ist_min = core::runden(profil.minuten(start, stichtag, pausen), 1);
    }
    if (ziel != 0.0) m.faktor = core::runden(*m.ist_min / ziel, 2);
    if (m42_frist) {
        m.m42_frist = *m42_frist;
        const double diff = in_minuten(*m42_frist - deadline);
        m.m42_abweichung_min = std::fabs(diff) <= tol ? 0.0 : core::runden(diff, 1);
    }
    if (!m42_flag.is_null()) m.m42_verletzt = wahr(m42_flag);
    return m;
}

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
    std::unordered_map<std::int64_t, GeteilterText> monate;
    std::unordered_map<std::uint32_t, GeteilterText> texte, sla_namen;   // by the inventory's text
    std::unordered_map<std::size_t, GeteilterText> profil_namen;
    std::vector<Ereignis> events;
};

// The thread's shared text for `schluessel`, made by `machen` the first time.
template <typename Karte, typename Machen>
const GeteilterText& geteilt(Karte& karte, typename Karte::key_type schluessel, Machen&& machen) {
    auto [stelle, neu] = karte.try_emplace(schluessel);
    if (neu) stelle->second = GeteilterText(machen());
    return stelle->second;
}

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

// A ticket chosen for measurement: it has a creation date in the period, a service level and a
// profile with weekly hours.
struct Wahl {
    std::size_t ticket;
    std::int64_t ttype;
    const json::object* level;
    std::size_t profil;                // place in the profiles
};

// The first step of a ticket: whether it is measured, or why not (counted). Raises the
// conversion errors of the fields this step reads.
std::optional<Wahl> ticket_waehlen(const Messkontext& k, const Profile& profile, std::size_t index, Zaehler& zaehler) {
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
    std::int64_t ttype = 0;
    const std::string& typ = inv.texte.text(t.typ);
    if (!typ.empty()) {
        auto it = k.regeln.typen.find(typ);
        if (it != k.regeln.typen.end()) ttype = int_oder_0(it->value());
    }
    pruefe(TicketFeld::prioritaet);
    const json::object* level = level_finden(k, inv.texte.text(t.sla), ttype, t.prioritaet);
    if (!level) {
        ++zaehler.ohne_level;
        return std::nullopt;
    }
    const std::optional<std::size_t> profil = profile.stelle(id_klein(wert(*level, "ProfileId")));
    if (!profil) {
        ++zaehler.ohne_profil;
        return std::nullopt;
    }
    return Wahl{index, ttype, level, *profil};
}

// The second step: both measurements of a chosen ticket, with the thread's own profiles.
// Raises the conversion errors of the fields this step reads, in the order it reads them.
void ticket_messen(const Messkontext& k, const Wahl& w, Messplatz& platz, TicketErgebnis& e) {
    const Inventar& inv = k.inv;
    const TicketZeile& t = inv.tickets[w.ticket];
    const auto pruefe = [&](TicketFeld f) {
        if (t.fehlerhaft(f)) inv.wirf(w.ticket, f);
    };
    const Profil& profil = *platz.profile.alle()[w.profil].second;
    const json::object& level = *w.level;

    events_sammeln(k, t, platz);
    pruefe(TicketFeld::geschlossen);
    const auto closed = zeitpunkt(t.geschlossen);
    const Pausen pausen = pausen_nach(platz.events, closed, k.stichtag, k.regeln.pause, k.regeln.pause_ende);
    pruefe(TicketFeld::angenommen);
    const auto reaktion = reaktion_finden(k, platz.events, t.erstellt, zeitpunkt(t.angenommen), closed);

    pruefe(TicketFeld::nummer);
    e.nummer = t.nummer;
    const auto text = [&](std::uint32_t nummer) { return inv.texte.text(nummer); };
    e.typ = geteilt(platz.texte, t.typ, [&] { return text(t.typ); });
    e.prioritaet = t.prioritaet;
    e.sla = geteilt(platz.sla_namen, t.sla, [&] { return sla_name(k, text(t.sla)); });
    e.service = geteilt(platz.texte, t.service, [&] { return text(t.service); });
    e.team = geteilt(platz.texte, t.team, [&] { return text(t.team); });
    const Datum tag = core::datum_von(t.erstellt);
    e.monat = geteilt(platz.monate, tag.time_since_epoch().count(), [&] { return core::datum_text(tag).substr(0, 7); });
    e.profil = geteilt(platz.profil_namen, w.profil, [&] { return profil.name(); });
    e.erfasst = t.erstellt;
    if (k.mit_person && t.person != KEIN_TEXT) e.person = pseudonym(inv.texte.text(t.person), k.salz);
    Dauer pausiert{0};
    for (const auto& [a, b] : pausen) pausiert += b - a;
    e.pausen_min = core::runden(static_cast<double>(pausiert.count()) / 1e6 / 60.0, 1);
    pruefe(TicketFeld::reaktion_frist);
    e.reaktion = messe(profil, t.erstellt, wert(level, "ReactionTime"), wert(level, "ReactionTimeUnit"), reaktion,
                       pausen, k.stichtag, zeitpunkt(t.reaktion_frist), flagge(t.reaktion_eskaliert), k.regeln.tol);
    pruefe(TicketFeld::loesung_frist);
    e.loesung = messe(profil, t.erstellt, wert(level, "SolutionTime"), wert(level, "SolutionTimeUnit"), closed,
                      pausen, k.stichtag, zeitpunkt(t.loesung_frist), flagge(t.loesung_eskaliert), k.regeln.tol);
    if (int_oder_0(wert(level, "TicketType")) == 0 && w.ttype != 0)
        e.hinweise.push_back("Service Level 'Alle Tickettypen' verwendet");
}

// Tickets per block: enough work per block to outweigh handing it out, small enough that the
// blocks spread evenly over the threads.
constexpr std::size_t BLOCK = 1024;

// The first failure of a step in ticket order, over all blocks.
struct Erstfehler {
    std::mutex mutex;
    std::size_t ticket = std::size_t(-1);
    std::exception_ptr fehler;

    void melden(std::size_t t, std::exception_ptr f) {
        std::lock_guard sperre(mutex);
        if (t < ticket) {
            ticket = t;
            fehler = std::move(f);
        }
    }
    std::size_t grenze() {
        std::lock_guard sperre(mutex);
        return ticket;
    }
};

// Step one over all tickets: the chosen ones in ticket order and the counts of the others. A
// block stops at its first failing ticket; tickets after the earliest failure are not chosen.
std::vector<Wahl> alle_waehlen(const Messkontext& k, const Profile& profile, std::size_t threads, Zaehler& zaehler,
                               Erstfehler& fehler) {
    const std::size_t anzahl = k.inv.tickets.size();
    const std::size_t bloecke = (anzahl + BLOCK - 1) / BLOCK;
    std::vector<std::vector<Wahl>> gewaehlt(bloecke);
    std::vector<Zaehler> zaehlungen(bloecke);
    core::bloecke_verteilen(bloecke, threads, [&](std::size_t b, std::size_t) {
        std::size_t i = b * BLOCK;
        try {
            for (const std::size_t ende = std::min(anzahl, (b + 1) * BLOCK); i < ende; ++i)
                if (auto w = ticket_waehlen(k, profile, i, zaehlungen[b])) gewaehlt[b].push_back(*w);
        } catch (...) {
            fehler.melden(i, std::current_exception());
        }
    });
    std::vector<Wahl> alle;
    const std::size_t grenze = fehler.grenze();
    for (std::size_t b = 0; b < bloecke; ++b) {
        for (const Wahl& w : gewaehlt[b])
            if (w.ticket < grenze) alle.push_back(w);
        gewaehlt[b] = {};
        zaehler.ohne_level += zaehlungen[b].ohne_level;
        zaehler.ohne_profil += zaehlungen[b].ohne_profil;
        zaehler.zeitraum += zaehlungen[b].zeitraum;
        zaehler.ohne_datum += zaehlungen[b].ohne_datum;
    }
    return alle;
}

}  // namespace

std::vector<TicketErgebnis> bewerte_tickets(const Inventar& inv, const Settings& settings, const Profile& profile,
                                            Zeitpunkt stichtag, bool mit_person, const std::string& salz,
                                            std::optional<Datum> von, std::optional<Datum> bis, Zaehler& zaehler) {
    Messkontext k{inv, settings, {}, {}, {}, {}, {}, stichtag, mit_person, salz, von, bis};
    slas_indizieren(k);
    journal_gruppieren(k);
    k.regeln = regeln(settings);

    // Tickets are independent once the profiles exist. In two steps over blocks on all threads:
    // which tickets are measured, then the measurements themselves, each thread with its own
    // copy of the profiles, straight into the result's places, so the results are never held
    // twice. The run's failure is that of the earliest failing ticket, as for one thread: a
    // failure of the second step comes from a ticket before any failure of the first.
    const std::size_t threads = core::thread_zahl();
    Erstfehler fehler_wahl;
    const std::vector<Wahl> wahlen = alle_waehlen(k, profile, threads, zaehler, fehler_wahl);

    std::vector<TicketErgebnis> tickets(wahlen.size());
    const std::size_t bloecke = (wahlen.size() + BLOCK - 1) / BLOCK;
    std::vector<std::optional<Messplatz>> plaetze(std::min(threads, std::max<std::size_t>(bloecke, 1)));
    Erstfehler fehler_messung;
    core::bloecke_verteilen(bloecke, plaetze.size(), [&](std::size_t b, std::size_t arbeiter) {
        if (!plaetze[arbeiter]) plaetze[arbeiter].emplace(Messplatz{profile.kopie(), {}, {}, {}, {}, {}});
        std::size_t i = b * BLOCK;
        try {
            for (const std::size_t ende = std::min(wahlen.size(), (b + 1) * BLOCK); i < ende; ++i)
                ticket_messen(k, wahlen[i], *plaetze[arbeiter], tickets[i]);
        } catch (...) {
            fehler_messung.melden(wahlen[i].ticket, std::current_exception());
        }
    });
    if (fehler_messung.fehler) std::rethrow_exception(fehler_messung.fehler);
    if (fehler_wahl.fehler) std::rethrow_exception(fehler_wahl.fehler);
    return tickets;
}

}  // namespace sla
