// The API client against the real imitation over HTTP on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/fehler.h"
#include "core/zeit.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/verbindung/api.h"

namespace nimbo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The three-digit padding makes text order equal row order, which matters because the client asks
// the server for "sort=ID asc". zeilen(3) gives id-000, id-001 and id-002.
Zeilen zeilen(int anzahl) {
    Zeilen aus;
    for (int i = 0; i < anzahl; ++i) {
        // "id-" plus three digits and the terminator take 7 of the 8 bytes, so numbers up to 9999
        // fit. snprintf would cut off a longer one, and IDs would then repeat.
        char id[8];
        std::snprintf(id, sizeof id, "id-%03d", i);
        aus.push_back({{"ID", id}, {"Name", "Zeile " + std::to_string(i)}});
    }
    return aus;
}

// One imitation per test and a client with recorded pauses and call log.
struct ApiTest : ::testing::Test {
    // Set by starten(), and read by quelle() for the API token, so a test has to start an
    // imitation before it builds a client.
    std::unique_ptr<Attrappe> attrappe;
    // Seconds the client wanted to wait. They are noted instead of slept, so the retry tests
    // compare exact waits without taking that long.
    std::vector<double> pausen;
    std::vector<std::string> protokoll;

    // Settings with one data set and the named switches changed by `aendern`.
    template <class F = void (*)(AttrappeEinstellungen&)>
    std::string starten(Datenbestand daten, F aendern = [](AttrappeEinstellungen&) {}) {
        // The data goes in before `aendern` runs, so the callback sees complete settings and has
        // the last word on them.
        AttrappeEinstellungen e;
        e.daten = std::move(daten);
        aendern(e);
        return starten(std::move(e));
    }
    std::string starten(AttrappeEinstellungen e) {
        // A second call in the same test replaces the imitation, and clients built for the earlier
        // one lose their server.
        attrappe = std::make_unique<Attrappe>(std::move(e));
        return attrappe->start();
    }
    // The URL is passed separately from the imitation, so a test can also aim the client at an
    // address where nothing listens any more.
    std::unique_ptr<ApiQuelle> quelle(const std::string& url, bool nur_lesen = true) {
        QuellOptionen o;
        o.url = url;
        o.token = token_von(Geheimnis(attrappe->api_token()));
        // The imitation speaks plain http here, which the client refuses without this switch.
        o.unsicher_http = true;
        o.nur_lesen = nur_lesen;
        // Both callbacks hold `this`, so the source must not outlive the fixture. The tests keep
        // it in a local variable.
        o.pause = [this](double s) { pausen.push_back(s); };
        o.protokoll = [this](const std::string& z) { protokoll.push_back(z); };
        return std::make_unique<ApiQuelle>(o);
    }
    // Counts page reads alone: the sign-in is a POST and drops out, so a test can state the number
    // of pages whether or not a sign-in came first.
    int daten_anfragen() const {
        int n = 0;
        for (const std::string& zeile : attrappe->anfragen())
            if (zeile.rfind("GET ", 0) == 0) ++n;
        return n;
    }
    // Keeps the order of delivery, so comparing with ElementsAre checks sorting and completeness
    // together.
    static std::vector<std::string> ids(const Zeilen& z) {
        std::vector<std::string> aus;
        for (const Zeile& zeile : z) aus.emplace_back(zeile.at("ID").as_string());
        return aus;
    }
};

