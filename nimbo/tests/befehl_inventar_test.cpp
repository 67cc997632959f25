// `nimbo inventar`: the sample's devices collected in demo mode, the cloud note for an add-on
// without collector (no connection, code 4) and its grey finding in tarvik-befunde, notes of a
// limited collection, and a refused class over HTTPS that becomes a note.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/datei.h"
#include "core/json.h"
#include "core/text.h"
#include "findings/cli.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/tests/befehl_hilfe.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using test::Ausgabe;
using test::nimbo_lauf;

json::object gelesen(const fs::path& datei) { return core::json_lesen(core::datei_lesen(datei)).as_object(); }

TEST(BefehlInventar, DemoWritesTheSampleDevices) {
    test::Ordner o;
    const fs::path ziel = o / "solvane/inventar.json";
    core::datei_schreiben(o / "solvane/cloud-hinweis.json", "{}");   // left by an earlier, limited run
    const Ausgabe a = nimbo_lauf({"inventar", "solvane", "--demo", "-o", ziel.string(), "--kunde", "Beispiel GmbH"});
    EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
    EXPECT_EQ(a.aus, "Inventar solvane per API: devices 5 -> " + ziel.string() + "\n");
    EXPECT_FALSE(fs::exists(o / "solvane/cloud-hinweis.json"));

    const std::string text = core::datei_lesen(ziel);
    EXPECT_EQ(text.rfind("{\n \"meta\": {\n  \"kunde\": \"Beispiel GmbH\",", 0), 0u) << text.substr(0, 80);
    const json::object inventar = core::json_lesen(text).as_object();
    const json::object& meta = inventar.at("meta").as_object();
    EXPECT_FALSE(meta.contains("installation"));
    EXPECT_EQ(meta.at("demo"), true);
    EXPECT_EQ(meta.at("quelle"), "Beispieldaten (Attrappe)");
    EXPECT_EQ(meta.at("customer"), "Beispiel GmbH");
    EXPECT_EQ(meta.at("scanner"), "nimbo inventar solvane");
    std::map<std::string, std::string> typen;
    for (const json::value& d : inventar.at("devices").as_array())
        typen[std::string(d.at("name").as_string())] = d.at("asset_type").as_string();
    EXPECT_FALSE(typen.count("Azure Blob"));
    EXPECT_EQ(typen.at("MON-017"), "SPSMonitorType");
    EXPECT_EQ(typen.at("NB-001"), "SPSComputerType");
    EXPECT_EQ(typen.size(), 5u);
}

TEST(BefehlInventar, NotesOfALimitedCollectionGoIntoTheCloudNote) {
    test::Ordner o;
    const Ausgabe a = nimbo_lauf({"inventar", "Nivora", "--demo", "--out", (o / "nivora.json").string()});
    EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
    EXPECT_THAT(a.aus, HasSubstr("Inventar nivora per API: articles 3, ticket_links 0, software 2 -> "));
    EXPECT_THAT(a.aus, HasSubstr("\n  Hinweis: Ticket-Verknuepfungen"));
    const json::object h = gelesen(o / "cloud-hinweis.json");
    EXPECT_EQ(h.at("addon"), "Nivora");
    EXPECT_EQ(h.at("art"), "eingeschraenkt");
    EXPECT_EQ(h.at("text"), "In der Cloud eingeschraenkt.");
    EXPECT_EQ(h.at("hinweise").as_array().size(), 1u);
}

TEST(BefehlInventar, AnAddOnWithoutCollectorGetsTheNoteWithoutAConnection) {
    test::Ordner o;
    // No address, no token and no demo: a connection would fail with the address text.
    const Ausgabe a = nimbo_lauf({"inventar", "kelmar", "-o", (o / "kelmar/x.json").string()});
    EXPECT_EQ(a.code, 4) << a.aus << a.fehler;
    EXPECT_EQ(a.aus,
              "Eingeschraenkt (Cloud): Kelmar-Compliance braucht den Schema-Katalog (SchemaObjectClass/-Attribute) - "
              "per API nicht lesbar. -> grauer Befund, Lauf geht weiter.\n");
    EXPECT_EQ(a.fehler, "");
    EXPECT_FALSE(fs::exists(o / "kelmar/x.json"));
    const std::string text = core::datei_lesen(o / "kelmar/cloud-hinweis.json");
    EXPECT_EQ(text.rfind("{\n \"addon\": \"Kelmar\",\n \"kuerzel\": \"kelmar\",\n \"art\": \"nicht_pruefbar\",", 0), 0u)
        << text;

    // The findings merger turns the note into a grey finding.
    std::ostringstream aus, fehler;
    const int code = befunde::main({"--ordner", o.pfad().string()}, core::Konsole{aus, fehler});
    EXPECT_EQ(code, 0) << aus.str() << fehler.str();
    const json::array zeilen = core::json_lesen(core::datei_lesen(o / "befunde.json")).as_array();
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0].at("ZELTA_AddOn"), "Kelmar");
    EXPECT_EQ(zeilen[0].at("ZELTA_Ampel"), "Grau");
    EXPECT_THAT(std::string(zeilen[0].at("ZELTA_Begruendung").as_string()), HasSubstr("Schema-Katalog"));
}

