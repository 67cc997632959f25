// `nimbo logs` on the built deliverable: the demo evaluation with its four files, the call log,
// planted tokens that must never be written anywhere, a tenant whose protocols fail, and the
// evaluation of an archive without any connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/datei.h"
#include "core/json.h"
#include "nimbo/tests/lieferung_lauf.h"
#include "nimbo/tests/lieferung_server.h"

namespace nimbo::testlauf {
namespace {

namespace fs = std::filesystem;

const char* const DATEIEN[] = {"ergebnis.json", "befunde-nimbo.json", "ereignisse.csv", "log-bericht.html"};

// Everything a run wrote below `ordner`, and its console, as one text to search.
std::string alles(const fs::path& ordner, const Lauf& l) {
    std::string text = l.aus + l.fehler;
    for (const auto& eintrag : fs::recursive_directory_iterator(ordner))
        if (eintrag.is_regular_file()) text += lesen(eintrag.path());
    return text;
}

const std::regex ZUSAMMENFASSUNG(
    R"(\d+ Eintraege: Fehler \d+, Warnungen \d+, Info \d+ - \d+ Befunde, \d+ Fehlerspitzen, \d+ fehlgeschlagene Anmeldungen, \d+ Workflow-Abbrueche)");

// The global configuration a run reads for its metadata; the hand-made tenants answer it
// properly, so that the protocol reads are what fails.
bool installation(const httplib::Request& q, httplib::Response& r) {
    if (q.path.find("SPSGlobalConfigurationClassBase") == std::string::npos) return false;
    r.set_content(R"([{"ID": "00000000-0000-0000-0000-000000000001", "OID": "7e57e57e-0000-4000-8000-000000000001"}])",
                  "application/json");
    return true;
}

class LogsBefehl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zert_ordner = std::make_unique<Ordner>();
        zert = zertifikat_machen(zert_ordner->pfad());
    }
    static void TearDownTestSuite() { zert_ordner.reset(); }

    // A look-back that reaches the sample period (it ends 2026-10-17 and spans 30 days).
    const std::string tage = std::to_string(tage_bis_beispiel(31));
    static inline std::unique_ptr<Ordner> zert_ordner;
    static inline Zertifikat zert;
    Ordner ordner;
};

TEST_F(LogsBefehl, DemoWritesTheFourFilesAndShowsWhatTheSampleHolds) {
    const fs::path out = ordner / "bericht";
    Lauf l = starten(ordner, {"logs", "--demo", "--tage", tage, "--out", out.string(), "--kunde", "Müller & Söhne"});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    EXPECT_EQ(l.fehler, "");
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 2u) << l.aus;   // every standard protocol of the sample reads fine
    EXPECT_TRUE(std::regex_match(z[0], ZUSAMMENFASSUNG)) << z[0];
    EXPECT_EQ(z[1], "Bericht: " + (out / "log-bericht.html").string());
    for (const char* datei : DATEIEN) EXPECT_TRUE(fs::exists(out / datei)) << datei;
    EXPECT_FALSE(fs::exists(out / "lauf.txt"));

    const boost::json::object ergebnis = core::json_datei_lesen(out / "ergebnis.json").as_object();
    const boost::json::object& meta = ergebnis.at("meta").as_object();
    EXPECT_EQ(meta.at("kunde"), "Müller & Söhne");
    EXPECT_EQ(meta.at("quelle"), "Beispieldaten (Attrappe)");
    EXPECT_EQ(meta.at("modus"), "cloud");
    EXPECT_EQ(meta.at("demo"), true);
    EXPECT_EQ(meta.at("installation").as_object().at("m42"), "1a2b3c4d-0000-4000-8000-00000000d3m0");
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : meta) schluessel.emplace_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"kunde", "quelle", "modus", "erstellt", "installation", "demo"}));
    EXPECT_TRUE(std::regex_match(std::string(meta.at("erstellt").as_string()),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2})")));

    // The console counts are those of the written result.
    const std::string zahlen = std::to_string(ergebnis.at("anzahl").as_int64()) + " Eintraege: Fehler " +
                               std::to_string(ergebnis.at("stufen").as_object().at("Fehler").as_int64()) + ",";
    EXPECT_EQ(z[0].rfind(zahlen, 0), 0u) << z[0] << " / " << zahlen;

    // What the sample data was made to show: the admin sign-in series, the failed workflow
    // instances, the engine timeouts, the failed import, the Intune connector, the failing scan.
    std::vector<std::string> titel;
    const boost::json::value befunde = core::json_datei_lesen(out / "befunde-nimbo.json");
    for (const auto& b : befunde.as_array())
        titel.emplace_back(b.as_object().at("titel").as_string());
    for (const char* gesucht : {"Anmeldeserie: admin", "Wiederholt: Workflow: Software bereitstellen",
                                "Wiederholt: Workflow-Engine-Fehler", "Datenimport: Computer",
                                "Connector: Intune: Anmeldung fehlgeschlagen (401)", "Inventar-Scan: "}) {
        bool da = false;
        for (const std::string& t : titel) da = da || t.rfind(gesucht, 0) == 0;
        EXPECT_TRUE(da) << gesucht;
    }
}