TEST(BasisUrl, NormalisesOrRefuses) {
    // A missing scheme becomes https and surrounding blanks go. Scheme and host turn to lower
    // case, a port stays, and path, query and fragment are dropped.
    const std::pair<const char*, const char*> gut[] = {
        {"  firma.m42cloud.com ", "https://firma.m42cloud.com"},
        {"https://Firma.example:8443/m42Services/api?x=1#top", "https://Firma.example:8443"},
        {"HTTPS://firma.example/", "https://firma.example"},
    };
    for (auto [url, basis] : gut) EXPECT_EQ(basis_url(url), basis) << url;
    // The second argument permits plain http for loopback addresses. An IPv6 host keeps its
    // brackets, without which the port could not be told from the address.
    EXPECT_EQ(basis_url("http://127.0.0.1:8080/x", true), "http://127.0.0.1:8080");
    EXPECT_EQ(basis_url("http://[::1]:8080", true), "http://[::1]:8080");

    const std::pair<std::pair<const char*, bool>, const char*> schlecht[] = {
        {{"http://127.0.0.1:8080", false}, "Nur https erlaubt (das Token darf nicht unverschluesselt uebertragen werden)."},
        {{"http://firma.example", true}, "Nur https erlaubt (das Token darf nicht unverschluesselt uebertragen werden)."},
        {{"https://user:pw@firma.example", false}, "Die URL darf keine Zugangsdaten enthalten."},
        {{"https:///pfad", false}, "Ungueltige Matrix42-URL: https:///pfad"},
        {{"", false}, "Ungueltige Matrix42-URL: https://"},
    };
    for (auto [eingabe, text] : schlecht) {
        try {
            basis_url(eingabe.first, eingabe.second);
            // ADD_FAILURE instead of FAIL, so the remaining cases still run.
            ADD_FAILURE() << eingabe.first;
        } catch (const core::WertFehler& f) {
            EXPECT_STREQ(f.what(), text) << eingabe.first;
        }
    }
}

TEST(AblaufAus, ReadsTimeOrLifetime) {
    // A fixed present makes the results exact; ablauf_aus takes the time as an argument.
    const core::Zeitpunkt jetzt = core::iso_lesen("2026-01-01T00:00:00");
    auto ablauf = [&](const char* json) { return ablauf_aus(boost::json::parse(json), jetzt); };
    // One minute is taken off the stated end, so a token counts as expired before the server drops
    // it: 10:00 becomes 09:59.
    EXPECT_EQ(ablauf(R"({"ValidTo": "2026-01-01T10:00:00Z"})"), core::iso_lesen("2026-01-01T09:59:00"));
    // An unreadable ValidTo does not end the search, Expires is tried next. A time without a zone
    // gives the same instant as one with Z.
    EXPECT_EQ(ablauf(R"({"ValidTo": "kaputt", "Expires": "2026-01-01T10:00:00"})"), core::iso_lesen("2026-01-01T09:59:00"));
    // Taking a minute off 40 seconds would put the expiry 20 seconds into the past; the result is
    // 30 seconds ahead instead.
    EXPECT_EQ(ablauf(R"({"LifeTime": 40})"), jetzt + std::chrono::seconds(30));
    // A lifetime of zero counts as not given, so ExpiresIn is used. It may be a floating-point
    // number: 3600.0 less 60 is 3540.
    EXPECT_EQ(ablauf(R"({"LifeTime": 0, "ExpiresIn": 3600.0})"), jetzt + std::chrono::seconds(3540));
    // A number written as text is not taken for a lifetime, and without another field the expiry
    // stays unknown.
    EXPECT_EQ(ablauf(R"({"LifeTime": "3600"})"), std::nullopt);
    // Lifetimes too long for an instant still lie in the future.
    for (const char* riesig : {R"({"LifeTime": 1e300})", R"({"ExpiresIn": 1.7e308})", R"({"LifeTime": 18446744073709551615})"}) {
        auto weit = ablauf(riesig);
        // ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(weit) << riesig;
        EXPECT_GT(*weit, jetzt + std::chrono::years(50)) << riesig;
    }
    EXPECT_EQ(ablauf(R"({"RawToken": "x"})"), std::nullopt);
    EXPECT_EQ(ablauf("null"), std::nullopt);
}

