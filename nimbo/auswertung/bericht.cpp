#include "nimbo/auswertung/bericht.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>

#include "core/csv.h"
#include "core/datei.h"
#include "core/html.h"
#include "core/json.h"
#include "core/parallel.h"
#include "core/textform.h"
#include "core/threadzahl.h"
#include "core/zahlen.h"
#include "nimbo/version.h"

namespace nimbo::bericht {

namespace json = boost::json;

namespace {

// ---- text forms ------------------------------------------------------------------------------

using core::ganz_text;

using core::html_escape;

using core::text_von;

std::string_view ampelfarbe(befunde::Ampel ampel) {
    for (const Ampelfarbe& a : AMPELFARBEN)
        if (a.ampel == ampel) return a.farbe;
    return {};
}

std::string_view stufenfarbe(std::string_view stufe) {
    for (const Stufenfarbe& s : STUFENFARBEN)
        if (s.stufe == stufe) return s.farbe;
    return {};
}

// ---- page ------------------------------------------------------------------------------------

constexpr std::string_view STIL =
    ":root{--bg:#f6f8fb;--fg:#1d1d1f;--card:#fff;--line:#dadce0;--mut:#5f6368}\n"
    "@media screen and (prefers-color-scheme:dark){:root{--bg:#16181c;--fg:#e8eaed;--card:#202327;--line:#3c4043;"
    "--mut:#9aa0a6}}\n"
    "body{font:14px/1.5 \"Segoe UI\",system-ui,sans-serif;margin:0;padding:16px;background:var(--bg);"
    "color:var(--fg)}\n"
    "main{max-width:1100px;margin:auto}\n"
    "h1{font-size:22px;margin:0 0 4px}\n"
    "h2{font-size:17px;margin:24px 0 8px}\n"
    ".mut{color:var(--mut)}\n"
    ".k{display:flex;flex-direction:row;gap:12px;flex-wrap:wrap}\n"
    ".k div{background:var(--card);border:1px solid var(--line);border-radius:8px;padding:10px 14px;"
    "min-width:120px}\n"
    ".k b{display:block;font-size:22px}\n"
    "table{width:100%;border-collapse:collapse;background:var(--card);border:1px solid var(--line)}\n"
    "td,th{padding:6px 8px;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}\n"
    ".n{text-align:right}\n"
    ".amp{color:#fff;border-radius:4px;padding:1px 8px;font-size:12px}\n"
    ".wrap{overflow-x:auto}\n"
    ".chart{display:flex;align-items:flex-end;gap:2px;height:140px;background:var(--card);"
    "border:1px solid var(--line);padding:6px}\n"
    ".bar{flex:1;display:flex;flex-direction:column-reverse;height:100%}\n"
    ".bar i{display:block}\n"
    ".achse{display:flex;justify-content:space-between;color:var(--mut);font-size:12px}\n"
    "code{font-size:12px}\n"
    // Paper: light whatever the viewer's scheme, every table within the page width, nothing that
    // belongs together split by a page break, and the colours that carry meaning printed.
    "@media print{\n"
    ":root{color-scheme:light}\n"
    "body{padding:0;background:#fff}\n"
    "main{max-width:none}\n"
    "h2{break-after:avoid;page-break-after:avoid}\n"
    ".k{gap:8px}\n"
    ".k div{flex:1 1 100px;min-width:0;padding:6px 10px}\n"
    ".k div,.chart,tr{break-inside:avoid;page-break-inside:avoid}\n"
    ".chart+.achse{break-before:avoid;page-break-before:avoid}\n"
    ".wrap{overflow:visible}\n"
    "thead{display:table-header-group}\n"
    "table{font-size:12px}\n"
    "td,th{padding:4px 6px;overflow-wrap:break-word}\n"
    ".amp,.bar i{print-color-adjust:exact;-webkit-print-color-adjust:exact}\n"
    "}\n";

constexpr std::string_view SCHLUSS =
    "Nur lesend über die offizielle Matrix42-API bzw. die gewählte Quelle. Enthält keine Zugangsdaten. "
    "Protokolle mit Personenbezug (Anmeldungen) nur zweckgebunden weitergeben; mit --pseudonym werden "
    "Konten/IP-Adressen durch Kürzel ersetzt.";

struct Balken {
    std::string schluessel;   // the entry's key value as text
    const Stufenzahlen* zahlen;
};

std::string _balken(const std::vector<Balken>& verlauf) {
    if (verlauf.empty()) return "<p class=\"leer\">Keine Einträge mit Datum.</p>\n";
    std::int64_t mx = 0;
    for (const Balken& b : verlauf) mx = std::max(mx, b.zahlen->summe());
    if (mx == 0) mx = 1;
    const auto segment = [mx](std::string& h, std::int64_t anzahl, std::string_view farbe) {
        h.append("<i style=\"height:")
            .append(core::punkt_text(static_cast<double>(anzahl) / static_cast<double>(mx) * 100.0, 1))
            .append("%;background:")
            .append(farbe)
            .append("\"></i>");
    };
    std::string h = "<div class=\"chart\">";
    for (const Balken& b : verlauf) {
        const Stufenzahlen& z = *b.zahlen;
        h.append("<div class=\"bar\" title=\"")
            .append(html_escape(b.schluessel + ": Fehler " + ganz_text(z.fehler) + ", Warnungen " +
                                ganz_text(z.warnung) + ", Info " + ganz_text(z.info)))
            .append("\">");
        segment(h, z.info, stufenfarbe(STUFE_INFO));
        segment(h, z.warnung, stufenfarbe(STUFE_WARNUNG));
        segment(h, z.fehler, stufenfarbe(STUFE_FEHLER));
        h += "</div>";
    }
    h.append("</div>\n<div class=\"achse\"><span>")
        .append(html_escape(verlauf.front().schluessel))
        .append("</span><span>")
        .append(html_escape(verlauf.back().schluessel))
        .append("</span></div>\n");
    return h;
}

void karte(std::string& h, std::string_view label, std::int64_t wert, std::string_view farbe = {}) {
    h.append("<div><span class=\"mut\">").append(html_escape(label)).append("</span><b");
    if (!farbe.empty()) h.append(" style=\"color:").append(farbe).append("\"");
    h.append(">").append(ganz_text(wert)).append("</b></div>\n");
}

// In its own thead, so that a printed table repeats its header on every page.
void kopfzeile(std::string& h, std::initializer_list<std::string_view> zellen) {
    h += "<thead><tr>";
    for (std::string_view z : zellen) h.append("<th>").append(html_escape(z)).append("</th>");
    h += "</tr></thead>\n";
}

void zelle(std::string& h, std::string_view text) { h.append("<td>").append(html_escape(text)).append("</td>"); }

void zahlzelle(std::string& h, std::int64_t n) { h.append("<td class=\"n\">").append(ganz_text(n)).append("</td>"); }

void keine(std::string& h, int spalten) {
    h.append("<tr><td colspan=\"").append(ganz_text(spalten)).append("\">keine</td></tr>\n");
}

}  // namespace

std::string html(const Auswertungsergebnis& erg, const json::object& meta) {
    std::string h;
    h.reserve(16384 + 256 * (erg.verlauf.size() + erg.befunde.size() + erg.top.size() + erg.status.size()));
    h.append("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
             "<title>tarvik Log-Auswertung</title>\n<style>\n")
        .append(STIL)
        .append("</style>\n</head>\n<body>\n<main>\n");

    const std::string kunde = text_von(meta, "kunde");
    h += "<h1>tarvik Log-Auswertung";
    if (!kunde.empty()) h.append(" – ").append(html_escape(kunde));
    h += "</h1>\n";

    h.append("<p class=\"mut\">Quelle: ")
        .append(html_escape(text_von(meta, "quelle")))
        .append(" · Zeitraum ")
        .append(erg.zeitraum.von ? html_escape(*erg.zeitraum.von) : "–")
        .append(" bis ")
        .append(erg.zeitraum.bis ? html_escape(*erg.zeitraum.bis) : "–")
        .append(" (UTC) · erstellt ")
        .append(html_escape(text_von(meta, "erstellt")))
        .append(" · nimbo ")
        .append(html_escape(VERSION))
        .append("</p>\n");

    h += "<h2>Überblick</h2>\n<div class=\"k\">\n";
    karte(h, "Einträge", erg.anzahl);
    karte(h, "Fehler", erg.stufen.fehler, stufenfarbe(STUFE_FEHLER));
    karte(h, "Warnungen", erg.stufen.warnung, stufenfarbe(STUFE_WARNUNG));
    karte(h, "Fehl-Anmeldungen", erg.anmeldungen.fehlgeschlagen);
    karte(h, "Workflow-Abbrüche", erg.workflow_abbrueche);
    karte(h, "Fehlerspitzen", static_cast<std::int64_t>(erg.spitzen.size()));
    h += "</div>\n";

    // Findings by colour, most urgent first.
    std::vector<const Befund*> geordnet;
    geordnet.reserve(erg.befunde.size());
    for (const Befund& b : erg.befunde) geordnet.push_back(&b);
    std::stable_sort(geordnet.begin(), geordnet.end(), [](const Befund* x, const Befund* y) {
        return befunde::rang(x->ampel) < befunde::rang(y->ampel);
    });
    h += "<h2>Befunde</h2>\n<div class=\"wrap\"><table>\n";
    kopfzeile(h, {"Ampel", "Befund", "Bereich", "Begründung", "Empfehlung"});
    for (const Befund* b : geordnet) {
        h.append("<tr><td><span class=\"amp\" style=\"background:")
            .append(ampelfarbe(b->ampel))
            .append("\">")
            .append(html_escape(befunde::wort(b->ampel)))
            .append("</span></td>");
        zelle(h, b->titel);
        zelle(h, b->bereich);
        zelle(h, b->begruendung);
        zelle(h, b->empfehlung);
        h += "</tr>\n";
    }
    h += "</table></div>\n";

    std::vector<Balken> balken;
    balken.reserve(erg.verlauf.size());
    for (const Tageszahlen& t : erg.verlauf) balken.push_back({t.tag, &t.zahlen});
    h.append("<h2>Verlauf je Tag</h2>\n").append(_balken(balken));
    balken.clear();
    for (const Stundenzahlen& s : erg.stunden) balken.push_back({ganz_text(s.stunde), &s.zahlen});
    h.append("<h2>Tageszeit (Stunde, UTC)</h2>\n").append(_balken(balken));

    h += "<h2>Häufigste Fehler und Warnungen</h2>\n<div class=\"wrap\"><table>\n";
    kopfzeile(h, {"Anzahl", "Stufe", "Quelle", "Beispiel", "zuletzt"});
    for (std::size_t i = 0; i < erg.top.size() && i < 25; ++i) {
        const Fehlergruppe& g = erg.top[i];
        h += "<tr>";
        zahlzelle(h, g.anzahl);
        const std::string_view farbe = stufenfarbe(g.stufe);
        h += "<td";
        if (!farbe.empty()) h.append(" style=\"color:").append(farbe).append("\"");
        h.append(">").append(html_escape(g.stufe)).append("</td>");
        zelle(h, g.quelle);
        zelle(h, g.beispiel);
        zelle(h, g.zuletzt ? std::string_view(*g.zuletzt) : std::string_view());
        h += "</tr>\n";
    }
    if (erg.top.empty()) keine(h, 5);
    h += "</table></div>\n";

    h += "<h2>Fehlgeschlagene Anmeldungen je Konto</h2>\n<div class=\"wrap\"><table>\n";
    kopfzeile(h, {"Konto", "Anzahl"});
    for (std::size_t i = 0; i < erg.anmeldungen.konten.size() && i < 10; ++i) {
        h += "<tr>";
        zelle(h, erg.anmeldungen.konten[i].konto);
        zahlzelle(h, erg.anmeldungen.konten[i].anzahl);
        h += "</tr>\n";
    }
    if (erg.anmeldungen.konten.empty()) keine(h, 2);
    h += "</table></div>\n";

    h += "<h2>Gelesene Protokolle</h2>\n<div class=\"wrap\"><table>\n";
    kopfzeile(h, {"Protokoll", "Datendefinition", "Status", "Zeilen", "Hinweis"});
    for (const Protokollstatus& s : erg.status) {
        h += "<tr>";
        zelle(h, s.titel);
        h.append("<td><code>").append(html_escape(s.dd)).append("</code></td>");
        zelle(h, s.status);
        zahlzelle(h, s.zeilen);
        zelle(h, s.hinweis);
        h += "</tr>\n";
    }
    h += "</table></div>\n";

    h.append("<p class=\"mut\">").append(html_escape(SCHLUSS)).append("</p>\n</main>\n</body>\n</html>\n");
    return h;
}

std::string ergebnis_text(const Auswertungsergebnis& erg, const json::object& meta) {
    std::string text;
    core::JsonObjektText aus(text, core::JsonForm::eingerueckt(1));
    aus.feld("addon", json::value("nimbo"));
    aus.feld("version", json::value(VERSION));
    aus.feld("meta", meta);
    for (const auto& [schluessel, wert] : to_json(erg)) aus.feld(schluessel, wert);
    aus.beenden();
    return text;
}

std::string befunde_text(const Auswertungsergebnis& erg) {
    json::array liste;
    liste.reserve(erg.befunde.size());
    for (const Befund& b : erg.befunde) liste.push_back(to_json(b));
    return core::json_text(liste, core::JsonForm::eingerueckt(1));
}

namespace {

// Rows of one piece of the table: about a megabyte of text, large enough that handing a piece
// over costs nothing beside making it, small enough that the pieces in flight stay a few
// megabytes however long the table is.
constexpr std::size_t ZEILEN_JE_STUECK = 4096;
// Pieces each thread may have made ahead of the one being written.
constexpr std::size_t STUECKE_JE_FADEN = 2;
constexpr std::size_t VORAUS = 8;

// In time order the entries are visited out of their places in memory; each is requested a few
// rows ahead (it spans several cache lines), so the waits for memory overlap.
void eintrag_vorausladen(const std::vector<const Ereignis*>& ev, std::size_t i, std::size_t bis) {
    if (i >= bis) return;
    // Every cache line the entry touches, also the last one when it does not start on a line.
    const std::uintptr_t anfang = reinterpret_cast<std::uintptr_t>(ev[i]);
    for (std::uintptr_t zeile = anfang & ~std::uintptr_t{63}; zeile < anfang + sizeof(Ereignis); zeile += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(zeile));
}

// All lines of a text that lies apart on the heap.
void text_vorausladen(std::string_view t) {
    const std::uintptr_t anfang = reinterpret_cast<std::uintptr_t>(t.data());
    for (std::uintptr_t zeile = anfang & ~std::uintptr_t{63}; zeile < anfang + t.size(); zeile += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(zeile));
}

// The rows [von, bis) of the table appended to `text`.
void zeilen_anhaengen(std::string& text, const std::vector<const Ereignis*>& ev, std::size_t von, std::size_t bis) {
    for (std::size_t i = von; i < std::min(bis, von + VORAUS); ++i) eintrag_vorausladen(ev, i, bis);
    std::array<std::string_view, std::size(CSV_SPALTEN)> zellen;
    for (std::size_t i = von; i < bis; ++i) {
        const Ereignis* e = ev[i];
        eintrag_vorausladen(ev, i + 2 * VORAUS, bis);
        // The texts lie apart from their entries on the heap: they are requested once their
        // entry is there.
        if (i + VORAUS < bis) {
            const Ereignis* v = ev[i + VORAUS];
            for (std::string_view t : {v->zeit_text(), std::string_view(v->art), std::string_view(v->text), v->objekt_text()})
                text_vorausladen(t);
        }
        zellen = {e->zeit_text(), e->zeit_geschaetzt ? "ja" : "nein", e->stufe, e->quelle, e->art, e->text,
                  e->objekt_text(), e->wer_text(), e->ip_text(), e->id};
        core::csv_zeile_anhaengen(text, zellen);
    }
}

std::string csv_kopf() {
    std::string kopf(core::CSV_BOM);
    std::array<std::string_view, std::size(CSV_SPALTEN)> zellen;
    std::copy(std::begin(CSV_SPALTEN), std::end(CSV_SPALTEN), zellen.begin());
    core::csv_zeile_anhaengen(kopf, zellen);
    return kopf;
}

// The event table handed to `abnehmer` piece by piece, in order: the header, then the rows in
// time order. With many rows the pieces are made on several threads while the calling thread
// hands the finished ones on in order; the pieces made run at most STUECKE_JE_FADEN per thread
// ahead of the one handed on, so the text in flight stays small. The threads only read the
// entries. The pieces are the same rows in the same order for any number of threads; only who
// makes them differs.
void tabelle_in_stuecken(const std::vector<const Ereignis*>& ev, const std::function<void(std::string_view)>& abnehmer) {
    abnehmer(csv_kopf());
    const std::size_t n = ev.size();
    const std::size_t stuecke = (n + ZEILEN_JE_STUECK - 1) / ZEILEN_JE_STUECK;
    const auto zeilen_von = [n](std::size_t s) { return std::min(n, s * ZEILEN_JE_STUECK); };
    const std::size_t faeden = std::min(core::faeden_fuer_eintraege(n), stuecke);
    core::geordnet_erzeugen(
        stuecke, faeden > 1 ? faeden : 0, faeden * STUECKE_JE_FADEN,
        [&](std::size_t s, std::string& text) { zeilen_anhaengen(text, ev, zeilen_von(s), zeilen_von(s + 1)); },
        [&](std::size_t, std::string& text) { abnehmer(text); });
}

}  // namespace

std::string ereignisse_csv(const std::vector<Ereignis>& ereignisse) {
    std::string text;
    tabelle_in_stuecken(auswertung::nach_zeit(ereignisse), [&text](std::string_view teil) { text.append(teil); });
    return text;
}

Berichtsdateien schreiben(const Auswertungsergebnis& erg, const std::vector<Ereignis>& ereignisse,
                          const json::object& meta, const std::filesystem::path& ordner) {
    return schreiben_nach_zeit(erg, auswertung::nach_zeit(ereignisse), meta, ordner);
}

Berichtsdateien schreiben_nach_zeit(const Auswertungsergebnis& erg, const std::vector<const Ereignis*>& nach_zeit,
                          const json::object& meta, const std::filesystem::path& ordner) {
    Berichtsdateien pfade{ordner / "log-bericht.html", ordner / "ereignisse.csv", ordner / "ergebnis.json",
                          ordner / "befunde-nimbo.json"};
    // The two JSON files and the page come from the result alone: on a thread of their own they
    // are made while the table is made and written. The files still take their places in the
    // order of the header (the table's temporary file replaces its target only after both JSON
    // files are there, the page after the table), and of two failures the one of the earlier
    // file is reported.
    std::string seite;
    const auto kleine_dateien = [&] {
        core::datei_schreiben(pfade.json, ergebnis_text(erg, meta));
        core::datei_schreiben(pfade.befunde, befunde_text(erg));
        seite = html(erg, meta);
    };
    core::Nebenher nebenher(kleine_dateien, core::thread_zahl() > 1);
    std::exception_ptr fehler_tabelle;
    try {
        core::DateiInTeilen datei(pfade.csv);
        tabelle_in_stuecken(nach_zeit, [&datei](std::string_view teil) { datei.anhaengen(teil); });
        nebenher.warten();
        datei.abschliessen();
    } catch (...) {
        fehler_tabelle = std::current_exception();
    }
    nebenher.warten();
    if (fehler_tabelle) std::rethrow_exception(fehler_tabelle);
    core::datei_schreiben(pfade.html, seite);
    return pfade;
}

}  // namespace nimbo::bericht
