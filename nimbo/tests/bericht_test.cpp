// The report files of a log evaluation: the four files byte for byte for a small run, and the
// page's parts that matter on their own (escaping, empty tables, the bar heights).
#include "nimbo/auswertung/bericht.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/csv.h"
#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "testhilfe/testhilfe.h"

namespace nimbo::bericht {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using befunde::Ampel;

// The expected files carry the names of the written ones, so the name of an output file is enough
// to find its counterpart.
fs::path daten(std::string_view name) { return testhilfe::quelltext() / "nimbo/tests/daten/bericht" / name; }

// Builds an entry whose key joins source, kind and text. The key is made from the fields of e, not
// from the parameters, because those have already been moved from. A time of nullopt means the
// entry has none.
Ereignis ev(std::string quelle, std::string titel, std::string stufe, std::optional<std::string> zeit, std::string art,
            std::string text, std::string objekt = "") {
    Ereignis e;
    e.stufe = std::move(stufe);
    e.art = std::move(art);
    e.text = std::move(text);
    e.objekt = std::move(objekt);
    e.quelle = std::move(quelle);
    e.quelle_titel = std::move(titel);
    e.zeit = std::move(zeit);
    e.schluessel = e.quelle + "|" + e.art + "|" + e.text;
    return e;
}

// A small run that touches every part of the files: a sign-in with account and address, a
// workflow error whose text carries markup, quotes and the CSV separator, an entry with only its
// fetch time, one without any time, a customer name that needs escaping.
struct Lauf {
    std::vector<Ereignis> ereignisse;
    std::vector<Protokollstatus> status;
    json::object meta;
};

// The entries are deliberately out of order (16, 17 and 15 October, no time, 16 October), so an
// output in time order proves that the writer sorted them.
Lauf kleiner_lauf() {
    Lauf l;
    Ereignis login = ev("login", "Anmeldungen (Self Service/Portal)", "Warnung", "2026-10-16T08:15:00",
                        "Anmeldung fehlgeschlagen", "Anmeldung fehlgeschlagen (Portal)", "m.muster");
    login.wer = "m.muster";
    login.ip = "10.0.0.7";
    login.id = "4711";
    l.ereignisse.push_back(login);
    Ereignis wf = ev("wf_fehler", "Workflow-Engine-Fehler", "Fehler", "2026-10-17T12:00:00", "Workflow-Engine-Fehler",
                     "<b>Timeout</b> in \"Schritt\" 3; neu", "Software bereitstellen");
    // The flag for a fetch time standing in for the real one; it turns the second CSV column from
    // nein to ja.
    wf.zeit_geschaetzt = true;
    wf.id = "6f1c";
    l.ereignisse.push_back(wf);
    Ereignis import = ev("import", "Datenimport-Protokoll", "Warnung", "2026-10-15T22:00:00",
                         "Datenimport: Erfolgreich mit Warnungen",
                         "Import nach SPSUserClassBase – Erfolgreich mit Warnungen", "SPSUserClassBase");
    import.wer = "svc-import";
    l.ereignisse.push_back(import);
    l.ereignisse.push_back(ev("scan", "Inventar-Scans", "Info", std::nullopt, "Inventar-Scan", "Scan ok"));
    l.ereignisse.push_back(ev("wf_fehler", "Workflow-Engine-Fehler", "Fehler", "2026-10-16T09:00:00",
                              "Workflow-Engine-Fehler", "Kein Agent", "Software bereitstellen"));
    // The counts for sign-ins and workflow errors match the entries above. The refused protocol
    // carries angle brackets in its note, which the page must escape too.
    l.status = {
        {"login", "Anmeldungen (Self Service/Portal)", "DWPLoginTracking", 1, "ok", ""},
        {"wf_fehler", "Workflow-Engine-Fehler", "PLWEWorkflowEngineErrorClassBase", 2, "ok",
         "kein Datum in Matrix42 – Zeit = erstmals abgeholt (Archiv)"},
        {"audit", "Änderungshistorie (Audit)", "SchemaHistoryClass", 0, "keine Rechte", "HTTP 403 <verboten>"},
    };
    l.meta = json::object{{"kunde", "Müller & <Söhne>"},
                          {"quelle", "Beispieldaten (Attrappe)"},
                          {"modus", "cloud"},
                          {"erstellt", "2026-10-17 14:05"},
                          {"installation", json::object{{"server", "m42.example"}, {"m42", "12.1"}}},
                          {"demo", true}};
    return l;
}

// Googletest creates a new fixture object for every test, so no test sees files that another one
// wrote through this folder.
class Bericht : public testing::Test {
protected:
    testhilfe::TempOrdner ordner{"nimbo-bericht"};
};

TEST_F(Bericht, WritesTheFourFilesOfASmallRunByteForByte) {
    const Lauf l = kleiner_lauf();
    const Auswertungsergebnis erg = auswertung::auswerten(l.ereignisse, l.status, 3);
    // Neither neu nor logs exists yet, so writing has to create the whole chain of folders.
    const Berichtsdateien pfade = schreiben(erg, l.ereignisse, l.meta, ordner.pfad() / "neu" / "logs");
    EXPECT_EQ(pfade.json, ordner.pfad() / "neu/logs/ergebnis.json");
    EXPECT_EQ(pfade.befunde, ordner.pfad() / "neu/logs/befunde-nimbo.json");
    EXPECT_EQ(pfade.csv, ordner.pfad() / "neu/logs/ereignisse.csv");
    EXPECT_EQ(pfade.html, ordner.pfad() / "neu/logs/log-bericht.html");
    // Any change to the format, even of a single byte, fails here until the stored expected file
    // of the same name is changed with it.
    for (const fs::path& p : {pfade.json, pfade.befunde, pfade.csv, pfade.html})
        EXPECT_EQ(core::datei_lesen(p), core::datei_lesen(daten(p.filename().string()))) << p.filename();
}

TEST_F(Bericht, ReplacesFilesOfAnEarlierRun) {
    const Lauf l = kleiner_lauf();
    // The old file is far longer than the new one, which holds only the header. Overwriting
    // without cutting the file would leave a tail of x behind.
    core::datei_schreiben(ordner.pfad() / "ereignisse.csv", std::string(100000, 'x'));
    schreiben(auswertung::auswerten({}), {}, l.meta, ordner.pfad());
    EXPECT_EQ(core::datei_lesen(ordner.pfad() / "ereignisse.csv"), ereignisse_csv({}));
}

TEST_F(Bericht, AFolderThatCannotBeMadeIsAWriteError) {
    // A regular file stands where the parent folder would have to be, so creating logs below it
    // must fail whatever the access rights are.
    core::datei_schreiben(ordner.pfad() / "datei", "x");
    EXPECT_THROW(schreiben(auswertung::auswerten({}), {}, {}, ordner.pfad() / "datei" / "logs"), core::DateiFehler);
}

TEST(BerichtCsv, HoldsEveryEntryInTimeOrderWithItsFlagAndEmptyCellsForMissingValues) {
    const Lauf l = kleiner_lauf();
    const std::string csv = ereignisse_csv(l.ereignisse);
    // The text starts with the UTF-8 byte order mark and its lines end in CR LF. The entry without
    // a time comes first, as an empty text sorts before any date. The last row shows the quoting:
    // a cell with the separator or a quote is enclosed in quotes, and each inner quote is doubled.
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "zeit;zeit_geschaetzt;stufe;quelle;art;text;objekt;wer;ip;id\r\n"
              ";nein;Info;scan;Inventar-Scan;Scan ok;;;;\r\n"
              "2026-10-15T22:00:00;nein;Warnung;import;Datenimport: Erfolgreich mit Warnungen;"
              "Import nach SPSUserClassBase – Erfolgreich mit Warnungen;SPSUserClassBase;svc-import;;\r\n"
              "2026-10-16T08:15:00;nein;Warnung;login;Anmeldung fehlgeschlagen;Anmeldung fehlgeschlagen (Portal);"
              "m.muster;m.muster;10.0.0.7;4711\r\n"
              "2026-10-16T09:00:00;nein;Fehler;wf_fehler;Workflow-Engine-Fehler;Kein Agent;Software bereitstellen;;;\r\n"
              "2026-10-17T12:00:00;ja;Fehler;wf_fehler;Workflow-Engine-Fehler;"
              "\"<b>Timeout</b> in \"\"Schritt\"\" 3; neu\";Software bereitstellen;;;6f1c\r\n");
    // Without entries the mark and the header line remain, so the columns can still be read.
    EXPECT_EQ(ereignisse_csv({}), "\xEF\xBB\xBFzeit;zeit_geschaetzt;stufe;quelle;art;text;objekt;wer;ip;id\r\n");
}