TEST_F(ApiTest, SignsInAndSendsTheHeaders) {
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(2)}}));
    q->anmelden();
    EXPECT_EQ(q->beschreibung(), "api " + attrappe->url());
    // The only column asked for is Name, yet ids() reads ID from the rows, so the answer has to
    // carry the ID as well.
    auto rows = q->alle("Dinge", {.where = "Name = 'Zeile 1'", .spalten = "Name"});
    EXPECT_THAT(ids(rows), ElementsAre("id-001"));

    auto details = attrappe->anfragen_details();
    // One sign-in and one page: a single row is fewer than the 500 of a page, so no further page
    // is requested. ASSERT guards the indexing below.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].pfad, "/m42Services/api/ApiToken/GenerateAccessTokenFromApiToken/");
    EXPECT_EQ(details[0].kopf("Authorization"), "Bearer " + attrappe->api_token());
    EXPECT_EQ(details[1].pfad, "/m42Services/api/data/fragments/Dinge");
    // Blanks are encoded as %20 and the quotes as %27. The sort by ID is added by the client,
    // since the caller named none; pages cut from an unsorted result could overlap or leave gaps.
    EXPECT_EQ(details[1].query, "pagesize=500&where=Name%20%3D%20%27Zeile%201%27&columns=Name&sort=ID%20asc&pagenumber=0");
    ASSERT_EQ(attrappe->access().size(), 1u);
    for (const Anfrage& a : details) {
        EXPECT_EQ(a.kopf("Accept"), "application/json");
        EXPECT_EQ(a.kopf("Content-Type"), "application/json");
        EXPECT_EQ(a.kopf("User-Agent"), "tarvik-cloud-connector");
    }
    // The data request carries the access token from the sign-in, no longer the API token.
    EXPECT_EQ(details[1].kopf("Authorization"), "Bearer " + *attrappe->access().begin());
    // The log line leaves out columns and sort and shortens the path, but keeps the filter, so
    // whatever a filter contains can reach the log.
    EXPECT_THAT(protokoll, ElementsAre("POST /ApiToken/GenerateAccessTokenFromApiToken/ -> 200",
                                       "GET /data/fragments/Dinge pagesize=500&where=Name%20%3D%20%27Zeile%201%27&pagenumber=0 -> 200"));
}

TEST_F(ApiTest, WrongTokenAnsweredWithNullIsRefused) {
    AttrappeEinstellungen e;
    e.api_token = "richtiges-Token-0000";
    const std::string url = starten(e);
    // The options are built by hand because quelle() would hand over the imitation's own, matching
    // token.
    QuellOptionen o;
    o.url = url;
    o.unsicher_http = true;
    o.token = token_von(std::string("falsches-Token-1111"));
    ApiQuelle q(o);
    try {
        q.anmelden();
        FAIL();
    } catch (const KeineRechte& f) {
        EXPECT_THAT(f.what(), HasSubstr("Matrix42 hat kein Access-Token geliefert"));
        // The HTTP exchange itself succeeded; the refusal comes from the missing token in the
        // body, so the status stays 200.
        EXPECT_EQ(f.status, 200);
    }
}

TEST_F(ApiTest, ServiceUnavailableIsRetriedWithBackoff) {
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(1)}}, [](AttrappeEinstellungen& e) { e.fehler_bei_ersten = 3; }));
    EXPECT_EQ(q->alle("Dinge").size(), 1u);
    // The wait doubles after each failure, and the fourth attempt succeeds.
    EXPECT_THAT(pausen, ElementsAre(1, 2, 4));

    // One failure more than the client retries: after three waits the fourth 503 is passed on as
    // an error.
    attrappe->setze_fehler_bei_ersten(4);
    pausen.clear();
    try {
        q->alle("Dinge");
        FAIL();
    } catch (const QuelleFehler& f) {
        EXPECT_THAT(f.what(), HasSubstr("GET /data/fragments/Dinge -> HTTP 503: "));
        EXPECT_EQ(f.status, 503);
    }
    // Still three waits, as none follows the last attempt.
    EXPECT_THAT(pausen, ElementsAre(1, 2, 4));
}

