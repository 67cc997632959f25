#include "nimbo/auswertung/auswertung.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <cmath>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/fehler.h"
#include "core/json.h"
#include "core/parallel.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "core/zeit.h"
#include "findings/befund.h"

namespace nimbo {

namespace json = boost::json;
using befunde::Ampel;

namespace {

json::object stufen_json(const Stufenzahlen& z) {
    json::object o;
    o.reserve(3);
    o.emplace(STUFE_FEHLER, z.fehler);
    o.emplace(STUFE_WARNUNG, z.warnung);
    o.emplace(STUFE_INFO, z.info);
    return o;
}

// A row of a per-level table: its key member first, then the three levels.
json::object zeile_json(std::string_view schluessel, json::value wert, const Stufenzahlen& z) {
    json::object o;
    o.reserve(4);
    o.emplace(schluessel, std::move(wert));
    o.emplace(STUFE_FEHLER, z.fehler);
    o.emplace(STUFE_WARNUNG, z.warnung);
    o.emplace(STUFE_INFO, z.info);
    return o;
}

json::value wahlweise(const std::optional<std::string>& t) {
    return t ? json::value(*t) : json::value(nullptr);
}

// A median is half of a sum of two counts: whole, or a whole and a half.
json::value median_json(double median) {
    if (median == std::trunc(median)) return json::value(static_cast<std::int64_t>(median));
    return json::value(median);
}

std::string median_text(double median) {
    return core::textform(median_json(median));
}

}  // namespace

void Stufenzahlen::zaehlen(std::string_view stufe) {
    if (stufe == STUFE_FEHLER) ++fehler;
    else if (stufe == STUFE_WARNUNG) ++warnung;
    else if (stufe == STUFE_INFO) ++info;
}

json::object to_json(const Befund& b) {
    json::object o;
    o.reserve(7);
    o.emplace("addon", b.addon);
    o.emplace("titel", b.titel);
    o.emplace("objekt", b.objekt);
    o.emplace("ampel", befunde::schluessel(b.ampel));
    o.emplace("bereich", b.bereich);
    o.emplace("begruendung", b.begruendung);
    o.emplace("empfehlung", b.empfehlung);
    return o;
}

json::object to_json(const Auswertungsergebnis& erg) {
    json::object o;
    o.reserve(12);
    o.emplace("anzahl", erg.anzahl);
    o.emplace("stufen", stufen_json(erg.stufen));

    json::object je_quelle;
    je_quelle.reserve(erg.je_quelle.size());
    for (const QuellenStufen& q : erg.je_quelle) je_quelle.emplace(q.quelle, stufen_json(q.zahlen));
    o.emplace("je_quelle", std::move(je_quelle));

    json::array verlauf;
    verlauf.reserve(erg.verlauf.size());
    for (const Tageszahlen& t : erg.verlauf) verlauf.push_back(zeile_json("tag", json::value(t.tag), t.zahlen));
    o.emplace("verlauf", std::move(verlauf));

    json::array stunden;
    stunden.reserve(erg.stunden.size());
    for (const Stundenzahlen& s : erg.stunden)
        stunden.push_back(zeile_json("stunde", json::value(static_cast<std::int64_t>(s.stunde)), s.zahlen));
    o.emplace("stunden", std::move(stunden));

    json::array spitzen;
    for (const Spitze& s : erg.spitzen)
        spitzen.push_back(json::object{{"tag", s.tag}, {"anzahl", s.anzahl}, {"median", median_json(s.median)}});
    o.emplace("spitzen", std::move(spitzen));

    json::array top;
    top.reserve(erg.top.size());
    for (const Fehlergruppe& g : erg.top) {
        json::object z;
        z.reserve(8);
        z.emplace("schluessel", g.schluessel);
        z.emplace("anzahl", g.anzahl);
        z.emplace("stufe", g.stufe);
        z.emplace("quelle", g.quelle);
        z.emplace("art", g.art);
        z.emplace("beispiel", g.beispiel);
        z.emplace("erstmals", wahlweise(g.erstmals));
        z.emplace("zuletzt", wahlweise(g.zuletzt));
        top.push_back(std::move(z));
    }
    o.emplace("top", std::move(top));

    const Anmeldungen& a = erg.anmeldungen;
    json::array konten, ips, serien;
    for (const Kontozahl& k : a.konten) konten.push_back(json::object{{"konto", k.konto}, {"anzahl", k.anzahl}});
    for (const IpZahl& i : a.ips) ips.push_back(json::array{json::value(i.ip), json::value(i.anzahl)});
    for (const Anmeldeserie& s : a.serien)
        serien.push_back(
            json::object{{"konto", s.konto}, {"max_in_fenster", s.max_in_fenster}, {"gesamt", s.gesamt}});
    json::object anmeldungen;
    anmeldungen.reserve(5);
    anmeldungen.emplace("gesamt", a.gesamt);
    anmeldungen.emplace("fehlgeschlagen", a.fehlgeschlagen);
    anmeldungen.emplace("konten", std::move(konten));
    anmeldungen.emplace("ips", std::move(ips));
    anmeldungen.emplace("serien", std::move(serien));
    o.emplace("anmeldungen", std::move(anmeldungen));

    o.emplace("workflow_abbrueche", erg.workflow_abbrueche);

    json::array status;
    status.reserve(erg.status.size());
    for (const Protokollstatus& s : erg.status) status.push_back(nimbo::to_json(s));
    o.emplace("status", std::move(status));

    json::array befunde;
    befunde.reserve(erg.befunde.size());
    for (const Befund& b : erg.befunde) befunde.push_back(to_json(b));
    o.emplace("befunde", std::move(befunde));

    json::object zeitraum;
    zeitraum.emplace("von", wahlweise(erg.zeitraum.von));
    zeitraum.emplace("bis", wahlweise(erg.zeitraum.bis));
    o.emplace("zeitraum", std::move(zeitraum));
    return o;
}

namespace auswertung {

namespace {

std::string geklippt(std::string_view text, std::string_view feld) {
    for (const Limit& limit : LIMITS)
        if (limit.feld == feld) return core::kuerzen(core::strip(text), limit.grenze);
    return core::strip(text);
}

// ---- time order ------------------------------------------------------------------------------

// The normalised time "YYYY-MM-DDTHH:MM:SS" as the number of its digits, so that numbers compare
// as the texts do; nullopt for any other text (and the empty text, which sorts first anyway).
std::optional<std::uint64_t> zeit_zahl(std::string_view t) {
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    std::uint64_t zahl = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) continue;
        const char c = t[i];
        if (c < '0' || c > '9') return std::nullopt;
        zahl = zahl * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return zahl + 1;   // 0 is the empty time
}

// ---- sliding window --------------------------------------------------------------------------

// The most entries within `minuten` minutes, both ends included.
std::int64_t dichteste(std::vector<core::Zeitpunkt>& zeiten, std::int64_t minuten) {
    std::sort(zeiten.begin(), zeiten.end());
    const core::Dauer fenster = std::chrono::minutes(minuten);
    std::size_t j = 0, bestes = 0;
    for (std::size_t i = 0; i < zeiten.size(); ++i) {
        while (zeiten[i] - zeiten[j] > fenster) ++j;
        bestes = std::max(bestes, i - j + 1);
    }
    return static_cast<std::int64_t>(bestes);
}

// Values counted in order of first appearance.
template <typename Wert>
class Zaehlung {
public:
    Wert& an(std::string_view schluessel) {
        auto [it, neu] = _index.try_emplace(schluessel, _eintraege.size());
        if (neu) _eintraege.emplace_back(schluessel, Wert{});
        return _eintraege[it->second].second;
    }
    // nullptr when the value was never counted.
    const Wert* finden(std::string_view schluessel) const {
        const auto it = _index.find(schluessel);
        return it == _index.end() ? nullptr : &_eintraege[it->second].second;
    }
    // The views point into the counted values' own storage, which must outlive the count.
    std::vector<std::pair<std::string_view, Wert>>& eintraege() { return _eintraege; }

private:
    std::unordered_map<std::string_view, std::size_t> _index;
    std::vector<std::pair<std::string_view, Wert>> _eintraege;
};

// ---- the steps -------------------------------------------------------------------------------

struct Gruppe {
    const Ereignis* erstes = nullptr;
    const Ereignis* letztes = nullptr;
    std::int64_t anzahl = 0;
    bool fehler = false;
    std::string_view erstmals, zuletzt;   // empty without an own time
};

std::string_view bereich_von(std::string_view quelle) {
    if (quelle == "wf_fehler" || quelle == "wf_instanz") return "Workflow";
    if (quelle == "import" || quelle == "import_zeile") return "Datenimport";
    if (quelle == "connector") return "Connector";
    if (quelle == "scan") return "Inventar-Scan";
    return {};
}

std::string_view empfehlung_von(std::string_view bereich) {
    if (bereich == "Workflow") return "Workflow/Objekt prüfen";
    if (bereich == "Datenimport") return "Importdefinition prüfen";
    if (bereich == "Connector") return "Connector-Lauf prüfen";
    return "Scan-Konfiguration prüfen";
}

using core::ganz_text;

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

// One day of the axis while the entries are counted: its levels and, for the spike reasons,
// the errors and warnings per source title in order of first appearance.
struct Tag {
    Stufenzahlen zahlen;
    std::vector<std::pair<std::string_view, std::int64_t>> quellen;
};

struct Konto {
    std::int64_t fehlgeschlagen = 0;
    std::vector<core::Zeitpunkt> zeiten;
    std::vector<std::string_view> ips;
};

// What one pass over a range of the entries in time order collects (all per-entry work of steps
// 2, 3, 5, 6, 7, 9, 10 and 13); the views point into the entries.
struct Teilzaehlung {
    std::int64_t anzahl = 0;
    Stufenzahlen stufen;
    std::int64_t workflow_abbrueche = 0;
    std::int64_t anmeldungen = 0, fehlgeschlagen = 0;
    std::array<Stufenzahlen, 24> stunden{};
    std::string_view von, bis;   // earliest and latest own time; empty without one
    Zaehlung<Stufenzahlen> je_quelle;
    Zaehlung<Tag> tage;
    Zaehlung<Gruppe> gruppen;
    Zaehlung<Konto> konten;
    Zaehlung<std::int64_t> ips;
    Zaehlung<std::vector<core::Zeitpunkt>> loeschungen;
};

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

// The steps then work on the counts.
class Auswertung {
public:
    Auswertung(const std::vector<const Ereignis*>& nach_zeit, const std::vector<Protokollstatus>& status,
               std::optional<std::int64_t> tage, std::size_t faeden)
        : _ev(nach_zeit), _tage(tage.value_or(0)), _faeden(faeden) {
        _erg.status = status;
    }