TEST_F(LogsBefehl, PlantedTokensAppearNowhere) {
    const std::string api_token = "pflanz-demo-api-c41e7a9b";
    const fs::path out = ordner / "bericht";
    Lauf l = starten(ordner, {"logs", "--demo", "--tage", tage, "--out", out.string(), "--protokoll", "--pseudonym"},
                     {{"TARVIK_ATTRAPPE_TOKEN", api_token}});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    const std::string lauf = lesen(out / "lauf.txt");
    EXPECT_EQ(lauf.rfind("POST /ApiToken/GenerateAccessTokenFromApiToken/ -> 200\n", 0), 0u) << lauf;
    EXPECT_NE(lauf.find("GET /data/fragments/DWPLoginTracking "), std::string::npos) << lauf;
    EXPECT_NE(lauf.back(), '\n');
    const std::string text = alles(out, l);
    EXPECT_EQ(text.find(api_token), std::string::npos);
    EXPECT_EQ(text.find("ACCESS-"), std::string::npos);   // the imitation's access tokens
}

// A tenant that echoes the tokens in every error answer: the status hints, the call log and the
// report files carry "***" instead.
TEST_F(LogsBefehl, TokensEchoedByTheServerAreRedactedEverywhere) {
    const std::string api_token = "pflanz-api-logs-3b8f02";
    const std::string zugang = "pflanz-zugang-logs-e6a1d4";
    HandServer server(zert, [&](const httplib::Request& q, httplib::Response& r) {
        if (q.method == "POST") {
            r.set_content("{\"RawToken\": \"" + zugang + "\"}", "application/json");
            return;
        }
        if (installation(q, r)) return;
        r.status = 500;
        r.set_content("abgewiesen: " + q.get_header_value("Authorization") + " / " + api_token + " / " + q.target,
                      "text/plain");
    });
    const fs::path out = ordner / "bericht";
    Lauf l = starten(ordner, {"logs", "--url", server.url(), "--ca-datei", zert.zert.string(), "--token-datei",
                              token_datei(ordner, api_token).string(), "--out", out.string(), "--protokoll"});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_GE(z.size(), 3u) << l.aus;
    EXPECT_EQ(z[1].rfind("  Hinweis Anmeldungen (Self Service/Portal): Fehler - GET /data/fragments/DWPLoginTracking "
                         "-> HTTP 500: abgewiesen: Bearer *** / *** / ", 0), 0u)
        << z[1];
    const std::string text = alles(out, l);
    EXPECT_EQ(text.find(api_token), std::string::npos);
    EXPECT_EQ(text.find(zugang), std::string::npos);
}

