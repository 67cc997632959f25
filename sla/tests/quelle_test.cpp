/*
 * Exercises the way an inventory takes from a named source to its checked tables. Tests that work
 * in memory start from one complete object, change a copy and compare the normalised result or the
 * German error text. Tests on files go through aus_datei and laden, with fixtures from the source
 * tree or files put into a temporary folder. The api tests hand aus_api a function in place of a
 * real fetch and read the target file back through the datei path. Expected messages are written
 * out in full, so a changed wording must be changed here too.
 */
#include "sla/inventar/quelle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/pfad.h"
#include "testhilfe/testhilfe.h"

namespace sla {
namespace {

namespace json = core::json;

// Resolves against the source tree rather than the working directory, so the fixtures are found
// wherever the test binary is started.
std::filesystem::path daten(const char* name) { return testhilfe::quelltext() / "sla/tests/daten/grund" / name; }

// An inventory with every required table and one complete row each.
json::object vollstaendig() {
    // Parsed afresh on each call and returned by value, so a test may erase or replace tables
    // without affecting another. "stats" and "meta" are left out on purpose of the required set:
    // the check must pass without them.
    return json::parse(R"({
      "profiles": [{"Id": "P1", "Name": "Buero", "TimeZoneName": null, "ApplyRegionalHolidays": false, "Country": null}],
      "service_times": [{"ProfileId": "P1", "WeekDayNumber": 1, "StartTime": 480, "EndTime": 1020}],
      "holidays": [{"DateFrom": "2025-01-01T00:00:00", "DateTo": null, "Country": "DE"}],
      "slas": [{"Id": "S1", "Number": "1", "Name": "Standard"}],
      "service_levels": [{"SlaId": "S1", "TicketType": null, "Priority": null, "ReactionTime": 1, "ReactionTimeUnit": 20,
                          "SolutionTime": 1, "SolutionTimeUnit": 30, "ProfileId": "P1"}],
      "tickets": [{"Id": "T1", "TicketNumber": "", "TypeName": "X", "Priority": 1, "SlaId": "S1",
                   "CreatedDate": "2025-01-02T10:00:00Z", "ClosedDate": null}],
      "journal": []
    })").as_object();
}

// Takes the inventory by value because pruefen receives it by move; the caller's object stays
// usable. Errors of type core::WertFehler come back as their text, and a run without an error
// gives KEIN_FEHLER.
std::string fehlertext(json::value inventar) {
    return testhilfe::fehlertext<core::WertFehler>([&] { pruefen(std::move(inventar)); });
}

TEST(Pruefen, AcceptsACompleteInventoryUnchanged) {
    const json::object inventar = vollstaendig();
    EXPECT_EQ(pruefen(inventar), inventar);   // empty journal, null values
}

TEST(Pruefen, TurnsSingleObjectsIntoLists) {
    json::object inventar = vollstaendig();
    // Covers a required table, while "stats" below covers one that the base inventory lacks. Both
    // are given as a bare object and must come back as a list with that object as its one row.
    inventar["slas"] = inventar["slas"].as_array()[0];
    inventar["stats"] = json::object{{"InPeriodWithoutSla", 3}};
    const json::object geprueft = pruefen(inventar);
    ASSERT_TRUE(geprueft.at("slas").is_array());
    EXPECT_EQ(geprueft.at("slas").as_array().size(), 1u);
    EXPECT_EQ(geprueft.at("slas").as_array()[0].at("Name").as_string(), "Standard");
    ASSERT_TRUE(geprueft.at("stats").is_array());
    EXPECT_EQ(geprueft.at("stats").as_array()[0].at("InPeriodWithoutSla").as_int64(), 3);
    // Normalising must not invent an optional table: where "stats" was absent, it stays absent.
    EXPECT_FALSE(pruefen(vollstaendig()).contains("stats"));
}

TEST(Pruefen, ReportsTheFirstFault) {
    auto ohne = [](std::initializer_list<const char*> tabellen) {
        json::object inventar = vollstaendig();
        for (const char* t : tabellen) inventar.erase(t);
        return inventar;
    };
    // Swaps one table's rows and leaves the others complete, so the reported fault can come from
    // that table alone.
    auto mit_zeilen = [](const char* tabelle, json::array zeilen) {
        json::object inventar = vollstaendig();
        inventar[tabelle] = std::move(zeilen);
        return inventar;
    };
    // The row is copied out within this statement, because the temporary inventory it belongs to
    // is gone at the semicolon.
    json::object ticket = vollstaendig()["tickets"].as_array()[0].as_object();
    json::object ticket_ohne = ticket;
    // ClosedDate is erased before SlaId, yet the expected message names SlaId first: the order in
    // the message does not follow the order of removal here.
    ticket_ohne.erase("ClosedDate");
    ticket_ohne.erase("SlaId");
    json::object zeit_ohne = vollstaendig()["service_times"].as_array()[0].as_object();
    zeit_ohne.erase("EndTime");
    json::object mit_null_tabelle = vollstaendig();
    // The key exists but holds null, which must count as a missing table and give the same message
    // as an absent key.
    mit_null_tabelle["holidays"] = nullptr;

    // The check stops at the first fault and counts rows from 1. With profiles and tickets both
    // missing, the message names profiles alone; with two good ticket rows followed by two bad
    // ones, it names row 3 and is silent about row 4. The journal may be empty, as in the base
    // inventory, but not absent.
    const std::pair<json::value, const char*> faelle[] = {
        {json::array{1, 2}, "Inventar muss ein JSON-Objekt sein."},
        {ohne({"profiles", "tickets"}), "Inventar unvollstaendig: 'profiles' fehlt (Scanner zu alt?)."},
        {ohne({"journal"}), "Inventar unvollstaendig: 'journal' fehlt (Scanner zu alt?)."},
        {mit_null_tabelle, "Inventar unvollstaendig: 'holidays' fehlt (Scanner zu alt?)."},
        {mit_zeilen("tickets", {ticket, ticket, ticket_ohne, ticket_ohne}),
         "'tickets' Zeile 3: Feld(er) SlaId, ClosedDate fehlen."},
        {mit_zeilen("service_times", {zeit_ohne}), "'service_times' Zeile 1: Feld(er) EndTime fehlen."},
    };
    for (const auto& [inventar, meldung] : faelle) EXPECT_EQ(fehlertext(inventar), meldung);

    // Forms the scanner never writes are rejected too.
    EXPECT_NE(fehlertext(mit_zeilen("journal", {42})), testhilfe::KEIN_FEHLER);
    // A table given as plain text is neither a list nor a single object that could be wrapped into
    // one. As with the number used as a row above, the wording is left open and just the refusal
    // is required.
    json::object text_tabelle = vollstaendig();
    text_tabelle["slas"] = "S1";
    EXPECT_NE(fehlertext(text_tabelle), testhilfe::KEIN_FEHLER);
}

TEST(AusDatei, ReadsAFileWithByteOrderMark) {
    const Inventar inventar = aus_datei(daten("inventar-bom.json"));
    EXPECT_EQ(inventar.tabellen.at("slas").as_array().size(), 1u);
    EXPECT_EQ(inventar.tabellen.at("stats").as_array().size(), 1u);
    EXPECT_EQ(inventar.tabellen.at("meta").at("customer").as_string(), "Muster GmbH");
    // Loading by source name must give the same tables and the same number of typed tickets as the
    // direct call.
    const Inventar geladen = laden("datei", daten("inventar-bom.json").string());
    EXPECT_EQ(geladen.tabellen, inventar.tabellen);
    EXPECT_EQ(geladen.tickets.size(), inventar.tickets.size());
    // A missing file has an error type of its own, so callers can tell it from a file with bad
    // content.
    EXPECT_THROW(aus_datei(daten("gibt-es-nicht.json")), core::DateiFehlt);
}

// The inventory's name arrives as UTF-8 from the command line; on Windows it must reach the file
// system as the same characters, and every message names it in UTF-8 again.
TEST(Laden, NamesOutsideAsciiReachTheFileAndTheMessages) {
    testhilfe::TempOrdner temp;
    // The folder is kept as UTF-8 text and converted with pfad_aus_text for each direct file
    // system call, while laden gets the text itself and has to convert it on its own.
    const std::string ordner = core::pfad_text(temp.pfad()) + "/Jürgen Müller";
    std::filesystem::create_directories(core::pfad_aus_text(ordner));
    std::filesystem::copy_file(daten("inventar-bom.json"), core::pfad_aus_text(ordner + "/März €.json"));
    // The stray x is the 15th character: the brace is 1, the quoted key takes 2 to 11, then colon,
    // space and bracket are 12 to 14. The expected message below relies on this column.
    core::datei_schreiben(core::pfad_aus_text(ordner + "/kaputt ä.json"), "{\"profiles\": [x");

    EXPECT_EQ(laden("datei", ordner + "/März €.json").tabellen.at("slas").as_array().size(), 1u);
    const std::pair<std::string, std::string> faelle[] = {
        {"/fehlt ö.json", "Datei nicht gefunden: " + ordner + "/fehlt ö.json"},
        {"/kaputt ä.json", ordner + "/kaputt ä.json: ungültiges JSON in Zeile 1, Spalte 15: Syntaxfehler"},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(testhilfe::fehlertext<core::Fehler>([&] { laden("datei", ordner + fall.first); }), fall.second)
            << fall.first;
}

TEST(Laden, SourcesAndTheirMessages) {
    // Stops the test if the size differs, since the next lines index both entries.
    ASSERT_EQ(QUELLEN.size(), 2u);
    EXPECT_EQ(QUELLEN[0].first, "datei");
    EXPECT_EQ(QUELLEN[1].first, "api");
    try {
        laden("api", "egal");
        // Reached when laden returns without throwing; without this line the test would pass
        // although no error came.
        ADD_FAILURE();
    } catch (const core::WertFehler& fehler) {
        EXPECT_STREQ(fehler.what(), "Quelle 'api': keine Verbindung zu Matrix42 angegeben.");
    }
    try {
        laden("sql", "egal");
        ADD_FAILURE();
    } catch (const core::WertFehler& fehler) {
        // The choices in the message stand in the order of QUELLEN, so reordering that table
        // changes this text.
        EXPECT_STREQ(fehler.what(), "Unbekannte Quelle 'sql' (moeglich: datei, api).");
    }
}

// Every name of the table leads to its kind and back; a name is taken exactly as written (the
// command line offers only these choices), and every other one is refused naming the choices.
TEST(Quellart, NameAndKindRoundTripAndUnknownNamesAreRefused) {
    // The loop proves that the two directions agree with each other. It would still pass if the
    // names in the table were swapped, which is why the two fixed pairs are checked after it.
    for (const auto& [name, art] : QUELLEN) {
        EXPECT_EQ(quellart_lesen(name), art) << name;
        EXPECT_EQ(quellart_text(art), name);
    }
    EXPECT_EQ(quellart_text(Quellart::datei), "datei");
    EXPECT_EQ(quellart_text(Quellart::api), "api");
    // "Datei" and "API" show that case is not folded, " datei" that blanks are not trimmed.
    for (const char* name : {"sql", "Datei", " datei", "API", ""}) {
        EXPECT_EQ(testhilfe::fehlertext<core::WertFehler>([&] { quellart_lesen(name); }),
                  std::string("Unbekannte Quelle '") + name + "' (moeglich: datei, api).")
            << name;
    }
    // The overload taking the kind must refuse api with the same message as the one taking the
    // name.
    EXPECT_EQ(testhilfe::fehlertext<core::WertFehler>([] { laden(Quellart::api, "egal"); }),
              "Quelle 'api': keine Verbindung zu Matrix42 angegeben.");
}

// The api source keeps what it fetched in the named file, in the form the datei source reads,
// and reads it back from there; a fetch that fails or brings an incomplete inventory writes
// nothing, and an older file stays as it was.
TEST(AusApi, KeepsTheFetchedInventoryAndWritesNothingOnFailure) {
    testhilfe::TempOrdner temp;
    const std::string ziel = core::pfad_text(temp.pfad() / "abruf.json");
    // The function stands in for the fetch; aus_api calls it and checks what it returns before the
    // target is written.
    const Inventar geholt = aus_api(ziel, [] { return vollstaendig(); });
    const Inventar gelesen = aus_datei(core::pfad_aus_text(ziel));
    EXPECT_EQ(geholt.tabellen, gelesen.tabellen);
    EXPECT_EQ(geholt.tickets.size(), 1u);
    EXPECT_EQ(core::json_datei_lesen(core::pfad_aus_text(ziel)), json::value(vollstaendig()));

    // The bytes are taken after the successful run and before the failing ones, so the comparison
    // further down shows whether either failure touched the file.
    const std::string vorher = core::datei_lesen(core::pfad_aus_text(ziel));
    json::object ohne_journal = vollstaendig();
    ohne_journal.erase("journal");
    EXPECT_EQ(testhilfe::fehlertext<core::WertFehler>([&] { aus_api(ziel, [&] { return ohne_journal; }); }),
              "Inventar unvollstaendig: 'journal' fehlt (Scanner zu alt?).");
    // The lambda needs its written return type: it only throws, so the compiler would otherwise
    // deduce void. The fetch's own error must arrive with its text unchanged.
    EXPECT_EQ(testhilfe::fehlertext<core::Fehler>(
                  [&] { aus_api(ziel, []() -> json::object { throw core::Fehler("abgebrochen"); }); }),
              "abgebrochen");
    EXPECT_EQ(core::datei_lesen(core::pfad_aus_text(ziel)), vorher);
    // The earlier failures had an existing target. This name is new, so a file left behind, even
    // an empty one, would show.
    const std::string neu = core::pfad_text(temp.pfad() / "neu.json");
    EXPECT_THROW(aus_api(neu, [&] { return ohne_journal; }), core::WertFehler);
    EXPECT_FALSE(std::filesystem::exists(core::pfad_aus_text(neu)));
}

}  // namespace
}  // namespace sla
