// The records of the analysis and their JSON form (the structure of results.json).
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

// The text carries no seconds, so they are added before parsing: "2024-03-01T08:15" is read as
// "2024-03-01T08:15:00". A text that already has seconds would end up with one part too many.
Minutenzeit::Minutenzeit(std::string_view text) : _zeit(core::iso_lesen(std::string(text) + ":00")) {}

json::object Messung::to_dict() const { return to_dict(json::storage_ptr()); }

// The object and its optional members are all built on `sp`, so a caller that passes its own
// resource can take the result into a larger object on the same resource without a deep copy.
// Insertion order is the order in the output, so a new member needs the same place in
// als_json_schreiben.
json::object Messung::to_dict(const json::storage_ptr& sp) const {
    json::object o(sp);
    o.reserve(9);
    o["ziel_min"] = opt(ziel_min, sp);
    o["frist"] = opt(frist, sp);
    o["zeitpunkt"] = opt(zeitpunkt, sp);
    o["ist_min"] = opt(ist_min, sp);
    // The status is not optional. A measurement that messe returns early, for want of a target or
    // unit, still writes it beside eight nulls.
    o["status"] = status_schluessel(status);
    o["faktor"] = opt(faktor, sp);
    o["m42_frist"] = opt(m42_frist, sp);
    o["m42_abweichung_min"] = opt(m42_abweichung_min, sp);
    o["m42_verletzt"] = opt(m42_verletzt, sp);
    return o;
}

namespace {

// The members to_dict makes with `opt`: null when there is no value.
void opt_schreiben(core::JsonSchreiber& aus, const std::optional<double>& v) {
    // The test is for presence, not for the number. A held 0.0 is written as 0, which matters for
    // m42_abweichung_min: 0 means the deadlines agree within the tolerance, null that Matrix42
    // gave none.
    if (v)
        aus.zahl(*v);
    else
        aus.null();
}
// A present but empty text stays a text and does not become null.
void opt_schreiben(core::JsonSchreiber& aus, const std::optional<std::string>& v) {
    if (v)
        aus.text(*v);
    else
        aus.null();
}
void opt_schreiben(core::JsonSchreiber& aus, const std::optional<Minutenzeit>& v) {
    if (v)
        aus.text(v->text());
    else
        aus.null();
}
// `v` asks whether there is a value and `*v` what it is, so a held false is written as false and
// not as null.
void opt_schreiben(core::JsonSchreiber& aus, const std::optional<bool>& v) {
    if (v)
        aus.wahrheit(*v);
    else
        aus.null();
}

}  // namespace

// Member for member as to_dict, in its order.
void Messung::als_json_schreiben(core::JsonSchreiber& aus) const {
    // Writes straight to the output without building a JSON tree. Each key must be followed by
    // exactly one value, which is why an empty optional still writes null.
    aus.objekt_beginnen();
    aus.schluessel("ziel_min");
    opt_schreiben(aus, ziel_min);
    aus.schluessel("frist");
    opt_schreiben(aus, frist);
    aus.schluessel("zeitpunkt");
    opt_schreiben(aus, zeitpunkt);
    aus.schluessel("ist_min");
    opt_schreiben(aus, ist_min);
    aus.schluessel("status");
    aus.text(status_schluessel(status));
    aus.schluessel("faktor");
    opt_schreiben(aus, faktor);
    aus.schluessel("m42_frist");
    opt_schreiben(aus, m42_frist);
    aus.schluessel("m42_abweichung_min");
    opt_schreiben(aus, m42_abweichung_min);
    aus.schluessel("m42_verletzt");
    opt_schreiben(aus, m42_verletzt);
    aus.objekt_beenden();
}

