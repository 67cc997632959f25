// Inventories over the API: the value helpers, the notes for unreadable classes, the three
// collectors against the sample data served by the imitation, their edge cases on rows in
// memory, and the envelope (meta) and cloud note records.
#include "nimbo/import/inventare.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/tests/speicherquelle.h"
#include "nimbo/verbindung/api.h"

namespace nimbo::inventare {
namespace {

namespace json = boost::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The text must be valid JSON by itself, which is why the tables below put quotes inside the raw
// strings: null, 42 and "abc" then reach the helpers as three different kinds of value.
json::value wert(std::string_view text) { return core::json_lesen(text); }
// A text that is not a JSON object makes as_object throw, so a mistyped row stops its test instead
// of passing as an empty one.
Zeile zeile(std::string_view text) { return core::json_lesen(text).as_object(); }

// The fixed clock is handed to sammeln and hinweis as a function, so their time fields can be
// compared as whole texts: 2026-10-17T12:34:56 in the envelope and 2026-10-17 12:34 in the note.
const core::Zeitpunkt FEST = core::iso_lesen("2026-10-17T12:34:56");
core::Zeitpunkt fest() { return FEST; }

// Keys come out in the order in which the object stores them, so a comparison with ElementsAre
// pins the order of the fields as well as their names.
std::vector<std::string> schluessel(const json::object& o) {
    std::vector<std::string> aus;
    for (const auto& e : o) aus.emplace_back(e.key());
    return aus;
}

// The result points into body and is valid only as long as body lives; a null pointer means that
// no device has the name. The comparison is exact, including case.
const json::object* geraet(const json::object& body, std::string_view name) {
    for (const json::value& d : body.at("devices").as_array())
        if (d.as_object().at("name").as_string() == name) return &d.as_object();
    return nullptr;
}

// Returns the first element whose field is a string equal to the wanted text; elements without the
// field, or with another kind of value in it, are passed over. The reference points into the list,
// so the list must outlive it.
const json::object& mit(const json::array& liste, std::string_view feld, std::string_view wert_) {
    for (const json::value& e : liste)
        if (const json::value* v = e.as_object().if_contains(feld); v && v->is_string() && v->get_string() == wert_)
            return e.as_object();
    // ADD_FAILURE records the miss without ending the test, so a reference still has to be
    // returned. A caller that then asks the empty object for a field with at gets an exception,
    // which ends that test.
    ADD_FAILURE() << feld << " = " << wert_;
    // Static, because the reference is used after the function has returned.
    static const json::object LEER;
    return LEER;
}

TEST(InventarWerte, IdsLoseBracesAndCase) {
    // Left is the JSON input, right the canonical id. Doubled braces go completely ({{x}} gives
    // x), a number becomes its digits, and null and the empty string both give an empty id, which
    // the collectors can treat as no id.
    const std::pair<const char*, const char*> faelle[] = {
        {R"("{CCAC642A-5CB9-4728-87DB-1A604889CA64}")", "ccac642a-5cb9-4728-87db-1a604889ca64"},
        {R"("abc")", "abc"},
        {R"("{{x}}")", "x"},
        {"null", ""},
        {R"("")", ""},
        {"42", "42"},
    };
    for (auto [v, erwartet] : faelle) EXPECT_EQ(detail::id_text(wert(v)), erwartet) << v;
}

TEST(InventarWerte, ObjectIdFallsBackToTheExpressionColumn) {
    EXPECT_EQ(detail::objekt_id(zeile(R"({"OID": "{AB}", "Expression-ObjectID": "cd"})")), "ab");
    // An empty OID counts as missing just like null in the next case, and the fallback value goes
    // through the same normalisation: CD becomes cd.
    EXPECT_EQ(detail::objekt_id(zeile(R"({"OID": "", "Expression-ObjectID": "CD"})")), "cd");
    EXPECT_EQ(detail::objekt_id(zeile(R"({"OID": null, "Expression-ObjectID": "cd"})")), "cd");
    // The plain ID column is not consulted here. Falling back to it is left to the collector, as
    // the solvane test on rows in memory shows with the asset a2.
    EXPECT_EQ(detail::objekt_id(zeile(R"({"ID": "ef"})")), "");
}

TEST(InventarWerte, DatesAndTimestampsAreCutOnlyFromTimestampTexts) {
    struct Fall {
        const char* eingabe;
        const char* tag;
        const char* ts;
    };
    // A full timestamp keeps 10 characters for the day and 19 for the second, so the fraction
    // .1234567 disappears. A German date such as 05.03.2024 10:11 is also longer than 10
    // characters but must stay whole, so length alone may not decide. Numbers pass through, and an
    // empty text becomes null.
    const Fall faelle[] = {
        {R"("2024-03-05T10:11:12")", R"("2024-03-05")", R"("2024-03-05T10:11:12")"},
        {R"("2024-03-05T10:11:12.1234567")", R"("2024-03-05")", R"("2024-03-05T10:11:12")"},
        {R"("2024-03-05")", R"("2024-03-05")", R"("2024-03-05")"},   // too short for a timestamp
        {"2019", "2019", "2019"},
        {R"("")", "null", "null"},
        {"null", "null", "null"},
        {R"("05.03.2024 10:11")", R"("05.03.2024 10:11")", R"("05.03.2024 10:11")"},
        {R"("Gerät-ä")", R"("Gerät-ä")", R"("Gerät-ä")"},
    };
    for (const Fall& f : faelle) {
        // Comparing the serialised text also checks the kind of value: the number 2019 and the
        // string "2019" would differ by their quotes.
        EXPECT_EQ(core::json_text(detail::auf_tag_gekuerzt(wert(f.eingabe))), f.tag) << f.eingabe;
        EXPECT_EQ(core::json_text(detail::auf_sekunde_gekuerzt(wert(f.eingabe))), f.ts) << f.eingabe;
    }
}

TEST(InventarSammler, SourceErrorsBecomeNotesOrAreRaisedForMainReads) {
    using Art = test::SpeicherQuelle::Fehlerart;
    // Longer than the 120 characters that a note quotes from an error, so the case for Art::quelle
    // proves the cut.
    const std::string lang(200, 'x');
    struct Fall {
        Art art;
        std::string hinweis;
    };
    // The same long error text is set for all three kinds, yet only Art::quelle quotes it; the
    // other two must produce their fixed wording.
    const Fall faelle[] = {
        {Art::keine_rechte, "K: keine Leserechte fuer den Benutzer des API-Tokens"},
        {Art::quelle, "K: per API nicht lesbar (" + std::string(120, 'x') + ")"},
        {Art::nicht_unterstuetzt, "K: per API nicht lesbar (nicht mit dieser Quelle)"},
    };
    for (const Fall& f : faelle) {
        test::SpeicherQuelle q;
        q.verboten["K"] = f.art;
        q.fehlertext = lang;
        Sammler s(q);
        // Without the fourth argument a failed read yields no rows and leaves one note, so a
        // collector can carry on with its other classes.
        EXPECT_TRUE(s.alle("K", "Name").empty());
        EXPECT_THAT(s.hinweise, ElementsAre(f.hinweis));
        try {
            // The last argument marks a main read: the same failure is now thrown, with the text
            // that would otherwise have been the note.
            s.alle("K", "Name", std::nullopt, true);
            ADD_FAILURE() << f.hinweis;
        } catch (const QuelleFehler& e) {
            EXPECT_EQ(e.what(), f.hinweis);
        }
        EXPECT_EQ(s.hinweise.size(), 1u) << "a raised error is no note";
    }
}

TEST(InventarSammler, ReadsWithColumnsFilterAndCap) {
    // Ids 1 and {1} are the same after normalisation, so three rows give two map entries; the
    // third row has no OID and is filed under its expression column.
    test::SpeicherQuelle q(Datenbestand{{"A", {zeile(R"({"OID": "1", "n": 1})"), zeile(R"({"OID": "{1}", "n": 2})"),
                                               zeile(R"({"Expression-ObjectID": "2", "n": 3})")}}});
    Sammler s(q);
    const NachOid karte = s.nach_oid("A", "n");
    ASSERT_EQ(karte.size(), 2u);
    EXPECT_EQ(karte.at("1").at("n"), 2);   // the later row of the same id wins
    EXPECT_EQ(karte.at("2").at("n"), 3);
    s.alle("A", "x", std::string("Installed = 1"));
    ASSERT_EQ(q.lesungen.size(), 2u);
    // The caller asked for n alone; the id column is put in front under the alias OID, which the
    // grouping by object id relies on.
    EXPECT_EQ(q.lesungen[0].optionen.spalten, "[Expression-ObjectID] AS OID, n");
    // No limit was passed, so the cap MAX must have been filled in by the collector.
    EXPECT_EQ(q.lesungen[0].optionen.max_zeilen, MAX);
    EXPECT_EQ(q.lesungen[1].optionen.where, "Installed = 1");
}

// ---- the sample data over HTTP ----

class InventarDemo : public ::testing::Test {
protected:
    // The order matters: the imitation has to be started first, because its address and its token
    // go into the options from which the client is built. The pause function does nothing, so
    // waits requested by the client cost the tests no time.
    void starten(AttrappeEinstellungen e) {
        attrappe_ = std::make_unique<Attrappe>(std::move(e));
        QuellOptionen o;
        o.url = attrappe_->start();
        o.token = token_von(Geheimnis(attrappe_->api_token()));
        o.unsicher_http = true;
        o.pause = [](double) {};
        quelle_ = std::make_unique<ApiQuelle>(o);
    }
    void starten() {
        AttrappeEinstellungen e;
        e.daten = daten();
        starten(std::move(e));
    }
    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the server outlives the client that talks to it.
    std::unique_ptr<Attrappe> attrappe_;
    std::unique_ptr<ApiQuelle> quelle_;
};

TEST_F(InventarDemo, SolvaneListsTheSampleDevicesWithoutTheCloudService) {
    starten();
    Sammler s(*quelle_);
    const json::object body = solvane(s);
    std::vector<std::string> namen;
    for (const json::value& d : body.at("devices").as_array())
        namen.emplace_back(d.as_object().at("name").as_string());
    // The API client reads in id order, which the sample's random ids decide.
    EXPECT_THAT(namen, ::testing::UnorderedElementsAre("NB-001", "NB-002", "SRV-APP01", "VM-WEB01", "MON-017"));
    EXPECT_TRUE(s.hinweise.empty());

    const json::object& nb = *geraet(body, "NB-001");
    EXPECT_THAT(schluessel(nb),
                ElementsAre("id", "name", "asset_type", "manufacturer", "model", "acquisition_date", "build_year",
                            "inventory_date", "bios_date", "first_scan", "last_scan", "is_virtual", "role", "state",
                            "state_name", "cost_center", "cost_center_no", "org_unit", "location", "user"));
    EXPECT_EQ(core::json_text(nb.at("asset_type")), R"("SPSComputerType")");
    EXPECT_EQ(core::json_text(nb.at("acquisition_date")), R"("2025-03-15")");
    EXPECT_EQ(core::json_text(nb.at("bios_date")), R"("2025-01-20")");
    EXPECT_EQ(core::json_text(nb.at("last_scan")), R"("2026-10-10")");
    EXPECT_EQ(core::json_text(nb.at("build_year")), "2025");
    // The flag is expected as the number 0 or 1, not as a JSON boolean; null is kept for devices
    // without a computer row.
    EXPECT_EQ(core::json_text(nb.at("is_virtual")), "0");
    EXPECT_EQ(core::json_text(nb.at("state_name")), R"("Aktiv")");
    EXPECT_EQ(core::json_text(nb.at("cost_center")), R"("Vertrieb")");
    EXPECT_EQ(core::json_text(nb.at("cost_center_no")), R"("2100")");
    EXPECT_EQ(core::json_text(nb.at("location")), R"("Musterstadt")");
    // 36 characters is a GUID with its four hyphens and without braces (32 digits plus 4), so this
    // checks the canonical form without fixing the random value.
    EXPECT_EQ(nb.at("user").as_string().size(), 36u);

    const json::object& mon = *geraet(body, "MON-017");
    EXPECT_EQ(core::json_text(mon.at("asset_type")), R"("SPSMonitorType")");
    EXPECT_EQ(core::json_text(mon.at("is_virtual")), "null");   // no computer row
    EXPECT_EQ(core::json_text(mon.at("state_name")), R"("Ausgemustert")");
    EXPECT_EQ(core::json_text(mon.at("user")), "null");
    EXPECT_EQ(core::json_text(geraet(body, "VM-WEB01")->at("is_virtual")), "1");
    EXPECT_EQ(core::json_text(geraet(body, "SRV-APP01")->at("role")), "2");
}

TEST_F(InventarDemo, ARefusedInventoryClassBecomesANote) {
    AttrappeEinstellungen e;
    e.daten = daten();
    e.verboten = {"SPSCostCenterClassBase", "SPSComputerClassBase"};
    starten(std::move(e));
    const auto [inventar, hinweise] = sammeln("solvane", *quelle_, {});
    // ElementsAre also fixes the order of the notes: the computer class comes first although the
    // refused classes are listed the other way round above.
    EXPECT_THAT(hinweise, ElementsAre("SPSComputerClassBase: keine Leserechte fuer den Benutzer des API-Tokens",
                                      "SPSCostCenterClassBase: keine Leserechte fuer den Benutzer des API-Tokens"));
    const json::object& nb = *geraet(inventar, "NB-001");
    // Fields that depend on a refused class turn null, while the device itself stays in the list.
    EXPECT_TRUE(nb.at("cost_center").is_null());
    EXPECT_TRUE(nb.at("is_virtual").is_null());
    EXPECT_EQ(core::json_text(nb.at("last_scan")), R"("2026-10-10")");   // from the inventory row instead
    // The notes appear twice, in the returned list and inside the envelope, and both must hold the
    // same number.
    EXPECT_EQ(inventar.at("meta").at("cloud_hinweise").as_array().size(), 2u);
}

TEST_F(InventarDemo, ARefusedMainClassEndsTheCollection) {
    AttrappeEinstellungen e;
    e.daten = daten();
    // The asset class is the main read of solvane: without it there are no devices to list, so the
    // refusal is thrown out of sammeln instead of ending as a note beside an empty inventory.
    e.verboten = {"SPSAssetClassBase"};
    starten(std::move(e));
    try {
        sammeln("solvane", *quelle_, {});
        ADD_FAILURE();
    } catch (const QuelleFehler& f) {
        EXPECT_STREQ(f.what(), "SPSAssetClassBase: keine Leserechte fuer den Benutzer des API-Tokens");
    }
}

TEST_F(InventarDemo, NivoraCountsInstallationsPerApplication) {
    starten();
    Sammler s(*quelle_);
    const json::object body = nivora(s);
    EXPECT_THAT(schluessel(body), ElementsAre("articles", "ticket_links", "software"));
    const json::array& artikel = body.at("articles").as_array();
    ASSERT_EQ(artikel.size(), 3u);
    EXPECT_THAT(schluessel(artikel[0].as_object()),
                ElementsAre("Id", "ArticleId", "Subject", "Type", "CreatedOn", "LastRevisedOn", "ExpiresOn", "Version",
                            "VisibleInSSP", "Keywords", "ViewCount", "Text"));
    EXPECT_EQ(mit(artikel, "ArticleId", "KBA1000").at("ViewCount"), 412);
    EXPECT_TRUE(mit(artikel, "ArticleId", "KBA1000").at("ExpiresOn").is_null());
    const json::object& drucker = mit(artikel, "Subject", "Drucker im 2. OG einrichten");
    EXPECT_EQ(drucker.at("ExpiresOn"), "2023-01-01T00:00:00");
    EXPECT_EQ(drucker.at("LastRevisedOn"), "2021-06-01T00:00:00");
    EXPECT_EQ(drucker.at("VisibleInSSP"), 0);
    EXPECT_EQ(core::json_text(body.at("software")),
              R"([{"Name": "Internet Explorer 11", "Installs": 3, "LastSync": "2026-10-01T06:00:00"}, )"
              R"({"Name": "Microsoft Edge", "Installs": 120, "LastSync": "2026-10-01T06:00:00"}])");
    // Nothing is refused in this run, so the remark about ticket links belongs to a normal nivora
    // result and is no sign of a failed read.
    ASSERT_EQ(s.hinweise.size(), 1u);
    EXPECT_THAT(s.hinweise[0], HasSubstr("Ticket-Verknuepfungen"));
}

TEST_F(InventarDemo, ZerrinReadsTheDataQueriesWithColumnsAndFilterCounts) {
    starten();
    Sammler s(*quelle_);
    const json::object body = zerrin(s);
    const json::array& quellen = body.at("data_sources").as_array();
    ASSERT_EQ(quellen.size(), 3u);
    EXPECT_THAT(schluessel(quellen[0].as_object()), ElementsAre("Id", "Name", "Type", "SchemaClass", "AllowCache",
                                                                "CacheInterval", "SqlText", "PrimaryFilter", "Filters"));
    const json::object& tickets = mit(quellen, "Name", "Alle Tickets");
    EXPECT_EQ(tickets.at("Filters"), 1);
    EXPECT_THAT(std::string(tickets.at("SqlText").as_string()), HasSubstr("SELECT"));
    const json::object& befund = mit(quellen, "Name", "Tarvik Befund");
    EXPECT_EQ(befund.at("Filters"), 0);
    // A data query without SQL text is expected to show an empty string, not null.
    EXPECT_EQ(befund.at("SqlText"), "");
    const json::array& spalten = body.at("ds_columns").as_array();
    ASSERT_EQ(spalten.size(), 2u);
    // Columns refer to their query by its Id. The value is looked up by name because the test
    // cannot know the sample's ids in advance.
    const json::value& geraete_id = mit(quellen, "Name", "Meine Geraete").at("Id");
    EXPECT_EQ(mit(spalten, "Name", "Name").at("DataSource"), geraete_id);
    EXPECT_EQ(mit(spalten, "Name", "T(SPSCommonClassBase).State").at("DataSource"), geraete_id);
    EXPECT_EQ(s.hinweise.size(), 1u);
}

// ---- edge cases on rows in memory ----

TEST(InventarSolvane, MapsTypeIdsInAnyFormAndNotesUnknownTypes) {
    // Asset o1 and common row O1 must meet despite their case, and the braced upper-case TypeID
    // must still be found in the type table. Asset {A2} has no OID and so no common row, which
    // leaves its type unknown.
    test::SpeicherQuelle q(Datenbestand{
        {"SPSAssetClassBase", {zeile(R"({"ID": "A1", "OID": "o1", "Name": "PC"})"),
                               zeile(R"({"ID": "{A2}", "OID": "", "Name": "Eigen"})"),
                               zeile(R"({"ID": "A3", "OID": "o3", "Name": "Wolke"})")}},
        {"SPSCommonClassBase",
         {zeile(R"({"OID": "O1", "TypeID": "{CCAC642A-5CB9-4728-87DB-1A604889CA64}", "State": 9})"),
          zeile(R"({"OID": "o3", "TypeID": "60319FB8-DC36-EA11-0DB4-408D5C499ED1"})")}},
        {"SPSComputerClassBase", {zeile(R"({"OID": "o1", "IsVirtual": false, "LastScanDate": ""})")}},
        {"SPSInventoryClassBase", {zeile(R"({"OID": "o1", "LastScanDate": "2026-01-02T03:04:05"})")}},
        {"SPSCostCenterClassBase", {}},
        {"SPSOrgUnitClassBase", {}},
        {"SPSLocationClassBase", {}},
        {"SPSCommonPickupObjectStatus", {}},
    });
    Sammler s(q);
    const json::object body = solvane(s);
    const json::array& d = body.at("devices").as_array();
    ASSERT_EQ(d.size(), 2u);   // the cloud service is left out
    EXPECT_EQ(d[0].at("asset_type"), "SPSComputerType");
    EXPECT_EQ(d[0].at("is_virtual"), 0);
    // The computer row has an empty LastScanDate, which must count as missing, so the date comes
    // from the inventory row and is cut to the day.
    EXPECT_EQ(d[0].at("last_scan"), "2026-01-02");
    // State 9 has no matching row in the empty status class, so the name is null rather than an
    // error.
    EXPECT_TRUE(d[0].at("state_name").is_null());
    EXPECT_EQ(d[1].at("id"), "a2");   // no object id: the asset's own id
    EXPECT_EQ(d[1].at("asset_type"), "");
    // The sample data gives no note at all; here the device Eigen, whose type stays empty, brings
    // the remark about standard types.
    ASSERT_EQ(s.hinweise.size(), 1u);
    EXPECT_THAT(s.hinweise[0], HasSubstr("Geraetetyp nur fuer Matrix42-Standardtypen bekannt"));
}

TEST(InventarNivora, CutsTextsCountsMissingStatisticsAsZeroAndKeepsTheLatestSync) {
    const std::string loesung(5000, 'l');
    json::object artikel = zeile(R"({"ID": "{K1}", "OID": "k1", "VisibleInSSP": "False"})");
    artikel["SolutionText"] = loesung;
    // Software rows are grouped by exact name. The three b rows give 3 installs, and their latest
    // sync is 2026-03-01T00:00:00.5, shown without its fraction, although it is neither the first
    // nor the last row. B is a separate entry, the row with an empty name is dropped, and a has no
    // date and so gets null.
    test::SpeicherQuelle q(Datenbestand{
        {"SVMKBArticleClassBase", {artikel}},
        {"SVMKBArticleClassStatistics", {zeile(R"({"OID": "k1", "ViewCount": null})")}},
        {"SPSInventoryClassApplication",
         {zeile(R"({"Name": "b", "LastSyncDate": "2026-01-01T00:00:00"})"),
          zeile(R"({"Name": "B", "LastSyncDate": "2026-05-01T00:00:00"})"),
          zeile(R"({"Name": "b", "LastSyncDate": "2026-03-01T00:00:00.5"})"), zeile(R"({"Name": ""})"),
          zeile(R"({"Name": "b", "LastSyncDate": "2025-12-31T00:00:00"})"), zeile(R"({"Name": "a"})")}},
    });
    Sammler s(q);
    const json::object body = nivora(s);
    const json::object& a = body.at("articles").as_array()[0].as_object();
    EXPECT_EQ(a.at("Id"), "k1");
    EXPECT_EQ(a.at("ViewCount"), 0);
    // The flag arrives as the text False, which must not count as true merely because the string
    // is not empty.
    EXPECT_EQ(a.at("VisibleInSSP"), 0);
    EXPECT_EQ(a.at("Text").as_string().size(), 4000u);
    // The expected order B, a, b is plain byte order, with capitals before small letters.
    EXPECT_EQ(core::json_text(body.at("software")),
              R"([{"Name": "B", "Installs": 1, "LastSync": "2026-05-01T00:00:00"}, )"
              R"({"Name": "a", "Installs": 1, "LastSync": null}, )"
              R"({"Name": "b", "Installs": 3, "LastSync": "2026-03-01T00:00:00"}])");
}

TEST(InventarZerrin, OnlyLowerCaseDataDefinitionQueriesContributeColumns) {
    const std::string sql(4100, 's');
    // The two queries differ in the case of ImplementationType. Both must be listed as data
    // sources, but only the one with the small d may contribute columns.
    json::object q1 = zeile(R"({"ID": "Q1", "OID": "o1", "ImplementationType": "D"})");
    q1["SQLQuery"] = sql;
    test::SpeicherQuelle q(Datenbestand{
        {"PDRDataQueryClassBase", {q1, zeile(R"({"ID": "Q2", "OID": "o2", "ImplementationType": "d"})")}},
        {"PDRDataQueryClassFilter", {zeile(R"({"OID": "o2"})"), zeile(R"({"OID": "O2"})"), zeile(R"({"OID": "x"})")}},
        {"PDRDataQueryClassColumn",
         {zeile(R"({"OID": "o1", "Name": "Gross"})"), zeile(R"({"OID": "o2", "Name": ""})"),
          zeile(R"({"OID": "o2", "Name": "Klein"})"), zeile(R"({"OID": "fremd", "Name": "Fremd"})")}},
    });
    Sammler s(q);
    const json::object body = zerrin(s);
    // Columns are joined through the object id o2 but reported under the query's own id q2. Gross
    // falls out with its query, the empty name is skipped, and fremd belongs to no listed query.
    EXPECT_EQ(core::json_text(body.at("ds_columns")), R"([{"DataSource": "q2", "Name": "Klein"}])");
    const json::array& d = body.at("data_sources").as_array();
    EXPECT_EQ(d[0].at("SqlText").as_string().size(), 4000u);
    EXPECT_EQ(d[0].at("Filters"), 0);
    // Filter rows o2 and O2 count for the same query, giving 2; the row x matches no query and is
    // counted nowhere.
    EXPECT_EQ(d[1].at("Filters"), 2);
}

// ---- envelope and note ----

TEST(InventarSammeln, ExtendsTheRunMetadataAndDropsTheInstallationInDemoMode) {
    // The raw string needs the delimiter j because the text itself contains a closing bracket
    // followed by a quote, after Attrappe, which would end a plain raw string early.
    const json::object demo_meta = zeile(
        R"j({"kunde": "Beispiel GmbH", "quelle": "Beispieldaten (Attrappe)", "modus": "cloud", "installation": {"m42": "x"}, "demo": true})j");
    const json::object echt_meta = zeile(R"({"quelle": "api", "installation": {"m42": "x"}})");
    test::SpeicherQuelle q(Datenbestand{{"PDRDataQueryClassBase", {}}, {"PDRDataQueryClassFilter", {}},
                                        {"PDRDataQueryClassColumn", {}}});

    const auto [inventar, hinweise] = sammeln("zerrin", q, demo_meta, fest);
    EXPECT_THAT(schluessel(inventar), ElementsAre("meta", "data_sources", "ds_columns"));
    const json::object& m = inventar.at("meta").as_object();
    // The run's own fields come first in their order, without installation, and the fields added
    // by sammeln follow.
    EXPECT_THAT(schluessel(m), ElementsAre("kunde", "quelle", "modus", "demo", "source", "scanner", "scanned_at",
                                           "customer", "cloud_hinweise"));
    EXPECT_EQ(m.at("scanner"), "nimbo inventar zerrin");
    EXPECT_EQ(m.at("scanned_at"), "2026-10-17T12:34:56");
    EXPECT_EQ(m.at("customer"), "Beispiel GmbH");
    EXPECT_EQ(m.at("cloud_hinweise").as_array().size(), hinweise.size());

    const auto [echt, echt_hinweise] = sammeln("zerrin", q, echt_meta, fest);
    EXPECT_TRUE(echt.at("meta").as_object().contains("installation"));
    // This metadata has no kunde, so customer is present but empty; without the demo flag the
    // installation entry is kept.
    EXPECT_EQ(echt.at("meta").at("customer"), "");
    // A code without a collector is refused with an exception; such codes get a record from
    // hinweis instead.
    EXPECT_THROW(sammeln("kelmar", q, echt_meta, fest), core::WertFehler);
}

TEST(InventarHinweis, NamesTheReasonOrTheLimitation) {
    struct Fall {
        const char* addon;
        std::optional<std::string> grund;
        std::vector<std::string> hinweise;
        const char* name;
        const char* art;
        const char* text;
    };
    // A non-empty grund wins as the text, and an empty one counts as none. Otherwise a run with
    // notes gets the general sentence about limits, and one without notes gets the reason stored
    // for the code or, failing that, the general sentence. The kind depends on the notes alone:
    // none means nicht_pruefbar, at least one means eingeschraenkt. The unknown code xyz serves as
    // its own name.
    const Fall faelle[] = {
        {"kelmar", std::nullopt, {}, "Kelmar", "nicht_pruefbar",
         "Kelmar-Compliance braucht den Schema-Katalog (SchemaObjectClass/-Attribute) - per API nicht lesbar."},
        {"kelmar", std::nullopt, {"a"}, "Kelmar", "eingeschraenkt", "In der Cloud eingeschraenkt."},
        {"sla", std::string("eigener Grund"), {"a"}, "SLA-Bericht", "eingeschraenkt", "eigener Grund"},
        {"sla", std::string(""), {}, "SLA-Bericht", "nicht_pruefbar", "SLA-Bericht: Sammeln von Tickets/Journal per API folgt."},
        {"solvane", std::nullopt, {}, "Solvane", "nicht_pruefbar", "Per API in der Cloud nicht pruefbar."},
        {"xyz", std::nullopt, {}, "xyz", "nicht_pruefbar", "Per API in der Cloud nicht pruefbar."},
    };
    for (const Fall& f : faelle) {
        const json::object h = hinweis(f.addon, f.grund, f.hinweise, fest);
        EXPECT_THAT(schluessel(h), ElementsAre("addon", "kuerzel", "art", "text", "hinweise", "erstellt"));
        EXPECT_EQ(h.at("addon"), f.name) << f.addon;
        EXPECT_EQ(h.at("kuerzel"), f.addon);
        EXPECT_EQ(h.at("art"), f.art) << f.addon;
        EXPECT_EQ(h.at("text"), f.text) << f.addon;
        EXPECT_EQ(h.at("hinweise").as_array().size(), f.hinweise.size());
        EXPECT_EQ(h.at("erstellt"), "2026-10-17 12:34");
    }
}

TEST(InventarTabellen, EveryCodeWithoutCollectorHasAReason) {
    for (const auto& [code, name] : NAMEN) {
        bool hat_grund = false;
        for (const auto& [c, grund] : NICHT_PER_API) hat_grund |= c == code;
        // Both sides are truth values, so unequal means that exactly one holds: a code with a
        // collector and a reason fails here just like a code with neither. A new code in NAMEN
        // therefore needs one of the two.
        EXPECT_NE(sammler_fuer(code) != nullptr, hat_grund) << code;
    }
    // Type ids from the rows are normalised before the lookup, so a key written with braces or
    // capitals in this table would never be found.
    for (const auto& [id, klasse] : ASSET_TYPEN) EXPECT_EQ(detail::id_text(json::value(id)), id) << "key not in canonical form";
}

}  // namespace
}  // namespace nimbo::inventare
