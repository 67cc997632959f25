/*
 * Turns a finished SLA analysis into JSON, CSV tables, a findings file and a German HTML page. Two
 * paths lead there: the functions taking a json::object render a result already held as a tree,
 * while write_all makes the ticket texts straight from Result, block by block, so that a large
 * inventory is never held as one tree. Both paths share tickets_zeile, vergleichen and html_aus,
 * so a change to one of these reaches both. Small accessors at the top read a missing or mistyped
 * member as empty, which spares the builders checks of their own.
 */
#include "sla/report.h"

#include <algorithm>
#include <future>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "core/csv.h"
#include "core/datei.h"
#include "core/fehler.h"
#include "core/html.h"
#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "findings/befund.h"
#include "sla/parallel.h"

namespace sla {

namespace json = boost::json;

namespace {

// ---- access to the result structure ----------------------------------------------------------

// The value under a key; null when the key is absent.
constexpr auto& wert = core::wert_oder_null;

// Lets lookups be chained without checks: a missing member or one of another type gives a shared
// empty object, in which a further lookup finds null. The reference points into `o` or to that
// static, so `o` must outlive its use and must not be a temporary.
const json::object& objekt(const json::object& o, std::string_view schluessel) {
    static const json::object LEER;
    const json::value& w = wert(o, schluessel);
    return w.is_object() ? w.get_object() : LEER;
}

// Same contract as objekt: a loop over a missing or mistyped list runs zero times. C++ initialises
// the static once even when several threads arrive together, as they can through block_texte.
const json::array& liste(const json::object& o, std::string_view schluessel) {
    static const json::array LEER;
    const json::value& w = wert(o, schluessel);
    return w.is_array() ? w.get_array() : LEER;
}

// Accepts the three number kinds of Boost.JSON and nothing else, so null, text and booleans give
// nullopt and end as an empty cell or a dash. An integer beyond 2^53 can lose digits in the
// conversion.
std::optional<double> zahl(const json::value& w) {
    if (w.is_double()) return w.get_double();
    if (w.is_int64()) return static_cast<double>(w.get_int64());
    if (w.is_uint64()) return static_cast<double>(w.get_uint64());
    return std::nullopt;
}

// Null counts as 0, so the overdue figures of reaction and solution can be added even when one of
// them is missing. Other values are left to core::als_int.
std::int64_t ganz(const json::value& w) {
    if (w.is_null()) return 0;
    return core::als_int(w);
}

// Text of a value as people read it; null gives the empty text.
std::string text(const json::value& w) {
    return w.is_null() ? std::string() : core::textform(w);
}

std::string ganz_text(std::int64_t n) { return core::textform(json::value(n)); }

// ---- number forms ----------------------------------------------------------------------------

// Number cell: empty for null, else one decimal with a decimal comma.
std::string _n(const json::value& w) {
    // zahl decides what counts as a number, so text and booleans leave the cell empty just as null
    // does.
    std::optional<double> z = zahl(w);
    return z ? core::komma_text(*z, 1) : std::string();
}

// A quote without decimals, halves to even.
std::string quote_text(double quote) { return ganz_text(core::runden_int(quote)); }

// CSS lengths want a decimal point; the comma form of the core is the fixed-decimal source.
std::string css_prozent(double wert, int stellen) {
    // For 33.333 and two places komma_text gives "33,33", which becomes "33.33%". With the comma
    // left in, a browser would drop the whole width declaration.
    std::string t = core::komma_text(wert, stellen);
    std::replace(t.begin(), t.end(), ',', '.');
    return t + "%";
}

std::string dauer(const json::value& minuten) { return fmt_dauer(zahl(minuten)); }

std::string esc(std::string_view t) { return core::html_escape(t); }

// ---- labels of the analysis ------------------------------------------------------------------

std::string farb_label(std::string_view farbe) {
    // An unknown key is shown as it came, whereas deutsche_ampel turns it into grey. The HTML
    // table can therefore show a raw colour key where the findings rows for the same entry say
    // grey.
    const std::optional<Ampel> a = befunde::ampel_aus_schluessel(farbe);
    return std::string(a ? befunde::wort(*a) : farbe);
}

// Falls back to the key itself, so a status that STATUS_LABEL does not list stays visible in the
// CSV instead of leaving the cell blank.
std::string status_label(std::string_view status) {
    for (const StatusText& s : STATUS_LABEL)
        if (s.schluessel == status) return std::string(s.label);
    return std::string(status);
}

// A dimension that DIMENSIONEN does not list keeps its key, both as CSV label and as heading in
// the page.
std::string dimension_label(std::string_view dimension) {
    for (const auto& [schluessel, label] : DIMENSIONEN)
        if (schluessel == dimension) return std::string(label);
    return std::string(dimension);
}

std::string deutsche_ampel(const json::value& ampel) {
    // The type is tested first because get_string requires a string. Missing, mistyped and unknown
    // colours all end at value_or and become grey, so a findings row always has a colour word.
    const std::optional<Ampel> a =
        ampel.is_string() ? befunde::ampel_aus_schluessel(ampel.get_string()) : std::nullopt;
    return std::string(befunde::wort(a.value_or(Ampel::grau)));
}

}  // namespace

// ---- findings rows ---------------------------------------------------------------------------

json::object zelta_row(const json::object& befund) {
    // The shared row builder keeps any non-empty colour; this report knows only its four keys
    // and writes every other value as grey.
    return befunde::row(json::value(ADDON), wert(befund, "titel"), wert(befund, "objekt"),
                        json::value(deutsche_ampel(wert(befund, "ampel"))), wert(befund, "bereich"),
                        wert(befund, "begruendung"), wert(befund, "empfehlung"));
}

namespace {

// The one source of findings rows for the JSON file, the CSV and the plain text, so the three
// agree in content and order. Entries that are not objects are dropped, and what is added is an
// object, which lets befunde_csv_text call get_object on each row without a check.
json::array zelta_rows(const json::object& daten) {
    json::array zeilen;
    for (const json::value& b : liste(daten, "befunde"))
        if (b.is_object()) zeilen.push_back(zelta_row(b.get_object()));
    return zeilen;
}

// ---- CSV -------------------------------------------------------------------------------------

std::string wahrheit(const json::value& w) {
    // Three outcomes for the escalation flag: "True", "False", or an empty cell for null. Empty is
    // not the same as False, since _messe sets the flag only when the ticket carries one.
    if (w.is_bool()) return w.get_bool() ? "True" : "False";
    return text(w);
}

// Appends exactly eight cells in the order of the names in tickets_kopf. It runs once for the
// reaction and once for the solution, so a cell added or moved here needs the same change in both
// groups of names there. For a missing measurement objekt hands in an empty object, and the eight
// cells are still written, so the columns after them do not shift.
void messung_zellen(core::CsvZeile& zeile, const json::object& m) {
    zeile.push_back(status_label(text(wert(m, "status"))));
    zeile.push_back(_n(wert(m, "ist_min")));
    zeile.push_back(_n(wert(m, "ziel_min")));
    zeile.push_back(text(wert(m, "frist")));
    zeile.push_back(text(wert(m, "zeitpunkt")));
    zeile.push_back(text(wert(m, "m42_frist")));
    zeile.push_back(_n(wert(m, "m42_abweichung_min")));
    zeile.push_back(wahrheit(wert(m, "m42_verletzt")));
}

std::vector<std::string> texte(const json::array& a) {
    std::vector<std::string> t;
    for (const json::value& w : a) t.push_back(text(w));
    return t;
}

}  // namespace

namespace {

// Must match tickets_zeile cell for cell, as nothing but the position links a name to its value.
// The pseudonym stands last so that its presence does not move any other column.
core::CsvZeile tickets_kopf(bool mit_person) {
    core::CsvZeile kopf = {"ticket", "typ", "prioritaet", "sla", "service", "team", "monat",
                           "profil", "erfasst_utc", "pausen_min",
                           "reaktion_status", "reaktion_ist_min", "reaktion_ziel_min",
                           "reaktion_frist_utc", "reaktion_zeitpunkt_utc",
                           "m42_reaktionsfrist_utc", "m42_reaktion_abw_min",
                           "m42_reaktion_eskaliert",
                           "loesung_status", "loesung_ist_min", "loesung_ziel_min",
                           "loesung_frist_utc", "loesung_zeitpunkt_utc",
                           "m42_loesungsfrist_utc", "m42_loesung_abw_min",
                           "m42_loesung_eskaliert", "m42_abweichungen"};
    if (mit_person) kopf.push_back("bearbeiter_pseudonym");
    return kopf;
}

// Both CSV paths make their rows here: tickets_csv_text from the full tree, block_texte from one
// short-lived object per ticket. Header and rows of a file need the same mit_person; a ticket
// without a person then gets an empty last cell, not a shorter row.
core::CsvZeile tickets_zeile(const json::object& t, bool mit_person) {
    core::CsvZeile zeile;
    // Nine plain fields, the pause, two measurements of eight cells, the deviations and the
    // pseudonym: 9 + 1 + 16 + 1 + 1 = 28.
    zeile.reserve(28);
    for (std::string_view feld : {"nummer", "typ", "prioritaet", "sla", "service", "team",
                                  "monat", "profil", "erfasst"})
        zeile.push_back(text(wert(t, feld)));
    zeile.push_back(_n(wert(t, "pausen_min")));
    messung_zellen(zeile, objekt(t, "reaktion"));
    messung_zellen(zeile, objekt(t, "loesung"));
    zeile.push_back(core::verbinden(texte(liste(t, "m42_abweichungen")), " | "));
    if (mit_person) zeile.push_back(text(wert(t, "person")));
    return zeile;
}

}  // namespace

std::string tickets_csv_text(const json::object& daten) {
    const json::array& tickets = liste(daten, "tickets");
    // One ticket with a person is enough for the extra column, so the whole list has to be
    // searched before the header can be made.
    bool mit_person = std::any_of(tickets.begin(), tickets.end(), [](const json::value& t) {
        return t.is_object() && !wert(t.get_object(), "person").is_null();
    });

    std::vector<core::CsvZeile> zeilen;
    zeilen.push_back(tickets_kopf(mit_person));
    for (const json::value& w : tickets)
        if (w.is_object()) zeilen.push_back(tickets_zeile(w.get_object(), mit_person));
    return core::csv_text(zeilen);
}

// Flattens the groups into one long table with a row per dimension and value. The label of the
// dimension is repeated in each row, so rows can be filtered without regard to their neighbours.
std::string gruppen_csv_text(const json::object& daten) {
    std::vector<core::CsvZeile> zeilen;
    zeilen.push_back({"dimension", "wert", "tickets", "reaktion_gemessen", "reaktion_eingehalten",
                      "reaktion_quote", "reaktion_median_min", "loesung_gemessen",
                      "loesung_eingehalten", "loesung_quote", "loesung_median_min",
                      "offen_ueberfaellig", "m42_abweichend"});
    // Boost.JSON keeps members in the order of insertion, so the dimensions appear in the order in
    // which the analysis added them.
    for (const auto& [dimension, reihen] : objekt(daten, "gruppen")) {
        if (!reihen.is_array()) continue;
        std::string label = dimension_label(dimension);
        for (const json::value& w : reihen.get_array()) {
            if (!w.is_object()) continue;
            const json::object& g = w.get_object();
            const json::object& r = objekt(g, "reaktion");
            const json::object& l = objekt(g, "loesung");
            // Thirteen cells in the order of the header above. The last but one adds the overdue
            // figures of reaction and solution: 3 and 2 give 5, and 3 and null give 3.
            zeilen.push_back({label, text(wert(g, "schluessel")), text(wert(g, "tickets")),
                              text(wert(r, "gemessen")), text(wert(r, "eingehalten")),
                              _n(wert(r, "quote")), _n(wert(r, "median_min")),
                              text(wert(l, "gemessen")), text(wert(l, "eingehalten")),
                              _n(wert(l, "quote")), _n(wert(l, "median_min")),
                              ganz_text(ganz(wert(r, "offen_ueberfaellig")) +
                                        ganz(wert(l, "offen_ueberfaellig"))),
                              text(wert(g, "m42_abweichend"))});
        }
    }
    return core::csv_text(zeilen);
}

std::string befunde_csv_text(const json::object& daten) {
    std::vector<core::CsvZeile> zeilen;
    zeilen.push_back({"AddOn", "Titel", "Objekt", "Ampel", "Bereich", "Begruendung", "Empfehlung"});
    // The values are looked up under the ZELTA_ names that befunde::row gives them, while the
    // header leaves the prefix out. A misspelt key raises no error here, it just leaves its column
    // empty.
    for (const json::value& w : zelta_rows(daten)) {
        const json::object& z = w.get_object();
        zeilen.push_back({text(wert(z, "ZELTA_AddOn")), text(wert(z, "ZELTA_Titel")),
                          text(wert(z, "ZELTA_Objekt")), text(wert(z, "ZELTA_Ampel")),
                          text(wert(z, "ZELTA_Bereich")), text(wert(z, "ZELTA_Begruendung")),
                          text(wert(z, "ZELTA_Empfehlung"))});
    }
    return core::csv_text(zeilen);
}

std::string befunde_text(const json::object& daten) {
    return befunde::befunde_text(zelta_rows(daten));
}

// ---- HTML ------------------------------------------------------------------------------------

namespace {

// The style sheet sits in the page itself, so the report is a single file that loads nothing else.
// Its class names are a contract with the code below: seg, dot and act take the colour key of a
// finding as second class, b and dot take reaktion or loesung, and quote_zelle picks good, warn or
// bad. Only red and yellow have an act rule, so other recommendations keep the normal ink. The
// fixed height of .bars is what the percentages of monats_diagramm refer to.
const char* const STIL = R"css(:root{--ink:#1d1d1f;--muted:#5f6368;--line:#dadce0;--red:#c5221f;--yellow:#e8a600;--green:#188038;--grey:#9aa0a6;--blue:#1a73e8;--teal:#12857a;--bg:#fff;--notes:#fff8e1;color-scheme:light dark}
@media (prefers-color-scheme:dark){:root{--ink:#e8eaed;--muted:#9aa0a6;--line:#3c4043;--bg:#202124;--notes:#3a3320;--blue:#8ab4f8;--teal:#4ecdc4}}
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
@media print{body{margin:0}tr{break-inside:avoid;page-break-inside:avoid}}
)css";

// Gathers the page in one string. operator<< takes text only and escapes nothing, so numbers are
// turned into text first and names and other free text go through esc() where they are inserted.
struct Html {
    std::string s;
    Html& operator<<(std::string_view t) {
        s.append(t);
        return *this;
    }
};

// Quote of a statistics map without decimals plus " %", or "–" when nothing was measured.
std::string quote_oder_strich(const json::object& statistik) {
    // The number and its sign are joined here because the dash must stand alone, without " %".
    std::optional<double> q = zahl(wert(statistik, "quote"));
    return q ? quote_text(*q) + " %" : "–";
}

void quote_zelle(Html& h, const json::object& st) {
    std::optional<double> q = zahl(wert(st, "quote"));
    // With nothing measured the cell shows a dash even if a quote is present, so 0 of 0 does not
    // appear as a bad 0 %.
    if (!q || ganz(wert(st, "gemessen")) == 0) {
        h << "<td class=\"num\"><span class=\"muted\">–</span></td>";
        return;
    }
    // The colour goes by the exact quote, the text by the rounded one: 94.6 reads "95 %" but gets
    // the warn colour, because it is below 95.
    const char* klasse = *q >= 95 ? "good" : *q >= 80 ? "warn" : "bad";
    h << "<td class=\"num\"><b class=\"" << klasse << "\">" << quote_text(*q) << " %</b>"
      << "<div class=\"sub\">" << text(wert(st, "eingehalten")) << "/" << text(wert(st, "gemessen"))
      << " · Median " << esc(dauer(wert(st, "median_min"))) << "</div></td>";
}

// Serves the months and the other dimensions alike; `erste` heads the first column. The table head
// is written even for an empty list, so html_aus skips empty dimensions before it calls this,
// except for the months.
void gruppen_tabelle(Html& h, const json::array& reihen, std::string_view erste) {
    h << "<div class=\"scroll\"><table>\n<thead><tr><th>" << esc(erste)
      << "</th><th class=\"num\">Tickets</th><th class=\"num\">Reaktion</th>"
         "<th class=\"num\">Lösung</th><th class=\"num\">offen überfällig</th>"
         "<th class=\"num\">Abw. Matrix42</th></tr></thead>\n<tbody>\n";
    for (const json::value& w : reihen) {
        if (!w.is_object()) continue;
        const json::object& g = w.get_object();
        const json::object& r = objekt(g, "reaktion");
        const json::object& l = objekt(g, "loesung");
        h << "<tr><td>" << esc(text(wert(g, "schluessel"))) << "</td><td class=\"num\">"
          << text(wert(g, "tickets")) << "</td>";
        // quote_zelle writes exactly one complete cell on both of its branches. Without that the
        // two last columns would slide under the wrong headings.
        quote_zelle(h, r);
        quote_zelle(h, l);
        h << "<td class=\"num\">"
          << ganz_text(ganz(wert(r, "offen_ueberfaellig")) + ganz(wert(l, "offen_ueberfaellig")))
          << "</td><td class=\"num\">" << text(wert(g, "m42_abweichend")) << "</td></tr>\n";
    }
    h << "</tbody></table></div>\n";
}

// Makes a tooltip such as "2024-05 Reaktion: 93 % (14/15)". The text is returned unescaped;
// monats_diagramm escapes it as a whole when it puts it into the title attribute.
std::string balken_titel(const std::string& monat, std::string_view art, const json::object& st) {
    std::optional<double> q = zahl(wert(st, "quote"));
    std::string t = monat + " " + std::string(art) + ": ";
    if (q)
        t += quote_text(*q) + " % (" + text(wert(st, "eingehalten")) + "/" +
             text(wert(st, "gemessen")) + ")";
    else
        t += "keine Messung";
    return t;
}

void monats_diagramm(Html& h, const json::array& monate) {
    // Keeps the last 24 entries: with 30 months the loop starts at index 6, with 24 or fewer at 0.
    // These are the newest months only if the list arrives in ascending order, as nothing here
    // sorts it.
    std::size_t von = monate.size() > 24 ? monate.size() - 24 : 0;
    h << "<div class=\"chart\">\n";
    for (std::size_t i = von; i < monate.size(); ++i) {
        if (!monate[i].is_object()) continue;
        const json::object& g = monate[i].get_object();
        std::string monat = text(wert(g, "schluessel"));
        h << "<div class=\"col\"><div class=\"bars\">";
        for (auto [klasse, art, schluessel] : {std::tuple{"reaktion", "Reaktion", "reaktion"},
                                               std::tuple{"loesung", "Lösung", "loesung"}}) {
            const json::object& st = objekt(g, schluessel);
            // A bar has at least 2 % height, so a month with a quote of 0 or with no measurement
            // still leaves something to see and to point at. The title tells the two apart.
            double hoehe = std::max(zahl(wert(st, "quote")).value_or(0.0), 2.0);
            h << "<span class=\"b " << klasse << "\" style=\"height:" << core::zahl_text(hoehe)
              << "%\" title=\"" << esc(balken_titel(monat, art, st)) << "\"></span>";
        }
        h << "</div><span class=\"lbl\">" << esc(core::teil(monat, 2)) << "</span></div>\n";
    }
    h << "</div>\n<ul class=\"legend\"><li><span class=\"dot reaktion\"></span>Reaktion eingehalten %"
         "</li><li><span class=\"dot loesung\"></span>Lösung eingehalten %</li></ul>\n";
}

// What the comparison with Matrix42 takes from the tickets, gathered one ticket at a time.
struct Vergleich {
    // Tickets for which at least one of the two measurements has a deadline from Matrix42; a
    // ticket with both counts once.
    std::int64_t mit_frist = 0;
    // Counts the deviating tickets beyond the rows kept as well, since the page derives the number
    // of unlisted ones from it.
    std::int64_t abweichend = 0;
    std::string zeilen;   // table rows of the first deviating tickets
};

// Rows shown in the page. A block of write_all also keeps up to this many, because it cannot know
// how many deviations the blocks before it hold.
constexpr std::int64_t VERGLEICH_ZEILEN = 40;

// Must be called in ticket order, since the rows kept are the first ones seen. html_text runs it
// over the full list; block_texte runs it per block, and write_all joins the partial tallies.
void vergleichen(Vergleich& v, const json::object& t) {
    if (!wert(objekt(t, "reaktion"), "m42_frist").is_null() || !wert(objekt(t, "loesung"), "m42_frist").is_null())
        ++v.mit_frist;
    const json::array& abweichungen = liste(t, "m42_abweichungen");
    if (abweichungen.empty()) return;
    // The old count decides and then goes up: the 40th deviation sees 39 and still adds its row,
    // the 41st sees 40 and is only counted.
    if (v.abweichend++ >= VERGLEICH_ZEILEN) return;
    Html h;
    h << "<tr><td><b>" << esc(text(wert(t, "nummer"))) << "</b></td><td>" << esc(text(wert(t, "sla")))
      << " · Prio " << esc(text(wert(t, "prioritaet"))) << "</td><td>"
      << esc(core::verbinden(texte(abweichungen), "; ")) << "</td></tr>\n";
    v.zeilen += h.s;
}

// The first `n` of the rows a comparison kept.
std::string_view zeilen_anfang(std::string_view zeilen, std::int64_t n) {
    // Each pass finds the next row end and steps over its six characters, so after n passes `ende`
    // lies right behind row n. The mark cannot occur inside a row, because the cell texts are
    // escaped. With fewer than n rows the loop stops at the end and the whole text is returned.
    // The view points into `zeilen` and lives no longer than that.
    std::size_t ende = 0;
    for (std::int64_t i = 0; i < n && ende < zeilen.size(); ++i) ende = zeilen.find("</tr>\n", ende) + 6;
    return zeilen.substr(0, std::min(ende, zeilen.size()));
}

}  // namespace

namespace {

// Takes from `daten` everything except the tickets; what the page needs of those arrives ready in
// `vergleich`. That is why write_all can pass a tree without "tickets" and html_text a full one. A
// new section that reads single tickets would have to gather its data in Vergleich too.
std::string html_aus(const json::object& daten, std::string_view kunde, const Vergleich& vergleich) {
    const json::object& gesamt = objekt(daten, "gesamt");
    const json::object& reaktion = objekt(gesamt, "reaktion");
    const json::object& loesung = objekt(gesamt, "loesung");
    const json::object& parameter = objekt(daten, "parameter");
    const json::object& gruppen = objekt(daten, "gruppen");
    const json::array& befunde = liste(daten, "befunde");
    const json::array& ausreisser = liste(daten, "ausreisser");

    Html h;
    h << "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>SLA-Reaktionszeit-Bericht</title>\n<style>\n"
      << STIL << "</style>\n</head>\n<body>\n<h1>SLA-Reaktionszeit-Bericht</h1>\n";

    // Meta line.
    h << "<div class=\"meta\">";
    if (!kunde.empty()) h << esc(kunde) << " &middot; ";
    const json::value& von = wert(parameter, "von");
    h << "Stichtag " << esc(text(wert(daten, "stichtag"))) << " UTC &middot; Tickets erfasst ab "
      << (von.is_null() ? std::string("–") : esc(text(von)))
      << " &middot; Zeiten in SLA-Arbeitszeit (nur Servicezeiten, ohne Feiertage und Pausen)"
      << "</div>\n";

    // Key figures.
    auto kpi = [&h](const std::string& wert_text, std::string_view label) {
        h << "<div class=\"kpi\"><b>" << wert_text << "</b>" << esc(label) << "</div>\n";
    };
    h << "<div class=\"kpis\">\n";
    kpi(text(wert(gesamt, "tickets")), "Tickets mit SLA");
    kpi(quote_oder_strich(reaktion), "Reaktion eingehalten");
    kpi(quote_oder_strich(loesung), "Lösung eingehalten");
    kpi(ganz_text(ganz(wert(reaktion, "offen_ueberfaellig")) +
                  ganz(wert(loesung, "offen_ueberfaellig"))),
        "offen überfällig");
    kpi(text(wert(gesamt, "m42_abweichend")), "Abweichung zu Matrix42");
    h << "</div>\n";

    // Colour bar and legend, in the order of the colours' rank.
    using befunde::FARBEN;
    // A finding counts only under an exact key of FARBEN. One with another colour is in none of
    // the four figures but still in the total below, so the segments then stay short of 100 % and
    // the background of the bar shows.
    std::int64_t anzahl[4] = {0, 0, 0, 0};
    for (const json::value& b : befunde) {
        if (!b.is_object()) continue;
        const json::value& ampel = wert(b.get_object(), "ampel");
        for (int i = 0; i < 4; ++i)
            if (ampel.is_string() && ampel.get_string() == FARBEN[i].schluessel) ++anzahl[i];
    }
    // 1.0 for an empty list avoids a division by zero, and the four widths become 0. Otherwise 3
    // red ones of 8 findings give a red segment of 37.5 %.
    double gesamtzahl = befunde.empty() ? 1.0 : static_cast<double>(befunde.size());
    h << "<div class=\"bar\">";
    for (int i = 0; i < 4; ++i)
        h << "<span class=\"seg " << FARBEN[i].schluessel << "\" style=\"width:"
          << css_prozent(static_cast<double>(anzahl[i]) / gesamtzahl * 100.0, 2) << "\"></span>";
    h << "</div>\n<ul class=\"legend\">";
    for (int i = 0; i < 4; ++i)
        h << "<li><span class=\"dot " << FARBEN[i].schluessel << "\"></span>" << esc(FARBEN[i].wort)
          << ": <b>" << ganz_text(anzahl[i]) << "</b></li>";
    h << "</ul>\n";

    // Notes on the data.
    h << "<div class=\"notes\"><h3>Hinweise zur Datenbasis</h3><ul>\n";
    for (const json::value& n : liste(daten, "hinweise")) h << "<li>" << esc(text(n)) << "</li>\n";
    h << "</ul></div>\n";

    // Findings.
    h << "<h2>Befunde je Service und Priorität</h2>\n<div class=\"scroll\"><table class=\"befunde\">\n"
         "<thead><tr><th>Ampel</th><th>Service · Priorität</th><th>Begründung</th>"
         "<th>Empfehlung</th></tr></thead>\n<tbody>\n";
    if (befunde.empty()) h << "<tr><td colspan=\"4\">Keine Tickets mit SLA im Zeitraum.</td></tr>\n";
    for (const json::value& w : befunde) {
        if (!w.is_object()) continue;
        const json::object& b = w.get_object();
        // Used both as CSS class and, through farb_label, as the visible word. A colour unknown to
        // the style sheet leaves the dot without a fill, but the key can still be read beside it.
        std::string farbe = text(wert(b, "ampel"));
        h << "<tr><td><span class=\"dot " << esc(farbe) << "\"></span>"
          << esc(farb_label(farbe)) << "</td><td><b>" << esc(text(wert(b, "titel")))
          << "</b><div class=\"sub\">" << esc(text(wert(b, "bereich"))) << " · "
          << text(wert(b, "tickets")) << " Tickets</div></td><td>"
          << esc(text(wert(b, "begruendung"))) << "</td><td class=\"act " << esc(farbe) << "\">"
          << esc(text(wert(b, "empfehlung"))) << "</td></tr>\n";
    }
    h << "</tbody></table></div>\n";

    // Months.
    h << "<h2>Einhaltung nach Monat</h2>\n";
    // The chart stops at 24 months, while the table after it includes the older ones as well.
    monats_diagramm(h, liste(gruppen, "monat"));
    gruppen_tabelle(h, liste(gruppen, "monat"), "Monat");

    // The other dimensions.
    for (std::string_view dimension : {"service", "team", "prioritaet", "sla", "person"}) {
        // An absent dimension and an empty one look the same here and get neither heading nor
        // table, so "person" can stand in the fixed list without having to be in the data.
        const json::array& reihen = liste(gruppen, dimension);
        if (reihen.empty()) continue;
        std::string label = dimension_label(dimension);
        h << "<h2>Nach " << esc(label) << "</h2>\n";
        gruppen_tabelle(h, reihen, label);
    }

    // Outliers.
    const json::value& faktor = wert(parameter, "ausreisser_faktor");
    // Without a factor in the parameters the sentence names the default. The rows come ready
    // picked from the analysis and are not tested against the factor again.
    h << "<h2>Ausreißer</h2>\n<p>Verletzte Fristen mit mindestens dem "
      << (faktor.is_null() ? _n(json::value(STANDARD_AUSREISSER_FAKTOR)) : _n(faktor))
      << "-fachen der Zielzeit (SLA-Arbeitszeit).</p>\n<div class=\"scroll\"><table>\n"
         "<thead><tr><th>Ticket</th><th>Art</th><th class=\"num\">Faktor</th>"
         "<th class=\"num\">Ist / Ziel</th><th>Service · Team</th></tr></thead>\n<tbody>\n";
    if (ausreisser.empty()) h << "<tr><td colspan=\"5\">Keine Ausreißer.</td></tr>\n";
    for (const json::value& w : ausreisser) {
        if (!w.is_object()) continue;
        const json::object& a = w.get_object();
        h << "<tr><td><b>" << esc(text(wert(a, "ticket"))) << "</b>";
        const json::value& offen = wert(a, "offen");
        // For a ticket still open _messe counts the time up to the key date, so its factor is not
        // final; the mark tells the reader so.
        if (offen.is_bool() && offen.get_bool()) h << " <span class=sub>(offen)</span>";
        std::optional<double> f = zahl(wert(a, "faktor"));
        h << "</td><td>" << esc(text(wert(a, "art"))) << "</td><td class=\"num\">"
          << esc(f ? fmt_faktor(*f) : std::string("–")) << "</td><td class=\"num\">"
          << esc(dauer(wert(a, "ist_min"))) << " / " << esc(dauer(wert(a, "ziel_min")))
          << "</td><td>" << esc(text(wert(a, "service"))) << "<div class=\"sub\">"
          << esc(text(wert(a, "team"))) << " · Prio " << esc(text(wert(a, "prioritaet")))
          << "</div></td></tr>\n";
    }
    h << "</tbody></table></div>\n";

    // Comparison with Matrix42.
    const json::value& toleranz = wert(parameter, "toleranz_minuten");
    h << "<h2>Vergleich mit Matrix42</h2>\n<p>" << ganz_text(vergleich.mit_frist)
      << " Tickets mit von Matrix42 berechneten Fristen (ReactionPoint/SolutionPoint, "
         "Eskalations-Kennzeichen). "
      << ganz_text(vergleich.abweichend)
      << " weichen von der eigenen Rechnung ab (Toleranz "
      << (toleranz.is_null() ? _n(json::value(STANDARD_TOLERANZ_MINUTEN)) : _n(toleranz))
      << " min).</p>\n<div class=\"scroll\"><table>\n<thead><tr><th>Ticket</th><th>SLA</th>"
         "<th>Abweichung</th></tr></thead>\n<tbody>\n";
    if (vergleich.abweichend == 0) h << "<tr><td colspan=\"3\">Keine Abweichungen.</td></tr>\n";
    // These rows were escaped when vergleichen built them; another esc() here would show the tags
    // as text.
    h << vergleich.zeilen;
    h << "</tbody></table></div>\n";
    if (vergleich.abweichend > VERGLEICH_ZEILEN)
        h << "<p class=\"sub\">… und " << ganz_text(vergleich.abweichend - VERGLEICH_ZEILEN)
          << " weitere (siehe sla-tickets.csv).</p>\n";

    // Footer.
    h << "<p class=\"note\">Personen erscheinen nur als Team";
    // Looks at the groups and not at the tickets, because the tree that write_all passes has no
    // tickets.
    if (gruppen.contains("person")) h << " bzw. pseudonym (P-…)";
    h << ".\nDie Ampel ist eine Prüfhilfe auf Basis der in Matrix42 hinterlegten SLA-Ziele, keine "
         "Bewertung einzelner Mitarbeitender.\nErzeugt mit tarvik "
      << esc(ADDON) << " · Einstellungen " << esc(text(wert(daten, "einstellungen")))
      << ".</p>\n</body>\n</html>\n";
    // h.s is a member, so a plain return would copy the whole page; the move hands over its
    // buffer.
    return std::move(h.s);
}

}  // namespace

// Needs a tree that contains "tickets". Without them the tally stays at 0 and the page would state
// that nothing deviates, which is why write_all calls html_aus with a tally of its own.
std::string html_text(const json::object& daten, std::string_view kunde) {
    Vergleich vergleich;
    for (const json::value& t : liste(daten, "tickets"))
        if (t.is_object()) vergleichen(vergleich, t.get_object());
    return html_aus(daten, kunde, vergleich);
}

// ---- writers ---------------------------------------------------------------------------------

void write_json(const json::object& daten, const std::filesystem::path& datei) {
    core::json_schreiben(datei, daten, core::JsonForm::eingerueckt(2));
}

void write_befunde(const json::object& daten, const std::filesystem::path& datei) {
    befunde::befunde_schreiben(datei, zelta_rows(daten));
}

// Builds each table whole in memory before writing it. The tree must hold "tickets", otherwise
// sla-tickets.csv is no more than its header.
void write_csv(const json::object& daten, const std::filesystem::path& ordner) {
    core::datei_schreiben(ordner / "sla-tickets.csv", tickets_csv_text(daten));
    core::datei_schreiben(ordner / "sla-gruppen.csv", gruppen_csv_text(daten));
    core::datei_schreiben(ordner / "sla-befunde.csv", befunde_csv_text(daten));
}

void write_html(const json::object& daten, const std::filesystem::path& datei,
                std::string_view kunde) {
    core::datei_schreiben(datei, html_text(daten, kunde));
}

namespace {

// Each ticket's object lives only until its texts are made, so one buffer on the stack serves
// them all and nothing is freed piece by piece.
constexpr std::size_t TICKET_PUFFER = 16384;
// Tickets per block of text made on one thread.
constexpr std::size_t TEXT_BLOCK = 1024;

// The texts one block of tickets adds to results.json, the ticket table and the comparison.
struct Textblock {
    // List elements only, without the brackets of the list, which json_aus writes in write_all.
    std::string json;
    // Rows only: the column names come once from write_all.
    std::string csv;
    Vergleich vergleich;
};

// Turns the tickets from `anfang` up to but not including `ende` into text. It runs on several
// threads at once and needs no lock, as it only reads the shared result and writes to its own `t`.
void block_texte(const Result& ergebnis, std::size_t anfang, std::size_t ende, bool mit_person, Textblock& t) {
    alignas(std::max_align_t) unsigned char puffer[TICKET_PUFFER];
    // Whatever csv_text puts ahead of the rows stands alone when there are no rows. Its length is
    // cut from the text of each row below, so it does not turn up again in the middle of the file;
    // the header text in write_all keeps it once.
    const std::size_t marke = core::csv_text({}).size();
    std::vector<core::CsvZeile> zeile(1);
    for (std::size_t i = anfang; i < ende; ++i) {
        // A new resource per ticket starts again at the front of the buffer. A ticket that needs
        // more than 16384 bytes makes it take further memory from the heap, released at the end of
        // the pass. `ticket` is declared after it and so destroyed before it, as its memory
        // belongs to the resource.
        json::monotonic_resource speicher(puffer, sizeof puffer);
        const json::object ticket = ergebnis.tickets[i].to_dict(&speicher);
        // The flag is true for the first ticket of the whole run, not for the first of each block,
        // because the blocks are joined into one list.
        core::JsonObjektText::element_text(t.json, ticket, core::JsonForm::eingerueckt(2), i == 0);
        zeile[0] = tickets_zeile(ticket, mit_person);
        t.csv.append(std::string_view(core::csv_text(zeile)).substr(marke));
        vergleichen(t.vergleich, ticket);
    }
}

// A file written in parts: the parts go to a temporary file beside it, which replaces the file
// once complete, so a reader never sees half a file.
class Teildatei {
public:
    // For results.json the temporary is ".results.json.teil" in the same folder. Staying on one
    // file system is what lets the rename swap the files without copying.
    explicit Teildatei(const std::filesystem::path& ziel) : _ziel(ziel), _temp(ziel) {
        _temp.replace_filename("." + ziel.filename().string() + ".teil");
    }
    // The first part starts the temporary afresh, so leftovers of an interrupted run do not end up
    // in the new file; later parts are added to it.
    void anhaengen(std::string_view text) {
        if (_erstes)
            core::datei_schreiben(_temp, text);
        else
            core::datei_anhaengen(_temp, text);
        _erstes = false;
    }
    // Must be the last call. Until the rename the target keeps its former content, so a failure
    // before it leaves the old file in place.
    void abschliessen() {
        // If no part was ever written there is no temporary to rename; an empty part creates it.
        if (_erstes) anhaengen("");
        std::error_code ec;
        // The form with an error code does not throw, so a failure can be reported as
        // core::DateiFehler with the path of the target instead of a filesystem_error.
        std::filesystem::rename(_temp, _ziel, ec);
        if (ec)
            throw core::DateiFehler("Datei kann nicht geschrieben werden: " + _ziel.string() + " (" + ec.message() +
                                    ")");
    }

private:
    std::filesystem::path _ziel, _temp;
    bool _erstes = true;
};

}  // namespace

// Writes six files in one go. `daten` holds the result without its tickets and feeds the small
// tables and the page; the tickets pass through once, in windows of blocks, and yield
// results.json, the ticket table and the comparison together. The page comes last because its
// comparison is complete only after that pass.
void write_all(const Result& ergebnis, const std::filesystem::path& ordner, std::string_view kunde) {
    // Stands before `klein`, whose task refers to it. The future of std::async waits in its
    // destructor for a task already started, so `daten` outlives the task even when an exception
    // leaves this function.
    const json::object daten = ergebnis.to_dict(false);
    // Settled over the full inventory up front: blocks deciding for themselves could give rows of
    // different length under one header.
    const bool mit_person = std::any_of(ergebnis.tickets.begin(), ergebnis.tickets.end(),
                                        [](const TicketErgebnis& t) { return t.person.has_value(); });
    const std::size_t threads = thread_zahl();

    // The small files do not depend on the tickets' texts: they are written meanwhile.
    auto klein = std::async(threads > 1 ? std::launch::async : std::launch::deferred, [&] {
        // With a single thread the task is deferred and runs inside klein.get(). In both cases an
        // exception from these writes surfaces there.
        write_befunde(daten, ordner / "befunde-sla.json");
        core::datei_schreiben(ordner / "sla-gruppen.csv", gruppen_csv_text(daten));
        core::datei_schreiben(ordner / "sla-befunde.csv", befunde_csv_text(daten));
    });

    // "tickets" is the last member of to_dict(true); the members before it are those without tickets.
    std::string json_text;
    core::JsonObjektText json_aus(json_text, core::JsonForm::eingerueckt(2));
    for (const auto& [schluessel, w] : daten) json_aus.feld(schluessel, w);
    json_aus.liste_beginnen("tickets");
    std::string csv_text = core::csv_text({tickets_kopf(mit_person)});
    Teildatei json_datei(ordner / "results.json"), csv_datei(ordner / "sla-tickets.csv");

    // The tickets' texts are made in blocks on all threads and written in ticket order, a few
    // blocks per thread at a time, so the files' texts are never held whole.
    Vergleich vergleich;
    const std::size_t anzahl = ergebnis.tickets.size();
    const std::size_t bloecke = (anzahl + TEXT_BLOCK - 1) / TEXT_BLOCK;
    // With 8 threads a window has 32 blocks. 100000 tickets make 98 blocks, handled in windows of
    // 32, 32, 32 and 2, so at most 32 blocks of ticket text are held at a time.
    const std::size_t fenster = std::max<std::size_t>(threads * 4, 1);
    for (std::size_t von = 0; von < bloecke; von += fenster) {
        const std::size_t bis = std::min(bloecke, von + fenster);
        std::vector<Textblock> texte(bis - von);
        // `b` counts within the window, so von + b is the number of the block in the run. Each
        // call fills its own slot of `texte`, and the order in which blocks finish does not
        // matter.
        bloecke_verteilen(bis - von, threads, [&](std::size_t b, std::size_t) {
            const std::size_t erster = (von + b) * TEXT_BLOCK;
            block_texte(ergebnis, erster, std::min(anzahl, erster + TEXT_BLOCK), mit_person, texte[b]);
        });
        for (std::size_t b = 0; b < texte.size(); ++b) {
            // 1024 except for the last block: with 100000 tickets block 97 starts at 99328 and
            // holds 672.
            const std::size_t im_block = std::min(anzahl, (von + b + 1) * TEXT_BLOCK) - (von + b) * TEXT_BLOCK;
            json_aus.elemente_anhaengen(texte[b].json, im_block);
            // Assigning a new string frees the memory at once; clear() would hold on to it until
            // the window ends.
            texte[b].json = std::string();
            csv_text += texte[b].csv;
            texte[b].csv = std::string();
            const Vergleich& v = texte[b].vergleich;
            vergleich.mit_frist += v.mit_frist;
            // Each block counted its own deviations from 0; only the first rows overall are kept.
            const std::int64_t frei = std::max<std::int64_t>(VERGLEICH_ZEILEN - vergleich.abweichend, 0);
            // If the earlier blocks had 30 deviations and this one has 25, `frei` is 10: ten of
            // its rows are taken, and the page later names 55 - 40 = 15 more.
            if (frei > 0) vergleich.zeilen += zeilen_anfang(v.zeilen, frei);
            // Added after the rows are cut, because `frei` must reflect the earlier blocks only.
            vergleich.abweichend += v.abweichend;
        }
        // json_aus goes on writing into the same json_text, so after each window the buffer is
        // written out and emptied but not replaced.
        json_datei.anhaengen(json_text);
        json_text.clear();
        csv_datei.anhaengen(csv_text);
        csv_text.clear();
    }
    // Without tickets the loop never ran; the parts written from here on are then the complete
    // files, with an empty list in one and the header alone in the other.
    json_aus.liste_beenden();
    json_aus.beenden();
    json_datei.anhaengen(json_text);
    json_datei.abschliessen();
    csv_datei.anhaengen(csv_text);
    csv_datei.abschliessen();
    // Waits for the small files and rethrows what their task threw, in which case the page is not
    // written.
    klein.get();
    core::datei_schreiben(ordner / "sla-report.html", html_aus(daten, kunde, vergleich));
}

// Builds the full tree including the tickets in memory, unlike write_all, which makes one ticket
// object at a time.
void write_json(const Result& ergebnis, const std::filesystem::path& datei) {
    write_json(ergebnis.to_dict(true), datei);
}

// The findings do not depend on single tickets, so the cheaper tree without them is enough.
void write_befunde(const Result& ergebnis, const std::filesystem::path& datei) {
    write_befunde(ergebnis.to_dict(false), datei);
}

void write_csv(const Result& ergebnis, const std::filesystem::path& ordner) {
    write_csv(ergebnis.to_dict(true), ordner);
}

// html_text counts the deviations from the tickets, so the tree has to include them although
// html_aus does not read them.
void write_html(const Result& ergebnis, const std::filesystem::path& datei,
                std::string_view kunde) {
    write_html(ergebnis.to_dict(true), datei, kunde);
}

}  // namespace sla
