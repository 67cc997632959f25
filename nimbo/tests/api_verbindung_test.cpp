// The kept connection of the API client, counted by the imitation: a whole read of the sample
// protocols on one connection, and a new one only where the old one ended (closed by the server
// after some answers, closed while it waited, broken off by a failed answer).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "nimbo/attrappe/attrappe.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/protokoll/abholen.h"
#include "nimbo/verbindung/api.h"

namespace nimbo {
namespace {

using ::testing::HasSubstr;

// Also starts the imitation, so it is called once for each. The caller owns the imitation and
// keeps it alive as long as the source is used.
std::unique_ptr<ApiQuelle> api_auf(Attrappe& attrappe, Pause pause = [](double) {}, Protokoll protokoll = {}) {
    QuellOptionen o;
    o.url = attrappe.start();
    o.token = token_von(Geheimnis(attrappe.api_token()));
    o.unsicher_http = true;
    o.pause = std::move(pause);
    o.protokoll = std::move(protokoll);
    return std::make_unique<ApiQuelle>(o);
}

Datenbestand dinge(int anzahl) {
    Zeilen z;
    // Counting from 100 keeps the IDs at three digits for up to 900 rows, so their text order is
    // the row order: d100, d101, d102.
    for (int i = 0; i < anzahl; ++i) z.push_back({{"ID", "d" + std::to_string(100 + i)}});
    return {{"Dinge", z}};
}

TEST(ApiVerbindung, AWholeReadOfTheSampleProtocolsUsesOneConnection) {
    AttrappeEinstellungen e;
    e.daten = daten();
    Attrappe attrappe(e);
    auto quelle = api_auf(attrappe);
    quelle->installation();
    const Gesammelt g = sammeln(*quelle, {.bis = STANDARD_ENDE});
    // The lower bounds keep the test from passing on a read that fetched next to nothing, for
    // which one connection would prove little.
    EXPECT_GT(g.ereignisse.size(), 1000u);
    EXPECT_GT(quelle->anfragen(), 10);
    EXPECT_EQ(attrappe.verbindungen(), 1);
    // Checks that the connections were not opened side by side either.
    EXPECT_EQ(attrappe.gleichzeitig_hoechstens(), 1);
}

// Every case reads 7 rows in pages of 2, i.e. 4 pages plus the sign-in: 5 requests.
TEST(ApiVerbindung, ANewConnectionOnlyWhereTheOldOneEnded) {
    struct Fall {
        const char* warum;
        int anfragen_je_verbindung;
        int verbindungen;
    };
    // 0 means no limit. With two answers per connection the 5 requests split into 2, 2 and 1,
    // giving 3 connections; with one answer each they need 5.
    const Fall faelle[] = {
        {"kept for all requests", 0, 1},
        {"server closes after two answers", 2, 3},
        {"server closes after every answer", 1, 5},
    };
    for (const Fall& f : faelle) {
        AttrappeEinstellungen e;
        e.daten = dinge(7);
        e.anfragen_je_verbindung = f.anfragen_je_verbindung;
        Attrappe attrappe(e);
        auto quelle = api_auf(attrappe);
        EXPECT_EQ(quelle->alle("Dinge", {.seitengroesse = 2}).size(), 7u) << f.warum;
        // The count of requests stays the same in every case, so changing the connection costs no
        // repeated request.
        EXPECT_EQ(quelle->anfragen(), 5) << f.warum;
        EXPECT_EQ(attrappe.verbindungen(), f.verbindungen) << f.warum;
    }
}

TEST(ApiVerbindung, AConnectionClosedWhileItWaitedIsReplaced) {
    AttrappeEinstellungen e;
    e.daten = dinge(3);
    e.ruhezeit = 1;
    Attrappe attrappe(e);
    auto quelle = api_auf(attrappe);
    EXPECT_EQ(quelle->alle("Dinge").size(), 3u);
    // Well over the idle time of one second set above, so the server has ended the connection
    // before the next read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(quelle->alle("Dinge").size(), 3u);
    EXPECT_EQ(attrappe.verbindungen(), 2);
    // One sign-in and two GETs; the token survives the change of connection.
    EXPECT_EQ(attrappe.anfragen().size(), 3u) << "no request sent twice";
}

TEST(ApiVerbindung, AFailedAnswerEndsTheConnectionAndTheNextRequestOpensOne) {
    AttrappeEinstellungen e;
    e.daten = dinge(3);
    // Hits just the first request for "Dinge". Status 0 makes the imitation break off instead of
    // giving an HTTP answer.
    e.stoerungen = {{.dd = "Dinge", .nummer = 1, .status = 0}};
    Attrappe attrappe(e);
    auto quelle = api_auf(attrappe);
    try {
        quelle->alle("Dinge");
        ADD_FAILURE() << "the broken answer must fail";
    } catch (const QuelleFehler& f) {
        EXPECT_THAT(f.what(), HasSubstr(": Zeitueberschreitung/Netzwerkfehler ("));
    }
    EXPECT_EQ(quelle->alle("Dinge").size(), 3u);
    // The sign-in and the broken GET shared the first connection, the second read opened the
    // other.
    EXPECT_EQ(attrappe.verbindungen(), 2);
    // Sign-in, broken GET and the GET of the second read.
    EXPECT_EQ(attrappe.anfragen().size(), 3u) << "the broken GET is not sent again";
}

// The tests using this only read, so a POST can be nothing but a sign-in. The comparison adds 1 or
// 0.
int anmeldungen(const Attrappe& attrappe) {
    int n = 0;
    for (const std::string& zeile : attrappe.anfragen()) n += zeile.rfind("POST ", 0) == 0;
    return n;
}

// Sources beside one another are one client to the tenant: one sign-in for all, a rejected token
// renewed once, and a wait the server names kept by every one of them.
TEST(ApiNebenquelle, SharesTheSignInAndTheWaitTheServerAsksFor) {
    AttrappeEinstellungen e;
    e.daten = dinge(3);
    e.daten["Andere"] = dinge(2).at("Dinge");
    e.stoerungen = {{.dd = "Dinge", .nummer = 1, .status = 429, .retry_after = "3"}};
    Attrappe attrappe(e);
    std::vector<double> pausen;
    std::vector<std::string> log_a, log_b;
    // The waits are noted and not slept, so hardly any real time passes and the server's wait is
    // still running when the side source sends its request.
    auto a = api_auf(attrappe, [&](double s) { pausen.push_back(s); }, [&](const std::string& z) { log_a.push_back(z); });
    std::unique_ptr<Quelle> b = a->nebenquelle([&](const std::string& z) { log_b.push_back(z); });
    ASSERT_TRUE(b);

    EXPECT_EQ(a->alle("Dinge").size(), 3u);
    // ASSERT, because the checks below build on exactly one entry. The 3 comes from the server's
    // Retry-After.
    ASSERT_EQ(pausen, std::vector<double>{3}) << "its own wait once";
    EXPECT_EQ(b->alle("Andere").size(), 2u);
    ASSERT_EQ(pausen.size(), 2u) << "the side source keeps the rest of the wait";
    // What is left of the 3 seconds after the time the first source needed, so a range and not an
    // exact value.
    EXPECT_GT(pausen[1], 2.0);
    EXPECT_LE(pausen[1], 3.0);
    EXPECT_EQ(a->alle("Dinge").size(), 3u);
    EXPECT_EQ(pausen.size(), 2u) << "the source that was asked does not wait again";
    EXPECT_EQ(anmeldungen(attrappe), 1);

    // Both sources now hold a rejected token. The first to ask gets the 401 and signs in, and the
    // other must pick up the new token without a 401 of its own.
    attrappe.access_vergessen();
    EXPECT_EQ(a->alle("Dinge").size(), 3u);
    EXPECT_EQ(b->alle("Andere").size(), 2u);
    EXPECT_EQ(anmeldungen(attrappe), 2) << "the renewed token serves the side source too";

    // Each source logs its own calls: neither the sign-ins nor the 401 of the first one show up
    // here.
    EXPECT_EQ(log_b, (std::vector<std::string>{"GET /data/fragments/Andere pagesize=500&pagenumber=0 -> 200",
                                               "GET /data/fragments/Andere pagesize=500&pagenumber=0 -> 200"}));
    EXPECT_EQ(log_a.size(), 7u) << "sign-in, 429, 200, 200, 401, sign-in, 200";
}

}  // namespace
}  // namespace nimbo
