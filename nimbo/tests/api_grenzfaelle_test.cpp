// Edge cases of the API client that need no imitation over HTTP: addresses whose path or query
// holds "://", sign-in answers with unusable lifetimes, and creation answers whose id member is
// null or empty, served by an injected opener.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/fehler.h"
#include "core/zeit.h"
#include "nimbo/verbindung/api.h"
#include "testhilfe/testhilfe.h"

namespace nimbo {
namespace {

// Leaves out the second argument of basis_url, so these cases run with its default, unlike
// fehlertext_lokal, which passes true.
std::string fehlertext(const char* url) {
    return testhilfe::fehlertext<core::WertFehler>([&] { basis_url(url); });
}

TEST(BasisUrlGrenzen, SchemeOnlyAtTheStart) {
    const std::pair<const char*, const char*> gut[] = {
        {"firma.example/anmelden?weiter=https://anders.example", "https://firma.example"},
        {"firma.example:8443/pfad://x", "https://firma.example:8443"},
        {"firma.example?u=http://x", "https://firma.example"},
        {"https://firma.example/a?b=http://c", "https://firma.example"},
    };
    for (auto [url, basis] : gut) EXPECT_EQ(basis_url(url), basis) << url;

    const std::pair<const char*, const char*> schlecht[] = {
        {"/pfad?weiter=https://firma.example", "Ungueltige Matrix42-URL: https:///pfad?weiter=https://firma.example"},
        {"?x=https://firma.example", "Ungueltige Matrix42-URL: https://?x=https://firma.example"},
        {"https://", "Ungueltige Matrix42-URL: https://"},
        {"https://:8443", "Ungueltige Matrix42-URL: https://:8443"},
        {"https://nutzer@", "Ungueltige Matrix42-URL: https://nutzer@"},
        {"ftp://firma.example/x", "Nur https erlaubt (das Token darf nicht unverschluesselt uebertragen werden)."},
    };
    for (auto [url, text] : schlecht) EXPECT_EQ(fehlertext(url), text) << url;
}

// Returns the refusal text, or empty text when the address is accepted, so "" in the table below
// means valid. Only WertFehler is caught; another exception type escapes and fails the test.
std::string fehlertext_lokal(const std::string& url) {
    try {
        basis_url(url, true);
    } catch (const core::WertFehler& f) {
        return f.what();
    }
    return "";
}

// With http allowed for the machine itself, every other scheme is still refused before the HTTP
// library sees it, and a host must be one the request line can carry.
TEST(BasisUrlGrenzen, OnlyHttpsOrLoopbackHttpAndHostsOfHostNameCharacters) {
    const std::string nur_https = "Nur https erlaubt (das Token darf nicht unverschluesselt uebertragen werden).";
    // The scheme is matched regardless of case, and underscores, IPv4 and bracketed IPv6 hosts
    // pass, but not an IPv6 zone such as %eth0. A line break in a host would end the request's
    // header line early. When adding cases, note that a \x escape swallows all hex digits that
    // follow it, so the next character must not be one.
    const std::pair<std::string, std::string> faelle[] = {
        {"ftp://localhost", nur_https},
        {"file://localhost/etc/passwd", nur_https},
        {"gopher://127.0.0.1:70", nur_https},
        {"HTTP://localhost:8080", ""},
        {"http://[::1]", ""},
        {"https://fir ma.example", "Ungueltige Matrix42-URL: https://fir ma.example"},
        {"https://firma\x01.example", "Ungueltige Matrix42-URL: https://firma\x01.example"},
        {"https://firma\r\nHost: x", "Ungueltige Matrix42-URL: https://firma\r\nHost: x"},
        // Invalid UTF-8 is repaired in the message, which goes to the console.
        {"https://firma\xC3.example", "Ungueltige Matrix42-URL: https://firma\xEF\xBF\xBD.example"},
        {"https://m\xC3\xBCller.example", "Ungueltige Matrix42-URL: https://m\xC3\xBCller.example"},
        {"https://-firma.example", "Ungueltige Matrix42-URL: https://-firma.example"},
        {"https://[::1%eth0]", "Ungueltige Matrix42-URL: https://[::1%eth0]"},
        {"https://[fe80::1]:8443", ""},
        {"https://10.0.0.7", ""},
        {"https://intern_host.firma.example", ""},
    };
    for (const auto& [url, text] : faelle) EXPECT_EQ(fehlertext_lokal(url), text) << url;
}

TEST(AblaufAusGrenzen, UnusableLifeTimeFallsBackToExpiresIn) {
    // Passed in as the present time, so the expected expiries do not depend on the clock.
    const core::Zeitpunkt jetzt = core::iso_lesen("2026-01-01T00:00:00");
    // The expiry lies 60 seconds before the end of the lifetime: 3600 seconds give 3540.
    const std::optional<core::Zeitpunkt> stunde = jetzt + std::chrono::seconds(3540);
    // ExpiresIn is consulted only when LifeTime is unusable: of the wrong type, empty, not
    // numeric, zero or negative. A LifeTime of 600 therefore wins over 3600 and gives 540 seconds.
    // ExpiresIn itself must be a number; false or a text leaves the token without a known expiry.
    const std::pair<const char*, std::optional<core::Zeitpunkt>> faelle[] = {
        {R"({"LifeTime": false, "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": true, "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": [], "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": {}, "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": [600], "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": null, "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": "", "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": "bald", "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": -5, "ExpiresIn": 3600})", stunde},
        {R"({"LifeTime": 0.0, "ExpiresIn": 3600})", stunde},
        // A usable LifeTime decides, also when it is a numeric text, which gives no expiry.
        {R"({"LifeTime": 600, "ExpiresIn": 3600})", jetzt + std::chrono::seconds(540)},
        {R"({"LifeTime": "3600", "ExpiresIn": 3600})", std::nullopt},
        {R"({"LifeTime": " 1.5e3 ", "ExpiresIn": 3600})", std::nullopt},
        {R"({"LifeTime": false, "ExpiresIn": false})", std::nullopt},
        {R"({"LifeTime": false, "ExpiresIn": "3600"})", std::nullopt},
    };
    for (const auto& [antwort, erwartet] : faelle)
        EXPECT_EQ(ablauf_aus(boost::json::parse(antwort), jetzt), erwartet) << antwort;
}

// A token whose expiry has passed is replaced before the next request, and only then: the
// expiry lies a minute before the end of the answer's lifetime.
TEST(AblaufGrenzen, SignsInAgainOnceTheExpiryHasPassed) {
    // The client's clock reads this variable by reference, so adding to it below moves time on
    // without waiting. With a lifetime of 600 seconds the first token expires at 08:09:00.
    core::Zeitpunkt jetzt = core::iso_lesen("2026-03-01T08:00:00");
    int anmeldungen = 0;
    std::vector<std::string> zugaenge;
    QuellOptionen o;
    o.url = "https://firma.example";
    o.token = token_von(Geheimnis("api-token-ablauf-1"));
    o.uhr = [&jetzt] { return jetzt; };
    // Plays both server roles: an address containing the token path counts as a sign-in and hands
    // out a numbered token, and everything else is a data request whose Authorization value is
    // recorded.
    o.opener = [&](const HttpAnfrage& anfrage, double) {
        if (anfrage.url.find(TOKEN_PFAD) != std::string::npos) {
            ++anmeldungen;
            return HttpAntwort{200, R"({"RawToken": "zugang-ablauf-)" + std::to_string(anmeldungen) +
                                        R"(", "LifeTime": 600})", {}};
        }
        for (const auto& [name, wert] : anfrage.kopfzeilen)
            if (name == "Authorization") zugaenge.push_back(wert);
        return HttpAntwort{200, "[]", {}};
    };
    ApiQuelle q(o);
    q.alle("SPSDing");
    EXPECT_EQ(anmeldungen, 1);
    // 08:08:59, one second before the expiry, so the first token is still used.
    jetzt += std::chrono::seconds(539);
    q.alle("SPSDing");
    EXPECT_EQ(anmeldungen, 1);
    // Exactly 08:09:00: the moment of expiry already counts as passed, so the next read signs in
    // again.
    jetzt += std::chrono::seconds(1);
    q.alle("SPSDing");
    EXPECT_EQ(anmeldungen, 2);
    // One data request per read, and a guard for the indexing below.
    ASSERT_EQ(zugaenge.size(), 3u);
    EXPECT_EQ(zugaenge[1], zugaenge[0]);
    EXPECT_NE(zugaenge[2], zugaenge[0]);
    // The number in the token shows that the request carries the newly issued one, not merely a
    // different header.
    EXPECT_NE(zugaenge[2].find("zugang-ablauf-2"), std::string::npos) << zugaenge[2];
}

