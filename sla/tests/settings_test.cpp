#include "sla/analyse/settings.h"

#include <gtest/gtest.h>


#include "core/fehler.h"
#include "testhilfe/testhilfe.h"

namespace sla {
namespace {

using testhilfe::fehlertext;
using testhilfe::quelltext;

std::filesystem::path daten(const char* name) { return quelltext() / "sla/tests/daten/grund" / name; }
std::filesystem::path ausgeliefert(const char* name) { return quelltext() / "sla/settings" / name; }

core::Datum datum(const char* text) { return core::datum_lesen(text); }


TEST(Validate, ShippedFiles) {
    EXPECT_EQ(validate(ausgeliefert("default.json"), std::nullopt),
              std::vector<std::string>{"Einstellungen 2026-10-17 gueltig"});
    EXPECT_EQ(validate(ausgeliefert("default.json"), ausgeliefert("feiertage-beispiel.json")),
              (std::vector<std::string>{"Feiertage: 18 fuer alle Profile, 2 profilbezogen",
                                        "Einstellungen 2026-10-17 gueltig"}));
}

TEST(Validate, OnlyRequiredKeysGiveAnEmptyVersion) {
    EXPECT_EQ(validate(daten("einstellungen-pflicht.json"), std::nullopt),
              std::vector<std::string>{"Einstellungen  gueltig"});
    EXPECT_EQ(validate(daten("einstellungen-bom.json"), std::nullopt),
              std::vector<std::string>{"Einstellungen X-1 gueltig"});
}

TEST(Validate, CountsProfileDatesPerProfile) {
    // "US" and an unknown profile share 2025-03-03; each profile counts it.
    EXPECT_EQ(validate(daten("einstellungen-pflicht.json"), daten("feiertage-einzeltage.json")).front(),
              "Feiertage: 3 fuer alle Profile, 3 profilbezogen");
}

TEST(SettingsLoad, ReportsTheFirstMissingRequiredKey) {
    const std::pair<const char*, const char*> faelle[] = {
        {"einstellungen-ohne-ampel.json", "Einstellungen: 'ampel' fehlt."},
        {"einstellungen-liste.json", "Einstellungen: 'ampel' fehlt."},
    };
    for (const auto& fall : faelle) {
        const auto datei = fall.first;
        EXPECT_EQ(fehlertext<core::WertFehler>([&] { Settings::load(daten(datei)); }), fall.second) << datei;
    }
    EXPECT_THROW(Settings::load(daten("gibt-es-nicht.json")), core::DateiFehlt);
}

TEST(SettingsLoad, KeepsValuesUnchangedAndAnswersByKey) {
    const Settings s = Settings::load(ausgeliefert("default.json"));
    EXPECT_EQ(s["ampel"].at("gruen_ab_prozent").as_int64(), 95);
    EXPECT_EQ(s["ausreisser_faktor"].as_double(), 3.0);
    EXPECT_EQ(s["reaktion_aktionen"].as_object().size(), 13u);
    EXPECT_EQ(s["reaktion_aktionen"].at("72"), s["reaktion_aktionen"].at("73"));
    EXPECT_EQ(s["pause_ende_aktionen"].as_array().size(), 14u);
    EXPECT_EQ(s["zeitzonen"].at("_beispiel_Global").at("sommerzeit").as_string(), "EU");
    EXPECT_EQ(fehlertext<core::SchluesselFehlt>([&] { s["fehlt"]; }), "'fehlt'");
    EXPECT_TRUE(s.get("fehlt").is_null());
    EXPECT_EQ(s.get("fehlt", 7).as_int64(), 7);
    EXPECT_EQ(s.get("pause_aktion", 9).as_int64(), 5);
    // The shipped file lists its keys in the documented order.
    const char* reihenfolge[] = {"version",          "_hinweis",       "ampel",        "ausreisser_faktor",
                                 "ausreisser_max",   "toleranz_minuten", "reaktion_aktionen", "pause_aktion",
                                 "pause_ende_aktionen", "ticket_typen", "prioritaeten", "zeitzonen",
                                 "feiertage_aus_db"};
    std::size_t i = 0;
    for (const auto& paar : s.daten().as_object()) EXPECT_EQ(paar.key(), reihenfolge[i++]);
    EXPECT_EQ(i, std::size(reihenfolge));
}

TEST(Feiertage, SingleDaysRangesAndDuplicates) {
    const Feiertage f = lade_feiertage_json(daten("feiertage-einzeltage.json"));
    EXPECT_EQ(f.alle, (std::set<core::Datum>{datum("2025-03-03"), datum("2025-03-04"), datum("2025-03-05")}));
    EXPECT_EQ(f.profile.at("US"), (std::set<core::Datum>{datum("2025-03-03"), datum("2025-03-04")}));
    EXPECT_TRUE(f.profile.at("Leer").empty());
    const Feiertage beispiel = lade_feiertage_json(ausgeliefert("feiertage-beispiel.json"));
    EXPECT_TRUE(beispiel.alle.contains(datum("2025-12-26")));
    EXPECT_TRUE(beispiel.profile.at("US").contains(datum("2025-07-04")));
}

TEST(Feiertage, Errors) {
    EXPECT_EQ(fehlertext<core::WertFehler>([] { lade_feiertage_json(daten("feiertage-bis-vor-datum.json")); }),
              "Feiertag {'datum': '2025-12-26', 'bis': '2025-12-25', 'name': 'Weihnachten'}: 'bis' liegt vor "
              "'datum'.");
    EXPECT_EQ(fehlertext<core::SchluesselFehlt>([] { lade_feiertage_json(daten("feiertage-ohne-datum.json")); }),
              "'datum'");
    EXPECT_THROW(lade_feiertage_json(daten("feiertage-kaputtes-datum.json")), core::WertFehler);
    // A top level that is no object.
    EXPECT_THROW(lade_feiertage_json(daten("einstellungen-liste.json")), core::WertFehler);
    EXPECT_THROW(lade_feiertage_json(daten("gibt-es-nicht.json")), core::DateiFehlt);
}

TEST(DefaultSettings, LiesNextToTheModule) {
    EXPECT_EQ(default_settings("/opt/sla/start_sla.so"), testhilfe::absolut("/opt/sla/settings/default.json"));
    EXPECT_TRUE(default_settings("rel/start_sla.so").is_absolute());
}

}  // namespace
}  // namespace sla
