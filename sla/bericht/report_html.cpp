// The HTML report: one function per part of the page, in the order the page shows them.
#include <algorithm>
#include <tuple>

#include "core/html.h"
#include "core/json.h"
#include "core/text.h"
#include "core/zahlen.h"
#include "findings/ampel.h"
#include "sla/bericht/report.h"
#include "sla/bericht/report_form.h"

namespace sla {

using namespace report_form;

namespace {

// The dark colours are for the screen only: paper stays light whatever the viewer's scheme. In
// print every table fits the page width, rows, boxes and charts stay whole and with their
// headings, table headers repeat on every page, and the colours that carry meaning print.
const char* const STIL = R"css(:root{--ink:#1d1d1f;--muted:#5f6368;--line:#dadce0;--red:#c5221f;--yellow:#e8a600;--green:#188038;--grey:#9aa0a6;--blue:#1a73e8;--teal:#12857a;--bg:#fff;--notes:#fff8e1;color-scheme:light dark}
@media screen and (prefers-color-scheme:dark){:root{--ink:#e8eaed;--muted:#9aa0a6;--line:#3c4043;--bg:#202124;--notes:#3a3320;--blue:#8ab4f8;--teal:#4ecdc4}}
*{box-sizing:border-box}
html{background:var(--bg)}
body{font:14px/1.5 system-ui,"Segoe UI",sans-serif;color:var(--ink);background:var(--bg);max-width:1100px;margin:32px auto;padding:0 16px}
h1{font-size:24px;margin:0 0 4px}
h2{font-size:17px;margin:32px 0 8px}
h3{font-size:14px;margin:0 0 4px}
.meta{color:var(--muted)}
.kpis{display:flex;flex-wrap:wrap;gap:16px;margin:20px 0}
.kpi{border:1px solid var(--line);border-radius:8px;padding:12px 16px;min-width:140px;color:var(--muted)}
.kpi b{display:block;font-size:26px;font-weight:700;color:var(--ink);line-height:1.3}
.bar{display:flex;height:14px;border-radius:7px;overflow:hidden;background:var(--line);margin:8px 0}
.seg{display:block;height:100%}
.seg.red,.dot.red{background:var(--red)}
.seg.yellow,.dot.yellow{background:var(--yellow)}
.seg.green,.dot.green{background:var(--green)}
.seg.grey,.dot.grey{background:var(--grey)}
.dot.reaktion{background:var(--blue)}
.dot.loesung{background:var(--teal)}
.legend{list-style:none;display:flex;flex-wrap:wrap;gap:16px;padding:0;margin:4px 0 16px}
.dot{display:inline-block;width:10px;height:10px;border-radius:50%;margin-right:6px}
.notes{background:var(--notes);border-radius:8px;padding:12px 16px;margin:16px 0}
.notes ul{margin:0;padding-left:20px}
.scroll{overflow-x:auto}
table{width:100%;border-collapse:collapse}
th,td{padding:8px;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
th{font-size:12px;color:var(--muted);font-weight:600}
.num{text-align:right;white-space:nowrap}
.sub{font-size:12px;color:var(--muted)}
.muted{color:var(--muted)}
.good{color:var(--green)}
.warn{color:var(--yellow)}
.bad{color:var(--red)}
.befunde td:first-child{white-space:nowrap}
.befunde td:nth-child(2){min-width:180px}
.befunde td:nth-child(4){min-width:150px}
.act{font-weight:600}
.act.red{color:var(--red)}
.act.yellow{color:var(--yellow)}
.chart{display:flex;align-items:flex-end;gap:6px;height:140px;overflow-x:auto;border-bottom:1px solid var(--line);padding-top:4px}
.col{flex:1 0 26px;min-width:26px;height:100%;display:flex;flex-direction:column;align-items:center;justify-content:flex-end}
.bars{display:flex;align-items:flex-end;justify-content:center;gap:2px;width:100%;height:120px}
.b{display:block;width:40%;max-width:14px;border-radius:2px 2px 0 0}
.b.reaktion{background:var(--blue)}
.b.loesung{background:var(--teal)}
.lbl{font-size:10px;color:var(--muted);line-height:16px;white-space:nowrap}
.note{color:var(--muted);font-size:12px;margin-top:32px}
@media print{
:root{color-scheme:light}
html,body{background:#fff}
body{margin:0;max-width:none;padding:0}
h2{margin-top:20px}
h2,h3,h2+p{break-after:avoid;page-break-after:avoid}
.kpis{gap:8px;margin:12px 0}
.kpi{flex:1 1 110px;min-width:0;padding:8px 10px}
.kpi b{font-size:20px}
.kpi,.notes li,.legend,.chart,tr{break-inside:avoid;page-break-inside:avoid}
.chart+.legend{break-before:avoid;page-break-before:avoid}
.scroll,.chart{overflow:visible}
thead{display:table-header-group}
table{font-size:11px}
th,td{padding:4px 5px;overflow-wrap:break-word}
th{font-size:10px}
.sub{font-size:10px}
.num .sub{white-space:normal}
.befunde td:nth-child(2){min-width:130px}
.befunde td:nth-child(4){min-width:110px}
.chart{gap:2px}
.col{flex:1 1 0;min-width:0}
.lbl{font-size:8px}
.seg,.dot,.b,.good,.warn,.bad,.act{print-color-adjust:exact;-webkit-print-color-adjust:exact}
}
)css";

// CSS lengths want a decimal point; the comma form of the core is the fixed-decimal source.
std::string css_prozent(double wert, int stellen) {
    // For example, 33.333 with two decimals becomes "33,33" and then "33.33%". With the comma left
    // in, a browser would drop the whole width declaration.
    std::string t = core::komma_text(wert, stellen);
    std::replace(t.begin(), t.end(), ',', '.');
    return t + "%";
}

// Quote without decimals plus " %", or "–" when nothing was measured.
std::string quote_oder_strich(const Statistik& s) { return s.quote ? quote_text(*s.quote) + " %" : "–"; }

// Leaves `html` and `body` open; fuss closes them. It therefore has to be the first part written,
// and fuss the last.
void kopf(Html& h) {
    h << "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>SLA-Reaktionszeit-Bericht</title>\n<style>\n"
      << STIL << "</style>\n</head>\n<body>\n<h1>SLA-Reaktionszeit-Bericht</h1>\n";
}

// An empty customer name drops out together with its separator. A missing start date is shown as a
// dash, so the sentence about the period stays complete.
void meta_zeile(Html& h, const Result& r, std::string_view kunde) {
    h << "<div class=\"meta\">";
    if (!kunde.empty()) h << html_escape(kunde) << " &middot; ";
    h << "Stichtag " << html_escape(r.stichtag) << " UTC &middot; Tickets erfasst ab "
      << (r.parameter.von ? html_escape(core::datum_text(*r.parameter.von)) : std::string("–"))
      << " &middot; Zeiten in SLA-Arbeitszeit (nur Servicezeiten, ohne Feiertage und Pausen)"
      << "</div>\n";
}

void kennzahlen(Html& h, const Gruppenzeile& gesamt) {
    // Only the label is escaped here. The value goes into the page as it is, which suits the
    // numbers and dashes passed below; a free text as value would have to be escaped by the
    // caller.
    auto kpi = [&h](const std::string& wert_text, std::string_view label) {
        h << "<div class=\"kpi\"><b>" << wert_text << "</b>" << html_escape(label) << "</div>\n";
    };
    h << "<div class=\"kpis\">\n";
    kpi(ganz_text(gesamt.tickets), "Tickets mit SLA");
    kpi(quote_oder_strich(gesamt.reaktion), "Reaktion eingehalten");
    kpi(quote_oder_strich(gesamt.loesung), "Lösung eingehalten");
    // Open overdue reactions and open overdue solutions are added up, in the same way as in the
    // group tables and the groups CSV.
    kpi(ganz_text(gesamt.reaktion.offen_ueberfaellig + gesamt.loesung.offen_ueberfaellig), "offen überfällig");
    kpi(ganz_text(gesamt.m42_abweichend), "Abweichung zu Matrix42");
    h << "</div>\n";
}

// The colour bar and its legend, in the order of the colours' rank.
void farbbalken(Html& h, const std::vector<Befund>& befunde) {
    using befunde::FARBEN;
    // The index is the position in FARBEN, which both loops below use again, so bar and legend
    // keep the same order and the same counts.
    std::int64_t anzahl[4] = {0, 0, 0, 0};
    for (const Befund& b : befunde)
        for (int i = 0; i < 4; ++i)
            if (b.ampel == FARBEN[i].farbe) ++anzahl[i];
    // Without findings the divisor is 1, so each segment gets 0.00% instead of the result of 0/0,
    // and only the bar's background shows.
    const double gesamtzahl = befunde.empty() ? 1.0 : static_cast<double>(befunde.size());
    h << "<div class=\"bar\">";
    // With two red findings and one green, the segments are 66.67% and 33.33% wide; the other two
    // get 0.00% but are still written.
    for (int i = 0; i < 4; ++i)
        h << "<span class=\"seg " << FARBEN[i].schluessel << "\" style=\"width:"
          << css_prozent(static_cast<double>(anzahl[i]) / gesamtzahl * 100.0, 2) << "\"></span>";
    h << "</div>\n<ul class=\"legend\">";
    for (int i = 0; i < 4; ++i)
        h << "<li><span class=\"dot " << FARBEN[i].schluessel << "\"></span>" << html_escape(FARBEN[i].wort)
          << ": <b>" << ganz_text(anzahl[i]) << "</b></li>";
    h << "</ul>\n";
}

// The box and its heading are written even when there are no notes; the list is then empty.
void hinweise(Html& h, const std::vector<std::string>& notes) {
    h << "<div class=\"notes\"><h3>Hinweise zur Datenbasis</h3><ul>\n";
    for (const std::string& n : notes) h << "<li>" << html_escape(n) << "</li>\n";
    h << "</ul></div>\n";
}

void befund_tabelle(Html& h, const std::vector<Befund>& befunde) {
    h << "<h2>Befunde je Service und Priorität</h2>\n<div class=\"scroll\"><table class=\"befunde\">\n"
         "<thead><tr><th>Ampel</th><th>Service · Priorität</th><th>Begründung</th>"
         "<th>Empfehlung</th></tr></thead>\n<tbody>\n";
    // The colspan has to equal the number of header columns above, or the message will not span
    // the table.
    if (befunde.empty()) h << "<tr><td colspan=\"4\">Keine Tickets mit SLA im Zeitraum.</td></tr>\n";
    for (const Befund& b : befunde) {
        // The colour key doubles as a CSS class, once for the dot and once for the recommendation.
        // STIL gives the recommendation its own colour only for red and yellow; with other keys it
        // keeps the normal text colour.
        const std::string farbe(befunde::schluessel(b.ampel));
        h << "<tr><td><span class=\"dot " << html_escape(farbe) << "\"></span>" << html_escape(befunde::wort(b.ampel))
          << "</td><td><b>" << html_escape(b.titel) << "</b><div class=\"sub\">" << html_escape(b.bereich) << " · "
          << ganz_text(b.tickets) << " Tickets</div></td><td>" << html_escape(b.begruendung)
          << "</td><td class=\"act " << html_escape(farbe) << "\">" << html_escape(b.empfehlung) << "</td></tr>\n";
    }
    h << "</tbody></table></div>\n";
}

// Writes exactly one cell in either case, so the columns after it stay aligned.
void quote_zelle(Html& h, const Statistik& st) {
    // Both conditions lead to the dash, so a quote without a single measurement behind it never
    // appears as a percentage.
    if (!st.quote || st.gemessen == 0) {
        h << "<td class=\"num\"><span class=\"muted\">–</span></td>";
        return;
    }
    const double q = *st.quote;
    // The colour follows the unrounded quote while the text shows the rounded one. A quote of 94.6
    // therefore reads "95 %" but is still "warn"; 95.0 is the first "good" value and 80.0 the
    // first "warn".
    const char* klasse = q >= 95 ? "good" : q >= 80 ? "warn" : "bad";
    h << "<td class=\"num\"><b class=\"" << klasse << "\">" << quote_text(q) << " %</b>"
      << "<div class=\"sub\">" << ganz_text(st.eingehalten) << "/" << ganz_text(st.gemessen) << " · Median "
      << html_escape(fmt_dauer(st.median_min)) << "</div></td>";
}

// Shared by the month table and the dimension tables; only the first heading differs. It has no
// row for an empty list, so dimensionen leaves empty dimensions out beforehand, while the month
// table may consist of its header alone.
void gruppen_tabelle(Html& h, const std::vector<Gruppenzeile>& reihen, std::string_view erste) {
    h << "<div class=\"scroll\"><table>\n<thead><tr><th>" << html_escape(erste)
      << "</th><th class=\"num\">Tickets</th><th class=\"num\">Reaktion</th>"
         "<th class=\"num\">Lösung</th><th class=\"num\">offen überfällig</th>"
         "<th class=\"num\">Abw. Matrix42</th></tr></thead>\n<tbody>\n";
    for (const Gruppenzeile& g : reihen) {
        h << "<tr><td>" << html_escape(text(g.schluessel)) << "</td><td class=\"num\">" << ganz_text(g.tickets)
          << "</td>";
        quote_zelle(h, g.reaktion);
        quote_zelle(h, g.loesung);
        h << "<td class=\"num\">" << ganz_text(g.reaktion.offen_ueberfaellig + g.loesung.offen_ueberfaellig)
          << "</td><td class=\"num\">" << ganz_text(g.m42_abweichend) << "</td></tr>\n";
    }
    h << "</tbody></table></div>\n";
}

// Builds the tooltip of a bar, ending for example in "Reaktion: 90 % (9/10)". The text is not
// escaped here; monats_diagramm escapes it as a whole when it puts it into the attribute.
std::string balken_titel(const std::string& monat, std::string_view art, const Statistik& st) {
    std::string t = monat + " " + std::string(art) + ": ";
    if (st.quote)
        t += quote_text(*st.quote) + " % (" + ganz_text(st.eingehalten) + "/" + ganz_text(st.gemessen) + ")";
    else
        t += "keine Messung";
    return t;
}

// The latest 24 months (the rows are sorted ascending), two bars each.
void monats_diagramm(Html& h, const std::vector<Gruppenzeile>& monate) {
    // The comparison comes before the subtraction because the size is unsigned: 10 - 24 would wrap
    // to a huge start index. With 30 months the loop starts at index 6, with 10 at index 0.
    const std::size_t von = monate.size() > 24 ? monate.size() - 24 : 0;
    h << "<div class=\"chart\">\n";
    for (std::size_t i = von; i < monate.size(); ++i) {
        const Gruppenzeile& g = monate[i];
        const std::string monat = text(g.schluessel);
        h << "<div class=\"col\"><div class=\"bars\">";
        // The tuples carry pointers, so the statistics are not copied. The first element is also
        // the CSS class that gives the bar its colour and must match the names in STIL.
        for (auto [klasse, art, st] : {std::tuple{"reaktion", "Reaktion", &g.reaktion},
                                       std::tuple{"loesung", "Lösung", &g.loesung}}) {
            // At least 2% of the height, so that a quote of 0 and a missing quote still leave a
            // visible bar to hover over. The tooltip tells the two apart: "0 %" with its counts,
            // or "keine Messung".
            const double hoehe = std::max(st->quote.value_or(0.0), 2.0);
            h << "<span class=\"b " << klasse << "\" style=\"height:" << core::zahl_text(hoehe)
              << "%\" title=\"" << html_escape(balken_titel(monat, art, *st)) << "\"></span>";
        }
        h << "</div><span class=\"lbl\">" << html_escape(core::teil(monat, 2)) << "</span></div>\n";
    }
    h << "</div>\n<ul class=\"legend\"><li><span class=\"dot reaktion\"></span>Reaktion eingehalten %"
         "</li><li><span class=\"dot loesung\"></span>Lösung eingehalten %</li></ul>\n";
}

// The dimension may be absent from the result, in which case the pointer is null. The empty static
// vector then stands in, so heading, chart frame and table header are still written. Being static,
// it also lets both branches yield a reference without copying rows.
void monate(Html& h, const Result& r) {
    static const std::vector<Gruppenzeile> KEINE;
    const std::vector<Gruppenzeile>* zeilen = r.dimension("monat");
    h << "<h2>Einhaltung nach Monat</h2>\n";
    monats_diagramm(h, zeilen ? *zeilen : KEINE);
    gruppen_tabelle(h, zeilen ? *zeilen : KEINE, "Monat");
}

// The list fixes the order of the sections; months are left out because they have their own part
// above. A dimension that is absent or has no rows gets neither heading nor table. A new dimension
// of the result appears on the page only once it is named here.
void dimensionen(Html& h, const Result& r) {
    for (std::string_view dimension : {"service", "team", "prioritaet", "sla", "person"}) {
        const std::vector<Gruppenzeile>* reihen = r.dimension(dimension);
        if (!reihen || reihen->empty()) continue;
        const std::string label = dimension_label(dimension);
        h << "<h2>Nach " << html_escape(label) << "</h2>\n";
        gruppen_tabelle(h, *reihen, label);
    }
}

// The factor in the sentence is the threshold from the parameters, shown with one decimal, so 3
// reads "3,0-fachen". The list itself is taken from the result as it stands, without filtering or
// sorting.
void ausreisser_tabelle(Html& h, const Result& r) {
    h << "<h2>Ausreißer</h2>\n<p>Verletzte Fristen mit mindestens dem " << zahl_zelle(r.parameter.ausreisser_faktor)
      << "-fachen der Zielzeit (SLA-Arbeitszeit).</p>\n<div class=\"scroll\"><table>\n"
         "<thead><tr><th>Ticket</th><th>Art</th><th class=\"num\">Faktor</th>"
         "<th class=\"num\">Ist / Ziel</th><th>Service · Team</th></tr></thead>\n<tbody>\n";
    if (r.ausreisser.empty()) h << "<tr><td colspan=\"5\">Keine Ausreißer.</td></tr>\n";
    for (const Ausreisser& a : r.ausreisser) {
        h << "<tr><td><b>" << html_escape(a.ticket) << "</b>";
        // Marks a ticket that is still open.
        if (a.offen) h << " <span class=sub>(offen)</span>";
        h << "</td><td>" << html_escape(a.art) << "</td><td class=\"num\">" << html_escape(fmt_faktor(a.faktor))
          << "</td><td class=\"num\">" << html_escape(fmt_dauer(a.ist_min)) << " / "
          << html_escape(fmt_dauer(a.ziel_min))
          << "</td><td>" << html_escape(a.service) << "<div class=\"sub\">" << html_escape(a.team) << " · Prio "
          << html_escape(ganz_text(a.prioritaet)) << "</div></td></tr>\n";
    }
    h << "</tbody></table></div>\n";
}

// Does not walk the tickets itself. Counts and rows come ready-made from `vergleich`, so the
// caller can gather them in one pass or block by block.
void vergleich_tabelle(Html& h, const Result& r, const Vergleich& vergleich) {
    // The tolerance is still the raw settings value. Null shows the default, a number is shown
    // with one decimal, and anything else leaves the place empty.
    const core::json::value& toleranz = r.parameter.toleranz_minuten;
    h << "<h2>Vergleich mit Matrix42</h2>\n<p>" << ganz_text(vergleich.mit_frist)
      << " Tickets mit von Matrix42 berechneten Fristen (ReactionPoint/SolutionPoint, "
         "Eskalations-Kennzeichen). "
      << ganz_text(vergleich.abweichend) << " weichen von der eigenen Rechnung ab (Toleranz "
      << (toleranz.is_null() ? zahl_zelle(static_cast<double>(STANDARD_TOLERANZ_MINUTEN)) : zahl_zelle_aus_wert(toleranz))
      << " min).</p>\n<div class=\"scroll\"><table>\n<thead><tr><th>Ticket</th><th>SLA</th>"
         "<th>Abweichung</th></tr></thead>\n<tbody>\n";
    if (vergleich.abweichend == 0) h << "<tr><td colspan=\"3\">Keine Abweichungen.</td></tr>\n";
    // Goes in unescaped because hinzu has already escaped each text while building the rows.
    // Escaping again would show the tags as text.
    h << vergleich.zeilen;
    h << "</tbody></table></div>\n";
    // The count covers all deviating tickets, the rows only the first 40. With 43 deviations the
    // line reads "… und 3 weitere".
    if (vergleich.abweichend > VERGLEICH_ZEILEN)
        h << "<p class=\"sub\">… und " << ganz_text(vergleich.abweichend - VERGLEICH_ZEILEN)
          << " weitere (siehe sla-tickets.csv).</p>\n";
}

// Closes the `body` and `html` that kopf opened, so nothing may be written after it. The remark on
// pseudonyms depends on the person dimension being in the result.
void fuss(Html& h, const Result& r) {
    h << "<p class=\"note\">Personen erscheinen nur als Team";
    if (r.dimension("person")) h << " bzw. pseudonym (P-…)";
    h << ".\nDie Ampel ist eine Prüfhilfe auf Basis der in Matrix42 hinterlegten SLA-Ziele, keine "
         "Bewertung einzelner Mitarbeitender.\nErzeugt mit tarvik "
      << html_escape(ADDON) << " · Einstellungen " << html_escape(r.settings_version) << ".</p>\n</body>\n</html>\n";
}

}  // namespace

namespace report_form {

// Takes one ticket into the counts and, while there is room, into the rows. Tickets have to arrive
// in the result's order, because the first 40 deviating ones are those shown.
void Vergleich::hinzu(const TicketErgebnis& t) {
    // A ticket counts once even if Matrix42 has set both deadlines.
    if (t.reaktion.m42_frist || t.loesung.m42_frist) ++mit_frist;
    const std::vector<std::string> abweichungen = t.m42_abweichungen();
    if (abweichungen.empty()) return;
    // The old count is compared and then raised in any case. The 40th deviating ticket sees 39 and
    // still gets a row; the 41st sees 40 and is only counted.
    if (abweichend++ >= VERGLEICH_ZEILEN) return;
    Html h;
    h << "<tr><td><b>" << html_escape(t.nummer) << "</b></td><td>" << html_escape(t.sla.str()) << " · Prio "
      << html_escape(ganz_text(t.prioritaet)) << "</td><td>" << html_escape(core::verbinden(abweichungen, "; "))
      << "</td></tr>\n";
    zeilen += h.s;
}

// Joins two neighbouring blocks so that the result equals one pass over both. That holds only if
// `danach` covers the tickets directly after this block; joined in another order, the sums would
// still be right but the rows shown could be different ones.
void Vergleich::anschliessen(const Vergleich& danach) {
    mit_frist += danach.mit_frist;
    // Each part counted its deviations from 0; only the first rows overall are kept.
    std::int64_t frei = std::max<std::int64_t>(VERGLEICH_ZEILEN - abweichend, 0);
    // Stays 0 when this block already has 40 or more deviations, and the append below then adds
    // nothing.
    std::size_t ende = 0;
    // Each step moves `ende` past one complete row; 6 is the length of the row end including its
    // line break. With 38 deviations here and 5 in `danach`, two rows are taken over and the count
    // becomes 43. This relies on hinzu ending each row with exactly this text and on it not
    // occurring inside a row.
    for (; frei > 0 && ende < danach.zeilen.size(); --frei) ende = danach.zeilen.find("</tr>\n", ende) + 6;
    zeilen.append(danach.zeilen, 0, ende);
    // Has to follow the calculation of `frei`, which needs the count from before the join.
    abweichend += danach.abweichend;
}

// The order of the calls is the order on the page.
std::string html_seite(const Result& r, std::string_view kunde, const Vergleich& vergleich) {
    Html h;
    kopf(h);
    meta_zeile(h, r, kunde);
    kennzahlen(h, r.gesamt);
    farbbalken(h, r.befunde);
    hinweise(h, r.data_notes);
    befund_tabelle(h, r.befunde);
    monate(h, r);
    dimensionen(h, r);
    ausreisser_tabelle(h, r);
    vergleich_tabelle(h, r, vergleich);
    fuss(h, r);
    // A member of a local object is not moved by a plain return, so without std::move the whole
    // page would be copied.
    return std::move(h.s);
}

}  // namespace report_form

// Gathers the comparison first, in ticket order, because its counts stand above its rows on the
// page.
std::string html_text(const Result& ergebnis, std::string_view kunde) {
    Vergleich vergleich;
    for (const TicketErgebnis& t : ergebnis.tickets) vergleich.hinzu(t);
    return html_seite(ergebnis, kunde, vergleich);
}

}  // namespace sla
