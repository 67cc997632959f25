/*
 * Builds the JSON definitions of the portal's start pages with their pie charts, and checks
 * through a Quelle which of the needed objects exist. page_defs is the common list: alle_seiten
 * turns each of its entries into a page through page, while pruefen looks for the same names and
 * bericht sums up the result as text lines. Inside a page, data flows from the findings source to
 * the AggN properties that feed the charts, and a click flows back through SelN and SelNValue into
 * the chart's filter. These parts find each other by name alone, so a renamed property must be
 * renamed in every path. zaehlen does the counting of the page script in C++, on rows already
 * read.
 */
#include "nimbo/import/builder_cloud.h"

#include <openssl/rand.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"
#include "nimbo/verbindung/filter.h"

namespace nimbo::builder_cloud {

using detail::layout_knoten;
using detail::neue_guid;

namespace json = boost::json;

namespace {

// The data-source name the portal gives the findings query inside a page's data model.
constexpr std::string_view SRC = "custom_Tarvik_Befund";

// Maps code point by code point, so umlauts are raised too, but one character never becomes two: ß
// does not turn into SS.
std::string _gross(std::string_view text) {
    std::u32string aus;
    for (char32_t z : core::code_points(text))
        aus += static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(z)));
    return core::utf8(aus);
}

// A reference to a place in the page's data model, used where a property is bound to a value
// instead of holding a constant.
json::object _pfad(const std::string& pfad) {
    json::object o;
    o["__type"] = 1;
    o["path"] = pfad;
    return o;
}

// Path is derived from the name, "Agg1" giving "Context.Agg1"; the paths that page writes into
// charts and parameters must match this form.
json::object _eigenschaft(const std::string& name, const std::string& typ, bool liste, const std::string& ausdruck,
                          json::array parameter, int modus) {
    json::object p;
    p["Name"] = name;
    p["Title"] = name;
    p["ReferenceName"] = "";
    p["Type"] = typ;
    p["IsArray"] = liste;
    p["Value"] = "";
    p["Expression"] = ausdruck;
    p["Parameters"] = std::move(parameter);
    p["ParentPath"] = "Context";
    p["Path"] = "Context." + name;
    p["EditMode"] = modus;
    return p;
}

// `var` is the name under which the expression of the property sees the value found at `pfad`,
// such as r in the script of agg_ausdruck.
json::object _parameter(const std::string& var, const std::string& pfad, const std::string& name) {
    json::object p;
    p["varName"] = var;
    p["path"] = pfad;
    p["name"] = name;
    p["watchable"] = true;
    return p;
}

}  // namespace

// The order and the names matter to alle_seiten: the overall page must stay first, and the others
// must begin with "tarvik ". The second part of each chart is the field it groups by.
Seitendefinitionen page_defs() {
    Seitendefinitionen seiten;
    seiten.push_back({"tarvik Dashboard", {{"Befunde nach Ampel", "ZELTA_Ampel"}, {"Befunde nach Add-on", "ZELTA_AddOn"}}});
    for (std::string_view a : ADDONS) {
        const std::string name(a);
        seiten.push_back({"tarvik " + name,
                          {{name + " – nach Ampel", "ZELTA_Ampel"}, {name + " – nach Bereich", "ZELTA_Bereich"}}});
    }
    return seiten;
}

// Returns the script that groups the source's rows by `feld`. Values A, B, A give the points A
// with Count 2 and B with Count 1; a row without a value counts under '-'. `feld` is put into the
// script unescaped, both as a member name and inside quotes, so it must be a plain identifier.
std::string agg_ausdruck(const std::string& feld) {
    json::array folge;
    for (befunde::Ampel f : AMPEL_FOLGE) folge.push_back(json::value(befunde::wort(f)));
    // The JSON text of the list is also a valid script array. With "[]" the script takes the
    // values found, highest count first; with the fixed list it returns exactly those entries,
    // with 0 for one that has no rows.
    const std::string feste = feld == "ZELTA_Ampel" ? core::json_text(folge) : "[]";
    return "var rows = (r && r.$value) ? r.$value : []; if (!Array.isArray(rows)) rows = rows.Result || rows.Items "
           "|| []; var c = {}; rows.forEach(function (x) { var v = (x && x." +
           feld + ") ? x." + feld + " : '-'; c[v] = (c[v] || 0) + 1; }); var order = " + feste +
           "; var keys = order.length ? order : Object.keys(c).sort(function (a, b) { return c[b] - c[a]; }); "
           "return keys.map(function (k) { var o = {Count: c[k] || 0}; o['" +
           feld + "'] = k; return o; });";
}

