// The archive's state file as one record: what its members read as, what writing it back keeps,
// and the words a broken file is refused with (the fetch and `nimbo logs --archiv` both read it
// here; befehl_logs_test shows the two commands agree).
#include "nimbo/protokoll/archiv_stand.h"

#include <gtest/gtest.h>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "testhilfe/testhilfe.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

struct Ordner : testhilfe::TempOrdner {
    Ordner() : testhilfe::TempOrdner("nimbo-archivstand") {}
};

// A state as people leave it after editing by hand: a note of their own, a status written as a
// number, a count with a fraction, a source state that is no object, members out of order.
constexpr std::string_view VON_HAND = R"({
 "notiz": "von Hand",
 "zuletzt": "2026-10-16T12:00:00",
 "quellen": {
  "login": {"neu": 3, "status": "ok", "zuletzt_abgeholt": "2026-10-16T12:00:00", "letzte_zeit": "2026-10-16T11:59:00", "eigen": 1},
  "scan": {"status": 5, "neu": 2.5, "letzte_zeit": 7},
  "audit": "kaputt"
 },
 "installation_id": "srv|db|m42",
 "quelle": 42,
 "demo": "ja"
})";

Archivstand gelesen(const Ordner& o, std::string_view text) {
    core::datei_schreiben(o.pfad() / STAND_DATEI, text);
    return stand_lesen(o.pfad() / STAND_DATEI);
}

TEST(Archivstand, MembersReadAsTheirMeaning) {
    Ordner o;
    const Archivstand s = gelesen(o, VON_HAND);
    ASSERT_EQ(s.quellen.size(), 3u);
    EXPECT_EQ(s.quellen[0].first, "login");
    EXPECT_EQ(s.quellen[0].second,
              (Quellenstand{"ok", "2026-10-16T12:00:00", 3, "2026-10-16T11:59:00"}));
    // The text form of a number; no whole number; a newest time that is no text is none.
    EXPECT_EQ(*s.finden("scan"), (Quellenstand{"5", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(*s.finden("audit"), Quellenstand{});
    EXPECT_EQ(s.finden("journal"), nullptr);
    EXPECT_EQ(s.quelle, "42");
    EXPECT_EQ(s.installation_id, "srv|db|m42");
    EXPECT_EQ(s.zuletzt, "2026-10-16T12:00:00");
    EXPECT_FALSE(s.installation);
    EXPECT_FALSE(s.demo);   // only true itself
}

// Writing back what was read changes no byte; a change rewrites that member alone, in its place,
// and a source new to the file comes last with its members in the order a fetch gives them.
TEST(Archivstand, WritesBackWhatItReadAndChangesOnlyWhatChanged) {
    Ordner o;
    Archivstand s = gelesen(o, VON_HAND);
    const fs::path datei = o.pfad() / STAND_DATEI;
    EXPECT_EQ(json::value(stand_json(s)), core::json_lesen(VON_HAND));
    stand_schreiben(datei, s);
    const std::string zurueck = core::datei_lesen(datei);
    EXPECT_EQ(core::json_text(core::json_lesen(zurueck)), core::json_text(core::json_lesen(VON_HAND)));

    s.zu("login").status = "gekappt";
    s.zu("login").neu = 3;   // as before
    s.zu("journal") = Quellenstand{"ok", "2026-10-17T12:00:00", 0, std::nullopt};
    s.zuletzt = "2026-10-17T12:00:00";
    s.demo = true;
    json::value erwartet = core::json_lesen(VON_HAND);
    json::object& e = erwartet.as_object();
    e["zuletzt"] = "2026-10-17T12:00:00";
    e["quellen"].as_object()["login"].as_object()["status"] = "gekappt";
    e["quellen"].as_object()["journal"] =
        json::object{{"status", "ok"}, {"zuletzt_abgeholt", "2026-10-17T12:00:00"}, {"neu", 0}};
    e["demo"] = true;
    EXPECT_EQ(core::json_text(stand_json(s)), core::json_text(erwartet));

    // A source state that was no object becomes one once the source has a state to keep.
    s.zu("audit").status = "ok";
    EXPECT_EQ(stand_json(s).at("quellen").at("audit"), (json::object{{"status", "ok"}}));
}

TEST(Archivstand, ANewArchiveStartsWithItsSourcesFirst) {
    Archivstand s = neuer_stand();
    EXPECT_TRUE(s.quellen.empty());
    s.installation = json::object{{"server", "srv"}};
    s.quelle = "api";
    s.installation_id = "srv||";
    s.zuletzt = "2026-10-17T12:00:00";
    EXPECT_EQ(core::json_text(stand_json(s)),
              core::json_text(core::json_lesen(R"({"quellen": {}, "installation": {"server": "srv"}, "quelle": "api",
                  "installation_id": "srv||", "zuletzt": "2026-10-17T12:00:00"})")));
    Ordner o;
    EXPECT_EQ(stand_lesen_oder_neu(o.pfad() / STAND_DATEI).datei, neuer_stand().datei);
    EXPECT_THROW(stand_lesen(o.pfad() / STAND_DATEI), core::DateiFehlt);
}

// The words of a refusal are the file's own; a member that is merely missing or null is no fault.
TEST(Archivstand, ABrokenFileIsRefusedWithItsFault) {
    Ordner o;
    const std::string pfad = core::pfad_text(o.pfad() / STAND_DATEI);
    const std::pair<std::string_view, std::string> faelle[] = {
        {R"([1, 2])", pfad + ": kein JSON-Objekt"},
        {R"({"quellen": [1]})", pfad + ": 'quellen' ist kein JSON-Objekt"},
        {R"({"quellen": {"login": {"letzte_zeit": "gestern"}}})",
         pfad + ": letzte_zeit von 'login' ist keine Zeitangabe: 'gestern'"},
        {R"({"quellen": null})", ""},
        {R"({"quellen": {"login": {"letzte_zeit": ""}}})", ""},
    };
    for (const auto& [text, meldung] : faelle) {
        core::datei_schreiben(o.pfad() / STAND_DATEI, text);
        try {
            (void)stand_lesen(o.pfad() / STAND_DATEI);
            EXPECT_EQ(meldung, "") << text;
        } catch (const core::WertFehler& f) {
            EXPECT_EQ(f.what(), meldung) << text;
        }
    }
}

}  // namespace
}  // namespace nimbo