// Enough rows for several threads and for more pieces than are in flight at once; times run
// backwards in blocks, so the order must be made across the pieces' borders, and every 7th
// entry has no time and belongs at the start.
std::vector<Ereignis> lange_tabelle() {
    std::vector<Ereignis> e;
    constexpr int N = 130000;
    for (int i = 0; i < N; ++i) {
        const bool ohne = i % 7 == 0;
        char zeit[32];
        // The block number falls as i rises, and each block is one day: i = 1 gives block 129 and
        // so 2026-05-18T00:01:00, while i = 129999 gives block 0 and 2026-01-01T16:39:00. Days
        // stay within 1 to 28 and are therefore valid in every month.
        const int block = (N - i) / 1000, rest = i % 1000;
        std::snprintf(zeit, sizeof zeit, "2026-%02d-%02dT%02d:%02d:%02d", 1 + block / 28 % 12, 1 + block % 28,
                      rest / 60 % 24, rest % 60, 0);
        // Every 11th text contains the separator and quotes, so cells that need quoting are spread
        // over the whole table.
        Ereignis x = ev("journal", "Ticket-Journal", i % 13 == 0 ? "Fehler" : "Info",
                        ohne ? std::nullopt : std::optional<std::string>(zeit), "Ticket-Journal: Mail",
                        "Zeile " + std::to_string(i % 500) + (i % 11 == 0 ? "; mit \"Zitat\"" : ""));
        // The running number makes each row unique; without it, swapped rows with equal contents
        // would go unnoticed.
        x.id = std::to_string(i);
        e.push_back(x);
    }
    return e;
}