std::string detail::neue_guid() {
    unsigned char b[16];
    // RAND_bytes returns 1 only on success; otherwise the buffer must not be used, so no id is
    // made.
    if (RAND_bytes(b, sizeof b) != 1)
        throw core::NichtVerfuegbar("Die Zufallsquelle des Systems liefert keine Kennungen.");
    // Only the upper four bits are replaced: 0xAB becomes 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);   // version 4
    // Only the upper two bits are replaced: 0xFF becomes 0xBF.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);   // variant 10xx
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the groups 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        core::hex_anhaengen(text, b[i], 2);
    }
    return text;
}

// Turns the members of `props` into a list of Name/Value pairs in their order and appends the
// node's own name as the last one. Every call draws a new Id, so building the same page twice
// gives different texts. `items` is copied, so children must be complete before their parent is
// built.
json::object detail::layout_knoten(const std::string& name, const std::string& control, int typ,
                                   const json::object& props, const json::array& items) {
    json::array eigenschaften;
    for (const auto& e : props) {
        json::object p;
        p["Name"] = e.key();
        p["Value"] = e.value();
        eigenschaften.push_back(std::move(p));
    }
    json::object p;
    p["Name"] = "name";
    p["Value"] = name;
    eigenschaften.push_back(std::move(p));

    json::object knoten;
    knoten["Name"] = name;
    knoten["ControlName"] = control;
    knoten["Type"] = typ;
    knoten["Items"] = items;
    knoten["Id"] = neue_guid();
    knoten["Properties"] = std::move(eigenschaften);
    return knoten;
}

// Without `addon` the page covers all findings; with it, both the source and the chart filters are
// narrowed to that add-on. Numbers in names start at 1: the first chart owns pie-chart1,
// layout-container1, Agg1, Sel1 and Sel1Value.
json::object page(const std::vector<Diagramm>& charts, const std::optional<std::string>& addon,
                  const std::string& details_oid, const std::string& nav_alle) {
    const std::string src(SRC);
    json::array items;
    json::array props;
    for (std::size_t n = 0; n < charts.size(); ++n) {
        const std::string i = std::to_string(n + 1);
        const auto& [titel, feld] = charts[n];
        // The filter for the rows behind a clicked slice. For the field ZELTA_Ampel and an add-on
        // A it reads: ZELTA_Ampel = @sel:string AND ZELTA_AddOn = N'A'.
        std::string ausdruck = feld + " = @sel:string";
        if (addon) ausdruck += " AND ZELTA_AddOn = N'" + *addon + "'";

        json::object parameter;
        parameter["Name"] = "@sel";
        // Fills @sel from the SelNValue property added further down for the same chart.
        parameter["Value"] = _pfad("Context.Sel" + i + "Value");
        parameter["ParameterType"] = 0;
        json::object filter;
        filter["Expression"] = ausdruck;
        filter["Parameters"] = json::array{parameter};
        filter["__type"] = 16;

        json::object pie_props;
        pie_props["details-entity"] = T;
        pie_props["data"] = _pfad("Context.Agg" + i);
        pie_props["filter-expression"] = std::move(filter);
        // The legend field and "Count" must be the member names that the script of agg_ausdruck
        // gives its points.
        pie_props["legend-field-name"] = feld;
        pie_props["details-column-definition"] = DETAILS_QUERY;
        pie_props["value-field-name"] = "Count";
        pie_props["selected-item"] = _pfad("Context.Sel" + i);
        json::object pie = layout_knoten("pie-chart" + i, "mx-pie-chart", 4, pie_props);

        json::object panel_props;
        panel_props["data-title"] = titel;
        panel_props["mode"] = "layout_container_mode_panel";
        panel_props["sizeX"] = 2;
        panel_props["sizeY"] = 2;
        // Panels are two columns wide, so they start at columns 1, 3, 5 and so on without
        // overlapping.
        panel_props["positionCol"] = 1 + 2 * static_cast<std::int64_t>(n);
        items.push_back(layout_knoten("layout-container" + i, "mx-layout-container", 1, panel_props, json::array{pie}));

        // Depends on the return value of the source, which the script sees as r.
        props.push_back(_eigenschaft("Agg" + i, "ObjectType", true, agg_ausdruck(feld),
                                     json::array{_parameter("r", src + ".return", src)}, 2));
        props.push_back(_eigenschaft("Sel" + i, "ObjectType", false, "return $value;", json::array{}, 1));
        // Reduces the selected point to the text of its field, as @sel takes a string and not an
        // object. Without a selection it is the empty string.
        props.push_back(_eigenschaft("Sel" + i + "Value", "StringType", false,
                                     "return (s.$value && s.$value." + feld + ") ? s.$value." + feld + " : \"\";",
                                     json::array{_parameter("s", "Context.Sel" + i, "Sel" + i)}, 2));
    }

    // Continues the numbering behind the charts so that names stay unique: after two charts come
    // quick-link3 and layout-container3.
    const std::string n = std::to_string(charts.size() + 1);
    json::object link_props;
    link_props["link-type"] = "navigation";
    link_props["navigationItem"] = _gross(nav_alle);
    link_props["title"] = "Alle Befunde öffnen";
    link_props["viewType"] = "null";
    link_props["icon"] = "list";
    json::object link = layout_knoten("quick-link" + n, "mx-quick-link", 4, link_props);
    json::object link_panel_props;
    link_panel_props["data-title"] = "Durchklicken";
    link_panel_props["mode"] = "layout_container_mode_panel";
    link_panel_props["sizeY"] = 2;
    items.push_back(layout_knoten("layout-container" + n, "mx-layout-container", 1, link_panel_props, json::array{link}));

    // Has to follow the last push_back to `items`, because the row takes a copy of the list.
    json::object root = layout_knoten("root-container", "mx-layout-container", 2, {},
                                      json::array{layout_knoten("layout-row1", "mx-layout-row", 3, {}, items)});

    json::object quelle;
    quelle["Id"] = neue_guid();
    quelle["Name"] = src;
    quelle["Direction"] = 0;
    quelle["Reloadable"] = false;
    // The charts have no other source of data, so the query has to run when the page opens.
    quelle["LoadOnInit"] = true;
    quelle["Path"] = src;
    quelle["HttpMethod"] = "1";
    quelle["DataQueryId"] = core::klein(details_oid);
    quelle["IsArray"] = false;
    quelle["RewriteResponse"] = false;
    quelle["OnSaving"] = false;
    quelle["OnSaved"] = false;
    quelle["Download"] = false;
    // The same restriction as in the chart filters, so that a slice's count and the rows opened
    // from it cover the same add-on. The overall page has an empty filter.
    quelle["FilterExpression"] = addon ? "ZELTA_AddOn = N'" + *addon + "'" : std::string();
    quelle["AllowUnsafeFilter"] = false;

    json::object dme;
    dme["Properties"] = std::move(props);
    dme["ExtraProperties"] = json::array();
    dme["Sources"] = json::array{quelle};

    json::object ergebnis;
    // Both parts are stored as JSON text, strings within the result, not as nested objects.
    ergebnis["content"] = core::json_text(root);
    ergebnis["dme"] = core::json_text(dme);
    return ergebnis;
}