TEST(BefehlInventar, ARefusedClassBecomesANoteAndNoTokenIsShown) {
    test::Ordner o;
    AttrappeEinstellungen e;
    e.daten = daten();
    e.verboten = {"SPSCostCenterClassBase"};
    test::TlsAttrappe t(std::move(e));
    const fs::path ziel = o / "solvane.json";
    const Ausgabe a = nimbo_lauf(test::mit({"inventar", "solvane", "-o", ziel.string()}, t));
    EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
    EXPECT_THAT(a.aus, HasSubstr("\n  Hinweis: SPSCostCenterClassBase: keine Leserechte fuer den Benutzer des API-Tokens\n"));
    const json::object inventar = gelesen(ziel);
    EXPECT_TRUE(inventar.at("meta").as_object().contains("installation"));
    for (const json::value& d : inventar.at("devices").as_array()) EXPECT_TRUE(d.at("cost_center").is_null());
    EXPECT_EQ(gelesen(o / "cloud-hinweis.json").at("art"), "eingeschraenkt");
    EXPECT_THAT(a.aus + a.fehler + core::datei_lesen(ziel), Not(HasSubstr(t.token())));
}

TEST(BefehlInventar, ARefusedMainClassIsAnError) {
    test::Ordner o;
    AttrappeEinstellungen e;
    e.daten = daten();
    e.verboten = {"PDRDataQueryClassBase"};
    test::TlsAttrappe t(std::move(e));
    const Ausgabe a = nimbo_lauf(test::mit({"inventar", "zerrin", "-o", (o / "z.json").string()}, t));
    EXPECT_EQ(a.code, 2);
    EXPECT_EQ(a.aus, "Fehler: PDRDataQueryClassBase: keine Leserechte fuer den Benutzer des API-Tokens\n");
    EXPECT_FALSE(fs::exists(o / "z.json"));
}

// An inventory written as the notes file was deleted by its own run (no notes) or overwritten
// by the notes, and the run reported success. Every way to name that file is an argument error
// before anything is collected or written; the note of an earlier run stays as it was.
TEST(BefehlInventar, AnOutputThatIsTheNotesFileIsAnArgumentError) {
    test::Ordner o;
    const fs::path hinweis = o / "inv" / "cloud-hinweis.json";
    core::datei_schreiben(hinweis, "{\"alt\": true}");
    std::error_code ec;
    fs::create_symlink("cloud-hinweis.json", o / "inv" / "verweis.json", ec);
    const bool verweis = !ec;   // a system may refuse links to an unprivileged user
    fs::create_hard_link(hinweis, o / "inv" / "zweitname.json", ec);
    const bool zweitname = !ec;
    std::vector<std::string> ziele = {hinweis.string(), (o / "inv" / "." / "cloud-hinweis.json").string(),
                                      (o / "inv" / "unter" / ".." / "cloud-hinweis.json").string()};
    if (verweis) ziele.push_back((o / "inv" / "verweis.json").string());
    if (zweitname) ziele.push_back((o / "inv" / "zweitname.json").string());
    for (const char* addon : {"solvane", "pandrix"}) {
        for (const std::string& ziel : ziele) {
            const Ausgabe a = nimbo_lauf({"inventar", addon, "--demo", "-o", ziel});
            EXPECT_EQ(a.code, 2) << addon << " " << ziel << "\n" << a.aus << a.fehler;
            EXPECT_EQ(a.aus, "") << addon << " " << ziel;
            EXPECT_THAT(a.fehler, HasSubstr("Aufruf: nimbo inventar")) << ziel;
            EXPECT_THAT(a.fehler, HasSubstr("ist die Hinweisdatei cloud-hinweis.json")) << ziel;
            EXPECT_EQ(core::datei_lesen(hinweis), "{\"alt\": true}") << addon << " " << ziel;
        }
    }
    // Another name beside it is the inventory, and the run replaces the old note.
    const Ausgabe a = nimbo_lauf({"inventar", "solvane", "--demo", "-o", (o / "inv" / "Cloud-Hinweis.JSON.bak").string()});
    EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
    EXPECT_FALSE(fs::exists(hinweis));
}

TEST(BefehlInventar, HelpListsTheCollectableAddOns) {
    const Ausgabe a = nimbo_lauf({"inventar", "--help"});
    EXPECT_EQ(a.code, 0);
    // The help wraps its lines; the text is compared with the wrapping undone.
    std::string hilfe;
    for (const std::string& teil : core::teilen(a.aus, "\n")) {
        const std::size_t anfang = teil.find_first_not_of(' ');
        if (anfang != std::string::npos) hilfe += " " + teil.substr(anfang);
    }
    EXPECT_THAT(hilfe, HasSubstr("Kuerzel: solvane, nivora, zerrin (andere -> cloud-hinweis.json, Code 4)"));
    EXPECT_EQ(nimbo_lauf({"inventar", "solvane"}).code, 2);   // --out is required
}

}  // namespace
}  // namespace nimbo