    Auswertungsergebnis ergebnis() && {
        durchgang();
        tagesachse();
        spitzen();
        gruppen();
        anmeldungen();
        prozessbereiche();
        loeschungen();
        unlesbare();
        if (_erg.befunde.empty())
            _erg.befunde.push_back(befund("Keine Auffälligkeiten", "Protokolle", Ampel::gruen, "Gesamt",
                                          ganz_text(_erg.anzahl) +
                                              " Einträge geprüft, keine Spitzen, Serien oder wiederholten Fehler.",
                                          "Keine Maßnahme nötig"));
        return std::move(_erg);
    }

private:
    void durchgang() {
        Teilzaehlung t = alle_zaehlen(_ev, _faeden);
        _erg.anzahl = t.anzahl;
        _erg.stufen = t.stufen;
        _erg.workflow_abbrueche = t.workflow_abbrueche;
        _erg.anmeldungen.gesamt = t.anmeldungen;
        _erg.anmeldungen.fehlgeschlagen = t.fehlgeschlagen;
        _erg.stunden.resize(24);
        for (int h = 0; h < 24; ++h) {
            _erg.stunden[static_cast<std::size_t>(h)].stunde = h;
            _erg.stunden[static_cast<std::size_t>(h)].zahlen = t.stunden[static_cast<std::size_t>(h)];
        }
        for (auto& [quelle, zahlen] : t.je_quelle.eintraege())
            _erg.je_quelle.push_back({std::string(quelle), zahlen});
        if (!t.von.empty()) {
            _erg.zeitraum.von = std::string(t.von);
            _erg.zeitraum.bis = std::string(t.bis);
        }
        _tage_zahlen = std::move(t.tage);
        _gruppen_zaehlung = std::move(t.gruppen);
        _konten = std::move(t.konten);
        _ips = std::move(t.ips);
        _loeschungen = std::move(t.loeschungen);
    }