TEST_F(ApiTest, RetryAfterIsCappedAndFallsBackWhenNotANumber) {
    // Two failures per case make two waits. 120 is cut to 60 both times, 3 is taken as it is, and
    // "bald" is no number, so the client's own 1 and 2 apply.
    const std::pair<const char*, std::vector<double>> faelle[] = {
        {"120", {60, 60}}, {"3", {3, 3}}, {"bald", {1, 2}}};
    for (const auto& [kopf, erwartet] : faelle) {
        AttrappeEinstellungen e;
        e.daten = {{"Dinge", zeilen(1)}};
        e.fehler_bei_ersten = 2;
        e.retry_after = kopf;
        auto q = quelle(starten(e));
        pausen.clear();
        EXPECT_EQ(q->alle("Dinge").size(), 1u) << kopf;
        EXPECT_EQ(pausen, erwartet) << kopf;
    }
}

TEST_F(ApiTest, RejectedAccessTokenSignsInOnceMore) {
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(1)}}));
    q->anmelden();
    // The server now rejects a token the client still believes valid, which a check of the expiry
    // time alone would not notice.
    attrappe->access_vergessen();
    EXPECT_EQ(q->alle("Dinge").size(), 1u);
    // Sign-in, rejected GET, new sign-in, the same GET again.
    EXPECT_THAT(attrappe->anfragen(),
                ElementsAre(HasSubstr("POST"), HasSubstr("GET"), HasSubstr("POST"), HasSubstr("GET")));

    // Two rejections in a row also hit the repeated request. The client then gives up with the 401
    // instead of signing in endlessly.
    attrappe->setze_ablehnen_bei_ersten(2);
    try {
        q->alle("Dinge");
        FAIL();
    } catch (const KeineRechte& f) {
        EXPECT_STREQ(f.what(), "Keine Rechte: GET /data/fragments/Dinge (HTTP 401).");
        EXPECT_EQ(f.status, 401);
    }
}

TEST_F(ApiTest, ForbiddenAndUnknownDefinitions) {
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(1)}}, [](AttrappeEinstellungen& e) { e.verboten = {"Dinge"}; }));
    EXPECT_THROW(q->alle("Dinge"), KeineRechte);
    try {
        q->alle("Fehlt");
        FAIL();
    } catch (const KeineRechte&) {
        // This handler stands first so that a refusal for lack of rights cannot pass as the
        // general source error expected below.
        FAIL();
    } catch (const QuelleFehler& f) {
        EXPECT_STREQ(f.what(), "GET /data/fragments/Fehlt -> HTTP 500: {\"Message\": \"Data Definition not found\"}");
        EXPECT_EQ(f.status, 500);
    }
}

TEST_F(ApiTest, PagesCountedFromOneAreLearnt) {
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(5)}}, [](AttrappeEinstellungen& e) { e.seitenbasis = 1; }));
    auto rows = q->alle("Dinge", {.seitengroesse = 2});
    // The client does not know the server's counting yet, and the first page must appear neither
    // twice nor be missing.
    EXPECT_THAT(ids(rows), ElementsAre("id-000", "id-001", "id-002", "id-003", "id-004"));
    EXPECT_EQ(q->seitenbasis(), 1);

    attrappe->anfragen_leeren();
    EXPECT_EQ(q->alle("Dinge", {.seitengroesse = 2}).size(), 5u);
    // With the base known, the second read starts at page 1 and needs no sign-in. The pages hold
    // 2, 2 and 1 rows, and the short one ends the read.
    EXPECT_THAT(attrappe->anfragen(), ElementsAre(HasSubstr("pagenumber=1"), HasSubstr("pagenumber=2"),
                                                  HasSubstr("pagenumber=3")));
}

TEST_F(ApiTest, PagesCountedFromZeroAreLearnt) {
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(5)}}));
    EXPECT_EQ(q->alle("Dinge", {.seitengroesse = 2}).size(), 5u);
    EXPECT_EQ(q->seitenbasis(), 0);
    // 5 rows in pages of 2 need three GETs, so learning the base costs no extra request here.
    EXPECT_EQ(daten_anfragen(), 3);
}

