// The inventory read in one pass: its verdict on a broken file is the one the whole-document
// reader and the structural check give, for any number of threads, and its records are those of
// the same inventory parsed as a whole, however the file's pieces cut through texts and numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "sla/cli.h"
#include "sla/inventar_leser.h"
#include "sla/quelle.h"
#include "testhilfe/testhilfe.h"

namespace sla {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

using testhilfe::quelltext;

const std::string KLEINE_TABELLEN = R"("profiles": [{"Id": "P1", "Name": "Buero", "TimeZoneName": null, "ApplyRegionalHolidays": false, "Country": null}],
  "service_times": [{"ProfileId": "P1", "WeekDayNumber": 1, "StartTime": 480, "EndTime": 1020}],
  "holidays": [],
  "slas": [{"Id": "S1", "Number": "1", "Name": "Standard"}],
  "service_levels": [{"SlaId": "S1", "TicketType": null, "Priority": null, "ReactionTime": 1, "ReactionTimeUnit": 20,
                      "SolutionTime": 1, "SolutionTimeUnit": 30, "ProfileId": "P1"}])";

const std::string TICKET = R"({"Id": "T1", "TicketNumber": "", "TypeName": "X", "Priority": 1, "SlaId": "S1", "CreatedDate": "2025-01-02T10:00:00Z", "ClosedDate": null})";
const std::string JOURNAL = R"({"TicketId": "t1", "Action": 4, "CreatedDate": "2025-01-02T11:00:00"})";

std::string inventar(const std::string& tickets, const std::string& journal, const std::string& mehr = "") {
    return "{" + KLEINE_TABELLEN + ",\n  \"tickets\": " + tickets + ",\n  \"journal\": " + journal + mehr + "}";
}

class InventarLeser : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("TARVIK_THREADS"); }

    fs::path datei(const std::string& text) {
        const fs::path p = ordner / ("inventar-" + std::to_string(++nummer) + ".json");
        core::datei_schreiben(p, text);
        return p;
    }

    // The message of the file read in one pass.
    static std::string fehler_stream(const fs::path& p) {
        return testhilfe::fehlertext<core::Fehler>([&] { aus_datei(p); });
    }
    // The message of the whole-document reader and the structural check.
    static std::string fehler_ganz(const fs::path& p) {
        return testhilfe::fehlertext<core::Fehler>([&] { pruefen(core::json_datei_lesen(p)); });
    }

    testhilfe::TempOrdner ordner{"sla-leser"};
    int nummer = 0;
};

}  // namespace

TEST_F(InventarLeser, BrokenFilesGiveTheMessagesOfTheWholeDocument) {
    const std::pair<std::string, const char*> faelle[] = {
        {"[1, 2]", "Inventar muss ein JSON-Objekt sein."},
        {"{" + KLEINE_TABELLEN + "}", "Inventar unvollstaendig: 'tickets' fehlt (Scanner zu alt?)."},
        {inventar("null", "[]"), "Inventar unvollstaendig: 'tickets' fehlt (Scanner zu alt?)."},
        {inventar("\"T1\"", "[]"), "Inventar: 'tickets' muss eine Liste von Zeilen sein."},
        // Two faulty rows: the first is named, its missing members in the table's order.
        {inventar("[" + TICKET + ", " + TICKET + ", {\"Id\": \"T3\", \"TicketNumber\": \"\", \"TypeName\": null, "
                  "\"Priority\": 1, \"CreatedDate\": null}, {}]", "[]"),
         "'tickets' Zeile 3: Feld(er) SlaId, ClosedDate fehlen."},
        {inventar("[" + TICKET + "]", "[" + JOURNAL + ", 42]"),
         "'journal' Zeile 2: keine Zeile aus Feldern (JSON-Objekt erwartet)."},
        {inventar("[" + TICKET + "]", "[[" + JOURNAL + "]]"),
         "'journal' Zeile 1: keine Zeile aus Feldern (JSON-Objekt erwartet)."},
        // A fault of an earlier table wins over one of the tables of records.
        {"{\"profiles\": [{}], \"tickets\": [{}]}", "'profiles' Zeile 1: Feld(er) Id, Name, TimeZoneName, "
                                                   "ApplyRegionalHolidays, Country fehlen."},
        // A repeated member keeps its last value: the broken first table does not count.
        {inventar("[{}]", "[]", ",\n  \"tickets\": [" + TICKET + "]"), "(kein Fehler)"},
        {inventar("[" + TICKET + "]", "[]", ",\n  \"tickets\": [{}]"),
         "'tickets' Zeile 1: Feld(er) Id, TicketNumber, TypeName, Priority, SlaId, CreatedDate, ClosedDate fehlen."},
        {inventar(TICKET, JOURNAL), "(kein Fehler)"},
        {inventar("[" + TICKET + "]", "[]", ",\n  \"stats\": \"viele\""),
         "Inventar: 'stats' muss eine Liste von Zeilen sein."},
    };
    for (const char* threads : {"1", "3"}) {
        ::setenv("TARVIK_THREADS", threads, 1);
        for (const auto& [text, meldung] : faelle) {
            const fs::path p = datei(text);
            EXPECT_EQ(fehler_stream(p), meldung) << text;
            EXPECT_EQ(fehler_ganz(p), meldung) << text;
        }
    }
}