    // Step 4.
    void tagesachse() {
        auto& tage = _tage_zahlen.eintraege();
        if (tage.empty()) return;
        std::string_view erster = tage.front().first, letzter = erster;
        for (const auto& [tag, zahlen] : tage) {
            if (tag < erster) erster = tag;
            if (tag > letzter) letzter = tag;
        }
        core::Datum a = core::datum_lesen(erster);
        const core::Datum b = core::datum_lesen(letzter);
        if (_tage != 0) a = std::min(a, b - std::chrono::days(_tage - 1));
        _erg.verlauf.reserve(static_cast<std::size_t>((b - a).count() + 1));
        for (core::Datum d = a; d <= b; d += std::chrono::days(1)) {
            Tageszahlen t{core::datum_text(d), {}};
            if (const Tag* z = _tage_zahlen.finden(t.tag)) t.zahlen = z->zahlen;
            _erg.verlauf.push_back(std::move(t));
        }
    }

    // Step 5.
    void spitzen() {
        if (_erg.verlauf.empty()) return;
        std::vector<std::int64_t> n;
        n.reserve(_erg.verlauf.size());
        for (const Tageszahlen& t : _erg.verlauf) n.push_back(t.zahlen.fehler + t.zahlen.warnung);
        std::vector<std::int64_t> sortiert = n;
        std::sort(sortiert.begin(), sortiert.end());
        const std::size_t mitte = sortiert.size() / 2;
        const double median = sortiert.size() % 2 == 1
                                  ? static_cast<double>(sortiert[mitte])
                                  : (static_cast<double>(sortiert[mitte - 1]) + static_cast<double>(sortiert[mitte])) / 2.0;
        const double schwelle = 3.0 * std::max(median, 1.0);

        for (std::size_t i = 0; i < n.size(); ++i) {
            if (n[i] < SPITZE_MIN || static_cast<double>(n[i]) < schwelle) continue;
            const Tageszahlen& t = _erg.verlauf[i];
            _erg.spitzen.push_back({t.tag, n[i], median});
            // A spike day has counted entries, so it is among the counted days.
            std::vector<std::pair<std::string_view, std::int64_t>> quellen = _tage_zahlen.finden(t.tag)->quellen;
            std::stable_sort(quellen.begin(), quellen.end(),
                             [](const auto& x, const auto& y) { return x.second > y.second; });
            std::string begruendung = ganz_text(n[i]) + " Fehler/Warnungen an einem Tag (üblich: " +
                                      median_text(median) + "). Quellen: ";
            for (std::size_t k = 0; k < quellen.size() && k < 4; ++k) {
                if (k > 0) begruendung += ", ";
                begruendung.append(quellen[k].first).append(" ").append(ganz_text(quellen[k].second));
            }
            _erg.befunde.push_back(befund("Fehlerspitze am " + t.tag, t.tag, Ampel::rot, "Fehlerspitze", begruendung,
                                          "Ursache am Tag prüfen"));
        }
    }