// Builds the expected table in one piece, with a plain sort and a single call for the CSV text,
// and compares it with the one made in parts.
TEST(BerichtCsv, ALongTableMadeInPartsIsTheTableOfAllRows) {
    const std::vector<Ereignis> e = lange_tabelle();
    std::vector<const Ereignis*> reihe;
    for (const Ereignis& x : e) reihe.push_back(&x);
    // The sort must be stable: the 18572 entries without a time all compare equal as empty text
    // and have to keep their input order.
    std::stable_sort(reihe.begin(), reihe.end(), [](const Ereignis* a, const Ereignis* b) {
        return a->zeit.value_or("") < b->zeit.value_or("");
    });
    std::vector<core::CsvZeile> zeilen = {{"zeit", "zeit_geschaetzt", "stufe", "quelle", "art", "text", "objekt", "wer", "ip", "id"}};
    for (const Ereignis* x : reihe)
        zeilen.push_back({x->zeit.value_or(""), "nein", x->stufe, x->quelle, x->art, x->text, "", "", "", x->id});
    // Compared as a plain condition, since EXPECT_EQ would print both texts of 130000 rows on a
    // mismatch.
    EXPECT_TRUE(ereignisse_csv(e) == core::csv_text(zeilen));
}

TEST_F(Bericht, TheFourFilesAreTheSameForAnyThreadCount) {
    // The table is made in pieces on several threads and the other files beside it; whoever
    // makes them, the bytes are those of one thread, and the table is the one ereignisse_csv
    // gives.
    const std::vector<Ereignis> e = lange_tabelle();
    const Lauf l = kleiner_lauf();
    const Auswertungsergebnis erg = auswertung::auswerten(e, l.status);
    // The value is copied before the variable is set, because setenv may invalidate the pointer
    // from getenv. The pointer is used afterwards only to tell whether the variable existed.
    const char* vorher = std::getenv("TARVIK_THREADS");
    const std::string alt = vorher ? vorher : "";
    std::vector<std::vector<std::string>> je_zahl;
    for (const char* threads : {"1", "2", "7"}) {
        ::setenv("TARVIK_THREADS", threads, 1);
        // Each thread count writes to its own subfolder, so no run can pass on the files of the
        // one before.
        const Berichtsdateien pfade = schreiben(erg, e, l.meta, ordner.pfad() / threads);
        std::vector<std::string> inhalte;
        // The order of this list fixes the indexes used below: 2 is the CSV file.
        for (const fs::path& p : {pfade.json, pfade.befunde, pfade.csv, pfade.html}) inhalte.push_back(core::datei_lesen(p));
        je_zahl.push_back(std::move(inhalte));
    }
    // The environment belongs to the whole process, so later tests need the earlier state back,
    // including a variable that was not set at all.
    if (vorher) ::setenv("TARVIK_THREADS", alt.c_str(), 1); else ::unsetenv("TARVIK_THREADS");
    EXPECT_TRUE(je_zahl[0][2] == ereignisse_csv(e));
    // The run with one thread, at index 0, is the reference for the runs with 2 and 7.
    for (std::size_t t = 1; t < je_zahl.size(); ++t)
        for (std::size_t d = 0; d < je_zahl[t].size(); ++d) EXPECT_TRUE(je_zahl[t][d] == je_zahl[0][d]) << t << " " << d;
}