// A sign-on proxy in front of the tenant: the protocols fail with the redirect instead of
// reading as empty with status "ok".
TEST_F(LogsBefehl, ARedirectGivesStatusFehler) {
    HandServer server(zert, [&](const httplib::Request& q, httplib::Response& r) {
        if (q.method == "POST") {
            r.set_content("{\"RawToken\": \"zugang-umleitung-logs-1\"}", "application/json");
            return;
        }
        if (installation(q, r)) return;
        r.status = 302;
        r.set_header("Location", "https://sso.example/login");
    });
    const fs::path out = ordner / "bericht";
    Lauf l = starten(ordner, {"logs", "--url", server.url(), "--ca-datei", zert.zert.string(), "--token-datei",
                              token_datei(ordner, "api-umleitung-logs-2").string(), "--out", out.string(),
                              "--quellen", "login,scan"});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 4u) << l.aus;
    EXPECT_EQ(z[0].rfind("0 Eintraege: ", 0), 0u) << z[0];
    EXPECT_EQ(z[1], "  Hinweis Anmeldungen (Self Service/Portal): Fehler - GET /data/fragments/DWPLoginTracking -> "
                    "HTTP 302: Weiterleitung wird nicht verfolgt (Ziel https://sso.example/login).");
    EXPECT_EQ(z[2], "  Hinweis Inventar-Scans: Fehler - GET /data/fragments/SPSAssetClassScanLog -> "
                    "HTTP 302: Weiterleitung wird nicht verfolgt (Ziel https://sso.example/login).");
    const boost::json::value ergebnis = core::json_datei_lesen(out / "ergebnis.json");
    const boost::json::array& status = ergebnis.as_object().at("status").as_array();
    ASSERT_EQ(status.size(), 2u);
    for (const auto& s : status) EXPECT_EQ(s.as_object().at("status"), "Fehler");
}

TEST_F(LogsBefehl, AnArchiveIsEvaluatedWithoutAnyConnection) {
    const fs::path archiv = ordner / "archiv";
    Lauf a = starten(ordner, {"archiv", "--demo", "--ordner", archiv.string(), "--erst-tage", tage});
    ASSERT_EQ(a.code, 0) << a.aus << a.fehler;

    // No address, no token, no program to start, and cloud mode forced: nothing may be needed.
    const std::map<std::string, std::string> nichts = {{"PATH", "/nirgends"}, {"HOME", "/nirgends"}, {"TARVIK_MODUS", "cloud"}};
    const fs::path out = ordner / "bericht";
    Lauf l = starten(ordner, {"logs", "--archiv", archiv.string(), "--tage", tage, "--out", out.string(), "--quellen",
                              "login,wf_instanz"}, nichts);
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 2u) << l.aus;
    EXPECT_TRUE(std::regex_match(z[0], ZUSAMMENFASSUNG)) << z[0];

    const boost::json::object ergebnis = core::json_datei_lesen(out / "ergebnis.json").as_object();
    const boost::json::object& meta = ergebnis.at("meta").as_object();
    EXPECT_EQ(meta.at("quelle").as_string(), "Archiv " + archiv.string() + " (Beispieldaten (Attrappe))");
    EXPECT_EQ(meta.at("demo"), true);
    EXPECT_FALSE(meta.contains("modus"));
    // Only the selected protocols are evaluated; the status list is the archive's whole account.
    std::vector<std::string> gewertet;
    for (const auto& [quelle, zahlen] : ergebnis.at("je_quelle").as_object()) gewertet.emplace_back(quelle);
    std::sort(gewertet.begin(), gewertet.end());
    EXPECT_EQ(gewertet, (std::vector<std::string>{"login", "wf_instanz"}));
    const boost::json::array& status = ergebnis.at("status").as_array();
    EXPECT_EQ(status.size(), 9u);
    for (const auto& s : status)
        EXPECT_EQ(std::string(s.as_object().at("hinweis").as_string()).rfind("Archiv, zuletzt abgeholt 20", 0), 0u) << s;

    // A folder without an archive state is a failure the command does not expect.
    Lauf leer = starten(ordner, {"logs", "--archiv", (ordner / "gibtsnicht").string(), "--out", out.string()}, nichts);
    EXPECT_EQ(leer.code, 1);
    EXPECT_EQ(leer.aus, "");
    EXPECT_EQ(leer.fehler.rfind("Fehler: ", 0), 0u) << leer.fehler;
}