    // Step 6.
    void gruppen() {
        _gruppen.reserve(_gruppen_zaehlung.eintraege().size());
        for (auto& [schluessel, g] : _gruppen_zaehlung.eintraege()) _gruppen.push_back(g);

        std::vector<const Gruppe*> nach_groesse;
        nach_groesse.reserve(_gruppen.size());
        for (const Gruppe& g : _gruppen) nach_groesse.push_back(&g);
        std::stable_sort(nach_groesse.begin(), nach_groesse.end(),
                         [](const Gruppe* x, const Gruppe* y) { return x->anzahl > y->anzahl; });

        for (const Gruppe* g : nach_groesse) {
            const std::string_view stufe = g->fehler ? STUFE_FEHLER : STUFE_WARNUNG;
            if (_erg.top.size() < 50) {
                Fehlergruppe f;
                f.schluessel = g->erstes->schluessel;
                f.anzahl = g->anzahl;
                f.stufe = stufe;
                f.quelle = g->erstes->quelle_titel;
                f.art = g->erstes->art;
                f.beispiel = g->letztes->text;
                if (!g->erstmals.empty()) {
                    f.erstmals = std::string(g->erstmals);
                    f.zuletzt = std::string(g->zuletzt);
                }
                _erg.top.push_back(std::move(f));
            }
            if (g->anzahl < WIEDERHOLT_AB || g->erstes->quelle == "login") continue;
            std::string begruendung = ganz_text(g->anzahl) + "×";
            if (!g->erstmals.empty())
                begruendung.append(" zwischen ").append(g->erstmals).append(" und ").append(g->zuletzt);
            else
                begruendung += " (Zeitpunkt in Matrix42 nicht gespeichert)";
            begruendung.append(": ").append(g->letztes->text);
            _erg.befunde.push_back(befund("Wiederholt: " + g->erstes->art, g->letztes->text,
                                          g->fehler ? Ampel::rot : Ampel::gelb, g->erstes->quelle_titel, begruendung,
                                          "Dauerhafte Ursache beheben"));
        }
    }

