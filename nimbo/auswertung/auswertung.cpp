/*
 * Runs the evaluation as a chain of calls and turns its result into JSON. `auswerten` sorts
 * pointers to the entries by time, `auswerten_nach_zeit` picks the number of ranges to count in,
 * and `auswerten_in_bereichen` counts and then derives day axis, spikes and findings. Callers can
 * enter at each of the three stages, and each one hands on to the next. The `to_json` functions
 * only read the finished result, and the order in which they add keys is the order in which the
 * report's `ergebnis_text` writes them.
 */
#include "nimbo/auswertung/auswertung.h"

#include <string>
#include <utility>

#include "core/parallel.h"
#include "findings/befund.h"
#include "nimbo/auswertung/schritte.h"
#include "nimbo/auswertung/zaehlung.h"

namespace nimbo {

namespace json = boost::json;
using befunde::Ampel;

namespace {

// Levels with a count of zero are written too, so a reader can rely on all three keys.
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
    // With key "stunde", value 7 and counts 2, 1, 0 the row becomes {"stunde": 7, "Fehler": 2,
    // "Warnung": 1, "Info": 0}.
    json::object o;
    o.reserve(4);
    o.emplace(schluessel, std::move(wert));
    o.emplace(STUFE_FEHLER, z.fehler);
    o.emplace(STUFE_WARNUNG, z.warnung);
    o.emplace(STUFE_INFO, z.info);
    return o;
}

// An unset text becomes null rather than a missing key or an empty string, so the set of keys
// stays the same for every result.
json::value wahlweise(const std::optional<std::string>& t) {
    return t ? json::value(*t) : json::value(nullptr);
}

}  // namespace

// The comparison is exact, including case. Since an unknown word is dropped silently, `summe()`
// can be smaller than the number of calls.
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

// Boost.JSON objects keep insertion order, so moving an `emplace` here moves the key in the
// output. The lists are built as locals and moved in, which avoids copying whole tables.
json::object to_json(const Auswertungsergebnis& erg) {
    json::object o;
    o.reserve(12);
    o.emplace("anzahl", erg.anzahl);
    o.emplace("stufen", stufen_json(erg.stufen));

    json::object je_quelle;
    je_quelle.reserve(erg.je_quelle.size());
    // `emplace` leaves an existing key untouched: if a source id occurred twice, only its first
    // counts would appear. The list must therefore hold each source once.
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
        spitzen.push_back(json::object{{"tag", s.tag}, {"anzahl", s.anzahl}, {"median", auswertung::median_json(s.median)}});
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

    // Accounts and series become objects with named members, while each address becomes a bare
    // two-element array; readers have to treat the lists differently.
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

    // Both keys are present even for a run without times; they then hold null.
    json::object zeitraum;
    zeitraum.emplace("von", wahlweise(erg.zeitraum.von));
    zeitraum.emplace("bis", wahlweise(erg.zeitraum.bis));
    o.emplace("zeitraum", std::move(zeitraum));
    return o;
}

namespace auswertung {

// The record is filled by position, and all members but `ampel` are built as strings. Swapping two
// text arguments would still compile and put the texts under the wrong keys. The views are copied,
// so they need to live only for the call.
Befund befund(std::string_view titel, std::string_view objekt, Ampel ampel,
              std::string_view bereich, std::string_view begruendung, std::string_view empfehlung) {
    return befunde::zugeschnitten(Befund{std::string(ADDON), std::string(titel), std::string(objekt), ampel,
                                         std::string(bereich), std::string(begruendung), std::string(empfehlung)});
}

// The sorted list holds pointers into `ereignisse`, so that vector must stay alive and unchanged
// until the call returns.
Auswertungsergebnis auswerten(const std::vector<Ereignis>& ereignisse, const std::vector<Protokollstatus>& status,
                              std::optional<std::int64_t> tage) {
    return auswerten_nach_zeit(nach_zeit(ereignisse), status, tage);
}

// Only the number of ranges is decided here, from the number of entries; it affects speed, not the
// result.
Auswertungsergebnis auswerten_nach_zeit(const std::vector<const Ereignis*>& nach_zeit, const std::vector<Protokollstatus>& status,
                              std::optional<std::int64_t> tage) {
    return auswerten_in_bereichen(nach_zeit, status, tage, core::faeden_fuer_eintraege(nach_zeit.size()));
}

// The order of the steps matters: spikes are looked for on the finished day axis, so `verlauf` has
// to be set before `spitzen`. The findings come last because `befunde_bilden` is handed the result
// with status, counts, axis and spikes already in place. An unset `tage` is passed on as 0, so
// both mean the same.
Auswertungsergebnis auswerten_in_bereichen(const std::vector<const Ereignis*>& nach_zeit,
                                           const std::vector<Protokollstatus>& status,
                                           std::optional<std::int64_t> tage, std::size_t bereiche) {
    Teilzaehlung zaehlung = alle_zaehlen(nach_zeit, bereiche);
    Auswertungsergebnis erg;
    erg.status = status;
    zahlen_eintragen(zaehlung, erg);
    erg.verlauf = tagesachse(zaehlung.tage, tage.value_or(0));
    erg.spitzen = spitzen(erg.verlauf);
    befunde_bilden(erg, zaehlung);
    return erg;
}

}  // namespace auswertung
}  // namespace nimbo
