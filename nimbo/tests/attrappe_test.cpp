// The API imitation over real HTTP on loopback: sign-in, the filter grammar, sorting, paging with
// both page bases, columns, the switches (403, 503, 401), object creation and the request log.
#include "nimbo/attrappe/attrappe.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "core/json.h"
#include "testhilfe/testhilfe.h"

namespace nimbo {
namespace {

namespace json = boost::json;

// The path ends in a slash, and the sign-in test cuts it off again to show that both spellings
// reach the same handler. Joining a name to this constant would therefore address another path.
const std::string TOKEN_PFAD = "/m42Services/api/ApiToken/GenerateAccessTokenFromApiToken/";
const std::string FRAGMENTE = "/m42Services/api/data/fragments/";

// Percent-encodes a query value byte by byte and leaves only the unreserved URL characters as they
// are. A space becomes "%20" and not "+", a quote "%27", and a UTF-8 letter one triple per byte.
// The request log test compares raw queries with exactly this spelling, in upper-case hex.
std::string kodiert(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string aus;
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative: std::isalnum is undefined
        // for such values, and the shift below would give an index outside HEX.
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            aus += c;
        } else {
            aus += '%';
            // High half first: the space 0x20 gives 2 and 0, hence "%20"; "=" is 0x3D and gives
            // "%3D".
            aus += HEX[u >> 4];
            aus += HEX[u & 0xF];
        }
    }
    return aus;
}

// as_object throws when the text is valid JSON of another kind, so a mistyped sample row stops the
// test instead of turning into an empty row.
Zeile zeile(std::string_view json_text) { return core::json_lesen(json_text).as_object(); }

