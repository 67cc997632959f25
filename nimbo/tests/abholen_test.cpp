// Reading the protocols: against the imitation with the sample data over real HTTP, and against
// rows in memory where the exact request matters.
#include "nimbo/protokoll/abholen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/json.h"
#include "core/text.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/verbindung/api.h"
#include "speicherquelle.h"

namespace nimbo {
namespace {

namespace json = boost::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Pinning the end of the period keeps expected bounds independent of the clock: 7 days back is
// 2026-10-10T12:00:00, 12 hours back is midnight of the same day.
const core::Zeitpunkt ENDE = STANDARD_ENDE;   // 2026-10-17T12:00:00, the end of the sample data

// Starts the imitation and opens an "api" source on the address that start() returns, using the
// imitation's own token. The source talks to that server, so the imitation has to outlive it; the
// tests declare it first, which destroys it last.
std::unique_ptr<Quelle> api_auf(Attrappe& attrappe) {
    QuellOptionen o;
    o.url = attrappe.start();
    o.token = token_von(Geheimnis(attrappe.api_token()));
    o.unsicher_http = true;
    // The hook returns at once, so nothing that waits through it slows the tests.
    o.pause = [](double) {};
    return oeffnen("api", o);
}

// Keeps the order of the status list, so ElementsAre on the result checks the order of the sources
// as well as their presence.
std::vector<std::string> ids(const std::vector<Protokollstatus>& status) {
    std::vector<std::string> aus;
    for (const auto& s : status) aus.push_back(s.quelle);
    return aus;
}

// The pointers refer to elements of g.ereignisse, so they hold only while g lives unchanged. Never
// pass a temporary here and keep the result.
std::vector<const Ereignis*> von(const Gesammelt& g, std::string_view quelle) {
    std::vector<const Ereignis*> aus;
    for (const Ereignis& e : g.ereignisse)
        if (e.quelle == quelle) aus.push_back(&e);
    return aus;
}

// A missing field or a value that is not a string throws and fails the test instead of comparing
// as empty text.
std::string text(const Zeile& z, const char* feld) { return json::value_to<std::string>(z.at(feld)); }

TEST(Zeitangaben, NowToTheSecondAndFilterLiteral) {
    const core::Zeitpunkt t = jetzt();
    // Flooring to seconds changes nothing only if jetzt() already carries no fraction of a second.
    EXPECT_EQ(t, std::chrono::floor<std::chrono::seconds>(t));
    // The single quotes are part of the result, so it can stand in a filter expression as it is.
    EXPECT_EQ(asql_datum(ENDE), "'2026-10-17T12:00:00'");
}

// GoogleTest builds a new fixture for each test, so a test may erase classes from its own data set
// without affecting the others.
class SammelnBeispiel : public ::testing::Test {
protected:
    Datenbestand bestand = daten();
};

TEST_F(SammelnBeispiel, ReadsEveryStandardSourceOfThePeriod) {
    Attrappe attrappe(bestand);
    auto quelle = api_auf(attrappe);
    // No ids are given, which selects the standard sources. The ids wf_klassisch and entra are
    // known too, but this default leaves them out.
    const Gesammelt g = sammeln(*quelle, {.tage = 30, .bis = ENDE});

    EXPECT_THAT(ids(g.status), ElementsAre("login", "import", "import_zeile", "wf_fehler", "wf_instanz", "connector",
                                           "scan", "journal", "audit"));
    for (const Protokollstatus& s : g.status) {
        EXPECT_EQ(s.status, "ok") << s.quelle;
        // The row count reported for a source must equal the number of events it produced, so no
        // row is dropped or doubled on the way.
        EXPECT_EQ(s.zeilen, static_cast<std::int64_t>(von(g, s.quelle).size())) << s.quelle;
        // When a read succeeds uncut, the hint is just the standing one from the source's
        // definition.
        EXPECT_EQ(s.hinweis, NACH_ID.at(s.quelle).hinweis) << s.quelle;
    }
    // The 30 days span the whole login sample, so the time filter must not remove a single row.
    EXPECT_EQ(von(g, "login").size(), bestand.at("DWPLoginTracking").size());

    // Timeless rows carry the reference time as their first-fetched time.
    ASSERT_EQ(von(g, "wf_fehler").size(), 6u);
    for (const Ereignis* e : von(g, "wf_fehler")) {
        EXPECT_EQ(e->zeit, "2026-10-17T12:00:00");
        EXPECT_TRUE(e->zeit_geschaetzt);
    }
    for (const Ereignis* e : von(g, "login")) EXPECT_FALSE(e->zeit_geschaetzt);

    // Lookup values resolved: the failed import, the failed workflow instances by name.
    const auto importe = von(g, "import");
    // The kind is a prefix plus the looked-up display text. Without the lookup the stored value
    // would stand there, as in "Datenimport: 2".
    EXPECT_EQ(std::count_if(importe.begin(), importe.end(),
                            [](const Ereignis* e) { return e->art == "Datenimport: Fehlgeschlagen" && e->stufe == "Fehler"; }),
              1);
    const auto instanzen = von(g, "wf_instanz");
    EXPECT_EQ(std::count_if(instanzen.begin(), instanzen.end(),
                            [](const Ereignis* e) {
                                return e->stufe == "Fehler" && e->objekt == "Software bereitstellen" &&
                                       e->text.ends_with("(Paket nicht gefunden)");
                            }),
              14);

    // Each event keeps the row as the source delivered it.
    const Ereignis& erstes = g.ereignisse.front();
    // The pointer is tested before it is dereferenced, and ASSERT ends the test here, so the at()
    // calls below never run on a row that is absent or no object.
    ASSERT_TRUE(erstes.roh && erstes.roh->is_object());
    EXPECT_EQ(json::value_to<std::string>(erstes.roh->at("ID")), erstes.id);
    EXPECT_TRUE(erstes.roh->as_object().contains("UserType"));
}

// A start given in seit replaces the look-back for that source only: journal begins at ENDE minus
// 12 hours, 2026-10-17T00:00:00, while login keeps the three days and begins at
// 2026-10-14T12:00:00.
TEST_F(SammelnBeispiel, LookBackAndPerSourceStart) {
    Attrappe attrappe(bestand);
    auto quelle = api_auf(attrappe);
    const Gesammelt g = sammeln(*quelle, {.ids = {"login", "wf_fehler", "journal"},
                                          .tage = 3,
                                          .seit = {{"journal", ENDE - std::chrono::hours(12)}},
                                          .bis = ENDE});
    std::size_t erwartet = 0;
    // ISO times of equal format sort as text in time order, so a string comparison is enough. The
    // bound is inclusive, and each true adds 1 to the count.
    for (const Zeile& z : bestand.at("DWPLoginTracking")) erwartet += text(z, "DateTime") >= "2026-10-14T12:00:00";
    const auto login = von(g, "login");
    EXPECT_EQ(login.size(), erwartet);
    // Read in time order, as the sort asks.
    EXPECT_TRUE(std::is_sorted(login.begin(), login.end(), [](auto a, auto b) { return *a->zeit < *b->zeit; }));
    for (const Ereignis* e : von(g, "journal")) EXPECT_GE(*e->zeit, "2026-10-17T00:00:00");
    // Without this check the loop above would also pass if journal had returned nothing.
    EXPECT_FALSE(von(g, "journal").empty());
    // Sources without time column are read whole, whatever the look-back.
    EXPECT_EQ(von(g, "wf_fehler").size(), 6u);
}

TEST_F(SammelnBeispiel, UnreadableSourcesGetTheirStatusAndTheReadGoesOn) {
    // Has to happen before the data is copied into the settings below, otherwise the imitation
    // would still serve the class.
    bestand.erase("SPSAssetClassScanLog");
    AttrappeEinstellungen e;
    e.daten = bestand;
    // The first class is a log source itself, the second only a lookup class used by import, so
    // one refusal costs the source and the other only its display texts.
    e.verboten = {"DWPLoginTracking", "GDIEImportPickupResult"};
    Attrappe attrappe(std::move(e));
    auto quelle = api_auf(attrappe);
    const Gesammelt g = sammeln(*quelle, {.ids = {"login", "scan", "import"}, .bis = ENDE});

    // The status entries follow the order of the requested ids, not the standard order: scan is at
    // index 1 before import, although import comes first by default. ASSERT protects the indexing
    // below.
    ASSERT_EQ(g.status.size(), 3u);
    // A 403 gets a status of its own, while the missing class further down is reported as a
    // general "Fehler".
    EXPECT_EQ(g.status[0].status, "keine Rechte");
    EXPECT_THAT(g.status[0].hinweis, HasSubstr("403"));
    EXPECT_EQ(g.status[0].zeilen, 0);
    EXPECT_EQ(g.status[1].status, "Fehler");
    EXPECT_THAT(g.status[1].hinweis, HasSubstr("Data Definition not found"));
    EXPECT_LE(core::laenge(g.status[1].hinweis), 300u);
    EXPECT_TRUE(von(g, "login").empty());
    EXPECT_TRUE(von(g, "scan").empty());
    // A lookup class without read right leaves the stored values unresolved; the source is read.
    EXPECT_EQ(g.status[2].status, "ok");
    const auto importe = von(g, "import");
    ASSERT_FALSE(importe.empty());
    EXPECT_TRUE(std::any_of(importe.begin(), importe.end(), [](auto* i) { return i->art == "Datenimport: 2"; }));
}

TEST_F(SammelnBeispiel, RowCapCutsAndSaysSo) {
    Attrappe attrappe(bestand);
    auto quelle = api_auf(attrappe);
    // The cap applies to each source separately, so three sources may deliver up to 15 rows
    // together.
    const Gesammelt g = sammeln(*quelle, {.ids = {"login", "journal", "import"}, .max_zeilen = 5, .bis = ENDE});
    EXPECT_EQ(g.status[0].status, "gekappt");
    EXPECT_EQ(g.status[0].zeilen, 5);
    EXPECT_EQ(g.status[0].hinweis, "nur die ersten 5 Zeilen gelesen");
    // The cap notice is appended to the standing hint with "; ". Login has no standing hint, so
    // there the notice stands alone.
    EXPECT_EQ(g.status[1].hinweis, "groß – nur Zeitfenster lesen; nur die ersten 5 Zeilen gelesen");
    EXPECT_EQ(von(g, "login").size(), 5u);
    // Five import runs: a source that reaches the cap exactly counts as cut, as more may follow.
    EXPECT_EQ(g.status[2].status, "gekappt");
}

TEST_F(SammelnBeispiel, ProgressPerSourceAndEveryFiveHundredRows) {
    Attrappe attrappe(bestand);
    auto quelle = api_auf(attrappe);
    std::vector<Fortschritt> meldungen;
    // Each source reports once at its start with 0 rows, after every 500 rows, and once at its end
    // with fertig set. The stored messages are read after sammeln() returns, so the definition
    // each one points to must outlive the call.
    const Gesammelt g = sammeln(*quelle, {.ids = {"wf_fehler", "journal"},
                                          .bis = ENDE,
                                          .fortschritt = [&](const Fortschritt& f) { meldungen.push_back(f); }});
    const std::int64_t journal = g.status[1].zeilen;
    // More than 500 rows guarantee an intermediate message. The least is then five: start and end
    // of wf_fehler, then start, 500 and end of journal.
    ASSERT_GT(journal, 500);
    ASSERT_GE(meldungen.size(), 5u);
    EXPECT_EQ(meldungen.front().quelle->id, "wf_fehler");
    EXPECT_EQ(meldungen.front().zeilen, 0);
    EXPECT_FALSE(meldungen.front().fertig);
    EXPECT_EQ(meldungen[1].zeilen, 6);
    EXPECT_TRUE(meldungen[1].fertig);
    EXPECT_EQ(meldungen[2].quelle->id, "journal");
    // The number counts from 1, so the second of two sources reports 2 of 2.
    EXPECT_EQ(meldungen[2].nummer, 2u);
    EXPECT_EQ(meldungen[2].anzahl, 2u);
    EXPECT_EQ(meldungen[3].zeilen, 500);
    EXPECT_EQ(meldungen.back().zeilen, journal);
    EXPECT_TRUE(meldungen.back().fertig);
}

TEST(Sammeln, FilterSortAndColumnsAsTheSourceIsAsked) {
    // Both classes exist but are empty: only the recorded requests matter, and no rows are needed
    // to produce them.
    test::SpeicherQuelle quelle(Datenbestand{{"DWPLoginTracking", {}}, {"PLWEWorkflowEngineErrorClassBase", {}}});
    const core::Zeitpunkt seit = ENDE - std::chrono::minutes(10);
    // Seven days before ENDE give the bound 2026-10-10T12:00:00 expected below.
    sammeln(quelle, {.ids = {"login", "wf_fehler"}, .tage = 7, .max_zeilen = 0, .bis = ENDE});
    sammeln(quelle, {.ids = {"login"}, .seit = {{"login", seit}}, .bis = ENDE});
    ASSERT_EQ(quelle.lesungen.size(), 3u);
    // The reference points into the recorded list, so it is taken only after both runs, when the
    // list no longer grows.
    const FragmentOptionen& login = quelle.lesungen[0].optionen;
    EXPECT_EQ(login.where, "DateTime >= '2026-10-10T12:00:00'");
    EXPECT_EQ(login.sort, "DateTime asc");
    EXPECT_EQ(login.spalten, "DateTime, Success, UserName, UserType, IP");
    EXPECT_FALSE(login.max_zeilen.has_value());   // 0: no cap
    // This source has no time column, so it can be neither filtered nor sorted by time, even with
    // a look-back set.
    EXPECT_EQ(quelle.lesungen[1].optionen.where, "");
    EXPECT_EQ(quelle.lesungen[1].optionen.sort, "");
    EXPECT_EQ(quelle.lesungen[2].optionen.where, "DateTime >= '2026-10-17T11:50:00'");
    // The second run names no cap, which shows the default of 50000 rows.
    EXPECT_EQ(quelle.lesungen[2].optionen.max_zeilen, 50000);
}

TEST(Sammeln, ErrorKindsOfTheSource) {
    test::SpeicherQuelle quelle(Datenbestand{{"DWPLoginTracking", {}}});
    // An unsupported read is reported with a fixed text, whereas a general source error passes on
    // its own message.
    quelle.verboten = {{"DWPLoginTracking", test::SpeicherQuelle::Fehlerart::nicht_unterstuetzt},
                       {"PLWEWorkflowEngineErrorClassBase", test::SpeicherQuelle::Fehlerart::quelle}};
    // Longer than the limit for hints: of these 400 characters exactly 300 must remain.
    quelle.fehlertext = std::string(400, 'x');
    const Gesammelt g = sammeln(quelle, {.ids = {"login", "wf_fehler"}, .bis = ENDE});
    EXPECT_EQ(g.status[0].status, "Fehler");
    EXPECT_EQ(g.status[0].hinweis, "nicht mit dieser Quelle");
    EXPECT_EQ(g.status[1].status, "Fehler");
    EXPECT_EQ(g.status[1].hinweis, std::string(300, 'x'));
}

TEST(Sammeln, UnknownIdsRefusedBeforeAnythingIsRead) {
    test::SpeicherQuelle quelle;
    try {
        // One valid id does not help: the whole call is refused, and both the near miss and the
        // empty id are named in the order given.
        sammeln(quelle, {.ids = {"login", "logins", ""}});
        ADD_FAILURE();
    } catch (const UnbekannteProtokolle& f) {
        EXPECT_STREQ(f.what(),
                     "Unbekannte Protokolle: ['logins', ''] - erlaubt: login, import, import_zeile, wf_fehler, "
                     "wf_instanz, wf_klassisch, connector, scan, journal, audit, entra");
        EXPECT_THAT(f.unbekannt, ElementsAre("logins", ""));
    }
    // Not even the valid login was requested, so the ids are checked before the first read.
    EXPECT_TRUE(quelle.lesungen.empty());
}

TEST(PickupsLaden, ObjectIdsLowerCasedValuesAsTextEachClassOnce) {
    test::SpeicherQuelle quelle(Datenbestand{
        {"PLWEWorkflowInstancePickupState", {{{"Value", 2}, {"DisplayString", "Fehlerhaft"}}, {{"Value", 5}}}},
        {"PLWEWorkflowDescriptorClassBase",
         {{{"ID", "6F1C2B7E-1A2B-4C3D-8E9F-0123456789AB"}, {"Name", "Software bereitstellen"}},
          {{"ID", "AA"}, {"DisplayString", "Nur Anzeige"}},
          {{"ID", "BB"}}}},
    });
    PickupCache cache;
    const LogQuelle& q = NACH_ID.at("wf_instanz");
    // The result maps a column to its stored values and those to display texts. State is read
    // first and Descriptor second, which fixes the indexes into the recorded reads below.
    const Pickups p = pickups_laden(quelle, q, cache);
    EXPECT_EQ(p.at("State").at("2"), "Fehlerhaft");
    // The row with value 5 has no display text, so the value itself, turned into text, takes its
    // place.
    EXPECT_EQ(p.at("State").at("5"), "5");
    // Keys are lower-cased when stored, so a lookup by object id must use lower case too.
    EXPECT_EQ(p.at("Descriptor").at("6f1c2b7e-1a2b-4c3d-8e9f-0123456789ab"), "Software bereitstellen");
    EXPECT_EQ(p.at("Descriptor").at("aa"), "Nur Anzeige");
    // An object with neither Name nor DisplayString maps to empty text, unlike State, where the
    // value is the fallback.
    EXPECT_EQ(p.at("Descriptor").at("bb"), "");
    EXPECT_EQ(quelle.lesungen[0].optionen.spalten, "Value");
    EXPECT_EQ(quelle.lesungen[1].optionen.spalten, "Name");
    EXPECT_EQ(quelle.lesungen[1].optionen.max_zeilen, 5000);

    pickups_laden(quelle, q, cache);
    EXPECT_EQ(quelle.lesungen.size(), 2u);   // the cache answers the second time

    // A lookup class that is missing leaves its map empty.
    PickupCache leer;
    // The column must be entered even without any values, because at("Result") would throw on a
    // missing key. The fresh cache keeps earlier lookups out of this case.
    EXPECT_TRUE(pickups_laden(quelle, NACH_ID.at("import"), leer).at("Result").empty());
}

}  // namespace
}  // namespace nimbo
