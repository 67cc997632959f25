// The inventory read in one pass: its verdict on a broken file is the one the whole-document
// reader and the structural check give, for any number of threads, and its records are those of
// the same inventory parsed as a whole, however the file's pieces cut through texts and numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/json_zufuhr.h"
#include "sla/befehle/cli.h"
#include "sla/inventar/inventar_leser.h"
#include "sla/inventar/quelle.h"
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

// Texts of many multi-byte characters where the reader's 1 MiB piece ends inside one of them,
// with thousands of such characters after it, in a member the reader passes over, in a ticket
// field it keeps and in the small tables; and a `meta` text of more than 4 KB with an escape,
// delivered by the parser in several parts. Every value is the whole document's.
TEST_F(InventarLeser, LongTextsAcrossPieceBoundariesAreReadWhole) {
    constexpr std::size_t STUECK = std::size_t(1) << 20;
    std::string cjk;
    for (int i = 0; i < 9000; ++i) cjk += "\xE4\xB8\xAD";   // U+4E2D, three bytes
    std::string mit_escape = "Kunde \\\"A\\\" " + cjk + " \\u00e4 " + std::string(5000, 'x') + "\\n" + cjk;
    // A filler member moves the text's first character so that the piece boundary falls
    // `versatz` bytes after the start of its thousandth character.
    const auto mit_text_an_grenze = [&](const std::string& anfang, const std::string& ende, std::size_t versatz) {
        const std::string kopf = "{\"fuelle\": \"";
        std::string text = kopf + "\", " + anfang;
        const std::size_t ziel = STUECK - 3 * 1000 - versatz;   // where the text's first character goes
        text.insert(kopf.size(), std::string(ziel - text.size(), 'f'));
        EXPECT_EQ(text.size(), ziel);
        return text + cjk + ende;
    };
    const std::string rest_ticket = "\", \"Id\": \"T1\", \"TicketNumber\": \"\", \"TypeName\": \"X\", \"Priority\": 1, "
                                    "\"SlaId\": \"S1\", \"CreatedDate\": \"2025-01-02T10:00:00Z\", \"ClosedDate\": null}], "
                                    "\"journal\": [], " + KLEINE_TABELLEN + "}";
    std::vector<std::string> faelle;
    for (std::size_t versatz : {1, 2}) {
        faelle.push_back(mit_text_an_grenze("\"tickets\": [{\"Category\": \"", rest_ticket, versatz));
        faelle.push_back(mit_text_an_grenze("\"tickets\": [{\"Service\": \"", rest_ticket, versatz));
        faelle.push_back(mit_text_an_grenze("\"meta\": \"\\t", "\", " + inventar("[" + TICKET + "]", "[]").substr(1), versatz));
        faelle.push_back(mit_text_an_grenze("\"meta\": {\"customer\": \"", "\"}, " + inventar("[" + TICKET + "]", "[]").substr(1),
                                            versatz));
    }
    faelle.push_back(inventar("[" + TICKET + "]", "[]", ",\n  \"meta\": \"" + mit_escape + "\""));
    faelle.push_back(inventar("[" + TICKET + "]", "[]", ",\n  \"stats\": {\"Notiz\": \"" + mit_escape + "\"}"));
    for (std::size_t fall = 0; fall < faelle.size(); ++fall) {
        const fs::path p = datei(faelle[fall]);
        const json::value ganz = core::json_datei_lesen(p);
        json::object klein = pruefen(ganz);
        const Inventar erwartet = inventar_aus_json(klein);
        for (const char* nicht_gelesen : {"tickets", "journal", "fuelle"}) klein.erase(nicht_gelesen);
        for (const char* threads : {"1", "3"}) {
            ::setenv("TARVIK_THREADS", threads, 1);
            const Inventar gelesen = aus_datei(p);
            EXPECT_TRUE(gelesen.tabellen == klein) << "Fall " << fall << ", " << threads << " Threads: "
                                                   << core::json_text(gelesen.tabellen).size() << " statt "
                                                   << core::json_text(klein).size() << " Bytes";
            ASSERT_EQ(gelesen.tickets.size(), 1u);
            EXPECT_EQ(gelesen.texte.text(gelesen.tickets[0].service), erwartet.texte.text(erwartet.tickets[0].service));
        }
    }
}

