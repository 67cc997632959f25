// The filter language: the tree a where text reads into, which rows the filters the tool itself
// sends select, LIKE patterns, what is refused and with which text, and that a quoted literal
// brings back exactly the text it was built from.
#include "nimbo/verbindung/filter.h"

#include <gtest/gtest.h>

#include "core/fehler.h"
#include "core/json.h"
#include "core/zeit.h"
#include "nimbo/import/builder_cloud.h"
#include "nimbo/import/importer.h"
#include "nimbo/protokoll/abholen.h"

namespace nimbo {
namespace {

using Ids = std::vector<std::string>;

Zeile zeile(std::string_view json_text) { return core::json_lesen(json_text).as_object(); }

// Names of data queries and entry pages, add-on names with " and " and quotes in them.
const Zeilen ZEILEN = {
    zeile(R"({"ID":"1","Name":"tarvik Dashboard","Zahl":1,"Zeit":"2026-09-30T23:59:59","ZELTA_AddOn":"Orsa"})"),
    zeile(R"({"ID":"2","Name":"Tarvik Befund","Zahl":9,"Zeit":"2026-10-01T00:00:00","ZELTA_AddOn":"Kelmar and Nivora"})"),
    zeile(R"({"ID":"3","Name":"TARVIK SLA-Bericht","Zahl":10,"ZELTA_AddOn":"Pandrix' OR '1'='1"})"),
    zeile(R"({"ID":"4","Name":"tarvikDashboard","Zahl":-3,"ZELTA_AddOn":"Kelmar"})"),
    zeile(R"({"ID":"5","Name":"Grün – 100%","ZELTA_AddOn":"Nivora","Leer":null})"),
};

Ids treffer(std::string_view where) {
    const Ausdruck filter = filter_lesen(where);
    Ids ids;
    for (const Zeile& z : ZEILEN)
        if (erfuellt(z, filter)) ids.push_back(std::string(z.at("ID").as_string()));
    return ids;
}

TEST(Filter, ReadsIntoATreeWhereAndBindsCloserThanOr) {
    const Ausdruck a = filter_lesen("[Expression-ObjectID] IN ('x', 3) AND Zeit>='2026'");
    ASSERT_EQ(a.art, Ausdruck::Art::und);
    ASSERT_EQ(a.teile.size(), 2u);
    const Bedingung& in = a.teile[0].bedingung;
    EXPECT_EQ(in.feld, "Expression-ObjectID");
    EXPECT_EQ(in.op, "IN");
    ASSERT_EQ(in.werte.size(), 2u);
    EXPECT_FALSE(in.werte[0].ist_zahl);
    EXPECT_EQ(in.werte[0].text, "x");
    EXPECT_TRUE(in.werte[1].ist_zahl);
    EXPECT_EQ(in.werte[1].zahl, 3);
    EXPECT_EQ(a.teile[1].bedingung.op, ">=");
    EXPECT_EQ(a.teile[1].bedingung.werte[0].text, "2026");

    const Ausdruck o = filter_lesen("A = 1 OR B = 2 and C = 3");
    ASSERT_EQ(o.art, Ausdruck::Art::oder);
    ASSERT_EQ(o.teile.size(), 2u);
    EXPECT_EQ(o.teile[0].bedingung.feld, "A");
    ASSERT_EQ(o.teile[1].art, Ausdruck::Art::und);
    EXPECT_EQ(o.teile[1].teile[1].bedingung.feld, "C");

    const Ausdruck k = filter_lesen("(A = 1 OR B = 2) AND C LIKE 'x%'");
    ASSERT_EQ(k.art, Ausdruck::Art::und);
    EXPECT_EQ(k.teile[0].art, Ausdruck::Art::oder);
    EXPECT_EQ(k.teile[1].bedingung.op, "LIKE");

    const Ausdruck leer = filter_lesen(" \t ");
    EXPECT_EQ(leer.art, Ausdruck::Art::und);
    EXPECT_TRUE(leer.teile.empty());
}

TEST(Filter, SelectsTheRowsOfEveryFilterTheToolSends) {
    std::vector<std::string> seiten;
    for (const auto& [name, diagramme] : builder_cloud::page_defs()) seiten.push_back(name);
    const std::pair<std::string, Ids> faelle[] = {
        {"", {"1", "2", "3", "4", "5"}},
        // The builder's check: LIKE in any letter case, the blank after "tarvik" required.
        {std::string(builder_cloud::ABFRAGEN_FILTER), {"1", "2", "3"}},
        {builder_cloud::seiten_filter(seiten), {"1"}},
        {builder_cloud::seiten_filter({"tarvik Dashboard", "TARVIK SLA-Bericht", "O'Neil"}), {"1", "3"}},
        // The import's filter: " and " and quotes inside a name stay inside its literal.
        {importer::addon_filter({"Orsa", "Kelmar and Nivora", "Orsa"}), {"1", "2"}},
        {importer::addon_filter({"Kelmar"}), {"4"}},
        {importer::addon_filter({"Pandrix' OR '1'='1"}), {"3"}},
        {importer::addon_filter({"Pandrix"}), {}},
        // The fetch's time window and the inventory's filter.
        {"Zeit >= " + asql_datum(core::iso_lesen("2026-10-01T00:00:00")), {"2"}},
        {"Zahl = 1", {"1"}},
        // OR, AND before OR, parentheses, keywords in any letter case.
        {"Zahl > 5 OR Name = 'tarvikDashboard'", {"2", "3", "4"}},
        {"Zahl > 5 OR Zahl < 0 AND Name LIKE 'x%'", {"2", "3"}},
        {"(Zahl > 5 OR Zahl < 0) AND Name LIKE 'tarvik%'", {"2", "3", "4"}},
        {"ZELTA_AddOn = 'Orsa' or ZELTA_AddOn = 'Nivora'", {"1", "5"}},
        {"((((Zahl = 1))))", {"1"}},
        {"Name = 'a AND b' OR Name = 'x OR y'", {}},
        // LIKE: "_" is one character, numbers match by their text, null and missing fields never.
        {"Name LIKE 'TARVIK _ashboard'", {"1"}},
        {"Name LIKE 'Gr_n%'", {"5"}},
        {"Zahl LIKE '1%'", {"1", "3"}},
        {"Zahl LIKE 1", {"1"}},
        {"Leer LIKE '%' OR Fehlt LIKE '%'", {}},
    };
    for (const auto& [where, erwartet] : faelle) EXPECT_EQ(treffer(where), erwartet) << where;
}

TEST(Filter, RefusesWithTheConditionItCannotRead) {
    const std::string tief_genug = std::string(MAX_KLAMMERTIEFE, '(') + "Zahl = 1" + std::string(MAX_KLAMMERTIEFE, ')');
    EXPECT_EQ(treffer(tief_genug), Ids{"1"});
    const std::string zu_tief = "(" + tief_genug + ")";
    const std::pair<std::string, std::string> faelle[] = {
        {"Name = 'a' AND Zahl ~ 3", "Zahl ~ 3"},
        {"Name = 'a' OR Zahl ! 3 OR Zahl = 1", "Zahl ! 3"},
        {"Name <> 'a'", "Name <> 'a'"},
        {"Name IN 'a'", "Name IN 'a'"},
        {"(Name IN (a, (b)) AND Zahl = 1)", "Name IN (a, (b))"},
        {"= 3", "= 3"},
        {"Name LIKE", "Name LIKE"},
        {"Name = a b OR Zahl = 1", "Name = a b"},
        {"Zahl = 1 AND Name = 'offen AND Zahl = 2", "Name = 'offen AND Zahl = 2"},
        {"Na.me = 1", "Na.me = 1"},
        // Faults between conditions name the whole filter.
        {" Name = 'a' OR ", "Name = 'a' OR"},
        {"Name = 'SANDY'AND", "Name = 'SANDY'AND"},
        {"(Name = 'a'", "(Name = 'a'"},
        {"Name = 'a')", "Name = 'a')"},
        {"()", "()"},
        {zu_tief, zu_tief},
    };
    for (const auto& [where, bedingung] : faelle) {
        try {
            filter_lesen(where);
            ADD_FAILURE() << "accepted: " << where;
        } catch (const core::WertFehler& e) {
            EXPECT_EQ(e.what(), bedingung) << where;
        }
    }
}

TEST(Filter, LikeMatchesCodePointsWithoutRegardToCase) {
    const std::tuple<const char*, const char*, bool> faelle[] = {
        {"", "", true},
        {"", "%", true},
        {"a", "", false},
        {"abc", "a%c", true},
        {"ac", "a%c", true},
        {"ab", "a%c", false},
        {"aXbXc", "%b%c", true},
        {"aaa", "%a%a%a%", true},
        {"aa", "%a%a%a%", false},
        {"Ärger", "_rger", true},    // one "_" for the two bytes of "Ä"
        {"Ärger", "__rger", false},
        {"ÄRGER", "ärger", true},
        {"Tarvik Befund", "tarvik %", true},
        {"tarvikBefund", "tarvik %", false},
        {"x%y", "x%y", true},        // no escape: "%" in the pattern is always a wildcard
    };
    for (const auto& [text, muster, passt] : faelle)
        EXPECT_EQ(filter::passt_zu_muster(text, muster), passt) << text << " LIKE " << muster;
    // Where a greedy match without its return to the last "%" would wrongly fail.
    EXPECT_TRUE(filter::passt_zu_muster(std::string(3000, 'a') + "b", "%a%ab"));
    EXPECT_FALSE(filter::passt_zu_muster(std::string(3000, 'a'), "%a%a%a%a%b"));
}

TEST(Filter, AQuotedLiteralReadsBackAsItsText) {
    const std::string texte[] = {"", "O'Brien", "'", "''", "a' OR 'b' = 'b", "Kelmar and Nivora", "x) OR (1 = 1",
                                 "Grün – 100%", std::string("nul\0zeichen", 12), "zeile\num"};
    for (const std::string& text : texte) {
        const Ausdruck a = filter_lesen("Name = " + text_literal(text));
        ASSERT_EQ(a.art, Ausdruck::Art::bedingung) << text;
        ASSERT_EQ(a.bedingung.werte.size(), 1u);
        EXPECT_EQ(a.bedingung.werte[0].text, text);
        EXPECT_FALSE(a.bedingung.werte[0].ist_zahl);
    }
    EXPECT_EQ(text_literal("O'Brien"), "'O''Brien'");
}

TEST(Filter, IntegerLiteralsFillSixtyFourBitsAndNoMore) {
    const std::pair<const char*, std::optional<std::int64_t>> faelle[] = {
        {"0", 0},
        {"+17", 17},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},    // one past the largest
        {"-9223372036854775809", std::nullopt},   // one before the smallest
        {"18446744073709551616", std::nullopt},   // beyond 64 bits unsigned
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},   // callers strip white space first
    };
    for (const auto& [text, wert] : faelle) EXPECT_EQ(filter::ganzzahl(text), wert) << text;
}

}  // namespace
}  // namespace nimbo