TEST_F(ApiTest, DuplicateRowsAcrossPagesAreDeliveredOnce) {
    // Each page begins with the last row of the one before: 000 to 002, 002 to 004, 004 to 006.
    // The client has to drop the repeated IDs.
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(7)}}, [](AttrappeEinstellungen& e) { e.ueberlappung = 1; }));
    auto rows = q->alle("Dinge", {.seitengroesse = 3});
    EXPECT_THAT(ids(rows), ElementsAre("id-000", "id-001", "id-002", "id-003", "id-004", "id-005", "id-006"));
}

TEST_F(ApiTest, FullPageWithoutNewRowEndsPaging) {
    // Pages repeat the last three rows of the page before. With page size 4 the second page
    // differs from the first, which teaches base 0; with page size 3 the second page repeats the
    // whole first one and brings nothing new.
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(8)}}, [](AttrappeEinstellungen& e) { e.ueberlappung = 3; }));
    // Each following page brings one new row (0 to 3, 1 to 4, up to 4 to 7), which is enough to go
    // on until all 8 are read.
    EXPECT_EQ(q->alle("Dinge", {.seitengroesse = 4}).size(), 8u);
    EXPECT_EQ(q->seitenbasis(), 0);
    attrappe->anfragen_leeren();
    // Just 3 of the 8 rows arrive. Ending at a full page without a new row keeps the client from
    // asking forever when a server repeats itself.
    EXPECT_EQ(q->alle("Dinge", {.seitengroesse = 3}).size(), 3u);
    EXPECT_EQ(daten_anfragen(), 2);
}

TEST_F(ApiTest, PagingIsLazyAndStopsAtMaxZeilen) {
    auto q = quelle(starten(Datenbestand{{"Dinge", zeilen(10)}}));
    // The limit is met within the first page, so the second is not requested.
    EXPECT_EQ(q->alle("Dinge", {.seitengroesse = 5, .max_zeilen = 1}).size(), 1u);
    EXPECT_EQ(daten_anfragen(), 1);

    attrappe->anfragen_leeren();
    // Creating the sequence sends nothing; the first GET leaves when the loop starts.
    Fragmente folge = q->fragmente("Dinge", {.seitengroesse = 3});
    EXPECT_EQ(daten_anfragen(), 0);
    int gelesen = 0;
    for (const Zeile& zeile : folge) {
        (void)zeile;
        // The third row is the last of its page. Stopping here shows that the next page is fetched
        // when a further row is wanted and not ahead of time.
        if (++gelesen == 3) break;
    }
    EXPECT_EQ(daten_anfragen(), 1);
    // The limit falls inside the second page, whose remaining rows are cut off.
    EXPECT_EQ(q->alle("Dinge", {.seitengroesse = 3, .max_zeilen = 4}).size(), 4u);
}

TEST_F(ApiTest, ReadOnlySourceRefusesWritingWithoutSending) {
    auto q = quelle(starten(Datenbestand{}));
    try {
        q->objekt_anlegen("SPSDing", {{"Name", "x"}});
        FAIL();
    } catch (const NichtUnterstuetzt& f) {
        EXPECT_STREQ(f.what(), "Nur-Lesen: POST /data/objects/SPSDing ist gesperrt (Schreiben erst mit --schreiben).");
    }
    EXPECT_THROW(q->objekt_aendern("SPSDing", {{"ID", "1"}}), NichtUnterstuetzt);
    // Not even a sign-in went out: the refusal comes before any contact, and the client's own
    // counter below agrees.
    EXPECT_TRUE(attrappe->anfragen().empty());
    EXPECT_EQ(q->anfragen(), 0);
}

