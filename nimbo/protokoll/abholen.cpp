#include "nimbo/protokoll/abholen.h"

#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"
#include "nimbo/verbindung/token.h"

namespace nimbo {

namespace json = boost::json;

namespace {

constexpr std::int64_t PICKUP_ZEILEN = 5000;
constexpr std::size_t HINWEIS_ZEICHEN = 300;

using core::leer;

std::string unbekannt_text(const std::vector<std::string>& unbekannt) {
    json::array liste;
    for (const std::string& id : unbekannt) liste.emplace_back(id);
    return "Unbekannte Protokolle: " + core::literal(liste) + " - erlaubt: " + quellen_ids(", ");
}

PickupKarte lookup_lesen(Quelle& quelle, std::string_view klasse) {
    // Classes named ...ClassBase are objects referenced by id; the others are value lists.
    const bool objekte = klasse.ends_with("ClassBase");
    FragmentOptionen o;
    o.spalten = objekte ? "Name" : "Value";
    o.max_zeilen = PICKUP_ZEILEN;
    PickupKarte karte;
    try {
        for (const Zeile& z : quelle.alle(std::string(klasse), o)) {
            if (objekte) {
                const json::value* name = z.if_contains("Name");
                const json::value* anzeige = z.if_contains("DisplayString");
                karte[core::klein(core::textform(z.if_contains("ID")))] =
                    !leer(name) ? core::textform(name) : !leer(anzeige) ? core::textform(anzeige) : std::string();
            } else {
                const json::value* wert = z.if_contains("Value");
                const json::value* anzeige = z.if_contains("DisplayString");
                karte[core::textform(wert)] = !leer(anzeige) ? core::textform(anzeige) : core::textform(wert);
            }
        }
    } catch (const QuelleFehler&) {
        // An unreadable lookup class only costs the display texts: the stored values show instead.
        karte.clear();
    }
    return karte;
}

}  // namespace

UnbekannteProtokolle::UnbekannteProtokolle(const std::vector<std::string>& ids)
    : core::WertFehler(unbekannt_text(ids)), unbekannt(ids) {}

core::Zeitpunkt jetzt() { return std::chrono::floor<std::chrono::seconds>(core::jetzt_utc()); }

std::string asql_datum(core::Zeitpunkt d) { return "'" + core::iso_text(d) + "'"; }

Pickups pickups_laden(Quelle& quelle, const LogQuelle& q, PickupCache& cache) {
    Pickups pickups;
    for (const PickupSpalte& p : q.pickups) {
        auto gefunden = cache.find(p.klasse);
        if (gefunden == cache.end()) gefunden = cache.emplace(std::string(p.klasse), lookup_lesen(quelle, p.klasse)).first;
        pickups.insert_or_assign(std::string(p.spalte), gefunden->second);
    }
    return pickups;
}

std::vector<const LogQuelle*> auswahl(const std::vector<std::string>& ids) {
    std::vector<const LogQuelle*> gewaehlt;
    if (ids.empty()) {
        for (const LogQuelle& q : QUELLEN)
            if (q.standard) gewaehlt.push_back(&q);
        return gewaehlt;
    }
    std::vector<std::string> unbekannt;
    for (const std::string& id : ids) {
        if (const LogQuelle* q = NACH_ID.find(id))
            gewaehlt.push_back(q);
        else
            unbekannt.push_back(id);
    }
    if (!unbekannt.empty()) throw UnbekannteProtokolle(unbekannt);
    return gewaehlt;
}

Gesammelt sammeln(Quelle& quelle, const SammelOptionen& o) {
    const std::vector<const LogQuelle*> gewaehlt = auswahl(o.ids);
    const core::Zeitpunkt bezug = o.bis.value_or(jetzt());
    const core::Zeitpunkt start = bezug - std::chrono::days(o.tage);
    const std::optional<std::string> gesehen = core::iso_text(bezug);

    Gesammelt ergebnis;
    PickupCache cache;
    for (std::size_t nummer = 0; nummer < gewaehlt.size(); ++nummer) {
        const LogQuelle& q = *gewaehlt[nummer];
        Protokollstatus status{std::string(q.id), std::string(q.titel), std::string(q.dd), 0, std::string(STATUS_OK),
                               std::string(q.hinweis)};
        auto melden = [&](std::int64_t zeilen, bool fertig) {
            if (o.fortschritt) o.fortschritt(Fortschritt{&q, nummer + 1, gewaehlt.size(), zeilen, fertig});
        };
        melden(0, false);

        FragmentOptionen f;
        if (q.zeitspalte) {
            const auto eigener = o.seit.find(q.id);
            f.where = std::string(*q.zeitspalte) + " >= " + asql_datum(eigener != o.seit.end() ? eigener->second : start);
            f.sort = std::string(*q.zeitspalte) + " asc";
        }
        f.spalten = q.spalten;
        if (o.max_zeilen > 0) f.max_zeilen = o.max_zeilen;

        try {
            const Pickups pickups = pickups_laden(quelle, q, cache);
            // All rows first: a source that fails on a later page contributes no events at all,
            // never a part that would look complete.
            Zeilen zeilen;
            for (Fragmente folge = quelle.fragmente(std::string(q.dd), f); auto z = folge.naechste();) {
                zeilen.push_back(std::move(*z));
                if (static_cast<std::int64_t>(zeilen.size()) % FORTSCHRITT_ZEILEN == 0)
                    melden(static_cast<std::int64_t>(zeilen.size()), false);
            }
            ergebnis.ereignisse.reserve(ergebnis.ereignisse.size() + zeilen.size());
            for (Zeile& z : zeilen) {
                Ereignis e = normalisieren(q, z, pickups, gesehen);
                e.roh = json::value(std::move(z));
                ergebnis.ereignisse.push_back(std::move(e));
            }
            status.zeilen = static_cast<std::int64_t>(zeilen.size());
            if (o.max_zeilen > 0 && status.zeilen >= o.max_zeilen) {
                status.status = STATUS_GEKAPPT;
                if (!status.hinweis.empty()) status.hinweis += "; ";
                status.hinweis += "nur die ersten " + std::to_string(o.max_zeilen) + " Zeilen gelesen";
            }
        } catch (const KeineRechte& f) {
            status.status = STATUS_KEINE_RECHTE;
            status.hinweis = schwaerzen(f.what());
        } catch (const QuelleFehler& f) {
            // NichtUnterstuetzt is a QuelleFehler too.
            status.status = STATUS_FEHLER;
            status.hinweis = core::anfang(schwaerzen(f.what()), HINWEIS_ZEICHEN);
        }
        melden(status.zeilen, true);
        ergebnis.status.push_back(std::move(status));
    }
    return ergebnis;
}

}  // namespace nimbo