// A small table of rows whose fields exercise texts, integers, booleans, nulls and time stamps.
Datenbestand kleine_daten() {
    Datenbestand d;
    // The gaps matter as much as the values: row 5 has no Name and holds Zahl as a text, row 3 has
    // a null Leer, only row 4 brings its own DisplayString and only row 1 has Feld-X. The expected
    // ID lists of the filter, sort, paging and column tests are worked out from these rows and
    // their order, so a changed row means going through those tables again.
    d["Probe"] = {
        zeile(R"({"ID":"1","Name":"a","Zahl":1,"Zeit":"2026-09-30T23:59:59","Feld-X":"y","Aktiv":true})"),
        zeile(R"({"ID":"2","Name":"b","Zahl":9,"Zeit":"2026-10-01T00:00:00","Aktiv":false})"),
        zeile(R"({"ID":"3","Name":"b","Zahl":10,"Zeit":"2026-10-02T08:00:00","Leer":null})"),
        zeile(R"({"ID":"4","Name":"O'Brien","Zahl":-3,"Zeit":"2026-10-03T08:00:00","DisplayString":"Anzeige"})"),
        zeile(R"({"ID":"5","Zahl":"7","Zeit":"2026-10-04T08:00:00"})"),
    };
    return d;
}

// Each test calls starten() first, which creates server and client, then anmelden() where a valid
// token is needed, and only then sends requests. Before starten() both pointers are null.
class AttrappeTest : public ::testing::Test {
protected:
    // May be called again within a test, as the paging loops do: the new server replaces the old
    // one together with its data, log and issued tokens, so anmelden() has to follow each time.
    void starten(AttrappeEinstellungen e) {
        mock_ = std::make_unique<Attrappe>(std::move(e));
        mock_->start();
        // The port is read from the running server, so this comes after start(). A client kept
        // from an earlier call would still address the earlier server's port.
        http_ = std::make_unique<httplib::Client>("127.0.0.1", mock_->port());
    }
    void starten() {
        AttrappeEinstellungen e;
        e.daten = kleine_daten();
        starten(std::move(e));
    }

    // Returns the plain result without judging it, so that tests can also look at refused
    // sign-ins. The API token travels in the Authorization header and the body stays empty.
    httplib::Result anmeldung(const std::string& token, const std::string& pfad = TOKEN_PFAD) {
        return http_->Post(pfad, {{"Authorization", "Bearer " + token}}, "", "application/json");
    }
    // Exchanges the API token for an access token and keeps it for later requests. ASSERT_TRUE
    // leaves only this helper and not the calling test. A refused sign-in has the body "null", on
    // which as_object throws.
    void anmelden() {
        auto r = anmeldung(mock_->api_token());
        ASSERT_TRUE(r);
        access_ = core::json_lesen(r->body).as_object().at("RawToken").as_string().c_str();
    }
    // Sends whatever access_ holds at the moment, also an invented or forgotten token. The path
    // goes out as given, so the caller encodes it.
    httplib::Result get(const std::string& pfad) { return http_->Get(pfad, {{"Authorization", "Bearer " + access_}}); }
    // GET of a data definition with the query members in this order, each value encoded.
    httplib::Result lesen(const std::string& dd, const std::vector<std::pair<std::string, std::string>>& query = {}) {
        std::string pfad = FRAGMENTE + dd;
        // The pairs pagesize=2 and where=Name = 'a b' become
        // "?pagesize=2&where=Name%20%3D%20%27a%20b%27". Names are not encoded, and the order is
        // kept because the log test compares the query as text.
        for (std::size_t i = 0; i < query.size(); ++i)
            pfad += (i ? "&" : "?") + query[i].first + "=" + kodiert(query[i].second);
        return get(pfad);
    }
    // The IDs of the answered rows, in answer order.
    std::vector<std::string> ids(const std::string& dd, const std::vector<std::pair<std::string, std::string>>& query) {
        // A function with a return value cannot use the ASSERT macros, so failures are noted with
        // EXPECT and the early returns keep a missing result from being dereferenced.
        auto r = lesen(dd, query);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << r->body;
        std::vector<std::string> aus;
        // An error answer is an object with a message and not a list; as_array below would throw
        // on it and hide the status already reported.
        if (r->status != 200) return aus;
        json::value antwort = core::json_lesen(r->body);
        for (const auto& z : antwort.as_array()) aus.push_back(json::value_to<std::string>(z.at("ID")));
        return aus;
    }

    // Members are destroyed in reverse order, so the client goes before the server it is connected
    // to.
    std::unique_ptr<Attrappe> mock_;
    std::unique_ptr<httplib::Client> http_;
    std::string access_;
};

using Ids = std::vector<std::string>;

// A refused sign-in is no HTTP error here: it answers 200 with the JSON value null. Client code
// that looks at the status alone would take it for a success.
TEST_F(AttrappeTest, SignInIssuesAccessTokenOnlyForTheRightApiToken) {
    starten();
    auto falsch = anmeldung("falsches-token");
    ASSERT_TRUE(falsch);
    EXPECT_EQ(falsch->status, 200);
    EXPECT_EQ(falsch->body, "null");
    // This overload sends no headers of the caller's, so it covers the missing Authorization
    // header, which is answered like a wrong token.
    auto ohne = http_->Post(TOKEN_PFAD, "", "application/json");
    ASSERT_TRUE(ohne);
    EXPECT_EQ(ohne->body, "null");
    // Refused sign-ins must leave nothing in the set of remembered tokens; at the end of the test
    // it holds exactly the one that was issued.
    EXPECT_TRUE(mock_->access().empty());

    // The trailing slash of the sign-in path does not matter.
    auto ok = anmeldung(mock_->api_token(), TOKEN_PFAD.substr(0, TOKEN_PFAD.size() - 1));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->get_header_value("Content-Type"), "application/json");
    auto antwort = core::json_lesen(ok->body).as_object();
    std::string token = antwort.at("RawToken").as_string().c_str();
    EXPECT_EQ(antwort.at("ValidTo"), "2099-01-01T00:00:00Z");
    // Seven characters for "ACCESS-" and 32 hex digits. The length is checked first because a
    // search starting at position 7 of a shorter text finds nothing and would let the digit check
    // pass.
    ASSERT_EQ(token.size(), 7u + 32u);
    EXPECT_EQ(token.substr(0, 7), "ACCESS-");
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef", 7), std::string::npos) << token;
    EXPECT_EQ(mock_->access(), std::set<std::string>{token});
}

TEST_F(AttrappeTest, RequestsWithoutRememberedAccessTokenGet401) {
    starten();
    // The right prefix is not enough: the token has to be one that the server has issued and still
    // remembers.
    access_ = "ACCESS-erfunden";
    auto r = lesen("Probe");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    // Creating objects is guarded in the same way, and the refusal comes before anything is noted,
    // as the empty list below shows.
    auto post = http_->Post("/m42Services/api/data/objects/Probe", {{"Authorization", "Bearer x"}}, "{}",
                            "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 401);
    EXPECT_TRUE(mock_->angelegt().empty());

    anmelden();
    EXPECT_EQ(ids("Probe", {}).size(), 5u);
    // The server drops its tokens while the client keeps sending the same one, so a request that
    // has just worked now gets 401, as with a session that has ended.
    mock_->access_vergessen();
    EXPECT_EQ(lesen("Probe")->status, 401);
}

TEST_F(AttrappeTest, RejectsTheFirstRequestsWith401WhenAsked) {
    AttrappeEinstellungen e;
    e.daten = kleine_daten();
    // The sign-in does not use up this counter: the first read after it still gets 401. The token
    // stays valid meanwhile, so the second read succeeds without a new sign-in.
    e.ablehnen_bei_ersten = 1;
    starten(std::move(e));
    anmelden();
    EXPECT_EQ(lesen("Probe")->status, 401);
    EXPECT_EQ(lesen("Probe")->status, 200);
}

TEST_F(AttrappeTest, UnknownDefinitionsAndPaths) {
    starten();
    anmelden();
    auto r = lesen("Gibtsnicht");
    ASSERT_TRUE(r);
    // A well-formed but unknown definition answers 500 with a message, whereas 404 is kept for
    // paths that fit no route. Clients have to tell the two apart.
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->body, R"({"Message": "Data Definition not found"})");
    EXPECT_EQ(get("/m42Services/api/data/other/Probe")->status, 404);
    // The decoded name would contain a space. Such a name does not count as a definition at all,
    // hence 404 and not the 500 of an unknown one.
    EXPECT_EQ(get(FRAGMENTE + "Pro%20be")->status, 404);
    auto post = http_->Post("/m42Services/api/data/irgendwas", {{"Authorization", "Bearer " + access_}}, "{}",
                            "application/json");
    EXPECT_EQ(post->status, 404);
    EXPECT_EQ(post->get_header_value("Content-Type"), "application/json");
}