TEST_F(InventarLeser, FilesThatAreNoJsonAreNamedLikeTheCoreReaderNamesThem) {
    const std::string gut = inventar("[" + TICKET + "]", "[]");
    const std::string faelle[] = {
        gut.substr(0, gut.size() - 5),                                // cut off
        gut + " {}",                                                  // more after the value
        inventar("[" + TICKET + "]", "[]", ",\n  \"x\": 1e999"),      // beyond a double
        inventar("[" + TICKET + "]", "[]", ",\n  \"x\": \"\xC3\x28\""),  // bad UTF-8 in a text
        "\xEF\xBB\xBF" + gut.substr(0, 40) + "\xFF" + gut.substr(40),  // bad UTF-8 outside texts
        std::string(1001, '[') + std::string(1001, ']'),              // too deep
    };
    for (const std::string& text : faelle) {
        const fs::path p = datei(text);
        const std::string erwartet = testhilfe::fehlertext<core::WertFehler>([&] { core::json_datei_lesen(p); });
        EXPECT_NE(erwartet, testhilfe::KEIN_FEHLER);
        EXPECT_EQ(fehler_stream(p), erwartet);
    }
    EXPECT_THROW(aus_datei(ordner / "fehlt.json"), core::DateiFehlt);
    EXPECT_THROW(aus_datei(ordner.pfad()), core::DateiFehler);
}

// A file of several pieces, with texts, keys and numbers cut at their boundaries, gives the
// records and values of the same inventory parsed whole.
TEST_F(InventarLeser, RecordsAreThoseOfTheWholeDocument) {
    std::string tickets = "[", journal = "[";
    for (int i = 0; i < 9000; ++i) {
        const std::string n = std::to_string(i);
        if (i) {
            tickets += ",\n";
            journal += ",\n";
        }
        tickets += "{\"Id\": \"ID-" + n + "-" + std::string(static_cast<std::size_t>(i % 97), 'x') +
                   "\", \"TicketNumber\": \"" + (i % 5 ? "N-" + n : "") +
                   "\", \"TypeName\": \"SPSActivityTypeIncident\", \"Priority\": " +
                   (i % 7 ? std::to_string(i % 4) : "\"2\"") +
                   ", \"SlaId\": \"S1\", \"CreatedDate\": \"2025-0" + std::to_string(1 + i % 9) +
                   "-1" + std::to_string(i % 10) + "T10:00:00.123Z\", \"ClosedDate\": " +
                   (i % 3 ? "null" : "\"2025-12-01T08:00:00\"") + ", \"Service\": \"  Mail \\u00e4 " +
                   std::to_string(i % 11) + " \", \"ReactionTimeEscalated\": " + (i % 2 ? "true" : "0") +
                   ", \"Unbekannt\": {\"tief\": [1, 2.5, \"x\"]}, \"Team\": " + (i % 13 ? "\"Team\"" : "[\"A\"]") +
                   ", \"AcceptedDate\": " + (i % 17 ? "null" : "\"kaputt\"") + "}";
        journal += "{\"TicketId\": \"id-" + n + "-" + std::string(static_cast<std::size_t>(i % 97), 'X') +
                   "\", \"Action\": " + std::to_string(i % 9) + ", \"CreatedDate\": \"2025-02-0" +
                   std::to_string(1 + i % 9) + "T09:00:00\"}";
    }
    const std::string text = inventar(tickets + "]", journal + "]",
                                      ",\n  \"meta\": {\"lang\": 0.1000000000000000055511151231257827, \"n\": 1e-400}");
    ASSERT_GT(text.size(), std::size_t(3) << 20);
    const fs::path p = datei(text);
    const json::value ganz = core::json_datei_lesen(p);
    const Inventar erwartet = inventar_aus_json(pruefen(ganz));
    json::object klein = pruefen(ganz);
    klein.erase("tickets");
    klein.erase("journal");
    for (const char* threads : {"1", "3"}) {
        ::setenv("TARVIK_THREADS", threads, 1);
        const Inventar gelesen = aus_datei(p);
        EXPECT_EQ(gelesen.tabellen, klein);
        ASSERT_EQ(gelesen.tickets.size(), erwartet.tickets.size());
        for (std::size_t i = 0; i < erwartet.tickets.size(); ++i) {
            const TicketZeile& a = gelesen.tickets[i];
            const TicketZeile& b = erwartet.tickets[i];
            EXPECT_EQ(gelesen.kennungen.text(a.id), erwartet.kennungen.text(b.id)) << i;
            EXPECT_EQ(a.nummer, b.nummer) << i;
            EXPECT_EQ(a.prioritaet, b.prioritaet) << i;
            EXPECT_EQ(a.erstellt, b.erstellt) << i;
            EXPECT_EQ(a.geschlossen, b.geschlossen) << i;
            EXPECT_EQ(a.fehler, b.fehler) << i;
            EXPECT_EQ(a.reaktion_eskaliert, b.reaktion_eskaliert) << i;
            EXPECT_EQ(gelesen.texte.text(a.service), erwartet.texte.text(b.service)) << i;
            EXPECT_EQ(gelesen.texte.text(a.team), erwartet.texte.text(b.team)) << i;
        }
        ASSERT_EQ(gelesen.journal.size(), erwartet.journal.size());
        for (std::size_t i = 0; i < erwartet.journal.size(); ++i) {
            EXPECT_EQ(gelesen.journal[i].zeit, erwartet.journal[i].zeit) << i;
            EXPECT_EQ(gelesen.journal[i].aktion, erwartet.journal[i].aktion) << i;
            EXPECT_EQ(gelesen.kennungen.text(gelesen.journal[i].ticket),
                      erwartet.kennungen.text(erwartet.journal[i].ticket))
                << i;
        }
    }
}

