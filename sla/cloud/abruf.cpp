#include "sla/cloud/abruf.h"

#include <set>
#include <unordered_set>
#include <vector>

#include "core/fehler.h"
#include "core/text.h"
#include "core/textform.h"
#include "sla/inventar/quelle.h"

namespace sla {

namespace json = core::json;

namespace {

const std::vector<std::string_view>& pflichtfelder(std::string_view tabelle) {
    for (const Tabelle& t : TABELLEN)
        if (t.name == tabelle) return t.felder;
    static const std::vector<std::string_view> KEINE;
    return KEINE;
}

// A filter literal: a text in single quotes, a quote inside doubled.
std::string literal(std::string_view text) {
    std::string aus = "'";
    for (char c : text) {
        if (c == '\'') aus += '\'';
        aus += c;
    }
    return aus + "'";
}

// One answered row as an inventory row: the mapped columns under their inventory names (ID and
// DisplayString of the answer are the API's, not the inventory's). A required column the answer
// lacks is the file check's fault, naming where it was read from.
json::object als_zeile(const nimbo::Zeile& antwort, const Tabellenquelle& t, std::size_t nummer) {
    json::object zeile;
    std::vector<std::string> fehlend, quellen;
    const std::vector<std::string_view>& pflicht = pflichtfelder(t.tabelle);
    for (const Spalte& s : t.spalten) {
        if (const json::value* wert = antwort.if_contains(s.feld)) {
            zeile[s.feld] = *wert;
        }
    }
    for (std::string_view feld : pflicht)
        if (!zeile.contains(feld)) {
            fehlend.emplace_back(feld);
            const std::string q = quelle_von(t, feld);
            quellen.push_back(q.empty() ? "(keine in der Karte)" : q);
        }
    if (!fehlend.empty())
        throw core::WertFehler("'" + t.tabelle + "' Zeile " + std::to_string(nummer) + ": Feld(er) " +
                               core::verbinden(fehlend, ", ") + " fehlen. Datendefinition " + t.dd + ", Feld(er) " +
                               core::verbinden(quellen, ", ") + ".");
    return zeile;
}

// Reads one table's rows; `jede` gets each inventory row. A refused data definition is named
// with its table; a 401 (the token no longer valid after signing in again) passes as it is.
template <class Jede>
void lesen(nimbo::Quelle& quelle, const Tabellenquelle& t, const std::string& where, std::int64_t seitengroesse,
           std::size_t& nummer, Jede&& jede) {
    nimbo::FragmentOptionen o;
    o.seitengroesse = seitengroesse;
    o.where = where;
    o.spalten = spaltenliste(t);
    o.sort = "ID asc";
    try {
        for (const nimbo::Zeile& antwort : quelle.fragmente(t.dd, o)) jede(als_zeile(antwort, t, ++nummer));
    } catch (const nimbo::KeineRechte& f) {
        if (f.status != 403) throw;
        throw nimbo::KeineRechte("Keine Leserechte auf die Datendefinition " + t.dd + " (Tabelle '" + t.tabelle +
                                     "'): " + f.what(),
                                 f.status);
    }
}

json::array tabelle_lesen(nimbo::Quelle& quelle, const Tabellenquelle& t, std::int64_t seitengroesse) {
    json::array zeilen;
    std::size_t nummer = 0;
    lesen(quelle, t, {}, seitengroesse, nummer, [&zeilen](json::object zeile) { zeilen.push_back(std::move(zeile)); });
    return zeilen;
}

std::string zeitraum_filter(const Tabellenquelle& tickets, const Abrufgrenzen& g) {
    const std::string feld = feldname(quelle_von(tickets, "CreatedDate"));
    std::vector<std::string> teile;
    if (g.von) teile.push_back(feld + " >= " + literal(core::datum_text(*g.von)));
    // The end day is whole: every instant before the next midnight.
    if (g.bis) teile.push_back(feld + " < " + literal(core::datum_text(*g.bis + std::chrono::days(1))));
    return core::verbinden(teile, " AND ");
}

bool leer_text(const json::value* wert) { return !wert || core::strip(core::text_von(*wert)).empty(); }

// A ticket id in each letter case it may be stored in: identifiers compare without regard to
// case, but not every server's filter does.
void schreibweisen(const std::string& id, std::vector<std::string>& liste) {
    std::string gross = id;
    for (char& c : gross)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::set<std::string> formen{id, core::klein(id), gross};
    for (const std::string& form : formen) liste.push_back(literal(form));
}

std::string id_text(std::size_t nummer) {
    std::string ziffern = std::to_string(nummer);
    return "00000000-0000-4000-8000-" + std::string(12 - std::min<std::size_t>(12, ziffern.size()), '0') + ziffern;
}

}  // namespace

json::object inventar_abrufen(nimbo::Quelle& quelle, const Karte& karte, const Abrufgrenzen& grenzen,
                              const std::string& herkunft, core::Zeitpunkt jetzt, Abrufzahlen* zahlen,
                              std::int64_t seitengroesse) {
    Abrufzahlen z;
    // The installation first: it signs in, and its object id is the salt of the pseudonyms.
    const nimbo::Installationsangaben installation = quelle.installation();
    json::object meta;
    meta["quelle"] = herkunft;
    meta["abgerufen"] = core::iso_text(jetzt);
    json::object inst;
    inst["id"] = core::text_von(installation, "m42");
    inst["server"] = core::text_von(installation, "server");
    if (const json::value* ziel = installation.if_contains("ziel")) inst["ziel"] = *ziel;
    meta["installation"] = std::move(inst);
    if (grenzen.von || grenzen.bis) {
        json::object zeitraum;
        if (grenzen.von) zeitraum["von"] = core::datum_text(*grenzen.von);
        if (grenzen.bis) zeitraum["bis"] = core::datum_text(*grenzen.bis);
        meta["zeitraum"] = std::move(zeitraum);
    }
    meta["karte"] = karte_json(karte);

    json::object inventar;
    inventar["meta"] = std::move(meta);
    inventar["stats"] = json::array();
    for (std::string_view name : {"profiles", "service_times", "holidays", "slas", "service_levels"})
        inventar[name] = tabelle_lesen(quelle, tabelle(karte, name), seitengroesse);

    const Tabellenquelle& tickets = tabelle(karte, "tickets");
    json::array behalten;
    std::vector<std::string> ids;
    std::unordered_set<std::string> kennungen;   // lower-cased, as the evaluation compares them
    std::size_t nummer = 0;
    lesen(quelle, tickets, zeitraum_filter(tickets, grenzen), seitengroesse, nummer, [&](json::object zeile) {
        if (leer_text(zeile.if_contains("SlaId"))) {
            ++z.ohne_sla;
            return;
        }
        ids.push_back(core::text_von(zeile, "Id"));
        kennungen.insert(core::klein(ids.back()));
        behalten.push_back(std::move(zeile));
    });
    z.tickets = static_cast<std::int64_t>(behalten.size());
    inventar["stats"] = json::array{json::object{{"InPeriodWithoutSla", z.ohne_sla},
                                                 {"InPeriod", z.tickets + z.ohne_sla}}};
    inventar["tickets"] = std::move(behalten);

    const Tabellenquelle& journal = tabelle(karte, "journal");
    json::array eintraege;
    std::size_t jnummer = 0;
    // Rows of other activities (tickets without SLA, outside the period) are not kept.
    const auto anhaengen = [&eintraege, &kennungen](json::object zeile) {
        if (kennungen.count(core::klein(core::text_von(zeile, "TicketId")))) eintraege.push_back(std::move(zeile));
    };
    if (!grenzen.von && !grenzen.bis) {
        lesen(quelle, journal, {}, seitengroesse, jnummer, anhaengen);
    } else {
        const std::string feld = feldname(quelle_von(journal, "TicketId"));
        for (std::size_t i = 0; i < ids.size(); i += JOURNAL_TICKETS_JE_ANFRAGE) {
            std::vector<std::string> liste;
            for (std::size_t k = i; k < std::min(ids.size(), i + JOURNAL_TICKETS_JE_ANFRAGE); ++k)
                schreibweisen(ids[k], liste);
            lesen(quelle, journal, feld + " IN (" + core::verbinden(liste, ", ") + ")", seitengroesse, jnummer,
                  anhaengen);
        }
    }
    z.journal = static_cast<std::int64_t>(eintraege.size());
    inventar["journal"] = std::move(eintraege);
    if (zahlen) *zahlen = z;
    return inventar;
}

std::map<std::string, nimbo::Zeilen> mandant_aus_inventar(const json::object& inventar, const Karte& karte) {
    std::map<std::string, nimbo::Zeilen> daten;
    const auto zeilen_von = [&inventar](std::string_view name) -> json::array {
        const json::value* wert = inventar.if_contains(name);
        if (!wert || wert->is_null()) return {};
        if (wert->is_object()) return json::array{*wert};
        return wert->as_array();
    };
    for (const Tabellenquelle& t : karte) {
        nimbo::Zeilen& ziel = daten[t.dd];
        for (const json::value& wert : zeilen_von(t.tabelle)) {
            nimbo::Zeile zeile;
            zeile["ID"] = id_text(ziel.size() + 1);
            for (const Spalte& s : t.spalten)
                if (const json::value* v = wert.as_object().if_contains(s.feld)) zeile[s.quelle] = *v;
            ziel.push_back(std::move(zeile));
        }
    }
    // The tickets without SLA that the scanner counted: copies of the first tickets, with an id of
    // their own and no SLA, after all others.
    std::int64_t ohne = 0;
    const json::array stats = zeilen_von("stats");
    if (!stats.empty() && stats.front().is_object())
        if (const json::value* n = stats.front().as_object().if_contains("InPeriodWithoutSla"); n && n->is_int64())
            ohne = n->as_int64();
    const Tabellenquelle& tickets = tabelle(karte, "tickets");
    nimbo::Zeilen& ticketzeilen = daten[tickets.dd];
    const std::size_t mit_sla = ticketzeilen.size();
    for (std::int64_t i = 0; i < ohne && mit_sla > 0; ++i) {
        nimbo::Zeile kopie = ticketzeilen[static_cast<std::size_t>(i) % mit_sla];
        kopie["ID"] = id_text(ticketzeilen.size() + 1);
        kopie[quelle_von(tickets, "Id")] = "ohne-sla-" + std::to_string(i + 1);
        kopie[quelle_von(tickets, "SlaId")] = nullptr;
        ticketzeilen.push_back(std::move(kopie));
    }
    std::string oid;
    if (const json::value* meta = inventar.if_contains("meta"); meta && meta->is_object())
        if (const json::value* inst = meta->as_object().if_contains("installation"); inst && inst->is_object())
            oid = core::text_von(inst->as_object(), "id");
    daten["SPSGlobalConfigurationClassBase"] = {
        {{"ID", "00000000-0000-0000-0000-000000000001"}, {"Expression-ObjectID", oid}}};
    return daten;
}

}  // namespace sla
