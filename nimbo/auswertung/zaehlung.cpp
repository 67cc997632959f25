#include "nimbo/auswertung/zaehlung.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

#include "core/fehler.h"
#include "core/parallel.h"

namespace nimbo::auswertung {

namespace {

// The texts of an entry lie apart from it on the heap; half a million entries fit no cache, so
// the texts of an entry a few places ahead are requested while the current one is counted.
constexpr std::size_t VORAUS = 12;

// The entry itself first (its members span several cache lines), its texts once it is there.
void vorausladen_eintrag(const Ereignis* e) {
    const char* p = reinterpret_cast<const char*>(e);
    for (std::size_t versatz = 0; versatz < sizeof(Ereignis); versatz += 64) __builtin_prefetch(p + versatz);
}

void vorausladen(const Ereignis& e) {
    __builtin_prefetch(e.zeit_text().data());
    __builtin_prefetch(e.schluessel.data());
}

// A level as the small number the per-event tests compare: one comparison of texts per entry.
enum class Stufe { fehler, warnung, info, andere };

Stufe stufe_von(std::string_view s) {
    if (s == STUFE_FEHLER) return Stufe::fehler;
    if (s == STUFE_WARNUNG) return Stufe::warnung;
    if (s == STUFE_INFO) return Stufe::info;
    return Stufe::andere;
}

void zaehlen(Stufenzahlen& z, Stufe s) {
    if (s == Stufe::fehler) ++z.fehler;
    else if (s == Stufe::warnung) ++z.warnung;
    else if (s == Stufe::info) ++z.info;
}

// The catalogue sources the evaluation treats apart.
enum class Art { login, workflow, audit, andere };

Art art_von(std::string_view quelle) {
    if (quelle == "login") return Art::login;
    if (quelle == "wf_fehler" || quelle == "wf_instanz") return Art::workflow;
    if (quelle == "audit") return Art::audit;
    return Art::andere;
}

std::size_t stunde_von(std::string_view zeit) {
    int h = -1;
    if (zeit.size() >= 13) std::from_chars(zeit.data() + 11, zeit.data() + 13, h);
    if (h < 0 || h > 23) throw core::WertFehler("ungültige Zeit: " + std::string(zeit));
    return static_cast<std::size_t>(h);
}

template <typename T>
void anhaengen_ohne_doppelte(std::vector<T>& ziel, const T& wert) {
    if (std::find(ziel.begin(), ziel.end(), wert) == ziel.end()) ziel.push_back(wert);
}

// Counts the entries [von, bis) of `ev` into `t`.
void bereich_zaehlen(Teilzaehlung& t, const std::vector<const Ereignis*>& ev, std::size_t von, std::size_t bis) {
    std::string_view letzte_quelle, letzter_tag;
    Stufenzahlen* quelle_zahlen = nullptr;
    Tag* tag = nullptr;
    Art art = Art::andere;
    t.anzahl = static_cast<std::int64_t>(bis - von);
    for (std::size_t i = von; i < bis; ++i) {
        const Ereignis* e = ev[i];
        if (i + 2 * VORAUS < bis) vorausladen_eintrag(ev[i + 2 * VORAUS]);
        if (i + VORAUS < bis) vorausladen(*ev[i + VORAUS]);
        const Stufe stufe = stufe_von(e->stufe);
        zaehlen(t.stufen, stufe);
        // Entries of one source come in runs, even in time order; the source changes seldom.
        if (!quelle_zahlen || e->quelle != letzte_quelle) {
            quelle_zahlen = &t.je_quelle.an(e->quelle);
            letzte_quelle = e->quelle;
            art = art_von(e->quelle);
        }
        zaehlen(*quelle_zahlen, stufe);
        const bool problem = stufe == Stufe::fehler || stufe == Stufe::warnung;
        if (art == Art::workflow && stufe == Stufe::fehler) ++t.workflow_abbrueche;

        if (e->echte_zeit()) {
            const std::string_view zeit = e->zeit_text();
            if (t.von.empty() || zeit < t.von) t.von = zeit;
            if (t.bis.empty() || zeit > t.bis) t.bis = zeit;
            const std::string_view tag_text = zeit.substr(0, 10);
            if (!tag || tag_text != letzter_tag) {
                tag = &t.tage.an(tag_text);
                letzter_tag = tag_text;
            }
            zaehlen(tag->zahlen, stufe);
            zaehlen(t.stunden[stunde_von(zeit)], stufe);
            if (problem) {
                auto q = std::find_if(tag->quellen.begin(), tag->quellen.end(),
                                      [e](const auto& p) { return p.first == e->quelle_titel; });
                if (q == tag->quellen.end()) q = tag->quellen.insert(q, {e->quelle_titel, 0});
                ++q->second;
            }
        }

        if (problem) {
            Gruppe& g = t.gruppen.an(e->schluessel);
            if (!g.erstes) g.erstes = e;
            g.letztes = e;
            ++g.anzahl;
            if (stufe == Stufe::fehler) g.fehler = true;
            if (e->echte_zeit()) {
                const std::string_view zeit = e->zeit_text();
                if (g.erstmals.empty() || zeit < g.erstmals) g.erstmals = zeit;
                if (g.zuletzt.empty() || zeit > g.zuletzt) g.zuletzt = zeit;
            }
        }

        if (art == Art::login) {
            ++t.anmeldungen;
            if (e->art == "Anmeldung fehlgeschlagen") {
                ++t.fehlgeschlagen;
                const std::string_view name = e->objekt_text().empty() ? std::string_view("?") : e->objekt_text();
                Konto& k = t.konten.an(name);
                ++k.fehlgeschlagen;
                if (e->hat_zeit()) k.zeiten.push_back(core::iso_lesen(e->zeit_text()));
                const std::string_view ip = e->ip_text();
                if (!ip.empty()) {
                    ++t.ips.an(ip);
                    anhaengen_ohne_doppelte(k.ips, ip);
                }
            }
        }

        if (e->loeschung.value_or(false) && e->hat_zeit())
            t.loeschungen.an(e->wer_text().empty() ? std::string_view("?") : e->wer_text())
                .push_back(core::iso_lesen(e->zeit_text()));
    }
}

void addieren(Stufenzahlen& ziel, const Stufenzahlen& z) {
    ziel.fehler += z.fehler;
    ziel.warnung += z.warnung;
    ziel.info += z.info;
}

// Adds the count of the range after `ziel`'s to it, so that the result is the count of both
// ranges as one pass would have made it: sums added, values first seen in the later range
// appended after those of the earlier one, earliest and latest times compared as texts.
void anschliessen(Teilzaehlung& ziel, Teilzaehlung& t) {
    ziel.anzahl += t.anzahl;
    addieren(ziel.stufen, t.stufen);
    ziel.workflow_abbrueche += t.workflow_abbrueche;
    ziel.anmeldungen += t.anmeldungen;
    ziel.fehlgeschlagen += t.fehlgeschlagen;
    for (std::size_t h = 0; h < ziel.stunden.size(); ++h) addieren(ziel.stunden[h], t.stunden[h]);
    if (!t.von.empty() && (ziel.von.empty() || t.von < ziel.von)) ziel.von = t.von;
    if (!t.bis.empty() && (ziel.bis.empty() || t.bis > ziel.bis)) ziel.bis = t.bis;
    for (const auto& [quelle, zahlen] : t.je_quelle.eintraege()) addieren(ziel.je_quelle.an(quelle), zahlen);
    for (const auto& [tag_text, tag] : t.tage.eintraege()) {
        Tag& z = ziel.tage.an(tag_text);
        addieren(z.zahlen, tag.zahlen);
        for (const auto& eintrag : tag.quellen) {
            // By name, not a structured binding: clang 14 cannot capture one in a lambda.
            const auto& titel = eintrag.first;
            auto q = std::find_if(z.quellen.begin(), z.quellen.end(), [&](const auto& p) { return p.first == titel; });
            if (q == z.quellen.end()) q = z.quellen.insert(q, {titel, 0});
            q->second += eintrag.second;
        }
    }
    for (const auto& [schluessel, g] : t.gruppen.eintraege()) {
        Gruppe& z = ziel.gruppen.an(schluessel);
        if (!z.erstes) z.erstes = g.erstes;
        z.letztes = g.letztes;
        z.anzahl += g.anzahl;
        z.fehler = z.fehler || g.fehler;
        if (!g.erstmals.empty() && (z.erstmals.empty() || g.erstmals < z.erstmals)) z.erstmals = g.erstmals;
        if (!g.zuletzt.empty() && (z.zuletzt.empty() || g.zuletzt > z.zuletzt)) z.zuletzt = g.zuletzt;
    }
    for (auto& [name, k] : t.konten.eintraege()) {
        Konto& z = ziel.konten.an(name);
        z.fehlgeschlagen += k.fehlgeschlagen;
        z.zeiten.insert(z.zeiten.end(), k.zeiten.begin(), k.zeiten.end());
        for (std::string_view ip : k.ips) anhaengen_ohne_doppelte(z.ips, ip);
    }
    for (const auto& [ip, anzahl] : t.ips.eintraege()) ziel.ips.an(ip) += anzahl;
    for (auto& [name, zeiten] : t.loeschungen.eintraege()) {
        std::vector<core::Zeitpunkt>& z = ziel.loeschungen.an(name);
        z.insert(z.end(), zeiten.begin(), zeiten.end());
    }
}

}  // namespace

// The count of all entries in time order. Half a million entries fit no cache and each waits on
// memory, so many entries are counted in consecutive ranges, one per thread, which only
// read the entries, and the counts are then joined in range order. Of several failures the one
// of the earliest range is reported, which is the one a single pass would have met first.
Teilzaehlung alle_zaehlen(const std::vector<const Ereignis*>& ev, std::size_t faeden) {
    const std::size_t n = ev.size();
    if (faeden <= 1 || n < 2) {
        Teilzaehlung t;
        bereich_zaehlen(t, ev, 0, n);
        return t;
    }
    faeden = std::min(faeden, n);
    std::vector<Teilzaehlung> teile(faeden);
    core::bloecke_ausfuehren(faeden, faeden,
                             [&](std::size_t f) { bereich_zaehlen(teile[f], ev, n * f / faeden, n * (f + 1) / faeden); });
    for (std::size_t f = 1; f < faeden; ++f) anschliessen(teile[0], teile[f]);
    return std::move(teile[0]);
}

void zahlen_eintragen(const Teilzaehlung& t, Auswertungsergebnis& erg) {
    erg.anzahl = t.anzahl;
    erg.stufen = t.stufen;
    erg.workflow_abbrueche = t.workflow_abbrueche;
    erg.anmeldungen.gesamt = t.anmeldungen;
    erg.anmeldungen.fehlgeschlagen = t.fehlgeschlagen;
    erg.stunden.resize(24);
    for (int h = 0; h < 24; ++h) {
        erg.stunden[static_cast<std::size_t>(h)].stunde = h;
        erg.stunden[static_cast<std::size_t>(h)].zahlen = t.stunden[static_cast<std::size_t>(h)];
    }
    for (const auto& [quelle, zahlen] : t.je_quelle.eintraege())
        erg.je_quelle.push_back({std::string(quelle), zahlen});
    if (!t.von.empty()) {
        erg.zeitraum.von = std::string(t.von);
        erg.zeitraum.bis = std::string(t.bis);
    }
}

std::vector<Tageszahlen> tagesachse(const Zaehlung<Tag>& tage_zahlen, std::int64_t tage) {
    std::vector<Tageszahlen> verlauf;
    const auto& gezaehlt = tage_zahlen.eintraege();
    if (gezaehlt.empty()) return verlauf;
    std::string_view erster = gezaehlt.front().first, letzter = erster;
    for (const auto& [tag, zahlen] : gezaehlt) {
        if (tag < erster) erster = tag;
        if (tag > letzter) letzter = tag;
    }
    core::Datum a = core::datum_lesen(erster);
    const core::Datum b = core::datum_lesen(letzter);
    if (tage != 0) a = std::min(a, b - std::chrono::days(tage - 1));
    verlauf.reserve(static_cast<std::size_t>((b - a).count() + 1));
    for (core::Datum d = a; d <= b; d += std::chrono::days(1)) {
        Tageszahlen t{core::datum_text(d), {}};
        if (const Tag* z = tage_zahlen.finden(t.tag)) t.zahlen = z->zahlen;
        verlauf.push_back(std::move(t));
    }
    return verlauf;
}

std::vector<Spitze> spitzen(const std::vector<Tageszahlen>& verlauf) {
    std::vector<Spitze> ergebnis;
    if (verlauf.empty()) return ergebnis;
    std::vector<std::int64_t> n;
    n.reserve(verlauf.size());
    for (const Tageszahlen& t : verlauf) n.push_back(t.zahlen.fehler + t.zahlen.warnung);
    std::vector<std::int64_t> sortiert = n;
    std::sort(sortiert.begin(), sortiert.end());
    const std::size_t mitte = sortiert.size() / 2;
    const double median = sortiert.size() % 2 == 1
                              ? static_cast<double>(sortiert[mitte])
                              : (static_cast<double>(sortiert[mitte - 1]) + static_cast<double>(sortiert[mitte])) / 2.0;
    const double schwelle = 3.0 * std::max(median, 1.0);
    for (std::size_t i = 0; i < n.size(); ++i)
        if (n[i] >= SPITZE_MIN && static_cast<double>(n[i]) >= schwelle) ergebnis.push_back({verlauf[i].tag, n[i], median});
    return ergebnis;
}

boost::json::value median_json(double median) {
    if (median == std::trunc(median)) return boost::json::value(static_cast<std::int64_t>(median));
    return boost::json::value(median);
}

}  // namespace nimbo::auswertung
