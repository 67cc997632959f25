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

std::unique_ptr<ApiQuelle> api_auf(Attrappe& attrappe) {
    QuellOptionen o;
    o.url = attrappe.start();
    o.token = token_von(Geheimnis(attrappe.api_token()));
    o.unsicher_http = true;
    o.pause = [](double) {};
    return std::make_unique<ApiQuelle>(o);
}

Datenbestand dinge(int anzahl) {
    Zeilen z;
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
    EXPECT_GT(g.ereignisse.size(), 1000u);
    EXPECT_GT(quelle->anfragen(), 10);
    EXPECT_EQ(attrappe.verbindungen(), 1);
    EXPECT_EQ(attrappe.gleichzeitig_hoechstens(), 1);
}

// Every case reads 7 rows in pages of 2, i.e. 4 pages plus the sign-in: 5 requests.
TEST(ApiVerbindung, ANewConnectionOnlyWhereTheOldOneEnded) {
    struct Fall {
        const char* warum;
        int anfragen_je_verbindung;
        int verbindungen;
    };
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(quelle->alle("Dinge").size(), 3u);
    EXPECT_EQ(attrappe.verbindungen(), 2);
    EXPECT_EQ(attrappe.anfragen().size(), 3u) << "no request sent twice";
}

TEST(ApiVerbindung, AFailedAnswerEndsTheConnectionAndTheNextRequestOpensOne) {
    AttrappeEinstellungen e;
    e.daten = dinge(3);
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
    EXPECT_EQ(attrappe.verbindungen(), 2);
    EXPECT_EQ(attrappe.anfragen().size(), 3u) << "the broken GET is not sent again";
}

}  // namespace
}  // namespace nimbo
