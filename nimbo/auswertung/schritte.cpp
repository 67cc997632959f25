/*
 * Turns the finished tallies of an evaluation into findings, rankings and sign-in lists inside one
 * result object. The steps run in a fixed order and append to the shared findings list, so that
 * order is also the order of the findings. Two steps depend on what came before: the process areas
 * read the titles already reported to avoid doubles, and the closing green finding appears only if
 * the list is still empty. Some steps sort the tallies in place, so their original order is gone
 * afterwards.
 */
#include "nimbo/auswertung/schritte.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/textform.h"
#include "core/zahlen.h"
#include "core/zeit.h"
#include "findings/befund.h"

namespace nimbo::auswertung {

namespace json = boost::json;
using befunde::Ampel;

namespace {

// Title limit taken from the findings' own field definition, so that titles rebuilt for comparison
// in step 8 are cut to that field's length.
constexpr std::size_t TITEL_GRENZE = befunde::grenze("ZELTA_Titel");

// The most entries within `minuten` minutes, both ends included.
std::int64_t dichteste(std::vector<core::Zeitpunkt>& zeiten, std::int64_t minuten) {
    // Sorts the caller's vector in place; the window below needs ascending times.
    std::sort(zeiten.begin(), zeiten.end());
    const core::Dauer fenster = std::chrono::minutes(minuten);
    std::size_t j = 0, bestes = 0;
    // For each end i, j moves up to the earliest time still inside the window and never goes back.
    // With minutes 0, 5, 7, 10 and a window of 5, the end 10 drops 0, keeps 5 and yields 3. j
    // cannot pass i, since a time's distance to itself is zero. An empty list gives 0.
    for (std::size_t i = 0; i < zeiten.size(); ++i) {
        while (zeiten[i] - zeiten[j] > fenster) ++j;
        bestes = std::max(bestes, i - j + 1);
    }
    return static_cast<std::int64_t>(bestes);
}

// An empty result means the source belongs to no process area, and step 8 then skips the group.
std::string_view bereich_von(std::string_view quelle) {
    if (quelle == "wf_fehler" || quelle == "wf_instanz") return "Workflow";
    if (quelle == "import" || quelle == "import_zeile") return "Datenimport";
    if (quelle == "connector") return "Connector";
    if (quelle == "scan") return "Inventar-Scan";
    return {};
}

// Compares with the exact names bereich_von returns. The last line serves "Inventar-Scan" and
// would also catch an area added there without a case here.
std::string_view empfehlung_von(std::string_view bereich) {
    if (bereich == "Workflow") return "Workflow/Objekt prüfen";
    if (bereich == "Datenimport") return "Importdefinition prüfen";
    if (bereich == "Connector") return "Connector-Lauf prüfen";
    return "Scan-Konfiguration prüfen";
}

using core::ganz_text;

// Step 5: the finding of each spike, naming the day's four largest sources.
void spitzen_melden(Auswertungsergebnis& erg, const Zaehlung<Tag>& tage) {
    // Expects erg.spitzen to be filled already. The result of finden is dereferenced unchecked, so
    // each spike day must exist in the tally.
    for (const Spitze& s : erg.spitzen) {
        // A spike day has counted entries, so it is among the counted days.
        std::vector<std::pair<std::string_view, std::int64_t>> quellen = tage.finden(s.tag)->quellen;
        // Works on a copy, so the day's tally keeps its order. Sources with equal counts stay in
        // tally order: counts 2, 7, 9, 7, 1 are named as 9, 7, 7, 2.
        std::stable_sort(quellen.begin(), quellen.end(),
                         [](const auto& x, const auto& y) { return x.second > y.second; });
        std::string begruendung = ganz_text(s.anzahl) + " Fehler/Warnungen an einem Tag (üblich: " +
                                  core::textform(median_json(s.median)) + "). Quellen: ";
        for (std::size_t k = 0; k < quellen.size() && k < 4; ++k) {
            if (k > 0) begruendung += ", ";
            begruendung.append(quellen[k].first).append(" ").append(ganz_text(quellen[k].second));
        }
        erg.befunde.push_back(befund("Fehlerspitze am " + s.tag, s.tag, Ampel::rot, "Fehlerspitze", begruendung,
                                     "Ursache am Tag prüfen"));
    }
}

// Step 6.
std::vector<Gruppe> gruppen_auswerten(Auswertungsergebnis& erg, const Zaehlung<Gruppe>& gezaehlt) {
    std::vector<Gruppe> liste;
    liste.reserve(gezaehlt.eintraege().size());
    // Copies the groups in tally order, which is the order step 8 later reports them in. The
    // copies still point to the entries through erstes and letztes, so the entries must outlive
    // them.
    for (const auto& [schluessel, g] : gezaehlt.eintraege()) liste.push_back(g);

    // Ranks by pointer to leave `liste` in tally order. The pointers refer into `liste`, which
    // must not grow or be reordered while they are used.
    std::vector<const Gruppe*> nach_groesse;
    nach_groesse.reserve(liste.size());
    for (const Gruppe& g : liste) nach_groesse.push_back(&g);
    std::stable_sort(nach_groesse.begin(), nach_groesse.end(),
                     [](const Gruppe* x, const Gruppe* y) { return x->anzahl > y->anzahl; });

    for (const Gruppe* g : nach_groesse) {
        const std::string_view stufe = g->fehler ? STUFE_FEHLER : STUFE_WARNUNG;
        // The ranking stops at 50 entries, but the loop goes on: a group further down can still be
        // frequent enough for a finding.
        if (erg.top.size() < 50) {
            Fehlergruppe f;
            f.schluessel = g->erstes->schluessel;
            f.anzahl = g->anzahl;
            f.stufe = stufe;
            f.quelle = g->erstes->quelle_titel;
            f.art = g->erstes->art;
            // Key, source and kind come from the first entry of the group, the example text from
            // the latest.
            f.beispiel = g->letztes->text;
            if (!g->erstmals.empty()) {
                f.erstmals = std::string(g->erstmals);
                f.zuletzt = std::string(g->zuletzt);
            }
            erg.top.push_back(std::move(f));
        }
        // Repeated sign-in failures are left to step 7, which judges them per account; they still
        // count for the ranking above.
        if (g->anzahl < WIEDERHOLT_AB || g->erstes->quelle == "login") continue;
        std::string begruendung = ganz_text(g->anzahl) + "×";
        if (!g->erstmals.empty())
            begruendung.append(" zwischen ").append(g->erstmals).append(" und ").append(g->zuletzt);
        else
            begruendung += " (Zeitpunkt in Matrix42 nicht gespeichert)";
        begruendung.append(": ").append(g->letztes->text);
        erg.befunde.push_back(befund("Wiederholt: " + g->erstes->art, g->letztes->text,
                                     g->fehler ? Ampel::rot : Ampel::gelb, g->erstes->quelle_titel, begruendung,
                                     "Dauerhafte Ursache beheben"));
    }
    return liste;
}

// Step 7.
void anmeldungen_auswerten(Auswertungsergebnis& erg, Zaehlung<Konto>& konten, Zaehlung<std::int64_t>& ips) {
    Anmeldungen& a = erg.anmeldungen;
    for (auto& [name, k] : konten.eintraege()) {
        const std::int64_t bestes = dichteste(k.zeiten, LOGIN_SERIE.minuten);
        // The series test comes first and the total only in the else branch, so an account gets at
        // most one finding, red before yellow.
        if (bestes >= LOGIN_SERIE.anzahl) {
            a.serien.push_back({std::string(name), bestes, k.fehlgeschlagen});
            // States the densest window first, then the total. With 12 in the window, 30 overall
            // and 2 addresses, the text ends "(30 gesamt, von 2 IP-Adresse(n))."; without
            // addresses that clause is dropped.
            std::string begruendung = ganz_text(bestes) + " fehlgeschlagene Anmeldungen in " +
                                      ganz_text(LOGIN_SERIE.minuten) + " Minuten (" + ganz_text(k.fehlgeschlagen) +
                                      " gesamt";
            if (!k.ips.empty())
                begruendung += ", von " + ganz_text(static_cast<std::int64_t>(k.ips.size())) + " IP-Adresse(n)";
            begruendung += ").";
            erg.befunde.push_back(befund("Anmeldeserie: " + std::string(name), name, Ampel::rot, "Anmeldungen",
                                         begruendung, "Konto prüfen, ggf. sperren"));
        } else if (k.fehlgeschlagen >= LOGIN_SUMME) {
            erg.befunde.push_back(befund("Fehlgeschlagene Anmeldungen: " + std::string(name), name, Ampel::gelb,
                                         "Anmeldungen",
                                         ganz_text(k.fehlgeschlagen) + " fehlgeschlagene Anmeldungen im Zeitraum.",
                                         "Mit Benutzer klären"));
        }
    }
    auto& kl = konten.eintraege();
    // Reorders the tally itself, after the loop above has emitted findings and series in tally
    // order. The lists take the 20 accounts and 10 addresses with the highest counts, whether or
    // not they led to a finding.
    std::stable_sort(kl.begin(), kl.end(),
                     [](const auto& x, const auto& y) { return x.second.fehlgeschlagen > y.second.fehlgeschlagen; });
    for (std::size_t i = 0; i < kl.size() && i < 20; ++i)
        a.konten.push_back({std::string(kl[i].first), kl[i].second.fehlgeschlagen});
    auto& il = ips.eintraege();
    std::stable_sort(il.begin(), il.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    for (std::size_t i = 0; i < il.size() && i < 10; ++i) a.ips.push_back({std::string(il[i].first), il[i].second});
}

// Step 8.
void prozessbereiche_auswerten(Auswertungsergebnis& erg, const std::vector<Gruppe>& gruppen) {
    std::unordered_set<std::string> schon;
    // Collected once before the loop, so titles added by this step do not suppress later groups.
    for (const Befund& b : erg.befunde) schon.insert(b.titel);
    for (const Gruppe& g : gruppen) {
        const std::string_view bereich = bereich_von(g.erstes->quelle);
        if (bereich.empty()) continue;
        // A frequent group is skipped if step 6 already reported it. Its title is cut the same way
        // before the lookup, otherwise a long one would not match. Groups below the threshold are
        // always reported here, even as single entries.
        if (g.anzahl >= WIEDERHOLT_AB && schon.contains(befunde::zugeschnitten("Wiederholt: " + g.erstes->art, TITEL_GRENZE)))
            continue;
        const Ereignis& letztes = *g.letztes;
        // Without an object in the latest entry, the title falls back to the kind of entry and the
        // object field to the entry's text.
        const std::string_view x = letztes.objekt_text().empty() ? std::string_view(g.erstes->art)
                                                                  : letztes.objekt_text();
        const std::string_view objekt =
            letztes.objekt_text().empty() ? std::string_view(letztes.text) : letztes.objekt_text();
        std::string begruendung = ganz_text(g.anzahl) + "× (zuletzt ";
        begruendung.append(g.zuletzt.empty() ? std::string_view("Zeit unbekannt") : g.zuletzt);
        begruendung.append("): ").append(letztes.text);
        erg.befunde.push_back(befund(std::string(bereich) + ": " + std::string(x), objekt,
                                     g.fehler ? Ampel::rot : Ampel::gelb, bereich, begruendung,
                                     empfehlung_von(bereich)));
    }
}

// Step 10.
void loeschungen_auswerten(Auswertungsergebnis& erg, Zaehlung<std::vector<core::Zeitpunkt>>& je_konto) {
    // The list is not const because dichteste sorts each account's times. An account gives one
    // finding, with the count of its densest window rather than its total.
    for (auto& [name, zeiten] : je_konto.eintraege()) {
        const std::int64_t bestes = dichteste(zeiten, LOESCH_SERIE.minuten);
        if (bestes < LOESCH_SERIE.anzahl) continue;
        erg.befunde.push_back(befund("Massenlöschung: " + std::string(name), name, Ampel::gelb,
                                     "Änderungshistorie",
                                     ganz_text(bestes) + " Löschungen in " + ganz_text(LOESCH_SERIE.minuten) + " Minuten.",
                                     "Löschung bestätigen lassen"));
    }
}

// Step 11.
void unlesbare_melden(Auswertungsergebnis& erg) {
    for (const Protokollstatus& s : erg.status) {
        // Other states give no finding. The hint serves as the reason, and the bare status stands
        // in when it is empty.
        if (s.status != STATUS_KEINE_RECHTE && s.status != STATUS_FEHLER) continue;
        erg.befunde.push_back(befund("Protokoll nicht lesbar: " + s.titel, s.dd, Ampel::grau, "Abdeckung",
                                     s.hinweis.empty() ? s.status : s.hinweis,
                                     "Leserecht für API-Benutzer"));
    }
}

}  // namespace

void befunde_bilden(Auswertungsergebnis& erg, Teilzaehlung& zaehlung) {
    spitzen_melden(erg, zaehlung.tage);
    const std::vector<Gruppe> gruppen = gruppen_auswerten(erg, zaehlung.gruppen);
    anmeldungen_auswerten(erg, zaehlung.konten, zaehlung.ips);
    prozessbereiche_auswerten(erg, gruppen);
    loeschungen_auswerten(erg, zaehlung.loeschungen);
    unlesbare_melden(erg);
    // Must stay last: any finding, even a grey one about an unreadable log, prevents the
    // all-clear.
    if (erg.befunde.empty())
        erg.befunde.push_back(befund("Keine Auffälligkeiten", "Protokolle", Ampel::gruen, "Gesamt",
                                     ganz_text(erg.anzahl) + " Einträge geprüft, keine Spitzen, Serien oder wiederholten Fehler.",
                                     "Keine Maßnahme nötig"));
}

}  // namespace nimbo::auswertung