TEST_F(ApiTest, CreatesObjectsWhenWritingIsAllowed) {
    auto q = quelle(starten(Datenbestand{}), false);
    // The umlaut and the sharp s check that text outside ASCII reaches the server unchanged.
    std::string id = q->objekt_anlegen("ZELTA_tarvikBefund", {{"ZELTA_Titel", "Größe"}});
    auto angelegt = attrappe->angelegt();
    ASSERT_EQ(angelegt.size(), 1u);
    EXPECT_EQ(angelegt[0].klasse, "ZELTA_tarvikBefund");
    EXPECT_EQ(angelegt[0].zeile.at("ID").as_string(), id);
    EXPECT_EQ(angelegt[0].zeile.at("ZELTA_Titel").as_string(), "Größe");
    // 36 characters is the length of a GUID with hyphens: 32 digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36u);
}

TEST_F(ApiTest, RawSqlIsRefusedNamingTheKind) {
    auto q = quelle(starten(Datenbestand{}));
    try {
        q->sql("SELECT 1");
        FAIL();
    } catch (const NichtUnterstuetzt& f) {
        EXPECT_STREQ(f.what(), "Rohes SQL ist mit der Quelle 'api' nicht moeglich.");
    }
}

TEST_F(ApiTest, InstallationFromTheGlobalConfiguration) {
    auto q = quelle(starten(Datenbestand(daten())));
    Installationsangaben i = q->installation();
    // The server is the bare host, while "ziel" below is the full address with scheme and port.
    EXPECT_EQ(i.at("server").as_string(), "127.0.0.1");
    EXPECT_EQ(i.at("m42").as_string(), "1a2b3c4d-0000-4000-8000-00000000d3m0");
    EXPECT_EQ(i.at("ziel").as_string(), attrappe->url());
    EXPECT_TRUE(i.contains("database"));

    // The class exists but has no rows, so the query succeeds and the error must come from the
    // empty result.
    auto leer = quelle(starten(Datenbestand{{"SPSGlobalConfigurationClassBase", {}}}));
    try {
        leer->installation();
        FAIL();
    } catch (const QuelleFehler& f) {
        EXPECT_THAT(f.what(), HasSubstr("per API nicht lesbar"));
    }
}

TEST_F(ApiTest, UnreachableServer) {
    starten(Datenbestand{});
    // Started and stopped at once to get an address with a port where nothing listens. The object
    // itself stays, because quelle() still asks it for the token.
    const std::string url = attrappe->url();
    attrappe->stop();
    auto q = quelle(url);
    try {
        q->anmelden();
        FAIL();
    } catch (const QuelleFehler& f) {
        EXPECT_THAT(f.what(), HasSubstr(url + " nicht erreichbar ("));
        // Status 0 stands for no HTTP answer at all.
        EXPECT_EQ(f.status, 0);
    }
}

// Secrets never leave the process in clear: neither in error texts nor in the call log, even
// when a server echoes them back.
TEST_F(ApiTest, TokensNeverAppearInErrorsOrCallLog) {
    AttrappeEinstellungen e;
    e.api_token = "geplantes-Api-Token-4711";
    e.daten = {{"Dinge", zeilen(1)}};
    auto q = quelle(starten(e));
    q->anmelden();
    ASSERT_EQ(attrappe->access().size(), 1u);
    const std::string access = *attrappe->access().begin();

    std::vector<std::string> texte;
    // Both tokens are put into a filter the imitation cannot parse, so its error text quotes them
    // back.
    for (const std::string& wert : {access, e.api_token}) {
        try {
            q->alle("Dinge", {.where = "Name ~ '" + wert + "'"});
            ADD_FAILURE();
        } catch (const QuelleFehler& f) {
            texte.push_back(f.what());
        }
    }
    EXPECT_THAT(texte[0], HasSubstr("Attrappe versteht den Filter nicht"));
    // The stars show that the quoted token was replaced, not that the server's text was dropped.
    EXPECT_THAT(texte[0], HasSubstr("***"));
    // The call log contains the filters too, so it gets the same check.
    texte.insert(texte.end(), protokoll.begin(), protokoll.end());
    for (const std::string& text : texte) {
        EXPECT_THAT(text, ::testing::Not(HasSubstr(access))) << text;
        EXPECT_THAT(text, ::testing::Not(HasSubstr(e.api_token))) << text;
    }
}

}  // namespace
}  // namespace nimbo