// Passes an evaluation of no entries and empty metadata, so every part of the page has to show its
// own form of nothing.
TEST(BerichtHtml, EmptyRunShowsEmptyChartTablesAndTheGreenFinding) {
    const std::string h = html(auswertung::auswerten({}), {});
    EXPECT_NE(h.find("<h2>Verlauf je Tag</h2>\n<p class=\"leer\">Keine Einträge mit Datum.</p>\n"), std::string::npos);
    // The hour chart keeps its 24 bars, every segment at zero height.
    const std::size_t stunden = h.find("<h2>Tageszeit (Stunde, UTC)</h2>\n<div class=\"chart\">");
    ASSERT_NE(stunden, std::string::npos);
    // Cuts out the hour chart up to the first closing div that is followed by a line break, so
    // bars of another chart are not counted.
    const std::string chart = h.substr(stunden, h.find("</div>\n", stunden) - stunden);
    std::size_t balken = 0, null_hoch = 0;
    for (std::size_t p = chart.find("class=\"bar\""); p != std::string::npos; p = chart.find("class=\"bar\"", p + 1)) ++balken;
    for (std::size_t p = chart.find("height:0.0%"); p != std::string::npos; p = chart.find("height:0.0%", p + 1)) ++null_hoch;
    EXPECT_EQ(balken, 24u);
    // Each of the 24 bars has three segments, for errors, warnings and information: 24 * 3 = 72.
    // With no entries the tallest bar is zero, and the heights must still come out as 0.0.
    EXPECT_EQ(null_hoch, 72u);
    EXPECT_NE(chart.find("title=\"0: Fehler 0, Warnungen 0, Info 0\""), std::string::npos);
    EXPECT_NE(h.find("<div class=\"achse\"><span>0</span><span>23</span></div>"), std::string::npos);
    // The placeholder row spans the width of its table: five columns in the frequency table, two
    // in the accounts table.
    EXPECT_NE(h.find("<tr><td colspan=\"5\">keine</td></tr>"), std::string::npos);
    EXPECT_NE(h.find("<tr><td colspan=\"2\">keine</td></tr>"), std::string::npos);
    EXPECT_NE(h.find("<span class=\"amp\" style=\"background:#188038\">Grün</span></td><td>Keine Auffälligkeiten</td>"),
              std::string::npos);
    // Without a customer the heading is the title alone; without metadata the texts are empty.
    EXPECT_NE(h.find("<h1>tarvik Log-Auswertung</h1>"), std::string::npos);
    // Start and end of the period are unknown without entries and appear as dashes, while missing
    // metadata leaves gaps.
    EXPECT_NE(h.find("<p class=\"mut\">Quelle:  · Zeitraum – bis – (UTC) · erstellt  · nimbo 0.1.0</p>"),
              std::string::npos);
}