// A fetch and an evaluation read the archive's state alike: a file one of them refuses, the
// other refuses with the same words.
TEST_F(LogsBefehl, AFetchAndAnEvaluationRefuseABrokenStateAlike) {
    const fs::path archiv = ordner / "archiv";
    const std::string datei = (archiv / "stand.json").string();
    const std::pair<std::string_view, std::string> faelle[] = {
        {R"("quellen")", datei + ": kein JSON-Objekt"},
        {R"({"quellen": 5})", datei + ": 'quellen' ist kein JSON-Objekt"},
        {R"({"quellen": {"login": {"letzte_zeit": "gestern"}}})",
         datei + ": letzte_zeit von 'login' ist keine Zeitangabe: 'gestern'"},
    };
    for (const auto& [text, meldung] : faelle) {
        fs::create_directories(archiv);
        core::datei_schreiben(archiv / "stand.json", text);
        Lauf abholen = starten(ordner, {"archiv", "--demo", "--ordner", archiv.string()});
        Lauf auswerten = starten(ordner, {"logs", "--archiv", archiv.string(), "--out", (ordner / "bericht").string()});
        // The scheduled fetch writes its failure where its log goes, to standard output.
        EXPECT_EQ(abholen.aus + abholen.fehler, "Fehler: " + meldung + "\n") << text;
        EXPECT_EQ(auswerten.aus + auswerten.fehler, abholen.aus + abholen.fehler) << text;
        EXPECT_EQ(auswerten.code, abholen.code) << text;
        EXPECT_NE(auswerten.code, 0) << text;
    }
}

// A long live read shows which protocol it reads and how many rows so far, on the terminal
// only; standard output is the same as that of a redirected run.
TEST_F(LogsBefehl, ProgressAppearsOnlyOnATerminal) {
    Lauf umgeleitet = starten(ordner, {"logs", "--demo", "--tage", tage, "--out", (ordner / "a").string()});
    Lauf terminal = am_terminal(ordner, {"logs", "--demo", "--tage", tage, "--out", (ordner / "a").string()});
    ASSERT_EQ(terminal.code, 0) << terminal.aus << terminal.fehler;
    EXPECT_EQ(umgeleitet.fehler, "");
    EXPECT_EQ(terminal.aus, umgeleitet.aus);
    EXPECT_NE(terminal.fehler.find("\r[1/9] Anmeldungen (Self Service/Portal): "), std::string::npos) << terminal.fehler;
    EXPECT_NE(terminal.fehler.find("\r[9/9] Aenderungshistorie (Audit): 0 Zeilen"), std::string::npos) << terminal.fehler;
    EXPECT_TRUE(std::regex_search(terminal.fehler, std::regex(R"(\r\[9/9\] [^\r]*\r +\r$)"))) << terminal.fehler;
    EXPECT_EQ(terminal.fehler.find('\n'), std::string::npos);
}

// An empty path is the current folder, never a library's error.
TEST_F(LogsBefehl, AnEmptyOutFolderIsTheCurrentFolder) {
    fs::create_directories(ordner / "hier");
    Lauf l = starten(ordner, {"logs", "--demo", "--tage", tage, "--out", ""}, {}, (ordner / "hier").string());
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    for (const char* datei : DATEIEN) EXPECT_TRUE(fs::exists(ordner / "hier" / datei)) << datei;
}

}  // namespace
}  // namespace nimbo::testlauf