// A fault is named from the one pass over the file, however its pieces fall: the place is
// counted by hand (lines from 1, columns in characters), invalid UTF-8 anywhere comes before a
// fault of the JSON before it, and the whole-document reader, fed the same pieces, agrees.
TEST_F(InventarLeser, FaultsAreNamedFromTheOnePassForAnyPieceSize) {
    const std::string gut = inventar("[" + TICKET + "]", "[]");
    struct Fall {
        std::string text;
        std::string meldung;   // after the file's name and ": "
    };
    const Fall faelle[] = {
        {"{\"profiles\": [x", "ungültiges JSON in Zeile 1, Spalte 15: Syntaxfehler"},
        // Three-byte characters before the fault count as one column each.
        {"{\n  \"meta\": \"\xE4\xB8\xAD\xE4\xB8\xAD\",\n  \"\xE4\xB8\xAD\": [1, 2,, 3]}", "ungültiges JSON in Zeile 3, Spalte 14: Syntaxfehler"},
        {"{\"a\": [1, 2", "ungültiges JSON in Zeile 1, Spalte 12: unerwartetes Ende, der Text ist unvollständig"},
        {"{}\n {}", "ungültiges JSON in Zeile 2, Spalte 2: weitere Zeichen nach dem Ende des Werts"},
        {"{\"a\": [1, 12345e999]}", "ungültiges JSON in Zeile 1, Spalte 11: Zahl außerhalb des Wertebereichs einer Gleitkommazahl"},
        {"{\"a\": \"xy\\uD83D z\"}",
         "ungültiges JSON in Zeile 1, Spalte 10: einzelnes UTF-16-Ersatzzeichen \\uD83D ohne sein Gegenstück in einer \\u-Folge"},
        // The backslash before the escape is itself escaped: a plain text, then a control character.
        {"{\"a\": \"\\\\uD83D\x01\"}", "ungültiges JSON in Zeile 1, Spalte 15: Syntaxfehler"},
        {std::string(5000, '\0'), "ungültiges JSON in Zeile 1, Spalte 1: Syntaxfehler"},
        // Invalid UTF-8 after a fault of the JSON is named first; bytes count from the file's start.
        {"{\"a\": x,\n \"b\": \"\xFF\"}", "ungültiges UTF-8 bei Byte 16 (Zeile 2, Spalte 8)"},
        {"\xEF\xBB\xBF{\"a\": x,\n \"b\": \"\xFF\"}", "ungültiges UTF-8 bei Byte 19 (Zeile 2, Spalte 8)"},
        {gut.substr(0, 70) + "\xE4\xB8" + gut.substr(70), "ungültiges UTF-8 bei Byte 70 (Zeile 1, Spalte 71)"},
        // Two characters' first bytes in a row, and a three-byte character cut short by one of
        // two bytes: the first invalid one is named, wherever a piece ends.
        {"{\"a\xDB\xDDz\": 1}", "ungültiges UTF-8 bei Byte 3 (Zeile 1, Spalte 4)"},
        {"[\"\xE4\xB8\xC3\xA4\"]", "ungültiges UTF-8 bei Byte 2 (Zeile 1, Spalte 3)"},
        // Cut off inside the last character; `gut` is ASCII, so its columns are its bytes.
        {gut + "\xE4\xB8", "ungültiges UTF-8 bei Byte " + std::to_string(gut.size()) + " (Zeile " +
                                 std::to_string(std::count(gut.begin(), gut.end(), '\n') + 1) + ", Spalte " +
                                 std::to_string(gut.size() - gut.rfind('\n')) + ")"},
    };
    const std::vector<std::size_t> stueckgroessen[] = {{1}, {2}, {3}, {4}, {5, 1, 7}, {64}, {}};
    for (const Fall& fall : faelle) {
        const fs::path p = datei(fall.text);
        for (const std::vector<std::size_t>& groessen : stueckgroessen) {
            core::json_stueckgroessen_setzen(groessen);
            const std::string name = groessen.empty() ? "1 MiB" : std::to_string(groessen[0]);
            EXPECT_EQ(fehler_stream(p), p.string() + ": " + fall.meldung) << name;
            EXPECT_EQ(testhilfe::fehlertext<core::WertFehler>([&] { core::json_lesen(fall.text, "x"); }),
                      "x: " + fall.meldung)
                << name;
        }
        core::json_stueckgroessen_setzen({});
    }
}