    // Step 7.
    void anmeldungen() {
        Anmeldungen& a = _erg.anmeldungen;
        for (auto& [name, k] : _konten.eintraege()) {
            const std::int64_t bestes = dichteste(k.zeiten, LOGIN_SERIE.minuten);
            if (bestes >= LOGIN_SERIE.anzahl) {
                a.serien.push_back({std::string(name), bestes, k.fehlgeschlagen});
                std::string begruendung = ganz_text(bestes) + " fehlgeschlagene Anmeldungen in " +
                                          ganz_text(LOGIN_SERIE.minuten) + " Minuten (" + ganz_text(k.fehlgeschlagen) +
                                          " gesamt";
                if (!k.ips.empty())
                    begruendung += ", von " + ganz_text(static_cast<std::int64_t>(k.ips.size())) + " IP-Adresse(n)";
                begruendung += ").";
                _erg.befunde.push_back(befund("Anmeldeserie: " + std::string(name), name, Ampel::rot, "Anmeldungen",
                                              begruendung, "Konto prüfen, ggf. sperren"));
            } else if (k.fehlgeschlagen >= LOGIN_SUMME) {
                _erg.befunde.push_back(befund("Fehlgeschlagene Anmeldungen: " + std::string(name), name, Ampel::gelb,
                                              "Anmeldungen",
                                              ganz_text(k.fehlgeschlagen) + " fehlgeschlagene Anmeldungen im Zeitraum.",
                                              "Mit Benutzer klären"));
            }
        }
        auto& kl = _konten.eintraege();
        std::stable_sort(kl.begin(), kl.end(),
                         [](const auto& x, const auto& y) { return x.second.fehlgeschlagen > y.second.fehlgeschlagen; });
        for (std::size_t i = 0; i < kl.size() && i < 20; ++i)
            a.konten.push_back({std::string(kl[i].first), kl[i].second.fehlgeschlagen});
        auto& il = _ips.eintraege();
        std::stable_sort(il.begin(), il.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
        for (std::size_t i = 0; i < il.size() && i < 10; ++i) a.ips.push_back({std::string(il[i].first), il[i].second});
    }

    // Step 8.
    void prozessbereiche() {
        std::unordered_set<std::string> schon;
        for (const Befund& b : _erg.befunde) schon.insert(b.titel);
        for (const Gruppe& g : _gruppen) {
            const std::string_view bereich = bereich_von(g.erstes->quelle);
            if (bereich.empty()) continue;
            if (g.anzahl >= WIEDERHOLT_AB && schon.contains(geklippt("Wiederholt: " + g.erstes->art, "titel")))
                continue;
            const Ereignis& letztes = *g.letztes;
            const std::string_view x = letztes.objekt_text().empty() ? std::string_view(g.erstes->art)
                                                                      : letztes.objekt_text();
            const std::string_view objekt =
                letztes.objekt_text().empty() ? std::string_view(letztes.text) : letztes.objekt_text();
            std::string begruendung = ganz_text(g.anzahl) + "× (zuletzt ";
            begruendung.append(g.zuletzt.empty() ? std::string_view("Zeit unbekannt") : g.zuletzt);
            begruendung.append("): ").append(letztes.text);
            _erg.befunde.push_back(befund(std::string(bereich) + ": " + std::string(x), objekt,
                                          g.fehler ? Ampel::rot : Ampel::gelb, bereich, begruendung,
                                          empfehlung_von(bereich)));
        }
    }

    // Step 10.
    void loeschungen() {
        for (auto& [name, zeiten] : _loeschungen.eintraege()) {
            const std::int64_t bestes = dichteste(zeiten, LOESCH_SERIE.minuten);
            if (bestes < LOESCH_SERIE.anzahl) continue;
            _erg.befunde.push_back(befund("Massenlöschung: " + std::string(name), name, Ampel::gelb,
                                          "Änderungshistorie",
                                          ganz_text(bestes) + " Löschungen in " + ganz_text(LOESCH_SERIE.minuten) +
                                              " Minuten.",
                                          "Löschung bestätigen lassen"));
        }
    }

    // Step 11.
    void unlesbare() {
        for (const Protokollstatus& s : _erg.status) {
            if (s.status != STATUS_KEINE_RECHTE && s.status != STATUS_FEHLER) continue;
            _erg.befunde.push_back(befund("Protokoll nicht lesbar: " + s.titel, s.dd, Ampel::grau, "Abdeckung",
                                          s.hinweis.empty() ? s.status : s.hinweis,
                                          "Leserecht für API-Benutzer"));
        }
    }

    const std::vector<const Ereignis*>& _ev;
    std::int64_t _tage;
    std::size_t _faeden;
    Auswertungsergebnis _erg;
    // What the pass collects; the views point into the entries.
    Zaehlung<Tag> _tage_zahlen;
    Zaehlung<Gruppe> _gruppen_zaehlung;
    Zaehlung<Konto> _konten;
    Zaehlung<std::int64_t> _ips;
    Zaehlung<std::vector<core::Zeitpunkt>> _loeschungen;
    std::vector<Gruppe> _gruppen;   // in order of first appearance
};

}  // namespace

Befund befund(std::string_view titel, std::string_view objekt, Ampel ampel,
              std::string_view bereich, std::string_view begruendung, std::string_view empfehlung) {
    return Befund{std::string(ADDON),
                  geklippt(titel, "titel"),
                  geklippt(objekt, "objekt"),
                  ampel,
                  geklippt(bereich, "bereich"),
                  geklippt(begruendung, "begruendung"),
                  geklippt(empfehlung, "empfehlung")};
}

std::string pseudonym(std::string_view wert, std::string_view praefix, std::string_view salz) {
    if (wert.empty()) return {};
    const std::string klein = core::klein(wert);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    if (!HMAC(EVP_sha256(), salz.data(), static_cast<int>(salz.size()),
              reinterpret_cast<const unsigned char*>(klein.data()), klein.size(), digest, &laenge))
        throw core::NichtVerfuegbar("HMAC-SHA-256 nicht verfügbar");
    std::string code(praefix);
    for (int i = 0; i < 4; ++i) {
        code += core::hex_ziffer(digest[i] >> 4);
        code += core::hex_ziffer(digest[i]);
    }
    return code;
}

void pseudonymisieren(std::vector<Ereignis>& ereignisse, std::string_view salz) {
    // Accounts and addresses repeat across thousands of entries: each is hashed once.
    std::unordered_map<std::string, std::string> codes;
    const auto ersetzen = [&](std::optional<std::string>& wert, std::string_view praefix) {
        if (!wert || wert->empty()) return;
        std::string schluessel(praefix);
        schluessel.append(*wert);
        auto it = codes.find(schluessel);
        if (it == codes.end()) it = codes.emplace(std::move(schluessel), pseudonym(*wert, praefix, salz)).first;
        *wert = it->second;
    };
    for (Ereignis& e : ereignisse) {
        ersetzen(e.wer, "Konto-");
        ersetzen(e.ip, "IP-");
        if (e.quelle == "login" || e.quelle == "entra") ersetzen(e.objekt, "Konto-");
    }
}

std::string neues_salz() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw core::NichtVerfuegbar("Die sichere Zufallsquelle des Systems liefert keine Daten.");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<const Ereignis*> nach_zeit(const std::vector<Ereignis>& ereignisse) {
    const std::size_t n = ereignisse.size();
    // The usual times have one fixed form; as numbers they sort without touching the entries
    // again. Making the numbers waits on memory for every entry, so for many entries it runs on
    // several threads, each over its own range, which also tells whether its range is in order.
    std::vector<std::pair<std::uint64_t, const Ereignis*>> zahlen(n);
    const std::size_t faeden = core::faeden_fuer_eintraege(n);
    std::vector<char> geordnet(faeden, 1), lesbar(faeden, 1);
    const auto bereich = [&](std::size_t t) {
        const std::size_t von = n * t / faeden, bis = n * (t + 1) / faeden;
        for (std::size_t i = von; i < bis; ++i) {
            if (i + VORAUS < bis) __builtin_prefetch(ereignisse[i + VORAUS].zeit_text().data());
            const std::string_view text = ereignisse[i].zeit_text();
            const std::optional<std::uint64_t> z = text.empty() ? std::optional<std::uint64_t>(0) : zeit_zahl(text);
            if (!z) {
                lesbar[t] = 0;
                return;
            }
            zahlen[i] = {*z, &ereignisse[i]};
            if (i > von && *z < zahlen[i - 1].first) geordnet[t] = 0;
        }
    };
    core::bloecke_ausfuehren(faeden, faeden, bereich);

    std::vector<const Ereignis*> ev(n);
    if (std::find(lesbar.begin(), lesbar.end(), 0) != lesbar.end()) {
        for (std::size_t i = 0; i < n; ++i) ev[i] = &ereignisse[i];
        std::stable_sort(ev.begin(), ev.end(),
                         [](const Ereignis* a, const Ereignis* b) { return a->zeit_text() < b->zeit_text(); });
        return ev;
    }
    bool alles_geordnet = std::find(geordnet.begin(), geordnet.end(), 0) == geordnet.end();
    for (std::size_t t = 1; t < faeden && alles_geordnet; ++t) {
        const std::size_t grenze = n * t / faeden;
        if (grenze > 0 && grenze < n && zahlen[grenze].first < zahlen[grenze - 1].first) alles_geordnet = false;
    }
    if (!alles_geordnet)
        std::stable_sort(zahlen.begin(), zahlen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n; ++i) ev[i] = zahlen[i].second;
    return ev;
}

Auswertungsergebnis auswerten(const std::vector<Ereignis>& ereignisse, const std::vector<Protokollstatus>& status,
                              std::optional<std::int64_t> tage) {
    return auswerten_nach_zeit(nach_zeit(ereignisse), status, tage);
}

Auswertungsergebnis auswerten_nach_zeit(const std::vector<const Ereignis*>& nach_zeit, const std::vector<Protokollstatus>& status,
                              std::optional<std::int64_t> tage) {
    return auswerten_in_bereichen(nach_zeit, status, tage, core::faeden_fuer_eintraege(nach_zeit.size()));
}

Auswertungsergebnis auswerten_in_bereichen(const std::vector<const Ereignis*>& nach_zeit,
                                           const std::vector<Protokollstatus>& status,
                                           std::optional<std::int64_t> tage, std::size_t bereiche) {
    return Auswertung(nach_zeit, status, tage, bereiche).ergebnis();
}

}  // namespace auswertung
}  // namespace nimbo