json::object alle_seiten(const std::string& details_oid, const std::string& nav_alle) {
    json::object seiten;
    bool erste = true;
    for (const auto& [name, charts] : page_defs()) {
        // The overall page comes first and shows every add-on; the others are named "tarvik " + add-on.
        std::optional<std::string> addon;
        // 7 is the length of "tarvik "; a different prefix in page_defs needs a different number
        // here.
        if (!erste) addon = core::teil(name, 7);
        erste = false;
        seiten[name] = page(charts, addon, details_oid, nav_alle);
    }
    return seiten;
}

// Returns one point per value with the members `feld` and "Count", the same shape as the page
// script. ZELTA_Ampel follows the fixed order of AMPEL_FOLGE, any other field the falling count.
json::array zaehlen(const Zeilen& rows, const std::string& feld) {
    std::vector<std::pair<std::string, std::int64_t>> zaehler;   // first-seen order
    for (const Zeile& r : rows) {
        const json::value v = core::wert_oder_null(r, feld);
        // Values that core::wahr rejects share the key "-", the same one the script uses.
        std::string schluessel = !core::wahr(v) ? "-" : (v.is_string() ? std::string(v.get_string()) : core::textform(v));
        auto it = std::find_if(zaehler.begin(), zaehler.end(), [&](const auto& z) { return z.first == schluessel; });
        if (it == zaehler.end())
            zaehler.emplace_back(std::move(schluessel), 1);
        else
            ++it->second;
    }
    std::vector<std::string> keys;
    if (feld == "ZELTA_Ampel") {
        for (befunde::Ampel f : AMPEL_FOLGE) keys.emplace_back(befunde::wort(f));
    } else {
        // The stable sort keeps equal counts in first-seen order: b, a, a, c gives a 2, b 1, c 1.
        std::stable_sort(zaehler.begin(), zaehler.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& z : zaehler) keys.push_back(z.first);
    }
    json::array punkte;
    for (const std::string& k : keys) {
        auto it = std::find_if(zaehler.begin(), zaehler.end(), [&](const auto& z) { return z.first == k; });
        json::object p;
        p[feld] = k;
        // A colour without rows still gets a point, with 0. Keys outside the fixed order, "-"
        // among them, are counted above but give no point for ZELTA_Ampel.
        p["Count"] = it == zaehler.end() ? 0 : it->second;
        punkte.push_back(std::move(p));
    }
    return punkte;
}