// Worked out anew on each call from the two measurements, nothing is stored. Each measurement can
// add two texts, one for the deadline and one for the escalation, so the list holds zero to four
// entries, reaction first.
std::vector<std::string> TicketErgebnis::m42_abweichungen() const {
    std::vector<std::string> texte;
    const std::pair<std::string_view, const Messung*> teile[] = {{"Reaktion", &reaktion},
                                                                  {"Lösung", &loesung}};
    for (const auto& [name, m] : teile) {
        // messe has already set differences within the tolerance to 0.0, so they give no text
        // here. The value is Matrix42's deadline minus the computed one, so a positive one means
        // Matrix42 allows more time.
        if (m->m42_abweichung_min && *m->m42_abweichung_min != 0.0) {
            const double v = *m->m42_abweichung_min;
            // The names are chosen so that "sfrist" fits both. A difference of 0.5 for the
            // reaction gives "Reaktionsfrist +<1 min"; from one minute up, fmt_dauer words the
            // length.
            texte.push_back(std::string(name) + "sfrist " + (v > 0 ? "+" : "") +
                            (std::fabs(v) >= 1 ? fmt_dauer(v) : std::string("<1 min")));
        }
        // Escalation is compared only once the calculation has a verdict; an open measurement
        // within its deadline has none. An unfinished one past its limit counts as verletzt and is
        // compared. Without a flag from Matrix42 there is nothing to compare.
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

// `sp` is handed on to both measurements and both lists, so the whole ticket lies in one resource
// and the moves below take over the memory instead of copying it.
json::object TicketErgebnis::to_dict(const json::storage_ptr& sp) const {
    json::object o(sp);
    o.reserve(15);
    o["nummer"] = nummer;
    o["typ"] = typ.str();
    o["prioritaet"] = prioritaet;
    o["sla"] = sla.str();
    o["service"] = service.str();
    o["team"] = team.str();
    o["monat"] = monat.str();
    o["profil"] = profil.str();
    o["erfasst"] = json::string(erfasst.text(), sp);
    // Null unless the run was asked for persons and the ticket names one; the measurement stores a
    // pseudonym here, not the name.
    o["person"] = opt(person, sp);
    // Plain clock time of all pauses added up, nights and weekends included, whereas ist_min comes
    // from the profile's own minutes.
    o["pausen_min"] = pausen_min;
    o["reaktion"] = reaktion.to_dict(sp);
    o["loesung"] = loesung.to_dict(sp);
    json::array h(sp);
    for (const auto& t : hinweise) h.emplace_back(json::string_view(t));
    o["hinweise"] = std::move(h);
    json::array a(sp);
    // The temporary list lives until the loop ends, and each text is copied into the array, so no
    // view outlasts its string.
    for (const auto& t : m42_abweichungen()) a.emplace_back(json::string_view(t));
    o["m42_abweichungen"] = std::move(a);
    return o;
}

// Member for member as to_dict, in its order.
void TicketErgebnis::als_json_schreiben(core::JsonSchreiber& aus) const {
    aus.objekt_beginnen();
    aus.schluessel("nummer");
    aus.text(nummer);
    aus.schluessel("typ");
    aus.text(typ.str());
    aus.schluessel("prioritaet");
    // The priority is an integer and goes through `ganz`; pausen_min is a double and goes through
    // `zahl`.
    aus.ganz(prioritaet);
    aus.schluessel("sla");
    aus.text(sla.str());
    aus.schluessel("service");
    aus.text(service.str());
    aus.schluessel("team");
    aus.text(team.str());
    aus.schluessel("monat");
    aus.text(monat.str());
    aus.schluessel("profil");
    aus.text(profil.str());
    aus.schluessel("erfasst");
    aus.text(erfasst.text());
    aus.schluessel("person");
    opt_schreiben(aus, person);
    aus.schluessel("pausen_min");
    aus.zahl(pausen_min);
    aus.schluessel("reaktion");
    // The measurement opens and closes its own object, which is the value of the key just written.
    reaktion.als_json_schreiben(aus);
    aus.schluessel("loesung");
    loesung.als_json_schreiben(aus);
    aus.schluessel("hinweise");
    aus.liste_beginnen();
    for (const auto& t : hinweise) aus.text(t);
    aus.liste_beenden();
    aus.schluessel("m42_abweichungen");
    aus.liste_beginnen();
    for (const auto& t : m42_abweichungen()) aus.text(t);
    aus.liste_beenden();
    aus.objekt_beenden();
}

json::object Statistik::to_dict() const {
    json::object o;
    o["gemessen"] = gemessen;
    o["eingehalten"] = eingehalten;
    o["verletzt"] = verletzt;
    o["offen"] = offen;
    o["offen_ueberfaellig"] = offen_ueberfaellig;
    // The counts above are always written; the quote and the minute values may be null, so a
    // missing quote stays distinct from a quote of 0.
    o["quote"] = opt(quote);
    o["median_min"] = opt(median_min);
    o["p90_min"] = opt(p90_min);
    o["ziel_median_min"] = opt(ziel_median_min);
    return o;
}

json::object Gruppenzeile::to_dict() const {
    json::object o;
    // Left out when absent instead of written as null, so readers must test whether the member
    // exists.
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

// Converts on each call; to_dict writes the field itself, unconverted.
double Parameter::toleranz() const { return als_double(toleranz_minuten); }

json::object Parameter::to_dict() const {
    json::object o;
    o["toleranz_minuten"] = toleranz_minuten;
    o["ausreisser_faktor"] = ausreisser_faktor;
    o["pseudonym"] = pseudonym;
    // Both branches are wrapped in json::value because a conditional needs one common type. A
    // missing date becomes null.
    o["von"] = von ? json::value(json::string(core::datum_text(*von))) : json::value(nullptr);
    o["bis"] = bis ? json::value(json::string(core::datum_text(*bis))) : json::value(nullptr);
    return o;
}

// The pointer leads into `gruppen` and is valid only while this Result lives and its groups are
// unchanged. An unknown name gives nullptr, which callers must check.
const std::vector<Gruppenzeile>* Result::dimension(std::string_view name) const {
    for (const auto& d : gruppen)
        if (d.name == name) return &d.zeilen;
    return nullptr;
}

// The four colours come in fixed order, those without findings too: two red findings and one grey
// give rot 2, gelb 0, gruen 0, grau 1. A colour added to Ampel must be added to this list, or its
// findings go uncounted.
std::vector<std::pair<Ampel, std::int64_t>> Result::severity_counts() const {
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
    for (const auto& d : gruppen) {
        json::array zeilen;
        zeilen.reserve(d.zeilen.size());
        for (const auto& z : d.zeilen) zeilen.emplace_back(z.to_dict());
        // The dimension's name is the key, so names must be distinct: a second dimension of the
        // same name would replace the first.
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
    // Without tickets the member is missing altogether, not an empty list. With them, a full tree
    // for every ticket is held in memory at once.
    if (mit_tickets) {
        json::array t;
        t.reserve(tickets.size());
        for (const auto& x : tickets) t.emplace_back(x.to_dict());
        o["tickets"] = std::move(t);
    }
    return o;
}

}  // namespace sla