// Follows text from three origins to the page: the metadata, an entry and the note of a protocol's
// status.
TEST(BerichtHtml, NoMarkupFromTheDataReachesThePage) {
    Lauf l = kleiner_lauf();
    l.meta["quelle"] = "Archiv <x> & 'y'";
    const std::string h = html(auswertung::auswerten(l.ereignisse, l.status), l.meta);
    EXPECT_NE(h.find("<h1>tarvik Log-Auswertung – Müller &amp; &lt;Söhne&gt;</h1>"), std::string::npos);
    EXPECT_NE(h.find("Quelle: Archiv &lt;x&gt; &amp; &#x27;y&#x27; · "), std::string::npos);
    // The raw tag must be gone and its escaped form present, so the text is neither passed through
    // nor dropped.
    EXPECT_EQ(h.find("<b>Timeout"), std::string::npos);
    EXPECT_NE(h.find("&lt;b&gt;Timeout&lt;/b&gt; in &quot;Schritt&quot; 3; neu"), std::string::npos);
    // This text comes from the status note of the refused protocol, not from an entry.
    EXPECT_EQ(h.find("<verboten>"), std::string::npos);
    // An empty customer name is no customer.
    l.meta["kunde"] = "";
    EXPECT_NE(html(auswertung::auswerten({}), l.meta).find("<h1>tarvik Log-Auswertung</h1>"), std::string::npos);
}

TEST(BerichtHtml, SegmentHeightsAreSharesOfTheTallestBar) {
    Auswertungsergebnis erg = auswertung::auswerten({});
    // The three numbers are errors, warnings and information. The days add up to 3, 7 and 0, so 7
    // is the full height for all bars.
    erg.verlauf = {{"2026-10-01", {3, 0, 0}}, {"2026-10-02", {2, 4, 1}}, {"2026-10-03", {0, 0, 0}}};
    const std::string h = html(erg, {});
    // Segments are written in reverse, information first and errors last. The 3 errors give 3 / 7
    // = 42.9 percent, measured against the tallest day and not against their own.
    EXPECT_NE(h.find("<div class=\"bar\" title=\"2026-10-01: Fehler 3, Warnungen 0, Info 0\">"
                     "<i style=\"height:0.0%;background:#9aa0a6\"></i>"
                     "<i style=\"height:0.0%;background:#e37400\"></i>"
                     "<i style=\"height:42.9%;background:#c5221f\"></i></div>"),
              std::string::npos);
    // The tallest day fills the chart: 1 / 7, 4 / 7 and 2 / 7 give 14.3, 57.1 and 28.6 percent.
    EXPECT_NE(h.find("<i style=\"height:14.3%;background:#9aa0a6\"></i>"
                     "<i style=\"height:57.1%;background:#e37400\"></i>"
                     "<i style=\"height:28.6%;background:#c5221f\"></i>"),
              std::string::npos);
    // The axis names the first and the last day, even though the last one has no entries.
    EXPECT_NE(h.find("<div class=\"achse\"><span>2026-10-01</span><span>2026-10-03</span></div>"), std::string::npos);
}

TEST(BerichtHtml, FindingsAreListedRedYellowGreyGreenKeepingTheirOrderWithinAColour) {
    Auswertungsergebnis erg = auswertung::auswerten({});
    // The colours are mixed on insertion, and red and yellow each occur twice, so both the
    // grouping and the order within a group can be seen.
    for (const auto& [titel, ampel] : {std::pair{"g1", Ampel::grau}, {"y1", Ampel::gelb}, {"r1", Ampel::rot},
                                       {"n1", Ampel::gruen}, {"y2", Ampel::gelb}, {"r2", Ampel::rot}})
        erg.befunde.push_back(auswertung::befund(titel, "", ampel, "", "", ""));
    const std::string h = html(erg, {});
    std::vector<std::size_t> stellen;
    // Positions are collected in the expected order; if they ascend, the page lists the findings
    // in that order.
    for (const char* t : {"r1", "r2", "y1", "y2", "g1", "n1"}) stellen.push_back(h.find(std::string("<td>") + t + "</td>"));
    EXPECT_TRUE(std::is_sorted(stellen.begin(), stellen.end()));
    EXPECT_NE(h.find("<span class=\"amp\" style=\"background:#5f6368\">Grau</span></td><td>g1</td>"), std::string::npos);
}