std::string seiten_filter(const std::vector<std::string>& namen) {
    std::vector<std::string> teile;
    for (const std::string& name : namen) teile.push_back(text_literal(name));
    return "Name IN (" + core::verbinden(teile, ", ") + ")";
}

// Runs two queries, first for the data sources and then for the start pages, and collects what is
// absent in `fehlt` instead of throwing for it. `details` stays null when the findings query is
// not found, which the check after the first loop and bericht rely on.
Pruefung pruefen(Quelle& quelle) {
    Pruefung p;
    const std::string details_klein = core::klein(DETAILS_QUERY);
    FragmentOptionen abfragen;
    abfragen.where = std::string(ABFRAGEN_FILTER);
    // The alias OID is the key under which the loop reads the expression's object id from the row.
    abfragen.spalten = "Name, ImplementationType, SchemaClassName, [Expression-ObjectID] AS OID";
    Fragmente folge = quelle.fragmente("PDRDataQueryClassBase", abfragen);
    while (std::optional<Zeile> z = folge.naechste()) {
        const json::value name_wert = core::wert_oder_null(*z, "Name");
        const std::string name = name_wert.is_null() ? "" : core::textform(name_wert);
        // Compared in lower case on both sides, so a different spelling of the name still counts.
        // If several rows match, the last one read is kept.
        if (core::klein(name) == details_klein) {
            json::object d;
            d["id"] = core::wert_oder_null(*z, "ID");
            d["oid"] = core::wert_oder_null(*z, "OID");
            d["typ"] = core::wert_oder_null(*z, "ImplementationType");
            d["dd"] = core::wert_oder_null(*z, "SchemaClassName");
            p.details = std::move(d);
        } else if (core::klein(core::textform(core::wert_oder_null(*z, "ImplementationType"))) == "q") {
            p.sql_quellen.push_back(name);
        }
    }
    if (p.details.is_null()) {
        p.fehlt.push_back("Datenquelle „Tarvik Befund“ fehlt (kommt mit dem tarvik-Matrix42-Paket).");
    } else {
        // at() cannot fail here: whenever `details` is set, the loop above has given it a "typ"
        // member.
        const std::string typ = core::textform(p.details.as_object().at("typ"));
        if (core::klein(typ) != "d")
            p.fehlt.push_back("„Tarvik Befund“ hat Typ " + typ + " statt 'd' (Datendefinition).");
    }

    std::vector<std::string> namen;
    for (const auto& [name, charts] : page_defs()) namen.push_back(name);
    FragmentOptionen widgets;
    widgets.where = seiten_filter(namen);
    widgets.spalten = "Name, Template";
    Fragmente seiten = quelle.fragmente("PDRContentWidgetClassBase", widgets);
    while (std::optional<Zeile> z = seiten.naechste()) {
        const json::value name_wert = core::wert_oder_null(*z, "Name");
        const std::string name = name_wert.is_null() ? "" : core::textform(name_wert);
        // The first row with a name wins; later ones with the same name are ignored, so size()
        // counts distinct pages.
        if (p.seiten.contains(name)) continue;
        json::object s;
        s["id"] = core::wert_oder_null(*z, "ID");
        s["template"] = core::wert_oder_null(*z, "Template");
        p.seiten[name] = std::move(s);
    }
    // Goes through the expected names, not the rows, so the messages come in the order of
    // page_defs.
    for (const std::string& name : namen)
        if (!p.seiten.contains(name)) p.fehlt.push_back("Einstiegsseite „" + name + "“ fehlt.");
    return p;
}

// The first two lines are always there, the one on SQL sources only if some were found, then one
// line per entry of `fehlt`. With four of five pages present the second line ends in "4 / 5".
std::vector<std::string> bericht(const Pruefung& p) {
    std::string details = "fehlt";
    // Covers both a null value and an empty object; either leaves the text at "fehlt".
    if (const json::object* d = p.details.if_object(); d && !d->empty()) {
        auto text = [&](const char* feld) { return core::textform(core::wert_oder_null(*d, feld)); };
        details = "Typ " + text("typ") + " auf " + text("dd") + " (OID " + text("oid") + ")";
    }
    std::vector<std::string> zeilen{"Datenquelle Tarvik Befund: " + details,
                                    "Einstiegsseiten: " + std::to_string(p.seiten.size()) + " / " +
                                        std::to_string(page_defs().size())};
    if (!p.sql_quellen.empty())
        zeilen.push_back("SQL-Datenquellen tarvik vorhanden (" + std::to_string(p.sql_quellen.size()) +
                         ") - in der Cloud nicht benutzbar, Cloud-Layouts brauchen sie nicht.");
    for (const std::string& f : p.fehlt) zeilen.push_back("  fehlt: " + f);
    return zeilen;
}

}  // namespace nimbo::builder_cloud
