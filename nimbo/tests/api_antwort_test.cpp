// Answers outside 2xx: a sign-on page or proxy in front of a tenant redirects with an empty body,
// and such an answer must fail the request with its status instead of reading as "no rows".
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "nimbo/verbindung/api.h"

namespace nimbo {
namespace {

struct Antwortfall {
    int status;
    std::vector<std::pair<std::string, std::string>> kopfzeilen;
    const char* body;
    const char* grund;   // what the error text says after "HTTP <status>: "
};

// 3xx names the redirect and its target; other statuses outside 2xx quote the body as 4xx does.
const Antwortfall FAELLE[] = {
    {302, {{"Location", "https://anmeldung.example/sso"}}, "", "Weiterleitung wird nicht verfolgt (Ziel https://anmeldung.example/sso)."},
    {301, {{"location", " https://neu.example/ "}}, "<html>umgezogen</html>", "Weiterleitung wird nicht verfolgt (Ziel https://neu.example/)."},
    {307, {}, "", "Weiterleitung wird nicht verfolgt."},
    {304, {}, "", "Weiterleitung wird nicht verfolgt."},
    {100, {}, "weiter", "weiter"},
};

QuellOptionen optionen(std::function<HttpAntwort(const HttpAnfrage&)> antwort) {
    QuellOptionen o;
    o.url = "https://firma.example";
    o.token = token_von(Geheimnis("api-token-antwort-1"));
    o.pause = [](double) {};
    o.opener = [antwort](const HttpAnfrage& anfrage, double) { return antwort(anfrage); };
    return o;
}

std::string fehler_von(ApiQuelle& q, bool nur_anmelden, int& status) {
    try {
        if (nur_anmelden)
            q.anmelden();
        else
            q.alle("DWPLoginTracking");
    } catch (const QuelleFehler& f) {
        status = f.status;
        return f.what();
    }
    return "";
}

TEST(AntwortAusserhalb2xx, FailsADataRequestWithItsStatus) {
    for (const Antwortfall& fall : FAELLE) {
        ApiQuelle q(optionen([&](const HttpAnfrage& anfrage) {
            if (anfrage.url.find(TOKEN_PFAD) != std::string::npos)
                return HttpAntwort{200, R"({"RawToken": "zugang-antwort-1"})", {}};
            return HttpAntwort{fall.status, fall.body, fall.kopfzeilen};
        }));
        int status = 0;
        EXPECT_EQ(fehler_von(q, false, status), "GET /data/fragments/DWPLoginTracking -> HTTP " +
                                                    std::to_string(fall.status) + ": " + fall.grund)
            << fall.status;
        EXPECT_EQ(status, fall.status);
    }
}

TEST(AntwortAusserhalb2xx, FailsTheSignInWithItsStatus) {
    for (const Antwortfall& fall : FAELLE) {
        ApiQuelle q(optionen([&](const HttpAnfrage&) { return HttpAntwort{fall.status, fall.body, fall.kopfzeilen}; }));
        int status = 0;
        EXPECT_EQ(fehler_von(q, true, status),
                  "Anmeldung fehlgeschlagen (HTTP " + std::to_string(fall.status) + "): " + fall.grund)
            << fall.status;
        EXPECT_EQ(status, fall.status);
    }
}

// Every 2xx is a success: 204 and an empty 200 are an empty page, not an error.
TEST(AntwortAusserhalb2xx, EverySuccessStatusStillReads) {
    for (int status : {200, 201, 204}) {
        ApiQuelle q(optionen([&](const HttpAnfrage& anfrage) {
            if (anfrage.url.find(TOKEN_PFAD) != std::string::npos)
                return HttpAntwort{200, R"({"RawToken": "zugang-antwort-2"})", {}};
            return HttpAntwort{status, "", {}};
        }));
        EXPECT_TRUE(q.alle("DWPLoginTracking").empty()) << status;
    }
}

// The real sender against a real server: the redirect reaches the client as it is, its target
// never sees a request (and so never sees the token), and a redirected target in the location
// header is not even contacted.
TEST(AntwortAusserhalb2xx, TheOwnSenderFollowsNoRedirect) {
    httplib::Server ziel;
    std::atomic<int> beim_ziel{0};
    ziel.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++beim_ziel;
        res.set_content("[{\"ID\": \"x\"}]", "application/json");
    });
    int ziel_port = ziel.bind_to_any_port("127.0.0.1");
    std::thread ziel_faden([&] { ziel.listen_after_bind(); });

    httplib::Server vorn;
    vorn.Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"RawToken": "zugang-umleitung-1"})", "application/json");
    });
    vorn.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://127.0.0.1:" + std::to_string(ziel_port) + req.path);
    });
    int vorn_port = vorn.bind_to_any_port("127.0.0.1");
    std::thread vorn_faden([&] { vorn.listen_after_bind(); });
    // A stop that comes before the listening loop has started would be lost, and the join hang.
    for (int i = 0; i < 10000 && (!ziel.is_running() || !vorn.is_running()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // stop() before a server's loop has started leaves the loop running forever: the target
    // gets no request in this test, so without the wait its thread would never be joined.
    while (!ziel.is_running() || !vorn.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    QuellOptionen o;
    o.url = "http://127.0.0.1:" + std::to_string(vorn_port);
    o.unsicher_http = true;
    o.token = token_von(Geheimnis("api-token-umleitung-1"));
    ApiQuelle q(o);
    int status = 0;
    std::string text = fehler_von(q, false, status);
    vorn.stop();
    ziel.stop();
    vorn_faden.join();
    ziel_faden.join();

    EXPECT_EQ(status, 302);
    EXPECT_EQ(text.rfind("GET /data/fragments/DWPLoginTracking -> HTTP 302: Weiterleitung wird nicht verfolgt (Ziel http://127.0.0.1:", 0), 0u) << text;
    EXPECT_EQ(beim_ziel, 0);
}

}  // namespace
}  // namespace nimbo