TEST_F(AttrappeTest, FilterGrammar) {
    starten();
    anmelden();
    // Expected IDs stand in storage order, since no sort is asked. Some results need a second
    // look: "Zeit < '2026-10-01'" leaves out row 2, because the bare date is a prefix of its time
    // and so the smaller text; "Zahl < '2'" finds 10, because "10" sorts before "2"; "Zahl > 5"
    // skips row 5, whose 7 is a text. LIKE 'B' finds "b", so LIKE ignores case.
    const std::pair<const char*, Ids> faelle[] = {
        {"", {"1", "2", "3", "4", "5"}},
        {"Name = 'b'", {"2", "3"}},
        {"  [Name]='a'  ", {"1"}},
        {"Zeit >= '2026-10-01T00:00:00' AND Name = 'b'", {"2", "3"}},
        {"Zeit >= '2026-10-01T00:00:00' and Name = 'b' AND Zahl > 9", {"3"}},
        {"Zeit < '2026-10-01'", {"1"}},
        // Integers compare numerically, and not with texts.
        {"Zahl > 5", {"2", "3"}},
        {"Zahl <= 1", {"1", "4"}},
        {"Zahl >= -3", {"1", "2", "3", "4"}},
        {"Zahl = 7", {}},
        // A text literal compares with the text form of the value.
        {"Zahl = '7'", {"5"}},
        {"Zahl < '2'", {"1", "3", "4"}},
        {"Name = 'O''Brien'", {"4"}},
        {"Name = b", {"2", "3"}},
        {"Feld-X = 'y'", {"1"}},
        {"Aktiv = 1", {"1"}},
        {"Aktiv = 'True'", {"1"}},
        // A missing field and a null value fail every condition.
        {"Fehlt = 1", {}},
        {"Leer = 'None'", {}},
        {"Name IN ('a', 'O''Brien')", {"1", "4"}},
        {"Zahl in (1,10, 99)", {"1", "3"}},
        {"Name IN (a b)", {"1", "2", "3"}},
        {"NameIN('a')", {"1"}},
        {"Name IN ()", {}},
        // OR and LIKE, whose "%" and quotes travel percent-encoded like every other character.
        {"Name LIKE 'o''%' OR Zahl = 1", {"1", "4"}},
        {"Name = 'a AND b' OR (Zahl > 9 AND Name LIKE 'B')", {"3"}},
    };
    for (const auto& [where, erwartet] : faelle)
        EXPECT_EQ(ids("Probe", {{"where", where}}), erwartet) << where;
}

