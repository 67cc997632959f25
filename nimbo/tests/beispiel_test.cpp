// The sample data set: reproducible per seed and end, anchored at its fixed default end, and
// holding the rows the demo's protocols, findings and inventories are built from.
#include "nimbo/attrappe/beispiel.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <set>

#include "core/json.h"

namespace nimbo {
namespace {

namespace json = boost::json;

// Reads a field that must exist and hold a string. A missing field or another JSON type throws, so
// a changed row layout fails the test at once.
std::string text(const Zeile& z, const char* feld) { return json::value_to<std::string>(z.at(feld)); }

// Writes each table as its name followed by one line of JSON per row, in stored order. Two data
// sets therefore give equal texts only if tables, row order and values all agree.
std::string als_text(const Datenbestand& d) {
    std::string t;
    for (const auto& [name, zeilen] : d) {
        t += name + "\n";
        for (const Zeile& z : zeilen) t += core::json_text(z) + "\n";
    }
    return t;
}

// Returns the first row with this Name, or null if there is none; rows without the field are
// skipped. The pointer refers into the table passed in, so the data set must stay alive while it
// is used.
const Zeile* nach_name(const Zeilen& zeilen, std::string_view name) {
    for (const Zeile& z : zeilen)
        if (z.contains("Name") && text(z, "Name") == name) return &z;
    return nullptr;
}

// Line by line equality also pins the defaults: the call without arguments has to match 30 days
// and seed 42 at the standard end. Changing only the seed, or moving only the end by a day, has to
// change the text.
TEST(Beispiel, SameSeedAndEndGiveTheSameRows) {
    std::string a = als_text(daten());
    EXPECT_EQ(a, als_text(daten()));
    EXPECT_EQ(a, als_text(daten(STANDARD_ENDE, 30, 42)));
    EXPECT_NE(a, als_text(daten(STANDARD_ENDE, 30, 43)));
    EXPECT_NE(a, als_text(daten(STANDARD_ENDE + std::chrono::hours(24), 30, 42)));
}

TEST(Beispiel, DefaultSetEndsAtItsFixedInstant) {
    EXPECT_EQ(core::iso_text(STANDARD_ENDE), "2026-10-17T12:00:00");
    Datenbestand d = daten();
    std::set<std::string> tage;
    // The first ten characters of the time are the date. The set drops repeats and sorts, so its
    // two ends are the earliest and the latest day.
    for (const Zeile& z : d.at("DWPLoginTracking")) tage.insert(text(z, "DateTime").substr(0, 10));
    EXPECT_EQ(*tage.begin(), "2026-09-18");
    EXPECT_EQ(*tage.rbegin(), "2026-10-17");
    // Both end days count: 18 to 30 September gives 13 days and 1 to 17 October gives 17, together
    // 30.
    EXPECT_EQ(tage.size(), 30u);
    EXPECT_EQ(text(d.at("SPSGenericConnectorClassResult")[0], "LastRun"), "2026-10-17T04:00:00");
    EXPECT_EQ(text(d.at("SPSAssetClassScanLog")[0], "LastSuccessRun"), "2026-10-13T01:00:00");
}

TEST(Beispiel, SignInsPerDayAndTheNightlyBurst) {
    Datenbestand d = daten();
    std::map<std::string, int> je_tag;
    int fehlgeschlagen = 0, gesamt = 0;
    std::vector<std::string> burst;
    for (const Zeile& z : d.at("DWPLoginTracking")) {
        std::string zeit = text(z, "DateTime");
        // The admin rows form the burst and are set aside here; otherwise they would distort the
        // count per day, the office hours check and the share of failures below.
        if (text(z, "UserName") == "admin") {
            EXPECT_EQ(text(z, "UserType"), "Administrator");
            EXPECT_EQ(text(z, "IP"), "203.0.113.50");
            EXPECT_EQ(z.at("Success"), false);
            burst.push_back(zeit);
            continue;
        }
        ++je_tag[zeit.substr(0, 10)];
        ++gesamt;
        if (!z.at("Success").as_bool()) ++fehlgeschlagen;
        // Characters 11 and 12 are the hour. Two digits with a leading zero compare as text in the
        // same order as the numbers.
        std::string stunde = zeit.substr(11, 2);
        EXPECT_GE(stunde, "07");
        EXPECT_LE(stunde, "17");
        EXPECT_EQ(zeit.substr(17), "00");
        EXPECT_EQ(text(z, "UserType"), "Benutzer");
        // Cuts seven characters, the length of a prefix such as 10.0.0., and reads the rest as the
        // host number.
        int ip = std::stoi(text(z, "IP").substr(7));
        EXPECT_GE(ip, 2);
        EXPECT_LE(ip, 60);
    }
    for (const auto& [tag, n] : je_tag) {
        EXPECT_GE(n, 8) << tag;
        EXPECT_LE(n, 15) << tag;
    }
    // Integer division rounds the limit down and the limit itself is too many: of 240 sign-ins at
    // most 29 may have failed, since 240 / 8 is 30.
    EXPECT_LT(fehlgeschlagen, gesamt / 8);
    ASSERT_EQ(burst.size(), 9u);
    // First and last are taken in stored order, so the burst rows must lie in the table by
    // ascending time.
    EXPECT_EQ(burst.front(), "2026-10-14T02:10:00");
    EXPECT_EQ(burst.back(), "2026-10-14T02:18:00");
}

TEST(Beispiel, WorkflowsImportsAndConnectors) {
    // Ten days and another seed, but the same end, so the fixed dates below still hold while the
    // number of workflow instances follows the day count.
    Datenbestand d = daten(STANDARD_ENDE, 10, 1);
    const Zeilen& workflows = d.at("PLWEWorkflowDescriptorClassBase");
    ASSERT_EQ(workflows.size(), 3u);
    std::string software = text(*nach_name(workflows, "Software bereitstellen"), "ID");

    const Zeilen& instanzen = d.at("PLWEWorkflowInstanceClassBase");
    // Three instances for each of the ten days plus the failing series: 30 + 14 = 44. As exactly
    // 14 rows have state 2, none of the other 30 may have it.
    EXPECT_EQ(instanzen.size(), 3u * 10 + 14);
    // Holds pointers into the instance table; they stay valid because the data set is not changed
    // during the test.
    std::vector<const Zeile*> fehlerhaft;
    for (const Zeile& z : instanzen)
        if (z.at("State") == 2) fehlerhaft.push_back(&z);
    ASSERT_EQ(fehlerhaft.size(), 14u);
    EXPECT_EQ(text(*fehlerhaft[0], "Descriptor"), software);
    EXPECT_EQ(text(*fehlerhaft[0], "StartDate"), "2026-10-11T10:00:00");
    EXPECT_EQ(text(*fehlerhaft[13], "LastChangeDate"), "2026-10-11T10:14:00");
    EXPECT_EQ(text(*fehlerhaft[0], "CustomState"), "Paket nicht gefunden");

    const Zeilen& engine = d.at("PLWEWorkflowEngineErrorClassBase");
    ASSERT_EQ(engine.size(), 6u);
    EXPECT_EQ(text(engine[0], "Description"), "Timeout beim Aufruf von Dienst SVC-101 nach 30 s");
    // The engine error names its instance by ID, here the first one of the failing series, so the
    // two protocols can be joined.
    EXPECT_EQ(text(engine[0], "WorkflowInstance"), text(*fehlerhaft[0], "ID"));

    const Zeilen& importe = d.at("GDIEImportLogClassBase");
    ASSERT_EQ(importe.size(), 5u);
    EXPECT_EQ(text(importe[0], "StartTime"), "2026-10-16T03:00:00");
    EXPECT_EQ(text(importe[0], "ImportSummary"), "Quelldatei nicht gefunden");
    // The oldest import ended on 2 October, before the ten days asked for began, so the import
    // rows are not cut to that window.
    EXPECT_EQ(text(importe[4], "EndTime"), "2026-10-02T03:04:00");
    EXPECT_EQ(importe[3].at("Result"), 1);
    EXPECT_EQ(text(d.at("GDIEImportLogClassBaseItem")[1], "Details"), "Pflichtfeld Seriennummer leer (Zeile 88)");

    EXPECT_EQ(d.at("SPSGenericConnectorClassResult")[1].at("LastResult"), 2);
    EXPECT_EQ(text(d.at("SPSGlobalConfigurationClassBase")[0], "Expression-ObjectID"),
              "1a2b3c4d-0000-4000-8000-00000000d3m0");
    // Empty tables must still be present under their names: looking up a missing one throws
    // instead of counting as empty.
    for (const char* leer : {"SchemaHistoryClass", "LCMEntraApplicationClassSignInLogs", "ZELTA_tarvikBefund",
                             "ZELTA_tarvikClass"})
        EXPECT_TRUE(d.at(leer).empty()) << leer;
    EXPECT_EQ(d.at("PLWEWorkflowInstancePickupState")[0].at("DisplayString"), "Läuft");
}

TEST(Beispiel, InventoryLinksAssetsToTheirClasses) {
    core::Zufall g(3);
    Datenbestand d = inventar_daten(g);
    const Zeilen& assets = d.at("SPSAssetClassBase");
    ASSERT_EQ(assets.size(), 6u);
    ASSERT_EQ(d.at("SPSCommonClassBase").size(), 6u);
    const Zeilen& computer = d.at("SPSComputerClassBase");
    ASSERT_EQ(computer.size(), 4u);
    std::string cc = text(d.at("SPSCostCenterClassBase")[0], "ID");
    for (const Zeile& c : d.at("SPSCommonClassBase")) EXPECT_EQ(text(c, "CostCenter"), cc);

    const Zeile* srv = nach_name(computer, "SRV-APP01");
    ASSERT_TRUE(srv);
    EXPECT_EQ(srv->at("ComputerRole"), 2);
    EXPECT_EQ(text(*srv, "LastScanDate"), "2026-10-10T06:00:00");
    // The computer row and the asset row of one device share this object ID, which is what links
    // the two tables.
    EXPECT_EQ(text(*srv, "Expression-ObjectID"), text(*nach_name(assets, "SRV-APP01"), "Expression-ObjectID"));
    EXPECT_EQ(nach_name(computer, "VM-WEB01")->at("IsVirtual"), true);
    // An unknown manufacturer means the field is absent, not that it is present with an empty
    // text.
    EXPECT_FALSE(nach_name(assets, "Azure Blob")->contains("ManufacturerName"));
    EXPECT_EQ(text(*nach_name(assets, "NB-002"), "AcquisitionDate"), "2016-05-02T00:00:00");

    const Zeilen& artikel = d.at("SVMKBArticleClassBase");
    ASSERT_EQ(artikel.size(), 3u);
    EXPECT_EQ(text(artikel[0], "ArticleID"), "KBA1000");
    EXPECT_EQ(text(artikel[2], "ExpiresOn"), "2023-01-01T00:00:00");
    EXPECT_EQ(d.at("SVMKBArticleClassStatistics").size(), 3u);

    std::map<std::string, int> installationen;
    for (const Zeile& z : d.at("SPSInventoryClassApplication")) ++installationen[text(z, "Name")];
    // Comparing the whole map also rules out a third product. The sum, 3 + 120 = 123, is what the
    // query for installed software returns in the next test.
    EXPECT_EQ(installationen, (std::map<std::string, int>{{"Internet Explorer 11", 3}, {"Microsoft Edge", 120}}));

    const Zeilen& abfragen = d.at("PDRDataQueryClassBase");
    ASSERT_EQ(abfragen.size(), 3u);
    EXPECT_EQ(text(*nach_name(abfragen, "Tarvik Befund"), "ImplementationType"), "d");
    EXPECT_EQ(text(*nach_name(abfragen, "Alle Tickets"), "SchemaClassName"), "SPSActivityClassBase");
    EXPECT_EQ(d.at("PDRDataQueryClassColumn").size(), 2u);
    EXPECT_FALSE(d.at("PDRDataQueryClassFilter").empty());
}

// Signs in first, because the API token is only exchanged for an access token here; the data
// requests then carry that second token.
TEST(Beispiel, ServedByTheImitationAWindowFilterReturnsOnlyRowsInside) {
    Attrappe a(daten());
    httplib::Client c(a.start());
    auto anmeldung = c.Post("/m42Services/api/ApiToken/GenerateAccessTokenFromApiToken/",
                            {{"Authorization", "Bearer " + a.api_token()}}, "", "application/json");
    ASSERT_TRUE(anmeldung);
    // The parsed answer is a temporary, so the token is copied into its own string within this
    // statement.
    std::string access = core::json_lesen(anmeldung->body).at("RawToken").as_string().c_str();
    // Decoded, the filter reads DateTime >= '2026-10-15T00:00:00'; spaces, quotes and operators
    // have to be percent-encoded in the address.
    auto r = c.Get("/m42Services/api/data/fragments/DWPLoginTracking?where=DateTime%20%3E%3D%20%272026-10-15T00%3A00%3A00%27"
                   "&columns=DateTime%2C%20UserName&sort=DateTime%20asc",
                   {{"Authorization", "Bearer " + access}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    auto zeilen = core::json_lesen(r->body).as_array();
    // The expected number is counted from the rows the server itself holds. Times in this one
    // format sort as text just as they do in time.
    std::size_t erwartet = 0;
    Datenbestand bestand = a.daten();
    for (const Zeile& z : bestand.at("DWPLoginTracking"))
        if (text(z, "DateTime") >= "2026-10-15T00:00:00") ++erwartet;
    EXPECT_EQ(zeilen.size(), erwartet);
    // The window covers 15, 16 and 17 October with at least 8 sign-ins each, so at least 24 rows;
    // an empty answer to an empty expectation cannot pass.
    EXPECT_GE(erwartet, 3u * 8);
    for (const auto& z : zeilen) EXPECT_GE(json::value_to<std::string>(z.at("DateTime")), "2026-10-15T00:00:00");
    EXPECT_EQ(json::value_to<std::string>(zeilen[0].at("DateTime")).substr(0, 10), "2026-10-15");

    auto inventar = c.Get("/m42Services/api/data/fragments/SPSInventoryClassApplication?where=Installed%20%3D%201",
                          {{"Authorization", "Bearer " + access}});
    EXPECT_EQ(core::json_lesen(inventar->body).as_array().size(), 123u);
}

}  // namespace
}  // namespace nimbo
