/*
 * Turns API rows of a Matrix42 source into one JSON inventory per add-on. `sammeln` looks up the
 * collector for an add-on, runs it on a `Sammler` and puts the meta data in front of the
 * collector's lists; `hinweis` builds the record that tells why an add-on is limited or cannot be
 * checked. The collectors first read whole tables and then join them in memory by normalised
 * identifiers, so ids from different tables must pass through `id_text` or `objekt_id` before they
 * are compared. An unreadable main table ends the run with an error, while an unreadable side
 * table leaves a note in `Sammler::hinweise` and null or default values in the output.
 */
#include "nimbo/import/inventare.h"

#include <algorithm>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"

namespace nimbo::inventare {

using detail::id_text;
using detail::objekt_id;
using detail::auf_tag_gekuerzt;
using detail::auf_sekunde_gekuerzt;

namespace json = boost::json;

namespace {

// A member of a row, null when missing: columns of other classes read as empty.
const json::value& _w(const Zeile& r, std::string_view name) { return core::wert_oder_null(r, name); }

// The text of a value as the scanners write it: a text as it is, null as empty, others in
// their text form.
using core::text_von;

using core::leer;

// Flags come as JSON booleans from the API; a text "False" or "0" is read as false too.
bool _wahr(const json::value& v) {
    // Texts are judged after trimming and lower-casing, so " Nein " and "" are false while any
    // text outside the list, such as "2", is true.
    if (const json::string* s = v.if_string()) {
        const std::string t = core::klein(core::strip(*s));
        return !(t.empty() || t == "0" || t == "false" || t == "nein" || t == "no");
    }
    return core::wahr(v);
}

// Cuts a value to its first n characters when it looks like a date with the year in front, that
// is, has at least n characters and a hyphen as the fifth. Empty values become null; anything else
// comes back unchanged, so "05.03.2024" keeps its form and is not cut into a wrong date.
json::value _vorne(const json::value& v, std::size_t n) {
    const std::string s = text_von(v);
    const std::vector<char32_t> zeichen = core::code_points(s);
    if (zeichen.size() >= n && zeichen.size() >= 5 && zeichen[4] == U'-') return json::value(core::anfang(s, n));
    if (leer(v)) return nullptr;
    return v;
}

// Missing keys yield one shared empty row instead of an error, so a left join needs no branch:
// `_w` reads null from that row for whatever column is asked. The result refers into `karte`,
// which must outlive it.
const Zeile& _aus(const NachOid& karte, const std::string& oid) {
    static const Zeile KEINE;
    auto it = karte.find(oid);
    return it == karte.end() ? KEINE : it->second;
}

// Rows keyed by `id_text` of their ID, for the lookups of cost centres, units and locations.
NachOid _nach_id(const Zeilen& zeilen) {
    // With a repeated ID the last row wins. Rows whose ID is empty share the key "", which is also
    // what an empty reference looks up.
    NachOid karte;
    for (const Zeile& z : zeilen) karte[id_text(_w(z, "ID"))] = z;
    return karte;
}

// Puts the object id column in front, which `objekt_id` needs to join the rows later.
std::string _spalten(std::string_view rest) { return std::string(OID) + ", " + std::string(rest); }

// Expects an id already normalised by `id_text`, because the comparison is exact. An id outside
// the table gives an empty text, which `solvane` takes as type unknown.
std::string _typklasse(const std::string& typ_id) {
    for (const auto& [id, klasse] : ASSET_TYPEN)
        if (id == typ_id) return std::string(klasse);
    return "";
}

// Keeps "no value" as null in the output instead of an empty text.
json::value _oder_null(const std::string& text) { return text.empty() ? json::value() : json::value(text); }

// Minute text with a blank in place of the "T" between date and time.
std::string _minute(core::Zeitpunkt t) {
    std::string text = core::minute_text(t);
    std::replace(text.begin(), text.end(), 'T', ' ');
    return text;
}

}  // namespace

// Strips braces at both ends and lower-cases the rest, so "{AB12-CD}" and "ab12-cd" become the
// same key. Null, empty and braces-only values all give "".
std::string detail::id_text(const json::value& v) {
    std::string s = text_von(v);
    std::size_t von = s.find_first_not_of("{}");
    if (von == std::string::npos) return "";
    std::size_t bis = s.find_last_not_of("{}");
    return core::klein(std::string_view(s).substr(von, bis - von + 1));
}

// Falls back to the expression column when OID is empty, since a row may carry its object id under
// either name. The result is "" when both are empty.
std::string detail::objekt_id(const Zeile& r) {
    const json::value& oid = _w(r, "OID");
    return id_text(leer(oid) ? _w(r, "Expression-ObjectID") : oid);
}

json::value detail::auf_tag_gekuerzt(const json::value& v) { return _vorne(v, 10); }
// Drops fractions and zone: "2024-03-05T10:20:30.123Z" becomes "2024-03-05T10:20:30". A bare date
// of 10 characters is shorter than 19 and stays whole.
json::value detail::auf_sekunde_gekuerzt(const json::value& v) { return _vorne(v, 19); }

// Reads a table and turns a source error into either a fresh QuelleFehler that names the table and
// keeps the status (`pflicht`), or a note plus an empty result. Callers therefore cannot tell an
// unreadable optional table from an empty one by the rows alone. Errors of other kinds pass
// through.
Zeilen Sammler::alle(const std::string& dd, const std::string& spalten, const std::optional<std::string>& where,
                     bool pflicht, std::int64_t max_zeilen) {
    FragmentOptionen optionen;
    optionen.spalten = spalten;
    if (where) optionen.where = *where;
    optionen.max_zeilen = max_zeilen;
    std::string text;
    int status = 0;
    try {
        // Rows are returned straight from here; the code after the handlers runs only when the
        // read failed.
        return q.alle(dd, optionen);
    } catch (const KeineRechte& e) {
        text = dd + ": keine Leserechte fuer den Benutzer des API-Tokens";
        status = e.status;
    } catch (const QuelleFehler& e) {
        text = dd + ": per API nicht lesbar (" + core::anfang(e.what(), 120) + ")";
        status = e.status;
    }
    if (pflicht) throw QuelleFehler(text, status);
    hinweise.push_back(text);
    return {};
}

// Rows keyed by normalised object id, for joining side tables to a main table. Of several rows
// with the same id the last one stays.
NachOid Sammler::nach_oid(const std::string& dd, const std::string& spalten) {
    NachOid karte;
    for (Zeile& z : alle(dd, _spalten(spalten))) {
        std::string oid = objekt_id(z);
        karte.insert_or_assign(std::move(oid), std::move(z));
    }
    return karte;
}

json::object solvane(Sammler& s) {
    // The asset list is the one required table here; without it there are no devices to describe.
    // The tables read below only add fields.
    const Zeilen assets = s.alle("SPSAssetClassBase",
                                 _spalten("Name, ManufacturerName, Model, AcquisitionDate, BuildYear, InventoryDate, "
                                          "AssignedUser"),
                                 std::nullopt, true);
    const NachOid common = s.nach_oid("SPSCommonClassBase", "TypeID, State, CostCenter, OU, Location");
    const NachOid pc = s.nach_oid("SPSComputerClassBase", "BIOSReleaseDate, LastScanDate, IsVirtual, ComputerRole");
    const NachOid inv = s.nach_oid("SPSInventoryClassBase", "FirstScanDate, LastScanDate");
    // Cost centres, units and locations are keyed by their own ID, not by object id, because the
    // common row refers to them that way.
    const NachOid kostenstellen = _nach_id(s.alle("SPSCostCenterClassBase", "Name, IDNumber"));
    const NachOid einheiten = _nach_id(s.alle("SPSOrgUnitClassBase", "Name"));
    const NachOid standorte = _nach_id(s.alle("SPSLocationClassBase", "Name"));
    // State names are keyed by the text form of the value, so a number and the same number as text
    // meet in the lookup below.
    std::map<std::string, json::value> status_namen;
    for (const Zeile& z : s.alle("SPSCommonPickupObjectStatus", "Value"))
        status_namen[text_von(_w(z, "Value"))] = _w(z, "DisplayString");

    json::array devices;
    bool typ_unbekannt = false;
    for (const Zeile& a : assets) {
        const std::string o = objekt_id(a);
        const Zeile& c = _aus(common, o);
        const Zeile& p = _aus(pc, o);
        const Zeile& i = _aus(inv, o);
        const std::string typ = _typklasse(id_text(_w(c, "TypeID")));
        // Cloud services are left out of the device list. Assets of unknown type have an empty
        // `typ` and stay in.
        if (typ == "MCCCloudServiceType") continue;
        const Zeile& k = _aus(kostenstellen, id_text(_w(c, "CostCenter")));
        const Zeile& u = _aus(einheiten, id_text(_w(c, "OU")));
        const Zeile& l = _aus(standorte, id_text(_w(c, "Location")));
        const json::value& virtuell = _w(p, "IsVirtual");
        auto name = status_namen.find(text_von(_w(c, "State")));

        json::object d;
        // An asset without object id is still listed under its own ID, though its joins were made
        // with an empty key.
        d["id"] = o.empty() ? id_text(_w(a, "ID")) : o;
        d["name"] = _w(a, "Name");
        d["asset_type"] = typ;
        d["manufacturer"] = _w(a, "ManufacturerName");
        d["model"] = _w(a, "Model");
        d["acquisition_date"] = auf_tag_gekuerzt(_w(a, "AcquisitionDate"));
        d["build_year"] = _w(a, "BuildYear");
        d["inventory_date"] = auf_tag_gekuerzt(_w(a, "InventoryDate"));
        d["bios_date"] = auf_tag_gekuerzt(_w(p, "BIOSReleaseDate"));
        d["first_scan"] = auf_tag_gekuerzt(_w(i, "FirstScanDate"));
        // The scan date of the computer row has precedence; the inventory row only fills in when
        // that one is empty.
        d["last_scan"] = auf_tag_gekuerzt(leer(_w(p, "LastScanDate")) ? _w(i, "LastScanDate") : _w(p, "LastScanDate"));
        // Null stays null, so "not known" differs from "not virtual": a missing flag gives null,
        // "False" gives 0 and true gives 1.
        d["is_virtual"] = virtuell.is_null() ? json::value() : json::value(_wahr(virtuell) ? 1 : 0);
        d["role"] = _w(p, "ComputerRole");
        d["state"] = _w(c, "State");
        d["state_name"] = name == status_namen.end() ? json::value() : name->second;
        d["cost_center"] = _w(k, "Name");
        d["cost_center_no"] = _w(k, "IDNumber");
        d["org_unit"] = _w(u, "Name");
        d["location"] = _w(l, "Name");
        d["user"] = _oder_null(id_text(_w(a, "AssignedUser")));
        if (typ.empty()) typ_unbekannt = true;
        devices.push_back(std::move(d));
    }
    // One note for the whole run, however many devices lack a type. It also appears when the
    // common table could not be read, as TypeID is then null for all of them.
    if (typ_unbekannt)
        s.hinweise.push_back(
            "Geraetetyp nur fuer Matrix42-Standardtypen bekannt (SchemaObjectType per API nicht lesbar) - eigene "
            "Typen werden nach Modell/Hersteller eingeordnet.");
    json::object body;
    body["devices"] = std::move(devices);
    return body;
}

json::object nivora(Sammler& s) {
    const Zeilen arts = s.alle("SVMKBArticleClassBase",
                               _spalten("ArticleID, Subject, Type, CreatedOn, LastRevisedOn, ExpiresOn, Version, "
                                        "VisibleInSSP, Keywords, SolutionText"),
                               std::nullopt, true);
    const NachOid stats = s.nach_oid("SVMKBArticleClassStatistics", "ViewCount");

    json::array articles;
    for (const Zeile& r : arts) {
        // Joined by object id; an article without a statistics row, or with a null count, is given
        // 0 views below.
        const json::value& aufrufe = _w(_aus(stats, objekt_id(r)), "ViewCount");
        json::object a;
        a["Id"] = id_text(_w(r, "ID"));
        a["ArticleId"] = _w(r, "ArticleID");
        a["Subject"] = _w(r, "Subject");
        a["Type"] = _w(r, "Type");
        a["CreatedOn"] = auf_sekunde_gekuerzt(_w(r, "CreatedOn"));
        a["LastRevisedOn"] = auf_sekunde_gekuerzt(_w(r, "LastRevisedOn"));
        a["ExpiresOn"] = auf_sekunde_gekuerzt(_w(r, "ExpiresOn"));
        a["Version"] = _w(r, "Version");
        a["VisibleInSSP"] = _wahr(_w(r, "VisibleInSSP")) ? 1 : 0;
        a["Keywords"] = _w(r, "Keywords");
        a["ViewCount"] = aufrufe.is_null() ? json::value(0) : aufrufe;
        // Only the beginning of the solution text goes into the inventory, which bounds its size.
        a["Text"] = core::anfang(text_von(_w(r, "SolutionText")), 4000);
        articles.push_back(std::move(a));
    }

    // One row per installation: the records count them per name.
    std::map<std::string, json::object> software;
    // No object id is requested, as these rows are grouped by name and not joined.
    for (const Zeile& z : s.alle("SPSInventoryClassApplication", "Name, LastSyncDate", std::string("Installed = 1"))) {
        const json::value& name = _w(z, "Name");
        if (!core::wahr(name)) continue;
        // The first row of a name creates the entry, later ones find it. Three rows of one name
        // dated January, empty and March end as Installs 3 with the March date.
        auto [it, neu] = software.try_emplace(text_von(name));
        json::object& eintrag = it->second;
        if (neu) {
            eintrag["Name"] = name;
            // Must be a signed integer from the start, because `as_int64` below throws on any
            // other kind.
            eintrag["Installs"] = 0;
            eintrag["LastSync"] = nullptr;
        }
        eintrag["Installs"] = eintrag["Installs"].as_int64() + 1;
        const json::value d = auf_sekunde_gekuerzt(_w(z, "LastSyncDate"));
        const std::string d_text = text_von(d);
        const json::value& bisher = eintrag["LastSync"];
        // Keeps the latest date by comparing texts, which matches time order as long as the dates
        // share the year-first form. Empty dates never replace a known one.
        if (!d_text.empty() && (leer(bisher) || d_text > text_von(bisher))) eintrag["LastSync"] = d;
    }
    // std::map orders by the bytes of the UTF-8 text, which is the order of the code points.
    json::array sw;
    for (auto& [name, eintrag] : software) sw.push_back(std::move(eintrag));

    s.hinweise.push_back(
        "Ticket-Verknuepfungen (Relation Ticket-Artikel) und Wiedereroeffnungen per API noch nicht gesammelt - "
        "Signale 'verknuepfte Tickets/Reopen' fehlen in der Bewertung.");
    json::object body;
    body["articles"] = std::move(articles);
    // Present but empty, since this collector reads no ticket relations; the note above says so to
    // the reader.
    body["ticket_links"] = json::array();
    body["software"] = std::move(sw);
    return body;
}

// Describes the portal's data queries, with the number of filters per query and the named columns
// of those of type "d". Filters and columns are matched to their query by object id, whereas the
// output links a column to its query through the query's own ID.
json::object zerrin(Sammler& s) {
    const Zeilen qs = s.alle("PDRDataQueryClassBase",
                             _spalten("Name, ImplementationType, SchemaClassName, AllowCache, CacheInterval, SQLQuery, "
                                      "PrimaryFilter"),
                             std::nullopt, true);
    std::map<std::string, std::int64_t> filter;
    // One row per filter, so counting rows per object id gives the filters of a query: three rows
    // with the same id give 3.
    for (const Zeile& f : s.alle("PDRDataQueryClassFilter", std::string(OID))) ++filter[objekt_id(f)];
    // The pointers refer to elements of `qs`, which must stay unchanged while this map is in use.
    std::map<std::string, const Zeile*> nach_oid;
    for (const Zeile& q : qs) nach_oid[objekt_id(q)] = &q;

    json::array spalten;
    for (const Zeile& f : s.alle("PDRDataQueryClassColumn", _spalten("Name"))) {
        auto q = nach_oid.find(objekt_id(f));
        // Columns whose query is not among the rows read are dropped.
        if (q == nach_oid.end()) continue;
        // Case matters: only the lower-case "d" marks a data-definition query here.
        const json::value& typ = _w(*q->second, "ImplementationType");
        // The kind is tested first because `get_string` requires a string value.
        if (!typ.is_string() || typ.get_string() != "d") continue;
        if (!core::wahr(_w(f, "Name"))) continue;
        json::object c;
        c["DataSource"] = id_text(_w(*q->second, "ID"));
        c["Name"] = _w(f, "Name");
        spalten.push_back(std::move(c));
    }

    json::array quellen;
    for (const Zeile& q : qs) {
        auto anzahl = filter.find(objekt_id(q));
        json::object d;
        d["Id"] = id_text(_w(q, "ID"));
        d["Name"] = _w(q, "Name");
        d["Type"] = _w(q, "ImplementationType");
        d["SchemaClass"] = _w(q, "SchemaClassName");
        d["AllowCache"] = _w(q, "AllowCache");
        d["CacheInterval"] = _w(q, "CacheInterval");
        d["SqlText"] = core::anfang(text_von(_w(q, "SQLQuery")), 4000);
        d["PrimaryFilter"] = core::anfang(text_von(_w(q, "PrimaryFilter")), 1000);
        // A query without filter rows counts as 0. The same 0 appears when the filter table could
        // not be read, in which case a note was recorded.
        d["Filters"] = anzahl == filter.end() ? 0 : anzahl->second;
        quellen.push_back(std::move(d));
    }

    s.hinweise.push_back(
        "Ohne SQL-Zugriff gibt es keine SQL-Server-Statistiken (teure Abfragen, fehlende Indizes, Tabellengroessen) - "
        "nur die Datenquellen-Definitionen werden geprueft.");
    json::object body;
    body["data_sources"] = std::move(quellen);
    body["ds_columns"] = std::move(spalten);
    return body;
}

// Exact match on the add-on code; null when there is no collector, which callers must test before
// calling the result.
Sammelfunktion sammler_fuer(std::string_view addon) {
    for (const auto& [code, fn] : SAMMLER)
        if (code == addon) return fn;
    return nullptr;
}

// Returns the inventory and the collector's notes, the same texts that stand in its meta part. An
// unknown add-on throws before the source is used, and a failed required table passes up without a
// partial inventory.
std::pair<json::object, std::vector<std::string>> sammeln(std::string_view addon, Quelle& quelle,
                                                          const json::object& meta, const Uhr& jetzt) {
    Sammelfunktion fn = sammler_fuer(addon);
    if (!fn) throw core::WertFehler("Kein API-Sammler fuer das Add-on '" + std::string(addon) + "'");
    Sammler s(quelle);
    json::object body = fn(s);

    // Works on a copy of the caller's meta data; the members set below replace given ones of the
    // same name.
    json::object m = meta;
    m["source"] = "api";
    m["scanner"] = "nimbo inventar " + std::string(addon);
    // The clock is read after the collector has finished, so this is the end of the collection.
    m["scanned_at"] = core::iso_text(jetzt());
    const json::value* kunde = meta.if_contains("kunde");
    // A missing or null `kunde` becomes an empty text, so `customer` is present in any case.
    m["customer"] = kunde && !kunde->is_null() ? *kunde : json::value("");
    json::array notizen;
    for (const std::string& h : s.hinweise) notizen.push_back(json::value(h));
    m["cloud_hinweise"] = std::move(notizen);
    // Demo inventories carry no installation entry. `stable_erase` keeps the order of the
    // remaining members, which plain `erase` does not.
    if (const json::value* demo = m.if_contains("demo"); demo && core::wahr(*demo)) m.stable_erase("installation");

    json::object inventar;
    inventar["meta"] = std::move(m);
    // The collectors' members follow `meta` at the same level, so a collector must not use "meta"
    // as a member name.
    for (auto& eintrag : body) inventar[eintrag.key()] = std::move(eintrag.value());
    return {std::move(inventar), s.hinweise};
}

// The text is chosen in order: a non-empty reason, a general sentence when there are notes, the
// add-on's own entry in the table, and last the general "not checkable" text. An add-on without a
// display name appears under its code.
json::object hinweis(std::string_view addon, const std::optional<std::string>& grund,
                     const std::vector<std::string>& hinweise, const Uhr& jetzt) {
    std::string name(addon);
    for (const auto& [code, anzeige] : NAMEN)
        if (code == addon) name = std::string(anzeige);
    std::string text;
    if (grund && !grund->empty()) {
        text = *grund;
    } else if (!hinweise.empty()) {
        text = "In der Cloud eingeschraenkt.";
    } else {
        text = "Per API in der Cloud nicht pruefbar.";
        for (const auto& [code, grund_text] : NICHT_PER_API)
            if (code == addon) text = std::string(grund_text);
    }
    json::array liste;
    for (const std::string& h : hinweise) liste.push_back(json::value(h));

    json::object r;
    r["addon"] = name;
    r["kuerzel"] = std::string(addon);
    // Depends on the notes alone: a reason without notes still reports "nicht_pruefbar", and one
    // with notes "eingeschraenkt".
    r["art"] = hinweise.empty() ? "nicht_pruefbar" : "eingeschraenkt";
    r["text"] = text;
    r["hinweise"] = std::move(liste);
    r["erstellt"] = _minute(jetzt());
    return r;
}

}  // namespace nimbo::inventare
