// Cloud dashboards: the page set, the chart script, the layout and data-model texts (which must
// parse and differ between exports only in their ids), the local count, and the check of what a
// portal has, on rows in memory and against the imitation that does not know LIKE.
#include "nimbo/import/builder_cloud.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "core/datei.h"
#include "core/json.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/tests/speicherquelle.h"
#include "nimbo/verbindung/api.h"
#include "testhilfe/testhilfe.h"

namespace nimbo::builder_cloud {
namespace {

namespace json = boost::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Row literals are written as JSON so that a missing member, a null and an empty string stay three
// distinct inputs. The text must hold an object at the top, otherwise as_object throws.
Zeile zeile(std::string_view text) { return core::json_lesen(text).as_object(); }

// Lowercase hex only, with the version digit fixed to 4 and the variant digit limited to 8, 9, a
// or b. It is used with regex_match, so surplus characters before or after the id fail too.
const std::regex UUID4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Every "Id" member anywhere in the value replaced by a fixed text.
void ids_loeschen(json::value& v) {
    // Recursion ends at scalars, which match neither branch and stay as they are.
    if (json::object* o = v.if_object()) {
        for (auto& e : *o) {
            // Only the exact key "Id" is blanked. A key such as "DataQueryId" keeps its value, so
            // a difference there still shows in the comparison of two exports.
            if (e.key() == "Id") e.value() = "ID";
            else ids_loeschen(e.value());
        }
    } else if (json::array* a = v.if_array()) {
        for (json::value& e : *a) ids_loeschen(e);
    }
}

// Every "Id" member anywhere in the value.
void ids_sammeln(const json::value& v, std::vector<std::string>& ids) {
    // Visits the same members as ids_loeschen, so it has to run first; afterwards it would collect
    // nothing but the placeholder. An "Id" that is not a string throws in as_string.
    if (const json::object* o = v.if_object()) {
        for (const auto& e : *o) {
            if (e.key() == "Id") ids.emplace_back(e.value().as_string());
            else ids_sammeln(e.value(), ids);
        }
    } else if (const json::array* a = v.if_array()) {
        for (const json::value& e : *a) ids_sammeln(e, ids);
    }
}

// The nodes of a layout by name, depth first.
void knoten(const json::object& k, std::map<std::string, json::object>& aus) {
    // Stores a copy of the node with its whole subtree, so the map does not depend on the parsed
    // document. If two nodes share a name, the one visited later replaces the earlier. A node
    // without "Name" or "Items" throws, and leaves therefore need an empty "Items" array.
    aus[std::string(k.at("Name").as_string())] = k;
    for (const json::value& kind : k.at("Items").as_array()) knoten(kind.as_object(), aus);
}

// A node's property value by name.
const json::value& eigenschaft(const json::object& k, std::string_view name) {
    // The first property with this name wins. The returned reference points into k, so k must
    // outlive its use.
    for (const json::value& p : k.at("Properties").as_array())
        if (p.at("Name").as_string() == name) return p.at("Value");
    // Stands for an absent property, so a test can assert absence by comparing with "fehlt". It is
    // static because the function returns a reference to it. Calling .at("Expression") on it
    // throws, since it is a string and not an object.
    static const json::value FEHLT("fehlt");
    return FEHLT;
}

// A page taken apart for assertions: the layout tree flattened to nodes by name, and the parsed
// data model.
struct Seite {
    std::map<std::string, json::object> knoten;
    json::object dme;
};
Seite zerlegt(const json::object& seite) {
    Seite s;
    // "content" and "dme" are strings that themselves hold JSON, hence a second parse. The parsed
    // tree is a temporary that lives until the end of this statement, which suffices because the
    // nodes are copied into the map.
    knoten(core::json_lesen(seite.at("content").as_string()).as_object(), s.knoten);
    s.dme = core::json_lesen(seite.at("dme").as_string()).as_object();
    return s;
}

TEST(BuilderSeiten, TwelvePagesOverallFirst) {
    // The order is part of the contract: other tests here pick the overall page as index 0 and the
    // Orsa page as index 1, and missing pages are reported in this order.
    const Seitendefinitionen seiten = page_defs();
    ASSERT_EQ(seiten.size(), 12u);
    EXPECT_EQ(seiten[0].first, "tarvik Dashboard");
    // The overall page splits its second chart by add-on, while the page at index 10 splits it by
    // area, as a single add-on would give only one slice.
    EXPECT_THAT(seiten[0].second, ElementsAre(Diagramm{"Befunde nach Ampel", "ZELTA_Ampel"},
                                              Diagramm{"Befunde nach Add-on", "ZELTA_AddOn"}));
    EXPECT_EQ(seiten[10].first, "tarvik SLA-Bericht");
    EXPECT_THAT(seiten[10].second, ElementsAre(Diagramm{"SLA-Bericht – nach Ampel", "ZELTA_Ampel"},
                                               Diagramm{"SLA-Bericht – nach Bereich", "ZELTA_Bereich"}));
    EXPECT_EQ(seiten[11].first, "tarvik Log-Auswertung");
}

TEST(BuilderSkript, FixesTheColourOrderOnlyForTheTrafficLight) {
    // The whole script is pinned as text. It takes the rows from $value directly or from its
    // Result or Items, counts empty and missing values under '-', and returns one point per key.
    // With a fixed order a colour without rows still gets a point with Count 0, and a value
    // outside the order is counted but not returned.
    EXPECT_EQ(agg_ausdruck("ZELTA_Ampel"),
              "var rows = (r && r.$value) ? r.$value : []; if (!Array.isArray(rows)) rows = rows.Result || "
              "rows.Items || []; var c = {}; rows.forEach(function (x) { var v = (x && x.ZELTA_Ampel) ? "
              "x.ZELTA_Ampel : '-'; c[v] = (c[v] || 0) + 1; }); var order = [\"Grün\", \"Gelb\", \"Rot\", "
              "\"Grau\"]; var keys = order.length ? order : Object.keys(c).sort(function (a, b) { return c[b] - "
              "c[a]; }); return keys.map(function (k) { var o = {Count: c[k] || 0}; o['ZELTA_Ampel'] = k; return o; "
              "});");
    // An empty order has length 0, so the script falls through to the keys it found, sorted by
    // falling count.
    EXPECT_THAT(agg_ausdruck("ZELTA_Bereich"), HasSubstr("var order = [];"));
    EXPECT_THAT(agg_ausdruck("ZELTA_Bereich"), HasSubstr("o['ZELTA_Bereich'] = k;"));
}

// The portal runs the chart script in a browser; headless Chromium runs it here on the same rows
// as the local count, and both must give the same points.
TEST(BuilderSkript, RunsInABrowserAsTheLocalCountCounts) {
    // Without the browser the test is skipped, so on such a machine nothing checks that the script
    // and the local count agree.
    if (!testhilfe::befehl("command -v chromium").beendet_mit(0)) GTEST_SKIP() << "kein chromium";
    // The second case mixes an unknown colour, an empty text, a null, missing members, umlauts and
    // ties. For ZELTA_Bereich the values arrive as b, a, empty, a, null, Prüfung, which gives a 2,
    // - 2, b 1, Prüfung 1.
    const std::vector<Zeilen> faelle = {
        {},
        {zeile(R"({"ZELTA_Ampel": "Rot", "ZELTA_Bereich": "b", "ZELTA_AddOn": "Orsa"})"),
         zeile(R"({"ZELTA_Ampel": "Blau", "ZELTA_Bereich": "a", "ZELTA_AddOn": "Kelmar"})"),
         zeile(R"({"ZELTA_Ampel": "Rot", "ZELTA_Bereich": "", "ZELTA_AddOn": "Kelmar"})"),
         zeile(R"({"ZELTA_Bereich": "a"})"),
         zeile(R"({"ZELTA_Ampel": "Grün", "ZELTA_Bereich": null})"),
         zeile(R"({"ZELTA_Ampel": "Grau", "ZELTA_Bereich": "Prüfung", "ZELTA_AddOn": "SLA-Bericht"})")},
    };
    const std::vector<std::string> felder = {"ZELTA_Ampel", "ZELTA_Bereich", "ZELTA_AddOn"};
    // Each field's script as a function of r; every case once as a list and once as {Result: list}.
    std::string seite = "<html><body><script>var aus = [];\n";
    // Filled in step with the aus.push calls, one expected list per call. Results are matched by
    // position alone, so both must keep the same order.
    json::array erwartet;
    for (std::size_t f = 0; f < felder.size(); ++f) {
        // The script ends in a return and reads a variable named r, so it has to be the body of a
        // function with exactly that parameter.
        seite += "function f" + std::to_string(f) + "(r) { " + agg_ausdruck(felder[f]) + " }\n";
        for (const Zeilen& rows : faelle) {
            json::array liste;
            for (const Zeile& z : rows) liste.push_back(z);
            const std::string daten = core::json_text(liste);
            seite += "aus.push(f" + std::to_string(f) + "({$value: " + daten + "}));\n";
            // The wrapped form must count the same as the plain list, which is why the same
            // expected value is appended twice.
            seite += "aus.push(f" + std::to_string(f) + "({$value: {Result: " + daten + "}}));\n";
            erwartet.push_back(zaehlen(rows, felder[f]));
            erwartet.push_back(zaehlen(rows, felder[f]));
        }
    }
    // Setting textContent replaces everything in the body, the script element included, so only
    // the JSON is left between the body tags.
    seite += "document.body.textContent = JSON.stringify(aus);</script></body></html>\n";
    const testhilfe::TempOrdner ordner("builder-browser");
    core::datei_schreiben(ordner / "seite.html", seite);
    // The timeout ends a hung browser after 60 seconds. The profile lies in the temporary folder,
    // so the run does not touch a user's own profile. --dump-dom prints the document after the
    // script has changed it.
    const testhilfe::Ergebnis lauf = testhilfe::ausfuehren(
        "timeout", {"60", "chromium", "--headless", "--disable-gpu", "--no-sandbox",
                    "--user-data-dir=" + (ordner / "profil").string(), "--dump-dom",
                    "file://" + (ordner / "seite.html").string()});
    ASSERT_TRUE(lauf.beendet_mit(0)) << lauf.fehler;
    const std::string& dom = lauf.aus;
    // 6 is the length of "<body>", so the cut starts right behind the tag.
    const std::size_t von = dom.find("<body>") + 6;
    const json::array punkte = core::json_lesen(dom.substr(von, dom.find("</body>") - von)).as_array();

    // The script writes Count first, the local count the field first.
    json::array umgestellt;
    // The comparison below is on text, where member order counts, so each point is rebuilt with
    // the field first.
    for (std::size_t i = 0; i < punkte.size(); ++i) {
        // Each field owns 2 * 2 = 4 consecutive results, two cases in two forms. Result 6 gives 6
        // / 4 = 1, which is ZELTA_Bereich.
        const std::string& feld = felder[i / (2 * faelle.size())];
        json::array liste;
        for (const json::value& p : punkte[i].as_array()) {
            json::object o;
            o[feld] = p.at(feld);
            o["Count"] = p.at("Count");
            liste.push_back(std::move(o));
        }
        umgestellt.push_back(std::move(liste));
    }
    // Comparing the whole text also catches points in the wrong order and missing or surplus
    // results.
    EXPECT_EQ(core::json_text(umgestellt), core::json_text(erwartet));
}

TEST(BuilderKnoten, KeepsPropertyOrderAndAddsItsName) {
    json::object props;
    // "b" goes in before "a" so that a sorted output would be noticed.
    props["b"] = 1;
    props["a"] = "x";
    const json::object k = detail::layout_knoten("n1", "mx-x", 4, props);
    std::vector<std::string> schluessel;
    for (const auto& e : k) schluessel.emplace_back(e.key());
    EXPECT_THAT(schluessel, ElementsAre("Name", "ControlName", "Type", "Items", "Id", "Properties"));
    // The node's own name is appended as a last property "name", after those passed in.
    EXPECT_EQ(core::json_text(k.at("Properties")),
              R"([{"Name": "b", "Value": 1}, {"Name": "a", "Value": "x"}, {"Name": "name", "Value": "n1"}])");
    // Leaves carry an empty array too; a walk over the tree can read "Items" without asking
    // whether it exists.
    EXPECT_EQ(core::json_text(k.at("Items")), "[]");
    EXPECT_TRUE(std::regex_match(std::string(k.at("Id").as_string()), UUID4));
}

TEST(BuilderKennung, IsAFreshVersionFourUuid) {
    std::set<std::string> ids;
    for (int i = 0; i < 2000; ++i) {
        // The ASSERT stops at the first malformed id. The set drops repeats, so its final size of
        // 2000 shows that no id came twice.
        const std::string id = detail::neue_guid();
        ASSERT_TRUE(std::regex_match(id, UUID4)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2000u);
}

TEST(BuilderSeite, OverallPageHasNoAddOnClause) {
    // The query id is passed in capitals on purpose: the data model must hold it in lower case,
    // see "abc-def" below. The navigation id goes the other way and is written in capitals.
    const json::object seite = page(page_defs()[0].second, std::nullopt, "ABC-DEF", "nav-alle-1");
    const Seite s = zerlegt(seite);
    for (const char* name : {"pie-chart1", "pie-chart2"}) {
        const json::value& filter = eigenschaft(s.knoten.at(name), "filter-expression");
        // Without an add-on the filter ends at the selected value; nothing may be joined on after
        // it.
        EXPECT_THAT(std::string(filter.at("Expression").as_string()), ::testing::EndsWith(" = @sel:string")) << name;
        EXPECT_THAT(std::string(filter.at("Expression").as_string()), ::testing::Not(HasSubstr("AND"))) << name;
    }
    const json::object& quelle = s.dme.at("Sources").as_array()[0].as_object();
    EXPECT_EQ(quelle.at("FilterExpression"), "");
    EXPECT_EQ(quelle.at("DataQueryId"), "abc-def");
    EXPECT_EQ(quelle.at("Name"), "custom_Tarvik_Befund");
}

TEST(BuilderSeite, AddOnPageFiltersBothChartsAndItsSource) {
    const json::object seiten = alle_seiten("oid-1", "nav-1");
    const Seite s = zerlegt(seiten.at("tarvik SLA-Bericht").as_object());
    // The add-on is applied in two places, in each chart's filter beside the selection and once in
    // the source. The N prefix marks a Unicode literal in SQL.
    EXPECT_EQ(eigenschaft(s.knoten.at("pie-chart1"), "filter-expression").at("Expression"),
              "ZELTA_Ampel = @sel:string AND ZELTA_AddOn = N'SLA-Bericht'");
    EXPECT_EQ(eigenschaft(s.knoten.at("pie-chart2"), "filter-expression").at("Expression"),
              "ZELTA_Bereich = @sel:string AND ZELTA_AddOn = N'SLA-Bericht'");
    EXPECT_EQ(s.dme.at("Sources").as_array()[0].at("FilterExpression"), "ZELTA_AddOn = N'SLA-Bericht'");
}

TEST(BuilderSeite, ChartsSideBySideAndTheLinkPanelNumberedAfterThem) {
    // The charts and the add-on are separate arguments, so the definition at index 1 has to be
    // paired with its own add-on "Orsa" by the caller.
    const Seite s = zerlegt(page(page_defs()[1].second, std::string("Orsa"), "o", "nav-alle-xyz"));
    // The two charts sit in columns 1 and 3 of the same row.
    EXPECT_EQ(eigenschaft(s.knoten.at("layout-container1"), "positionCol"), 1);
    EXPECT_EQ(eigenschaft(s.knoten.at("layout-container2"), "positionCol"), 3);
    EXPECT_EQ(eigenschaft(s.knoten.at("layout-container1"), "data-title"), "Orsa – nach Ampel");
    // Numbering continues over the charts: two charts take 1 and 2, so the link panel and its
    // container get 3.
    ASSERT_TRUE(s.knoten.count("quick-link3"));
    ASSERT_TRUE(s.knoten.count("layout-container3"));
    // Comparing with "fehlt" asserts that the property is absent: the link panel's container
    // carries neither a column nor a width.
    EXPECT_EQ(eigenschaft(s.knoten.at("layout-container3"), "positionCol"), "fehlt");
    EXPECT_EQ(eigenschaft(s.knoten.at("layout-container3"), "sizeX"), "fehlt");
    EXPECT_EQ(eigenschaft(s.knoten.at("quick-link3"), "navigationItem"), "NAV-ALLE-XYZ");
    // This is the text "null", not a JSON null.
    EXPECT_EQ(eigenschaft(s.knoten.at("quick-link3"), "viewType"), "null");
    EXPECT_EQ(eigenschaft(s.knoten.at("quick-link3"), "title"), "Alle Befunde öffnen");
    EXPECT_EQ(s.knoten.at("root-container").at("Type"), 2);
    // Two chart containers and the link panel's container share one row.
    EXPECT_EQ(s.knoten.at("layout-row1").at("Items").as_array().size(), 3u);

    std::vector<std::string> namen;
    for (const json::value& p : s.dme.at("Properties").as_array()) namen.emplace_back(p.at("Name").as_string());
    // Each chart adds three properties in this order, so chart n starts at index 3 * (n - 1).
    // Index 5 is therefore Sel2Value, and index 0 is Agg1.
    EXPECT_THAT(namen, ElementsAre("Agg1", "Sel1", "Sel1Value", "Agg2", "Sel2", "Sel2Value"));
    const json::value& sel = s.dme.at("Properties").as_array()[5];
    // With nothing selected the expression yields an empty text instead of failing on a missing
    // $value.
    EXPECT_EQ(sel.at("Expression"), "return (s.$value && s.$value.ZELTA_Bereich) ? s.$value.ZELTA_Bereich : \"\";");
    EXPECT_EQ(sel.at("Path"), "Context.Sel2Value");
    // The expression's variable s is bound to Context.Sel2, so the value is derived from the
    // selection of the same chart number.
    EXPECT_EQ(core::json_text(sel.at("Parameters")),
              R"([{"varName": "s", "path": "Context.Sel2", "name": "Sel2", "watchable": true}])");
    EXPECT_EQ(s.dme.at("Properties").as_array()[0].at("Expression").as_string(), agg_ausdruck("ZELTA_Ampel"));
}

TEST(BuilderSeite, TextsAreCompactWithNonAsciiAsIs) {
    const json::object seite = page(page_defs()[0].second, std::nullopt, "o", "n");
    const std::string content(seite.at("content").as_string());
    EXPECT_THAT(content, HasSubstr("\"Name\": \"root-container\", \"ControlName\""));
    EXPECT_THAT(content, HasSubstr("Alle Befunde öffnen"));
    EXPECT_EQ(content.find('\n'), std::string::npos);
}

TEST(BuilderExport, TwoExportsDifferOnlyInFreshIds) {
    // Both exports get the same arguments, so the fresh ids are the only permitted difference.
    json::value erste = alle_seiten("oid", "nav");
    json::value zweite = alle_seiten("oid", "nav");
    ASSERT_EQ(erste.as_object().size(), 12u);
    std::vector<std::string> ids_1, ids_2;
    for (json::value* export_ : {&erste, &zweite}) {
        for (auto& e : export_->as_object()) {
            for (const char* teil : {"content", "dme"}) {
                // The ids sit inside the JSON texts, so each text is parsed, stripped of its ids
                // and written back before the exports are compared.
                json::value v = core::json_lesen(e.value().at(teil).as_string());
                // Collecting must come before blanking, which overwrites the values in v.
                ids_sammeln(v, export_ == &erste ? ids_1 : ids_2);
                ids_loeschen(v);
                e.value().as_object()[teil] = core::json_text(v);
            }
        }
    }
    EXPECT_EQ(core::json_text(erste), core::json_text(zweite));
    ASSERT_EQ(ids_1.size(), ids_2.size());
    std::set<std::string> alle(ids_1.begin(), ids_1.end());
    alle.insert(ids_2.begin(), ids_2.end());
    // With n ids per export the union must hold 2n. An id repeated within one export or shared
    // between the two would make it smaller.
    EXPECT_EQ(alle.size(), ids_1.size() * 2) << "every id is new";
}

TEST(BuilderZaehlen, CountsLikeTheChartScript) {
    const Zeilen rows = {zeile(R"({"ZELTA_Ampel": "Rot", "ZELTA_Bereich": "b"})"),
                         zeile(R"({"ZELTA_Ampel": "Blau", "ZELTA_Bereich": "a"})"),
                         zeile(R"({"ZELTA_Ampel": "Rot", "ZELTA_Bereich": ""})"),
                         zeile(R"({"ZELTA_Bereich": "a"})"),
                         zeile(R"({"ZELTA_Bereich": null})"),
                         zeile(R"({"ZELTA_Bereich": "c"})")};
    // Only 2 of the 6 rows show up: "Blau" is not one of the four colours, and the three rows
    // without a colour fall under "-", which the fixed order does not contain either.
    EXPECT_EQ(core::json_text(zaehlen(rows, "ZELTA_Ampel")),
              R"([{"ZELTA_Ampel": "Grün", "Count": 0}, {"ZELTA_Ampel": "Gelb", "Count": 0}, )"
              R"({"ZELTA_Ampel": "Rot", "Count": 2}, {"ZELTA_Ampel": "Grau", "Count": 0}])");
    // by falling count, equal counts in first-seen order, empty and missing under "-"
    EXPECT_EQ(core::json_text(zaehlen(rows, "ZELTA_Bereich")),
              R"([{"ZELTA_Bereich": "a", "Count": 2}, {"ZELTA_Bereich": "-", "Count": 2}, )"
              R"({"ZELTA_Bereich": "b", "Count": 1}, {"ZELTA_Bereich": "c", "Count": 1}])");
    // No rows still give four points with Count 0 for the traffic light, while a field without a
    // fixed order gives none.
    EXPECT_EQ(zaehlen({}, "ZELTA_Ampel").size(), 4u);
    EXPECT_TRUE(zaehlen({}, "ZELTA_AddOn").empty());
}

TEST(BuilderFilter, QuotesEveryPageName) {
    // A quote inside a name is doubled, as SQL requires, so O'Neil does not end the literal early.
    EXPECT_EQ(seiten_filter({"tarvik A", "tarvik O'Neil"}), "Name IN ('tarvik A', 'tarvik O''Neil')");
}

// ---- the check ----

Datenbestand portal(Zeilen abfragen, std::vector<std::string> seiten) {
    // Ids and templates are numbered by position, duplicates included: the third name gets w3 and
    // t3 even if it repeats the second. Tests use this to tell which of two equal names was taken.
    Zeilen widgets;
    int n = 0;
    for (const std::string& s : seiten) {
        Zeile w;
        w["ID"] = "w" + std::to_string(++n);
        w["Name"] = s;
        w["Template"] = "t" + std::to_string(n);
        widgets.push_back(std::move(w));
    }
    return {{"PDRDataQueryClassBase", std::move(abfragen)}, {"PDRContentWidgetClassBase", std::move(widgets)}};
}

TEST(BuilderPruefen, ReportsDetailsSqlSourcesAndMissingPages) {
    // q2 counts as the details query although its name and type differ in letter case. q3 has type
    // d but another name, so it is neither details nor an SQL source. q4 has no name and is still
    // listed, as an empty text.
    test::SpeicherQuelle q(portal(
        {zeile(R"({"ID": "q1", "Name": "tarvik Alt", "ImplementationType": "Q", "OID": "x"})"),
         zeile(R"({"ID": "q2", "Name": "tarvik befund", "ImplementationType": "D", "SchemaClassName": "ZELTA_tarvikBefund", "OID": "oid-2"})"),
         zeile(R"({"ID": "q3", "Name": "tarvik Neu", "ImplementationType": "d"})"),
         zeile(R"({"ID": "q4", "ImplementationType": "q"})")},
        {"tarvik Dashboard", "tarvik Orsa", "tarvik Orsa", "tarvik Log-Auswertung"}));
    const Pruefung p = pruefen(q);
    // The type is reported as the row spells it, here a capital D, although the comparison ignores
    // case.
    EXPECT_EQ(core::json_text(p.details), R"({"id": "q2", "oid": "oid-2", "typ": "D", "dd": "ZELTA_tarvikBefund"})");
    EXPECT_THAT(p.sql_quellen, ElementsAre("tarvik Alt", ""));
    // "tarvik Orsa" occurs twice as w2 and w3, and the first is kept. The details query behaves
    // the other way round: there a later row replaces an earlier one.
    EXPECT_EQ(core::json_text(p.seiten),
              R"({"tarvik Dashboard": {"id": "w1", "template": "t1"}, "tarvik Orsa": {"id": "w2", "template": "t2"}, )"
              R"("tarvik Log-Auswertung": {"id": "w4", "template": "t4"}})");
    // 12 pages less 3 found leave 9, in page order. No entry for the details query comes first,
    // because q2 was accepted.
    ASSERT_EQ(p.fehlt.size(), 9u);
    EXPECT_EQ(p.fehlt[0], "Einstiegsseite „tarvik Kelmar“ fehlt.");
    EXPECT_EQ(p.fehlt[8], "Einstiegsseite „tarvik SLA-Bericht“ fehlt.");

    // Exactly two reads, the queries before the pages.
    ASSERT_EQ(q.lesungen.size(), 2u);
    EXPECT_EQ(q.lesungen[0].optionen.where, "Name LIKE 'tarvik %' OR Name = 'Tarvik Befund'");
    // The column name contains a hyphen, so it needs brackets in SQL. The alias makes the value
    // arrive as OID, the key under which the rows in memory carry it.
    EXPECT_EQ(q.lesungen[0].optionen.spalten, "Name, ImplementationType, SchemaClassName, [Expression-ObjectID] AS OID");
    EXPECT_THAT(q.lesungen[1].optionen.where, ::testing::StartsWith("Name IN ('tarvik Dashboard', 'tarvik Orsa', "));
    EXPECT_EQ(q.lesungen[1].optionen.spalten, "Name, Template");
}

TEST(BuilderPruefen, ReportsWhatWasFoundThenWhatIsMissing) {
    test::SpeicherQuelle q(portal(
        {zeile(R"({"Name": "tarvik Alt", "ImplementationType": "q"})"),
         zeile(R"({"Name": "tarvik Alt 2", "ImplementationType": "Q"})"),
         zeile(R"({"Name": "Tarvik Befund", "ImplementationType": "d", "SchemaClassName": "ZELTA_tarvikBefund", "OID": "3f2a"})")},
        {"tarvik Dashboard"}));
    const std::vector<std::string> zeilen = bericht(pruefen(q));
    // Three lines on what was found, then one per missing page: 12 less the dashboard is 11.
    ASSERT_EQ(zeilen.size(), 3u + 11u);
    EXPECT_EQ(zeilen[0], "Datenquelle Tarvik Befund: Typ d auf ZELTA_tarvikBefund (OID 3f2a)");
    EXPECT_EQ(zeilen[1], "Einstiegsseiten: 1 / 12");
    EXPECT_EQ(zeilen[2], "SQL-Datenquellen tarvik vorhanden (2) - in der Cloud nicht benutzbar, Cloud-Layouts brauchen sie nicht.");
    // Each entry of fehlt is printed unchanged behind an indented "fehlt: ".
    EXPECT_EQ(zeilen[3], "  fehlt: Einstiegsseite „tarvik Orsa“ fehlt.");

    test::SpeicherQuelle leer(portal({}, {}));
    const std::vector<std::string> nichts = bericht(pruefen(leer));
    EXPECT_EQ(nichts[0], "Datenquelle Tarvik Befund: fehlt");
    EXPECT_EQ(nichts[1], "Einstiegsseiten: 0 / 12");
    EXPECT_EQ(nichts[2], "  fehlt: Datenquelle „Tarvik Befund“ fehlt (kommt mit dem tarvik-Matrix42-Paket).");
    // Two lines on what was found, one for the missing details query and twelve for the pages. The
    // line on SQL queries is left out when there are none.
    EXPECT_EQ(nichts.size(), 2u + 1u + 12u);
}

TEST(BuilderPruefen, NamesAMissingOrWrongDetailsQuery) {
    // With all pages present, fehlt can only hold messages about the details query.
    std::vector<std::string> alle;
    for (const auto& [name, charts] : page_defs()) alle.push_back(name);
    struct Fall {
        Zeilen abfragen;
        std::vector<std::string> fehlt;
    };
    // An absent type is printed as None and a number as it stands, so a type that is not text is
    // reported rather than thrown on.
    const Fall faelle[] = {
        {{}, {"Datenquelle „Tarvik Befund“ fehlt (kommt mit dem tarvik-Matrix42-Paket)."}},
        {{zeile(R"({"Name": "Tarvik Befund"})")}, {"„Tarvik Befund“ hat Typ None statt 'd' (Datendefinition)."}},
        {{zeile(R"({"Name": "Tarvik Befund", "ImplementationType": "q"})")},
         {"„Tarvik Befund“ hat Typ q statt 'd' (Datendefinition)."}},
        {{zeile(R"({"Name": "Tarvik Befund", "ImplementationType": 2})")},
         {"„Tarvik Befund“ hat Typ 2 statt 'd' (Datendefinition)."}},
        // a later row of the same name replaces the earlier one
        {{zeile(R"({"Name": "Tarvik Befund", "ImplementationType": "q"})"),
          zeile(R"({"Name": "TARVIK BEFUND", "ImplementationType": "d"})")},
         {}},
    };
    for (const Fall& f : faelle) {
        test::SpeicherQuelle q(portal(f.abfragen, alle));
        const Pruefung p = pruefen(q);
        // The first expected message labels a failing case; the check for empty is needed because
        // the last case expects none.
        EXPECT_EQ(p.fehlt, f.fehlt) << (f.fehlt.empty() ? "" : f.fehlt[0]);
        EXPECT_EQ(p.seiten.size(), 12u);
    }
}

TEST(BuilderPruefen, SourceErrorsPassUnchanged) {
    test::SpeicherQuelle q(portal({}, {}));
    // The refused class is the one read second, so the query list has already been fetched when
    // the error comes. pruefen must let it through and not return a partial result.
    q.verboten["PDRContentWidgetClassBase"] = test::SpeicherQuelle::Fehlerart::keine_rechte;
    EXPECT_THROW(pruefen(q), KeineRechte);
}

// Through the API client to the imitation, which applies the check's filters: the details query
// in other letter case and the suite's SQL query come back, a foreign SQL query and a foreign
// page do not.
TEST(BuilderPruefen, TheImitationAppliesBothFiltersOfTheCheck) {
    AttrappeEinstellungen e;
    // "tarvikNeu" lacks the space that the pattern 'tarvik %' demands, so it must not come back.
    // These rows use the raw column name Expression-ObjectID, so the alias in the column list is
    // exercised as well.
    e.daten = portal(
        {zeile(R"({"ID": "q1", "Name": "tarvik Alt", "ImplementationType": "q"})"),
         zeile(R"({"ID": "q2", "Name": "TARVIK BEFUND", "ImplementationType": "d", "Expression-ObjectID": "oid-2"})"),
         zeile(R"({"ID": "q3", "Name": "Alle Tickets", "ImplementationType": "q"})"),
         zeile(R"({"ID": "q4", "Name": "tarvikNeu", "ImplementationType": "q"})")},
        {"Startseite", "tarvik SLA-Bericht", "tarvik Dashboard"});
    // Declared before quelle and therefore destroyed after it, so the server object outlives its
    // client.
    Attrappe attrappe(std::move(e));
    QuellOptionen o;
    o.url = attrappe.start();
    o.token = token_von(Geheimnis(attrappe.api_token()));
    o.unsicher_http = true;
    // Replaces waiting with nothing, so a pause in the client costs the test no time.
    o.pause = [](double) {};
    ApiQuelle quelle(o);
    const Pruefung p = pruefen(quelle);
    // "dd" is null because the row has no SchemaClassName; the check accepts the query all the
    // same.
    EXPECT_EQ(core::json_text(p.details), R"({"id": "q2", "oid": "oid-2", "typ": "d", "dd": null})");
    EXPECT_THAT(p.sql_quellen, ElementsAre("tarvik Alt"));
    // Pages appear in the order the rows came, not in page order. "Startseite" took w1 and was
    // filtered out, so the numbering starts at w2.
    EXPECT_EQ(core::json_text(p.seiten),
              R"({"tarvik SLA-Bericht": {"id": "w2", "template": "t2"}, "tarvik Dashboard": {"id": "w3", "template": "t3"}})");
    // 12 less the 2 pages found; the details query adds no entry.
    EXPECT_EQ(p.fehlt.size(), 10u);
}

}  // namespace
}  // namespace nimbo::builder_cloud