TEST(BerichtHtml, EachColourIsShownByItsWordOnItsOwnBackground) {
    const struct {
        Ampel ampel;
        const char* zelle;
    } faelle[] = {
        {Ampel::rot, "<span class=\"amp\" style=\"background:#c5221f\">Rot</span></td><td>t</td>"},
        {Ampel::gelb, "<span class=\"amp\" style=\"background:#e37400\">Gelb</span></td><td>t</td>"},
        {Ampel::grau, "<span class=\"amp\" style=\"background:#5f6368\">Grau</span></td><td>t</td>"},
        {Ampel::gruen, "<span class=\"amp\" style=\"background:#188038\">Grün</span></td><td>t</td>"},
    };
    for (const auto& f : faelle) {
        Auswertungsergebnis erg = auswertung::auswerten({});
        // Replaces the whole list, so the finding under test is the only one handed to the page.
        erg.befunde = {auswertung::befund("t", "", f.ampel, "", "", "")};
        EXPECT_NE(html(erg, {}).find(f.zelle), std::string::npos) << f.zelle;
    }
}

TEST(BerichtHtml, FrequencyTableShowsTwentyFiveGroupsAndAccountsTableTen) {
    Auswertungsergebnis erg = auswertung::auswerten({});
    // Counts run from 30 down to 1, already in the order of the table. The 25 groups shown are
    // gruppe0 to gruppe24.
    for (int i = 0; i < 30; ++i) erg.top.push_back({"k", 30 - i, "Warnung", "Quelle", "Art", "gruppe" + std::to_string(i), {}, {}});
    // Twelve accounts with counts from 12 down to 1. The tenth is konto9 with 12 - 9 = 3, and
    // konto10 must be missing.
    for (int i = 0; i < 12; ++i) erg.anmeldungen.konten.push_back({"konto" + std::to_string(i), 12 - i});
    const std::string h = html(erg, {});
    EXPECT_NE(h.find("<tr><td class=\"n\">30</td><td style=\"color:#e37400\">Warnung</td><td>Quelle</td>"
                     "<td>gruppe0</td><td></td></tr>"),
              std::string::npos);
    EXPECT_NE(h.find("<td>gruppe24</td>"), std::string::npos);
    EXPECT_EQ(h.find("<td>gruppe25</td>"), std::string::npos);
    EXPECT_NE(h.find("<tr><td>konto9</td><td class=\"n\">3</td></tr>"), std::string::npos);
    EXPECT_EQ(h.find("<td>konto10</td>"), std::string::npos);
    // Once both tables have rows, their placeholder rows must be gone.
    EXPECT_EQ(h.find(">keine<"), std::string::npos);
}

TEST(BerichtBefunde, OnlyTheGreenFindingIsAnArrayOfOne) {
    const json::value v = core::json_lesen(befunde_text(auswertung::auswerten({})));
    ASSERT_TRUE(v.is_array());
    ASSERT_EQ(v.as_array().size(), 1u);
    EXPECT_EQ(v.as_array()[0].as_object().at("addon"), "Log-Auswertung");
    // The file for findings uses the English word for the colour, whereas the page shows the
    // German one.
    EXPECT_EQ(v.as_array()[0].as_object().at("ampel"), "green");
}

// Reads the text back and looks at the order of keys, which works because a Boost.JSON object
// keeps the order of insertion.
TEST(BerichtErgebnis, RunDataComeFirstThenTheResultAsItStands) {
    const Lauf l = kleiner_lauf();
    const Auswertungsergebnis erg = auswertung::auswerten(l.ereignisse, l.status, 3);
    const json::object o = core::json_lesen(ergebnis_text(erg, l.meta)).as_object();
    // The views point into the keys of o, which therefore has to outlive this list.
    std::vector<std::string_view> schluessel;
    for (const auto& [k, v] : o) schluessel.push_back(k);
    // Three keys for the run leave twelve for the result. A new field in the result changes this
    // number.
    ASSERT_EQ(schluessel.size(), 15u);
    EXPECT_EQ(schluessel[0], "addon");
    EXPECT_EQ(schluessel[1], "version");
    EXPECT_EQ(schluessel[2], "meta");
    EXPECT_EQ(o.at("addon"), "nimbo");
    EXPECT_EQ(o.at("version"), "0.1.0");
    EXPECT_EQ(o.at("meta"), l.meta);
    json::object rest = to_json(erg);
    // Each field of the result must appear unchanged at the top level, not nested under a key of
    // its own.
    for (const auto& [k, v] : rest) EXPECT_EQ(o.at(k), v) << k;
}

}  // namespace
}  // namespace nimbo::bericht