// The command line on a broken inventory: the same "Fehler: ..." for one thread and for several,
// exit code 2 and no output folder. Of two broken tickets in different blocks, the earlier one
// is named, whichever thread measures it.
TEST_F(InventarLeser, ABrokenInventoryEndsTheSameForAnyThreadCount) {
    std::string tickets = "[";
    for (int i = 0; i < 5000; ++i) {
        if (i) tickets += ",\n";
        const std::string erstellt = i == 4100 ? "2025-03-02 spaet" : i == 1500 ? "2025-03-02 frueh" : "2025-03-03T09:00:00";
        tickets += "{\"Id\": \"T" + std::to_string(i) + "\", \"TicketNumber\": \"N" + std::to_string(i) +
                   "\", \"TypeName\": \"X\", \"Priority\": 1, \"SlaId\": \"S1\", \"CreatedDate\": \"" + erstellt +
                   "\", \"ClosedDate\": null}";
    }
    const std::pair<std::string, std::string> faelle[] = {
        {inventar(tickets + "]", "[]"), "Fehler: ungültige Zeitangabe: '2025-03-02 frueh'\n"},
        {inventar(tickets + "]", "[" + JOURNAL + ", {\"TicketId\": \"t1\", \"Action\": \"vier\", \"CreatedDate\": "
                                                 "\"2025-01-02T11:00:00\"}]"),
         ""},
        {inventar("[" + TICKET + "]", "[{}]"), "Fehler: 'journal' Zeile 1: Feld(er) TicketId, Action, CreatedDate fehlen.\n"},
    };
    for (const auto& [text, erwartet] : faelle) {
        const fs::path p = datei(text);
        std::string erste;
        for (const char* threads : {"1", "2", "7"}) {
            ::setenv("TARVIK_THREADS", threads, 1);
            const fs::path aus = ordner / ("aus-" + std::string(threads));
            std::ostringstream konsole, fehler;
            const int code = sla::main({"analyze", "-i", p.string(), "--today", "2025-06-30", "-o", aus.string()},
                                       quelltext() / "sla/settings/default.json", {konsole, fehler});
            EXPECT_EQ(code, 2) << threads;
            EXPECT_FALSE(fs::exists(aus)) << threads;
            EXPECT_EQ(fehler.str().rfind("Fehler: ", 0), 0u) << fehler.str();
            if (!erwartet.empty()) {
                EXPECT_EQ(fehler.str(), erwartet) << threads;
            }
            if (erste.empty()) erste = fehler.str();
            EXPECT_EQ(fehler.str(), erste) << threads;
        }
    }
}

}  // namespace sla