TEST(ObjektAnlegenGrenzen, NullOrEmptyIdCountsAsMissing) {
    // ID takes precedence over Id, but only with a usable value; null and empty text fall through
    // to the next member. A number is turned into text. A bare JSON string also counts as the id,
    // and quotes inside it are removed, so "\"c-3\"" yields c-3. An answer without an id, even an
    // empty body, gives empty text rather than an error.
    const std::pair<const char*, const char*> faelle[] = {
        {R"({"ID": "a-1", "Id": "b-2"})", "a-1"},
        {R"({"ID": null, "Id": "b-2"})", "b-2"},
        {R"({"ID": "", "Id": "b-2"})", "b-2"},
        {R"({"ID": null})", ""},
        {R"({"ID": "", "Id": null})", ""},
        {R"({"Id": 17})", "17"},
        {R"({})", ""},
        {R"("\"c-3\"")", "c-3"},
        {"null", ""},
        {"", ""},
    };
    for (const auto& [body, id] : faelle) {
        QuellOptionen o;
        o.url = "https://firma.example";
        o.token = token_von(Geheimnis("api-token-grenzfall-1"));
        // Creating an object is a write, so read-only mode has to be off for this client.
        o.nur_lesen = false;
        // The closure keeps its own std::string copy of the body and so does not depend on the
        // loop variable.
        o.opener = [body = std::string(body)](const HttpAnfrage& anfrage, double) {
            if (anfrage.url.find(TOKEN_PFAD) != std::string::npos)
                return HttpAntwort{200, R"({"RawToken": "zugang-grenzfall-1"})", {}};
            return HttpAntwort{200, body, {}};
        };
        ApiQuelle q(o);
        EXPECT_EQ(q.objekt_anlegen("SPSDing", {{"Name", "x"}}), id) << body;
    }
}

}  // namespace
}  // namespace nimbo