TEST_F(AttrappeTest, FilterOutsideTheGrammarIsRefusedWithTheCondition) {
    starten();
    anmelden();
    // The second member is the part quoted in the message: the failing condition alone where the
    // filter splits at AND, otherwise the whole filter, as with the dangling OR.
    const std::pair<const char*, const char*> faelle[] = {
        {"Name = 'a' AND Zahl ~ 3", "Zahl ~ 3"},
        {"Name = 'a' OR", "Name = 'a' OR"},
        {"Name IN 'a'", "Name IN 'a'"},
        {"= 3", "= 3"},
    };
    for (const auto& [where, bedingung] : faelle) {
        auto r = lesen("Probe", {{"where", where}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500) << where;
        // The message is compared as a whole, so the condition must come back with its spaces and
        // quotes unchanged.
        EXPECT_EQ(json::value_to<std::string>(core::json_lesen(r->body).at("Message")),
                  std::string("Attrappe versteht den Filter nicht: ") + bedingung);
    }
}

TEST_F(AttrappeTest, SortsByTextFormOfTheFirstField) {
    starten();
    anmelden();
    // The names compare by character code, so "O'Brien" stands before "a". Descending order does
    // not simply reverse the ascending one: rows 2 and 3 share the name "b" and stay 2, 3 both
    // ways. An empty sort leaves the storage order.
    const std::pair<const char*, Ids> faelle[] = {
        {"ID asc", {"1", "2", "3", "4", "5"}},
        {"ID DESC", {"5", "4", "3", "2", "1"}},
        // Text form: "-3" < "1" < "10" < "7" < "9".
        {"Zahl", {"4", "1", "3", "5", "2"}},
        // A missing name counts as empty and comes first; equal keys keep their order.
        {"Name asc", {"5", "4", "1", "2", "3"}},
        {"Name desc", {"2", "3", "1", "4", "5"}},
        {"  Name   Desc , ID asc", {"2", "3", "1", "4", "5"}},
        {"", {"1", "2", "3", "4", "5"}},
    };
    for (const auto& [sort, erwartet] : faelle) EXPECT_EQ(ids("Probe", {{"sort", sort}}), erwartet) << sort;
}

// The five rows of kleine_daten in pages, by the imitation's page base and overlap.
TEST_F(AttrappeTest, PagesByBaseAndOverlap) {
    // Size and page are kept as texts because they go into the query unchanged, which also allows
    // numbers at the limits of 64 bits.
    struct Fall {
        int seitenbasis, ueberlappung;
        const char* groesse;   // pagesize
        const char* seite;     // pagenumber; nullptr: not asked, the first page
        Ids erwartet;
    };
    // The expected rows follow from start = (page - base) x (size - overlap), not below zero. Base
    // 1, size 2, page 2 starts at index 2 and gives rows 3 and 4. Overlap 1 makes the step 1, so
    // page 4 starts at index 4 and has only row 5. Overlap 2 makes the step 0, so even page 7
    // starts at the first row and a client waiting for an empty page would wait for ever.
    const Fall faelle[] = {
        // Pages count from zero by default.
        {0, 0, "2", "0", {"1", "2"}},
        {0, 0, "2", "1", {"3", "4"}},
        {0, 0, "2", "2", {"5"}},
        {0, 0, "2", "3", {}},
        {0, 0, "2", nullptr, {"1", "2"}},
        {0, 0, "0", nullptr, {}},
        // Page base one answers pages zero and one alike.
        {1, 0, "2", "0", {"1", "2"}},
        {1, 0, "2", "1", {"1", "2"}},
        {1, 0, "2", "2", {"3", "4"}},
        {1, 0, "2", nullptr, {"1", "2"}},
        // Page numbers at the ends of the integer range: before the first page, far behind the last.
        {1, 0, "2", "-9223372036854775808", {"1", "2"}},
        {1, 0, "2", "9223372036854775807", {}},
        // An overlap repeats rows across pages.
        {0, 1, "2", "0", {"1", "2"}},
        {0, 1, "2", "1", {"2", "3"}},
        {0, 1, "2", "2", {"3", "4"}},
        {0, 1, "2", "3", {"4", "5"}},
        {0, 1, "2", "4", {"5"}},
        {0, 1, "2", "5", {}},
        // An overlap of a whole page repeats the first page.
        {0, 2, "2", "0", {"1", "2"}},
        {0, 2, "2", "1", {"1", "2"}},
        {0, 2, "2", "7", {"1", "2"}},
    };
    // Base and overlap are settings of the server, so every case starts its own and signs in to
    // it.
    for (const Fall& f : faelle) {
        AttrappeEinstellungen e;
        e.daten = kleine_daten();
        e.seitenbasis = f.seitenbasis;
        e.ueberlappung = f.ueberlappung;
        starten(std::move(e));
        anmelden();
        std::vector<std::pair<std::string, std::string>> query = {{"pagesize", f.groesse}};
        // Leaving the member out is a case of its own, and a null pointer must not reach the
        // std::string in the pair.
        if (f.seite) query.emplace_back("pagenumber", f.seite);
        EXPECT_EQ(ids("Probe", query), f.erwartet) << "Basis " << f.seitenbasis << ", Ueberlappung " << f.ueberlappung
                                                   << ", Groesse " << f.groesse << ", Seite " << (f.seite ? f.seite : "-");
    }
}

TEST_F(AttrappeTest, PagingFollowsFilterAndSort) {
    starten();
    anmelden();
    // Zahl > 0 keeps rows 1, 2 and 3, as row 4 is negative and row 5 holds a text. Sorted
    // downwards they are 3, 2, 1, and the second page of two has just row 1. Paging before
    // filtering or sorting would give other rows.
    EXPECT_EQ(ids("Probe", {{"where", "Zahl > 0"}, {"sort", "ID desc"}, {"pagesize", "2"}, {"pagenumber", "1"}}),
              (Ids{"1"}));
    // A page size that is no number is the client's mistake and gets 400, unlike a filter outside
    // the grammar, which gets 500.
    EXPECT_EQ(lesen("Probe", {{"pagesize", "zwei"}})->status, 400);
}

TEST_F(AttrappeTest, OverlapServesEveryRow) {
    struct Fall {
        int anzahl, groesse, ueberlappung;
    };
    // Rows, page size and overlap. In every case the overlap is smaller than the page, so each
    // page moves on by at least one row; 11/4/3 moves by exactly one.
    const Fall faelle[] = {{11, 4, 3}, {11, 4, 1}, {12, 4, 2}, {7, 3, 1}, {5, 5, 4}, {3, 4, 3}, {9, 4, 0}, {1, 2, 1}};
    for (const Fall& f : faelle) {
        AttrappeEinstellungen e;
        for (int i = 0; i < f.anzahl; ++i) e.daten["Dinge"].push_back(zeile(R"({"ID":")" + std::to_string(i) + R"("})"));
        e.ueberlappung = f.ueberlappung;
        starten(std::move(e));
        anmelden();
        const std::string fall = std::to_string(f.anzahl) + "/" + std::to_string(f.groesse) + "/" + std::to_string(f.ueberlappung);
        std::set<std::string> gesehen;
        Ids vorige;
        // With a step of at least one row, page number f.anzahl starts behind the last row. The
        // bound is therefore enough to reach the empty page and still ends the loop if none comes.
        for (int seite = 0; seite <= f.anzahl; ++seite) {
            Ids jetzt = ids("Dinge", {{"pagesize", std::to_string(f.groesse)}, {"pagenumber", std::to_string(seite)}});
            if (jetzt.empty()) break;
            // A page after a full one begins with the last rows of that page.
            if (seite > 0 && vorige.size() == static_cast<std::size_t>(f.groesse)) {
                // Fatal, because the iterator ranges below would otherwise run past the end of a
                // shorter page.
                ASSERT_GE(jetzt.size(), static_cast<std::size_t>(f.ueberlappung)) << fall << " Seite " << seite;
                // For 11/4/3 page 0 holds 0 to 3 and page 1 holds 1 to 4: the first three of the
                // new page are the last three of the old one.
                EXPECT_EQ(Ids(jetzt.begin(), jetzt.begin() + f.ueberlappung), Ids(vorige.end() - f.ueberlappung, vorige.end()))
                    << fall << " Seite " << seite;
            }
            gesehen.insert(jetzt.begin(), jetzt.end());
            vorige = jetzt;
        }
        // The set counts repeated rows once, so its size equals the number of rows only if no page
        // boundary has skipped one.
        EXPECT_EQ(gesehen.size(), static_cast<std::size_t>(f.anzahl)) << fall;
    }
}

TEST_F(AttrappeTest, AnswersRequestedColumnsWithIdAndDisplayString) {
    starten();
    anmelden();
    // One value covers brackets, an alias with AS in either case, surplus spaces, an empty entry
    // between two commas, which is dropped, and a field that no row has.
    auto r = lesen("Probe", {{"columns", " [Feld-X] AS Kurz, Zahl,, Fehlt , Name as  N "}, {"sort", "ID asc"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    auto zeilen = core::json_lesen(r->body).as_array();
    ASSERT_EQ(zeilen.size(), 5u);
    // ID and DisplayString come first although nobody asked for them, then the columns in the
    // order asked, under their aliases. Row 1 has no DisplayString, so its Name "a" stands in; row
    // 4 shows its own, and row 5, with neither, an empty text.
    EXPECT_EQ(core::json_text(zeilen[0]),
              R"({"ID": "1", "DisplayString": "a", "Kurz": "y", "Zahl": 1, "Fehlt": null, "N": "a"})");
    EXPECT_EQ(zeilen[3].at("DisplayString"), "Anzeige");
    EXPECT_EQ(zeilen[4].at("DisplayString"), "");
    EXPECT_TRUE(zeilen[4].at("Kurz").is_null());

    // Without a columns member a row is reduced to ID and DisplayString; the other fields are not
    // sent, although the filter can use them.
    auto ohne = lesen("Probe", {{"where", "ID = '2'"}});
    EXPECT_EQ(ohne->body, R"([{"ID": "2", "DisplayString": "b"}])");
}

TEST_F(AttrappeTest, ForbiddenNamesAnswer403) {
    AttrappeEinstellungen e;
    e.daten = kleine_daten();
    // "Probe" exists in the data and "Geheim" does not. A check for existence made first would
    // answer 500 for the latter.
    e.verboten = {"Probe", "Geheim"};
    starten(std::move(e));
    anmelden();
    EXPECT_EQ(lesen("Probe")->status, 403);
    // Refused before the existence check.
    EXPECT_EQ(lesen("Geheim")->status, 403);
    auto post = http_->Post("/m42Services/api/data/objects/Geheim", {{"Authorization", "Bearer " + access_}},
                            R"({"A": 1})", "application/json");
    EXPECT_EQ(post->status, 403);
    EXPECT_TRUE(mock_->angelegt().empty());
}

TEST_F(AttrappeTest, FirstGetRequestsFailWith503BeforeTheAccessCheck) {
    AttrappeEinstellungen e;
    e.daten = kleine_daten();
    e.fehler_bei_ersten = 2;
    e.retry_after = "7";
    starten(std::move(e));
    // With an invented token the answer would be 401 if access were checked first, so the 503
    // below shows the order of the two checks.
    access_ = "ACCESS-erfunden";
    auto erste = lesen("Probe");
    ASSERT_TRUE(erste);
    EXPECT_EQ(erste->status, 503);
    EXPECT_EQ(erste->get_header_value("Retry-After"), "7");
    // The sign-in is a POST and does not use up the switch.
    anmelden();
    // The second and last GET that the switch covers. Had the sign-in counted, this one would
    // already get 200.
    auto zweite = lesen("Probe");
    EXPECT_EQ(zweite->status, 503);
    auto dritte = lesen("Probe");
    EXPECT_EQ(dritte->status, 200);
    EXPECT_FALSE(dritte->has_header("Retry-After"));

    // Any GET path counts; without a configured value no Retry-After is sent.
    AttrappeEinstellungen ohne;
    ohne.fehler_bei_ersten = 1;
    Attrappe zweite_attrappe(std::move(ohne));
    // start() returns the base URL, which the client takes in place of host and port.
    httplib::Client c(zweite_attrappe.start());
    auto r = c.Get("/irgendwo");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_FALSE(r->has_header("Retry-After"));
    // Once the switch is used up, the access check answers. It comes before the path check, as an
    // unknown path without a token gets 401 and not 404.
    EXPECT_EQ(c.Get("/irgendwo")->status, 401);

    // The counter can be set while the server runs and applies to the requests that follow, not to
    // those already served.
    mock_->setze_fehler_bei_ersten(1);
    EXPECT_EQ(lesen("Probe")->status, 503);
    EXPECT_EQ(lesen("Probe")->status, 200);
}

TEST_F(AttrappeTest, PostCreatesAndNotesObjects) {
    starten();
    anmelden();
    // Built after the sign-in, because it copies the token that access_ holds at this point.
    httplib::Headers kopf = {{"Authorization", "Bearer " + access_}};
    auto r = http_->Post("/m42Services/api/data/objects/ZELTA_tarvik", kopf,
                         R"({"ZELTA_tarvikBefund": {"ZELTA_Ampel": "Gelb"}, "ID": "alt"})", "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    std::string id = core::json_lesen(r->body).as_string().c_str();
    // The form of a version 4 UUID: 36 characters with the dashes, and the version digit at index
    // 14, behind the groups of eight and four and their dashes.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');

    // An empty body counts as an empty object, so the new row consists of its ID alone.
    auto leer = http_->Post("/m42Services/api/data/objects/ZELTA_tarvik", kopf, "", "application/json");
    ASSERT_EQ(leer->status, 200);
    std::string id2 = core::json_lesen(leer->body).as_string().c_str();
    EXPECT_NE(id, id2);

    auto angelegt = mock_->angelegt();
    ASSERT_EQ(angelegt.size(), 2u);
    EXPECT_EQ(angelegt[0].klasse, "ZELTA_tarvik");
    // The body brought the ID "alt"; the row must carry the one the server made, which is also the
    // one it answered.
    EXPECT_EQ(angelegt[0].zeile.at("ID"), json::value(id));
    EXPECT_EQ(angelegt[0].zeile.at("ZELTA_tarvikBefund").at("ZELTA_Ampel"), "Gelb");
    EXPECT_EQ(core::json_text(angelegt[1].zeile), R"({"ID": ")" + id2 + "\"}");
    // The sample data have no such class, so the first POST has to add it to the data.
    EXPECT_EQ(mock_->daten().at("ZELTA_tarvik").size(), 2u);
    // Created rows are served like the others, and an object's fragment through its data
    // definition, under the object's id.
    EXPECT_EQ(ids("ZELTA_tarvik", {{"sort", ""}}), (Ids{id, id2}));
    // The first object has a member of this name, and its content is served as a row of its own.
    // The second object lacks it and gives no row.
    EXPECT_EQ(ids("ZELTA_tarvikBefund", {{"where", "ZELTA_Ampel = 'Gelb'"}}), (Ids{id}));

    EXPECT_EQ(http_->Post("/m42Services/api/data/objects/ZELTA_tarvik", kopf, "{kaputt", "application/json")->status,
              400);
    // The body that could not be parsed is neither noted nor stored; the two objects from before
    // remain.
    EXPECT_EQ(mock_->angelegt().size(), 2u);
}

TEST_F(AttrappeTest, PutChangesTheObjectWithTheGivenId) {
    starten();
    anmelden();
    httplib::Headers kopf = {{"Authorization", "Bearer " + access_}};
    // The object is found by the ID in the body; the path names only the class. Row 2 of the
    // sample stands at index 1, where the new name is checked.
    auto r = http_->Put("/m42Services/api/data/objects/Probe", kopf, R"({"ID": "2", "Name": "neu"})",
                        "application/json");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(mock_->daten().at("Probe")[1].at("Name"), "neu");
    EXPECT_EQ(http_->Put("/m42Services/api/data/objects/Probe", kopf, R"({"ID": "99"})", "application/json")->status,
              404);
}

// Members the object did not have grow it, which moves its members; the answer still names the
// object's id. The row lives in the default heap, as the sample data do, so that a sanitizer
// build sees storage the object gives up.
TEST_F(AttrappeTest, PutAddsNewMembersAndAnswersWithTheId) {
    AttrappeEinstellungen e;
    e.daten["Probe"] = {Zeile{{"ID", "1"}}, Zeile{{"ID", "2"}, {"Name", "b"}}};
    starten(std::move(e));
    anmelden();
    httplib::Headers kopf = {{"Authorization", "Bearer " + access_}};
    // The body spells the member "Id" while the row has "ID". Both must lead to the same object,
    // whose ID is unchanged afterwards.
    std::string body = R"({"Id": "2")";
    // Adds Neu0 to Neu19, each with its own number as value, so that the last one checked below
    // must be 19.
    for (int i = 0; i < 20; ++i) body += ", \"Neu" + std::to_string(i) + "\": " + std::to_string(i);
    body += "}";
    auto r = http_->Put("/m42Services/api/data/objects/Probe", kopf, body, "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    // The answer is the ID as a JSON string, so the quotes are part of the body.
    EXPECT_EQ(r->body, "\"2\"");
    // Kept in a variable because the reference taken below points into it and must not outlive it.
    const Datenbestand daten = mock_->daten();
    const auto& zeile = daten.at("Probe")[1];
    EXPECT_EQ(zeile.at("ID"), "2");
    EXPECT_EQ(zeile.at("Name"), "b");
    EXPECT_EQ(zeile.at("Neu19"), 19);
}

TEST_F(AttrappeTest, LogsEveryRequestWithPathQueryAndHeaders) {
    AttrappeEinstellungen e;
    e.daten = kleine_daten();
    e.fehler_bei_ersten = 1;
    starten(std::move(e));
    anmelden();
    // The same request twice: the first meets the switch and gets 503, the second is served. The
    // log must show both, as a client's retries are counted by it.
    lesen("Probe", {{"pagesize", "2"}, {"where", "Name = 'a b'"}, {"pagenumber", "0"}});
    lesen("Probe", {{"pagesize", "2"}, {"where", "Name = 'a b'"}, {"pagenumber", "0"}});
    http_->Post("/m42Services/api/data/objects/Neu?x=1", {{"Authorization", "Bearer " + access_}}, "{}",
                "application/json");
    get("/m42Services/api/data/fragments/Probe");
    // The short form carries the query for GET requests only; the "?x=1" of the POST appears just
    // in the details.
    const std::vector<std::string> erwartet = {
        "POST " + TOKEN_PFAD,
        "GET /m42Services/api/data/fragments/Probe?pagesize=2&where=Name%20%3D%20%27a%20b%27&pagenumber=0",
        "GET /m42Services/api/data/fragments/Probe?pagesize=2&where=Name%20%3D%20%27a%20b%27&pagenumber=0",
        "POST /m42Services/api/data/objects/Neu",
        "GET /m42Services/api/data/fragments/Probe",
    };
    EXPECT_EQ(mock_->anfragen(), erwartet);

    auto details = mock_->anfragen_details();
    ASSERT_EQ(details.size(), 5u);
    // Header names are looked up without regard to case, here in lower case.
    EXPECT_EQ(details[0].kopf("authorization"), "Bearer " + mock_->api_token());
    EXPECT_EQ(details[1].kopf("Authorization"), "Bearer " + access_);
    EXPECT_EQ(details[1].query, "pagesize=2&where=Name%20%3D%20%27a%20b%27&pagenumber=0");
    EXPECT_EQ(details[3].query, "x=1");
    EXPECT_EQ(details[3].body, "{}");
    EXPECT_EQ(details[3].kopf("Content-Type"), "application/json");
    // The client never sent this header. A header that is not in the request reads as an empty
    // text.
    EXPECT_EQ(details[1].kopf("REMOTE_ADDR"), "");

    mock_->anfragen_leeren();
    EXPECT_TRUE(mock_->anfragen().empty());
}

TEST(Attrappe, StartsOnAFreeLoopbackPortAndStopsCleanly) {
    Attrappe a(kleine_daten());
    EXPECT_FALSE(a.laeuft());
    EXPECT_EQ(a.url(), "");
    std::string url = a.start();
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(a.port()));
    EXPECT_GT(a.port(), 0);
    // Starting a running imitation changes nothing and returns the same address.
    EXPECT_EQ(a.start(), url);

    Attrappe b;
    b.start();
    EXPECT_NE(a.port(), b.port());

    // A connection is kept for the next request, but a client that keeps it open holds up
    // stop() no longer than the idle time (1 s) after which the server closes it.
    httplib::Client haltend(url);
    haltend.set_keep_alive(true);
    auto r = haltend.Get("/");
    ASSERT_TRUE(r);
    EXPECT_NE(r->get_header_value("Connection"), "close");

    // Noted before the stop, so that the closed port can be tried afterwards.
    int port = a.port();
    const auto vor_stop = std::chrono::steady_clock::now();
    a.stop();
    // Three seconds leave room above the idle second on a slow machine, yet would expose a stop()
    // that waits for the client.
    EXPECT_LT(std::chrono::steady_clock::now() - vor_stop, std::chrono::seconds(3));
    a.stop();
    EXPECT_FALSE(a.laeuft());
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(1);
    // A result is false when there was no answer at all; any status, even an error, would make it
    // true.
    EXPECT_FALSE(c.Get("/"));
    // A stopped imitation starts again, with its data and log kept.
    a.start();
    httplib::Client d(a.url());
    EXPECT_EQ(d.Get("/")->status, 401);
    // One entry from before the stop and one from after the restart. The attempt in between
    // reached no server and left no trace.
    EXPECT_EQ(a.anfragen(), (std::vector<std::string>{"GET /", "GET /"}));
}

TEST(Attrappe, TokenIsASettingWithABuiltInDefault) {
    // Ten characters up to and including the dash at index 9, then 16 hex digits.
    EXPECT_EQ(STANDARD_TOKEN.size(), 26u);
    EXPECT_EQ(STANDARD_TOKEN[9], '-');
    EXPECT_EQ(std::string(STANDARD_TOKEN.substr(10)).find_first_not_of("0123456789abcdef"), std::string::npos);

    // The environment belongs to the whole process, and later tests in it read the same variable
    // through Attrappe, so the value found here has to be put back.
    const char* vorher = std::getenv("TARVIK_ATTRAPPE_TOKEN");
    // Copied, because setenv and unsetenv may invalidate the text getenv points to. Afterwards the
    // pointer serves only to tell an unset variable from an empty one.
    std::string gemerkt = vorher ? vorher : "";
    unsetenv("TARVIK_ATTRAPPE_TOKEN");
    EXPECT_EQ(attrappe_token(), STANDARD_TOKEN);
    // A value of blanks counts as not set; the next one shows that blanks around a real token are
    // cut off.
    setenv("TARVIK_ATTRAPPE_TOKEN", "   ", 1);
    EXPECT_EQ(attrappe_token(), STANDARD_TOKEN);
    setenv("TARVIK_ATTRAPPE_TOKEN", " eigenes-token-123 ", 1);
    EXPECT_EQ(attrappe_token(), "eigenes-token-123");
    EXPECT_EQ(Attrappe().api_token(), "eigenes-token-123");
    if (vorher)
        setenv("TARVIK_ATTRAPPE_TOKEN", gemerkt.c_str(), 1);
    else
        unsetenv("TARVIK_ATTRAPPE_TOKEN");
}

TEST(Attrappe, ServesOverTlsWithTheGivenCertificate) {
    const testhilfe::TempOrdner ordner("attrappe-tls");
    auto zertifikat = ordner / "zert.pem";
    auto schluessel = ordner / "schluessel.pem";
    // A self-signed certificate made for this run. The subjectAltName entry is needed because the
    // client connects to an IP address and checks it against the certificate, and -nodes leaves
    // the key without a passphrase, which nobody could type in here.
    const testhilfe::Ergebnis erzeugt = testhilfe::ausfuehren(
        "openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", schluessel.string(), "-out",
                             zertifikat.string()});
    ASSERT_TRUE(erzeugt.beendet_mit(0)) << erzeugt.fehler;
    AttrappeEinstellungen e;
    e.tls_zertifikat = zertifikat;
    e.tls_schluessel = schluessel;
    Attrappe a(std::move(e));
    std::string url = a.start();
    EXPECT_EQ(url, "https://127.0.0.1:" + std::to_string(a.port()));

    httplib::SSLClient mit_ca("127.0.0.1", a.port());
    // The certificate signed itself, so it also serves as the authority the client trusts; without
    // it the verification switched on below would fail.
    mit_ca.set_ca_cert_path(zertifikat.string().c_str());
    mit_ca.enable_server_certificate_verification(true);
    auto r = mit_ca.Post(TOKEN_PFAD, {{"Authorization", "Bearer " + a.api_token()}}, "", "application/json");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_NE(r->body.find("RawToken"), std::string::npos);

    AttrappeEinstellungen halb;
    halb.tls_zertifikat = ordner / "fehlt.pem";
    halb.tls_schluessel = schluessel;
    Attrappe kaputt(std::move(halb));
    // The missing certificate file shows up at start() and not in the constructor, and as an
    // exception, not as a server that falls back to plain HTTP.
    EXPECT_THROW(kaputt.start(), AttrappeFehler);
    a.stop();
}

}  // namespace
}  // namespace nimbo
