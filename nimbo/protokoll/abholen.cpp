#include "nimbo/protokoll/abholen.h"

#include <algorithm>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>

#include "core/json.h"
#include "core/parallel.h"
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

namespace {

struct Gelesen {
    std::vector<Ereignis> ereignisse;
    Protokollstatus status;
};

// What every protocol of one read has in common.
struct Lesart {
    const SammelOptionen& optionen;
    core::Zeitpunkt start;
    std::optional<std::string> gesehen;
};

// Reads one protocol through `quelle`, its lookup maps from `pickups`. `melden(zeilen)` is
// called every FORTSCHRITT_ZEILEN rows.
Gelesen eines_lesen(Quelle& quelle, const LogQuelle& q, const Lesart& l, const std::function<Pickups()>& pickups_holen,
                    const std::function<void(std::int64_t)>& melden) {
    const SammelOptionen& o = l.optionen;
    Gelesen g{{}, Protokollstatus{std::string(q.id), std::string(q.titel), std::string(q.dd), 0, std::string(STATUS_OK),
                                  std::string(q.hinweis)}};
    Protokollstatus& status = g.status;
    FragmentOptionen f;
    if (q.zeitspalte) {
        const auto eigener = o.seit.find(q.id);
        f.where = std::string(*q.zeitspalte) + " >= " + asql_datum(eigener != o.seit.end() ? eigener->second : l.start);
        f.sort = std::string(*q.zeitspalte) + " asc";
    }
    f.spalten = q.spalten;
    if (o.max_zeilen > 0) f.max_zeilen = o.max_zeilen;

    try {
        const Pickups pickups = pickups_holen();
        // All rows first: a source that fails on a later page contributes no events at all,
        // never a part that would look complete.
        Zeilen zeilen;
        for (Fragmente folge = quelle.fragmente(std::string(q.dd), f); auto z = folge.naechste();) {
            zeilen.push_back(std::move(*z));
            if (static_cast<std::int64_t>(zeilen.size()) % FORTSCHRITT_ZEILEN == 0)
                melden(static_cast<std::int64_t>(zeilen.size()));
        }
        g.ereignisse.reserve(zeilen.size());
        for (Zeile& z : zeilen) {
            Ereignis e = normalisieren(q, z, pickups, l.gesehen);
            e.roh = json::value(std::move(z));
            g.ereignisse.push_back(std::move(e));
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
    return g;
}

void anhaengen(Gesammelt& ergebnis, Gelesen&& g) {
    ergebnis.ereignisse.reserve(ergebnis.ereignisse.size() + g.ereignisse.size());
    std::move(g.ereignisse.begin(), g.ereignisse.end(), std::back_inserter(ergebnis.ereignisse));
    ergebnis.status.push_back(std::move(g.status));
}

Gesammelt nacheinander(Quelle& quelle, const std::vector<const LogQuelle*>& gewaehlt, const Lesart& l) {
    Gesammelt ergebnis;
    PickupCache cache;
    for (std::size_t nummer = 0; nummer < gewaehlt.size(); ++nummer) {
        const LogQuelle& q = *gewaehlt[nummer];
        auto melden = [&](std::int64_t zeilen, bool fertig) {
            if (l.optionen.fortschritt)
                l.optionen.fortschritt(Fortschritt{&q, nummer + 1, gewaehlt.size(), zeilen, fertig});
        };
        melden(0, false);
        Gelesen g = eines_lesen(quelle, q, l, [&] { return pickups_laden(quelle, q, cache); },
                                [&](std::int64_t zeilen) { melden(zeilen, false); });
        melden(g.status.zeilen, true);
        anhaengen(ergebnis, std::move(g));
    }
    return ergebnis;
}

// The progress of protocols read side by side, told as if they were read one after the other:
// only the first protocol not yet done reports; one that ends hands on to the next, which
// reports what it has reached so far (and its end, when it is done already). The reports come
// from the readers' threads, one at a time.
class GeordneterFortschritt {
public:
    GeordneterFortschritt(const FortschrittMelder& melder, const std::vector<const LogQuelle*>& gewaehlt)
        : melder_(melder), gewaehlt_(gewaehlt), stand_(gewaehlt.size()) {}

    void melden(std::size_t nummer, std::int64_t zeilen, bool fertig) {
        if (!melder_) return;
        std::lock_guard<std::mutex> sperre(sperre_);
        stand_[nummer] = {zeilen, fertig};
        if (nummer != vorne_) return;
        sagen(nummer);
        while (stand_[vorne_].fertig && ++vorne_ < stand_.size()) {
            sagen_start(vorne_);
            if (stand_[vorne_].zeilen > 0 || stand_[vorne_].fertig) sagen(vorne_);
        }
    }
    void beginnen() {
        if (!melder_ || stand_.empty()) return;
        std::lock_guard<std::mutex> sperre(sperre_);
        sagen_start(0);
    }

private:
    struct Stand {
        std::int64_t zeilen = 0;
        bool fertig = false;
    };
    void sagen_start(std::size_t nummer) {
        melder_(Fortschritt{gewaehlt_[nummer], nummer + 1, gewaehlt_.size(), 0, false});
    }
    void sagen(std::size_t nummer) {
        melder_(Fortschritt{gewaehlt_[nummer], nummer + 1, gewaehlt_.size(), stand_[nummer].zeilen, stand_[nummer].fertig});
    }

    const FortschrittMelder& melder_;
    const std::vector<const LogQuelle*>& gewaehlt_;
    std::mutex sperre_;
    std::vector<Stand> stand_;
    std::size_t vorne_ = 0;
};

// A lookup class read once for all protocols of a parallel read: by the first protocol in the
// selection that names it, on that protocol's reader, as the read one after the other does;
// the later ones wait for it. Readers take the protocols in selection order, so the one they
// wait for has begun and never waits for a later one.
struct GeteilteKarte {
    std::size_t leser;   // the protocol that reads it
    std::promise<PickupKarte> versprechen;
    std::shared_future<PickupKarte> karte = versprechen.get_future().share();
    bool gesetzt = false;
};

Gesammelt nebeneinander(std::vector<std::unique_ptr<Quelle>>& leser, std::vector<std::vector<std::string>*>& protokoll_ziel,
                        Quelle& quelle, const std::vector<const LogQuelle*>& gewaehlt, const Lesart& l) {
    std::map<std::string, GeteilteKarte, std::less<>> karten;
    for (std::size_t nummer = 0; nummer < gewaehlt.size(); ++nummer)
        for (const PickupSpalte& p : gewaehlt[nummer]->pickups)
            if (!karten.contains(p.klasse)) karten[std::string(p.klasse)].leser = nummer;

    std::vector<Gelesen> teile(gewaehlt.size());
    std::vector<std::vector<std::string>> protokolle(gewaehlt.size());
    std::vector<std::exception_ptr> fehler(gewaehlt.size());
    GeordneterFortschritt fortschritt(l.optionen.fortschritt, gewaehlt);
    fortschritt.beginnen();
    core::bloecke_verteilen(gewaehlt.size(), leser.size(), [&](std::size_t nummer, std::size_t arbeiter) {
        const LogQuelle& q = *gewaehlt[nummer];
        Quelle& eigene = *leser[arbeiter];
        protokoll_ziel[arbeiter] = &protokolle[nummer];
        const auto pickups = [&] {
            Pickups aus;
            for (const PickupSpalte& p : q.pickups) {
                GeteilteKarte& k = karten.find(p.klasse)->second;
                if (k.leser == nummer && !k.gesetzt) {
                    k.gesetzt = true;
                    try {
                        k.versprechen.set_value(lookup_lesen(eigene, p.klasse));
                    } catch (...) {
                        k.versprechen.set_exception(std::current_exception());
                    }
                }
                // A copy of its own per reader: one shared_future is not for several threads.
                const std::shared_future<PickupKarte> karte = k.karte;
                aus.insert_or_assign(std::string(p.spalte), karte.get());
            }
            return aus;
        };
        try {
            teile[nummer] = eines_lesen(eigene, q, l, pickups,
                                        [&](std::int64_t zeilen) { fortschritt.melden(nummer, zeilen, false); });
        } catch (...) {
            fehler[nummer] = std::current_exception();
        }
        // A class this protocol was to read and did not reach (it failed before) must not
        // leave the later ones waiting.
        for (auto& [klasse, k] : karten)
            if (k.leser == nummer && !k.gesetzt) {
                k.gesetzt = true;
                k.versprechen.set_exception(fehler[nummer] ? fehler[nummer]
                                                           : std::make_exception_ptr(core::Fehler("nicht gelesen")));
            }
        fortschritt.melden(nummer, teile[nummer].status.zeilen, true);
    });
    // As the read one after the other would: the first failure in selection order, the call
    // log in selection order.
    for (const std::exception_ptr& f : fehler)
        if (f) std::rethrow_exception(f);
    for (const auto& zeilen : protokolle)
        for (const std::string& zeile : zeilen) quelle.protokollieren(zeile);
    Gesammelt ergebnis;
    for (Gelesen& g : teile) anhaengen(ergebnis, std::move(g));
    return ergebnis;
}

}  // namespace

Gesammelt sammeln(Quelle& quelle, const SammelOptionen& o) {
    const std::vector<const LogQuelle*> gewaehlt = auswahl(o.ids);
    const core::Zeitpunkt bezug = o.bis.value_or(jetzt());
    const Lesart l{o, bezug - std::chrono::days(o.tage), core::iso_text(bezug)};

    const std::size_t gleichzeitig = std::min(o.gleichzeitig, gewaehlt.size());
    if (gleichzeitig <= 1) return nacheinander(quelle, gewaehlt, l);
    // Every reader writes its calls into the log of the protocol it reads; the logs are put
    // into the main source's in selection order at the end.
    std::vector<std::vector<std::string>*> protokoll_ziel(gleichzeitig, nullptr);
    std::vector<std::unique_ptr<Quelle>> leser;
    for (std::size_t arbeiter = 0; arbeiter < gleichzeitig; ++arbeiter) {
        std::unique_ptr<Quelle> neben = quelle.nebenquelle([&protokoll_ziel, arbeiter](const std::string& zeile) {
            if (protokoll_ziel[arbeiter]) protokoll_ziel[arbeiter]->push_back(zeile);
        });
        if (!neben) return nacheinander(quelle, gewaehlt, l);
        leser.push_back(std::move(neben));
    }
    return nebeneinander(leser, protokoll_ziel, quelle, gewaehlt, l);
}

}  // namespace nimbo