// Small inventories read in pieces of one byte and more: every value is that of the whole
// document, whichever of its texts, keys, numbers, escapes and characters a piece cuts.
TEST_F(InventarLeser, AnyPieceSizeGivesTheWholeDocumentsValues) {
    const std::string text =
        "\xEF\xBB\xBF" + inventar("[" + TICKET + ", {\"Id\": \"T\xC3\xA4\\u00e4\\ud83d\\ude00\", \"TicketNumber\": \"N\\\"2\", "
                                  "\"TypeName\": \"\xE4\xB8\xAD\xF0\x9F\x98\x80\", \"Priority\": -12, \"SlaId\": \"S1\", "
                                  "\"CreatedDate\": \"2025-01-02T10:00:00\", \"ClosedDate\": null, \"Service\": \"" +
                                      std::string(100, 'a') + "\\t\xE4\xB8\xAD\"}]",
                                  "[" + JOURNAL + "]",
                                  ",\n  \"meta\": {\"customer\": \"K\xC3\xBC\\\\nde \xE4\xB8\xAD\\u4e2d\", \"n\": 1.5e-3, "
                                  "\"g\": 18446744073709551615},\n  \"stats\": {\"InPeriodWithoutSla\": 12}");
    const fs::path p = datei(text);
    const json::value ganz = core::json_datei_lesen(p);
    json::object klein = pruefen(ganz);
    const Inventar erwartet = inventar_aus_json(klein);
    klein.erase("tickets");
    klein.erase("journal");
    for (std::size_t groesse : {1, 2, 3, 5, 7, 11}) {
        core::json_stueckgroessen_setzen({groesse});
        const Inventar gelesen = aus_datei(p);
        EXPECT_TRUE(gelesen.tabellen == klein) << groesse << ": " << core::json_text(gelesen.tabellen);
        ASSERT_EQ(gelesen.tickets.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(gelesen.kennungen.text(gelesen.tickets[i].id), erwartet.kennungen.text(erwartet.tickets[i].id));
            EXPECT_EQ(gelesen.tickets[i].nummer, erwartet.tickets[i].nummer);
            EXPECT_EQ(gelesen.tickets[i].prioritaet, erwartet.tickets[i].prioritaet);
            EXPECT_EQ(gelesen.texte.text(gelesen.tickets[i].service), erwartet.texte.text(erwartet.tickets[i].service));
        }
        EXPECT_EQ(gelesen.journal.size(), 1u);
    }
    core::json_stueckgroessen_setzen({});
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

namespace sla {
namespace {

// Everything a reading gives, numbers of identifiers and texts included, as one text.
std::string beschreibung(const Gelesen& g) {
    const Inventar& inv = g.inventar;
    std::ostringstream aus;
    const auto fehler = [](const std::exception_ptr& e) {
        return e ? testhilfe::fehlertext<std::exception>([&] { std::rethrow_exception(e); }) : std::string("-");
    };
    // Instants as their counts: an absent one is the smallest instant, which has no text.
    const auto zeit = [](core::Zeitpunkt t) { return t.time_since_epoch().count(); };
    const auto stand = [&](const char* name, const Tabellenstand& s) {
        aus << name << ": " << s.vorhanden << s.liste << " " << s.zeilen << " " << s.fehler_zeile.value_or(0) << " "
            << s.fehler_kein_objekt;
        for (const std::string& f : s.fehlend) aus << " " << f;
        aus << "\n";
    };
    aus << "objekt " << g.objekt << "\n" << core::json_text(inv.tabellen) << "\n";
    stand("tickets", g.tickets);
    stand("journal", g.journal);
    for (const TicketZeile& t : inv.tickets)
        aus << t.id << " " << t.sla << " " << t.typ << " " << t.service << " " << t.team << " " << t.person << " "
            << t.nummer << " " << t.prioritaet << " " << zeit(t.erstellt) << " " << zeit(t.geschlossen) << " "
            << zeit(t.angenommen) << " " << zeit(t.reaktion_frist) << " " << zeit(t.loesung_frist) << " " << int(t.reaktion_eskaliert) << int(t.loesung_eskaliert) << " "
            << t.fehler << "\n";
    for (const Inventar::Fehlerstelle& f : inv.ticket_fehler)
        aus << "fehler " << f.ticket << " " << int(f.feld) << " " << fehler(f.fehler) << "\n";
    for (const JournalZeile& j : inv.journal) aus << zeit(j.zeit) << " " << j.aktion << " " << j.ticket << "\n";
    aus << "journal_fehler " << fehler(inv.journal_fehler) << "\n";
    for (std::uint32_t i = 0; i < inv.kennungen.groesse(); ++i) aus << "k " << inv.kennungen.text(i) << "\n";
    for (std::uint32_t i = 0; i < inv.texte.groesse(); ++i) aus << "t " << inv.texte.text(i) << "\n";
    return aus.str();
}

// The reading of a text with `threads` threads and batches of `stapel` bytes, or its refusal.
std::string lesen_mit(const std::string& text, const char* threads, std::size_t stapel) {
    ::setenv("TARVIK_THREADS", threads, 1);
    inventar_stapelgroesse_setzen(stapel);
    std::string ergebnis;
    try {
        ergebnis = beschreibung(inventar_lesen_text(text, "inventar.json"));
    } catch (const core::Fehler& f) {
        ergebnis = std::string("Fehler: ") + f.what();
    }
    inventar_stapelgroesse_setzen(0);
    ::unsetenv("TARVIK_THREADS");
    return ergebnis;
}

}  // namespace

// The rows of the two tables parsed in batches on several threads give exactly what one pass
// gives: the same records, identifiers and texts numbered alike, the same first faulty row and
// the same refusal of a broken file, with batches of one row or of many, wherever the text's
// quotes, backslashes and brackets fall against the scan's blocks of sixteen bytes.
TEST(InventarLeserParallel, BatchesGiveWhatOnePassGives) {
    const auto ticket = [](int i, const std::string& service) {
        const std::string n = std::to_string(i);
        return "{\"Id\": \"T" + n + "\", \"TicketNumber\": \"N" + n + "\", \"TypeName\": \"Typ " + std::to_string(i % 3) +
               "\", \"Priority\": " + std::to_string(i % 4) + ", \"SlaId\": \"S1\", \"CreatedDate\": \"2025-01-0" +
               std::to_string(1 + i % 9) + "T10:00:00Z\", \"ClosedDate\": " + (i % 2 ? "null" : "\"2025-02-01T10:00:00Z\"") +
               ", \"Service\": \"" + service + "\", \"Team\": \"Team " + std::to_string(i % 5) +
               "\", \"ResponsibleId\": " + (i % 3 ? "\"P" + std::to_string(i % 7) + "\"" : "null") +
               ", \"AcceptedDate\": " + (i % 11 == 4 ? "\"kaputt\"" : "null") + "}";
    };
    const auto journal = [](int i, int aktion) {
        return "{\"TicketId\": \"t" + std::to_string(i) + "\", \"Action\": " + std::to_string(aktion) +
               ", \"CreatedDate\": \"2025-01-0" + std::to_string(1 + i % 9) + "T11:00:00\"}";
    };
    // Texts that hold what the scan must pass over, shifted against its blocks.
    std::vector<std::string> dienste;
    for (int v = 0; v < 18; ++v)
        dienste.push_back(std::string(static_cast<std::size_t>(v), 'x') + "a\\\\\\\"}{][,\\\\" +
                          std::string(static_cast<std::size_t>(17 - v), 'y') + "\\\"\\u00e4\\\\");
    const auto tabellen = [&](int n, int journal_kaputt_ab, const std::string& trenner) {
        std::string t = "[", j = "[";
        for (int i = 0; i < n; ++i) {
            t += (i ? "," + trenner : "") + ticket(i, dienste[static_cast<std::size_t>(i) % dienste.size()]);
            for (int k = 0; k < 1 + i % 3; ++k) {
                const bool kaputt = journal_kaputt_ab >= 0 && i == journal_kaputt_ab && k == 0;
                j += (j.size() > 1 ? "," + trenner : "") +
                     (kaputt ? std::string("{\"TicketId\": \"t1\", \"Action\": \"vier\", \"CreatedDate\": \"2025-01-01T00:00:00\"}")
                             : journal(i, k));
            }
        }
        return std::make_pair(t + "]", j + "]");
    };
    const auto [tickets, journalzeilen] = tabellen(60, -1, " ");
    const auto [tickets_crlf, journal_kaputt] = tabellen(60, 37, "\r\n\t ");
    const std::string verschachtelt = R"([{"Id": "V1", "TicketNumber": "", "TypeName": "X", "Priority": 1, "SlaId": "S1",
        "CreatedDate": "2025-01-02T10:00:00Z", "ClosedDate": null, "Team": {"a": [1, {"b": "}"}], "c": "]"},
        "Service": ["x", ["y"]]}, )" + tickets.substr(1);
    const std::vector<std::string> faelle = {
        inventar(tickets, journalzeilen),
        inventar(tickets_crlf, journal_kaputt),
        "\xEF\xBB\xBF" + inventar(tickets, "[]"),
        // The journal first, the tables of values after the rows, empty and blank lists.
        "{\"journal\": " + journalzeilen + ", \"tickets\": " + tickets + ", " + KLEINE_TABELLEN + "}",
        inventar("[ ]", "[]"),
        inventar(verschachtelt, journalzeilen, ",\n  \"meta\": {\"tickets\": [1, 2], \"journal\": \"]\"}"),
        // A row that lacks members, in a later batch.
        inventar(tickets.substr(0, tickets.size() - 1) + ", {\"Id\": \"T99\"}]", journalzeilen),
        // What the scan leaves to the one pass.
        inventar(tickets, journalzeilen, ",\n  \"tickets\": [" + TICKET + "]"),
        inventar(tickets.substr(0, tickets.size() - 1) + ", 42]", journalzeilen),
        inventar("[" + TICKET + "]", "[]").replace(1, 0, "\"tick\\u0065ts\": [{}], "),
        inventar(TICKET, journalzeilen),
        // Broken files.
        inventar(tickets.substr(0, tickets.size() - 1) + ",]", journalzeilen),
        inventar(tickets, journalzeilen.substr(0, journalzeilen.size() - 1) + " {}]"),
        inventar(tickets, journalzeilen).substr(0, 3000),
        inventar(tickets.substr(0, 2000) + "\xFF" + tickets.substr(2000), journalzeilen),
        inventar("[" + TICKET.substr(0, TICKET.size() - 1) + ", \"x\": " + std::string(1000, '[') + std::string(1000, ']') + "}]", "[]"),
    };
    for (std::size_t fall = 0; fall < faelle.size(); ++fall) {
        const std::string erwartet = lesen_mit(faelle[fall], "1", 0);
        for (const char* threads : {"2", "7"})
            for (std::size_t stapel : {std::size_t(1), std::size_t(700), std::size_t(0)})
                EXPECT_EQ(lesen_mit(faelle[fall], threads, stapel), erwartet)
                    << "Fall " << fall << ", " << threads << " Threads, Stapel " << stapel;
    }
    // Many readings in a row, each starting and ending its worker threads: what the threads keep
    // of their own must not outlive them (on mingw-w64 a thread_local's destructor at a worker's
    // end corrupted the heap now and then).
    for (int lauf = 0; lauf < 30; ++lauf)
        ASSERT_EQ(lesen_mit(faelle[0], "7", 700), lesen_mit(faelle[0], "1", 0)) << "Lauf " << lauf;
    // A file, too: the same from the scan of its blocks read from disk.
    testhilfe::TempOrdner ordner{"sla-leser-parallel"};
    const fs::path p = ordner / "inventar.json";
    core::datei_schreiben(p, faelle[1]);
    ::setenv("TARVIK_THREADS", "1", 1);
    const std::string eins = beschreibung(inventar_lesen(p));
    ::setenv("TARVIK_THREADS", "4", 1);
    inventar_stapelgroesse_setzen(300);
    EXPECT_EQ(beschreibung(inventar_lesen(p)), eins);
    inventar_stapelgroesse_setzen(0);
    ::unsetenv("TARVIK_THREADS");
}

}  // namespace sla
