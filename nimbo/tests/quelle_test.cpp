/*
 * Checks what a data source does before any server is involved: the refusals and lazy reading of
 * the base class, opening a source by its kind word, the cloud lock on SQL, and the conversion
 * between kind words and values. A minimal source stands in for the base class, while the opening
 * tests use the real API and SQL sources without sending a query. Cloud mode is state of the whole
 * process, held in a flag and an environment variable, so the tests that touch it share a fixture
 * that clears both afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/fehler.h"
#include "nimbo/tests/modus_ruecksetzen.h"
#include "nimbo/verbindung/api.h"
#include "nimbo/verbindung/modus.h"
#include "nimbo/verbindung/quelle.h"
#include "nimbo/verbindung/sqlquelle.h"

namespace nimbo {
namespace {

using ::testing::HasSubstr;

// Compared as a whole, so a change to the wording in the program must be made here too.
constexpr const char* CLOUD_TEXT =
    "Cloud-Modus: SQL ist gesperrt - in der Matrix42-Cloud gibt es keinen SQL-Zugriff. "
    "Bitte die Quelle 'api' (API-Token) benutzen.";

// A source that only implements the abstract operations shows the base behaviour.
struct Grund : Quelle {
    // Gives three rows with the IDs 0 to 2 and repeats the filter in each, which shows that the
    // options reached the source.
    Fragmente fragmente(const std::string&, const FragmentOptionen& o) override {
        Zeilen z;
        for (int i = 0; i < 3; ++i) z.push_back({{"ID", i}, {"where", o.where}});
        return Fragmente::aus(z);
    }
    Installationsangaben installation() override { return {}; }
};

class Modus : public ::testing::Test {
protected:
    // Clears both ways into cloud mode. With one left set, a later test in this process would find
    // SQL locked.
    void TearDown() override {
        cloud_zuruecksetzen();
        ::unsetenv(ENV_MODUS);
    }
};

TEST(QuelleBasis, RefusesWhatItCannotDo) {
    Grund q;
    EXPECT_EQ(q.beschreibung(), "");
    EXPECT_TRUE(q.faehigkeiten().empty());
    // Grund overrides no method that names it, hence the empty quotes in the expected texts.
    const std::pair<std::function<void()>, const char*> faelle[] = {
        {[&] { q.sql("SELECT 1"); }, "Rohes SQL ist mit der Quelle '' nicht moeglich."},
        {[&] { q.objekt_anlegen("K", {}); }, "Objekte anlegen ist mit der Quelle '' nicht moeglich."},
        {[&] { q.objekt_aendern("K", {}); }, "Objekte aendern ist mit der Quelle '' nicht moeglich."},
    };
    for (const auto& [tun, text] : faelle) {
        try {
            tun();
            ADD_FAILURE() << text;
        } catch (const NichtUnterstuetzt& f) {
            EXPECT_STREQ(f.what(), text);
            // The status carries an HTTP code where a server answered; a refusal by the base class
            // has none.
            EXPECT_EQ(f.status, 0);
        }
    }
}

TEST(QuelleBasis, AlleCollectsTheLazySequence) {
    Grund q;
    Zeilen z = q.alle("X", {.where = "w"});
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[2].at("ID").as_int64(), 2);
    EXPECT_EQ(z[0].at("where").as_string(), "w");

    int gezogen = 0;
    // This generator has no end of its own, so the loop below finishes only if rows are pulled one
    // at a time.
    Fragmente folge([&]() -> std::optional<Zeile> {
        ++gezogen;
        return Zeile{{"n", gezogen}};
    });
    int gesehen = 0;
    for (const Zeile& zeile : folge) {
        EXPECT_EQ(zeile.at("n").as_int64(), ++gesehen);
        if (gesehen == 2) break;
    }
    // Two rows seen, two pulled: the sequence does not read ahead, which for a paged source could
    // mean a further request.
    EXPECT_EQ(gezogen, 2);
}

TEST_F(Modus, OeffnenByKind) {
    QuellOptionen o;
    o.url = "firma.example";
    auto q = oeffnen(" API ", o);
    EXPECT_EQ(q->art(), "api");
    EXPECT_TRUE(q->hat_anmeldung());
    EXPECT_EQ(q->faehigkeiten(), (std::set<std::string>{"objekte_schreiben", "fragmente"}));
    EXPECT_EQ(q->beschreibung(), "api https://firma.example");

    auto s = oeffnen("Sql", {});
    EXPECT_EQ(s->art(), "sql");
    EXPECT_FALSE(s->hat_anmeldung());
    EXPECT_EQ(s->faehigkeiten(), (std::set<std::string>{"fragmente", "sql", "sql_server_statistik"}));

    // The empty word is refused like an unknown one: there is no default kind.
    for (const char* art : {"odbc", ""}) {
        try {
            oeffnen(art, {});
            ADD_FAILURE() << art;
        } catch (const core::WertFehler& f) {
            EXPECT_EQ(std::string(f.what()), std::string("Unbekannte Quelle '") + art + "' - erlaubt: api, sql");
        }
    }
}

TEST_F(Modus, CloudModeLocksSql) {
    EXPECT_FALSE(ist_cloud());
    EXPECT_NO_THROW(sql_erlaubt());
    ::setenv(ENV_MODUS, " Cloud ", 1);
    // Blanks and capitals around the value do not matter.
    EXPECT_TRUE(ist_cloud());
    try {
        oeffnen("sql", {});
        FAIL();
    } catch (const CloudModusFehler& f) {
        EXPECT_STREQ(f.what(), CLOUD_TEXT);
    }
    ::setenv(ENV_MODUS, "onprem", 1);
    // The mode read from the environment is not kept: another value ends it, as long as
    // setze_cloud has not been called.
    EXPECT_FALSE(ist_cloud());
    setze_cloud();
    // The variable still says "onprem", so the flag outweighs it.
    EXPECT_TRUE(ist_cloud());
    // The constructor checks the lock itself, so going round oeffnen does not help.
    EXPECT_THROW(SqlQuelle{}, CloudModusFehler);
    EXPECT_NO_THROW(oeffnen("api", {.url = "firma.example"}));
}

// The kind's word leads back to the kind in every spelling a caller may give; every other word is
// refused with the list of the words there are, and the text keeps the word as it was given.
TEST(Quellart, WordAndKindRoundTripAndUnknownWordsAreRefused) {
    for (Quellart art : {Quellart::api, Quellart::sql}) EXPECT_EQ(quellart_lesen(quellart_text(art)), art);
    EXPECT_EQ(quellart_text(Quellart::api), "api");
    EXPECT_EQ(quellart_text(Quellart::sql), "sql");
    const std::pair<const char*, Quellart> gelesen[] = {
        {"api", Quellart::api}, {" API ", Quellart::api}, {"\tSql\n", Quellart::sql}, {"SQL", Quellart::sql}};
    for (auto [wort, art] : gelesen) EXPECT_EQ(quellart_lesen(wort), art) << wort;
    // "ap i" shows that only outer blanks are dropped, "apis" that a matching beginning is not
    // enough.
    for (const char* wort : {"", " ", "odbc", "ap i", "apis", "datei", "Äpi"}) {
        try {
            quellart_lesen(wort);
            ADD_FAILURE() << wort;
        } catch (const core::WertFehler& f) {
            EXPECT_EQ(std::string(f.what()), std::string("Unbekannte Quelle '") + wort + "' - erlaubt: api, sql");
        }
    }
}

}  // namespace
}  // namespace nimbo
