// `nimbo verbinden` on the built deliverable: the demo, a cloud tenant over verified TLS with
// refused and failing protocols, the on-premises road through the query script, and the exit
// codes of a failed sign-in and of rejected option combinations.
#include <gtest/gtest.h>

#include <regex>

#include "nimbo/attrappe/beispiel.h"
#include "nimbo/tests/lieferung_lauf.h"
#include "nimbo/tests/lieferung_server.h"

namespace nimbo::testlauf {
namespace {

// The protocol lines as the console shows them: the title padded to 45 code points before the
// folding, so a title with an umlaut comes out one column longer.
std::string zeile(const std::string& titel_ascii, int gefaltet, const std::string& zustand) {
    std::size_t breite = titel_ascii.size() - static_cast<std::size_t>(gefaltet);
    return "  " + titel_ascii + std::string(breite < 45 ? 45 - breite : 0, ' ') + " " + zustand;
}

struct Protokoll {
    const char* titel;   // folded
    int gefaltet;        // characters that became two
    const char* dd;
};
const Protokoll KATALOG[] = {
    {"Anmeldungen (Self Service/Portal)", 0, "DWPLoginTracking"},
    {"Datenimport-Protokoll", 0, "GDIEImportLogClassBase"},
    {"Datenimport - fehlerhafte Zeilen", 0, "GDIEImportLogClassBaseItem"},
    {"Workflow-Engine-Fehler", 0, "PLWEWorkflowEngineErrorClassBase"},
    {"Workflow-Instanzen (neue Engine)", 0, "PLWEWorkflowInstanceClassBase"},
    {"Wartende Workflows (klassische Engine)", 0, "PLSLWorkflowProcessInstanceClassBase"},
    {"Connector-Laeufe", 1, "SPSGenericConnectorClassResult"},
    {"Inventar-Scans", 0, "SPSAssetClassScanLog"},
    {"Ticket-Journal", 0, "SPSActivityClassUnitOfWork"},
    {"Aenderungshistorie (Audit)", 1, "SchemaHistoryClass"},
    {"Entra-Anmeldungen (Lizenzmanagement)", 0, "LCMEntraApplicationClassSignInLogs"},
};

class VerbindenBefehl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zert_ordner = std::make_unique<Ordner>();
        zert = zertifikat_machen(zert_ordner->pfad());
    }
    static void TearDownTestSuite() { zert_ordner.reset(); }

    static inline std::unique_ptr<Ordner> zert_ordner;
    static inline Zertifikat zert;
    Ordner ordner;
};

TEST_F(VerbindenBefehl, DemoSignsInAndListsTheElevenProtocols) {
    Lauf l = starten(ordner, {"verbinden", "--demo"});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    EXPECT_EQ(l.fehler, "");
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 13u) << l.aus;
    EXPECT_TRUE(std::regex_match(z[0], std::regex(R"(Anmeldung ok: api http://127\.0\.0\.1:\d+ \(Modus cloud, Token wird nicht angezeigt\))")))
        << z[0];
    EXPECT_EQ(z[1], "Protokolle (nur lesen, je 1 Zeile):");
    for (std::size_t i = 0; i < 11; ++i) {
        // The sample data has no audit and no Entra rows.
        const bool leer = i >= 9;
        EXPECT_EQ(z[i + 2], zeile(KATALOG[i].titel, KATALOG[i].gefaltet, leer ? "lesbar (leer)" : "lesbar"));
    }
}

// A person at a terminal sees which protocol is being read; the line is rewritten in place and
// wiped, and standard output is byte for byte what a redirected run prints.
TEST_F(VerbindenBefehl, ProgressAppearsOnlyOnATerminal) {
    Lauf umgeleitet = starten(ordner, {"verbinden", "--demo"});
    Lauf terminal = am_terminal(ordner, {"verbinden", "--demo"});
    ASSERT_EQ(terminal.code, 0) << terminal.aus << terminal.fehler;
    const std::regex port(R"(127\.0\.0\.1:\d+)");
    EXPECT_EQ(std::regex_replace(terminal.aus, port, "ADRESSE"), std::regex_replace(umgeleitet.aus, port, "ADRESSE"));
    EXPECT_EQ(umgeleitet.fehler, "");
    for (const Protokoll& p : KATALOG)
        EXPECT_NE(terminal.fehler.find("\rlese " + std::string(p.dd) + " ..."), std::string::npos) << p.dd;
    EXPECT_EQ(terminal.fehler.find('\n'), std::string::npos) << terminal.fehler;
    EXPECT_EQ(terminal.fehler.back(), '\r');
}

// Demo mode takes precedence over the mode: the imitation is the source also for OnPrem, and
// no SQL is run.
TEST_F(VerbindenBefehl, DemoWinsOverTheOnPremisesMode) {
    for (const std::vector<std::string>& argumente :
         {std::vector<std::string>{"verbinden", "--demo", "--modus", "OnPrem"},
          std::vector<std::string>{"verbinden", "--demo", "--sql-server", "SRV01"}}) {
        Lauf l = starten(ordner, argumente, {{"PATH", "/nirgends"}});
        ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
        EXPECT_NE(l.aus.find("(Modus onprem, Token wird nicht angezeigt)"), std::string::npos) << l.aus;
        EXPECT_EQ(zeilen(l.aus).size(), 13u);
    }
}

TEST_F(VerbindenBefehl, CloudTenantShowsRefusedAndFailingProtocolsAndGoesOn) {
    const std::string api_token = "pflanz-api-7f3e9c2a1b4d";
    AttrappeEinstellungen e;
    e.daten = daten();
    e.daten.erase("SPSAssetClassScanLog");
    e.verboten = {"SPSActivityClassUnitOfWork"};
    e.api_token = api_token;
    e.tls_zertifikat = zert.zert;
    e.tls_schluessel = zert.schluessel;
    Attrappe attrappe(e);
    const std::string url = attrappe.start();

    Lauf l = starten(ordner, {"verbinden", "--url", url, "--ca-datei", zert.zert.string(), "--token-datei",
                              token_datei(ordner, api_token).string()});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 13u) << l.aus;
    EXPECT_EQ(z[0], "Anmeldung ok: api " + url + " (Modus cloud, Token wird nicht angezeigt)");
    EXPECT_EQ(z[9], zeile("Inventar-Scans", 0,
                          "Fehler: GET /data/fragments/SPSAssetClassScanLog -> HTTP 500: "
                          "{\"Message\": \"Data Definition not found\"}"));
    EXPECT_EQ(z[10], zeile("Ticket-Journal", 0, "KEINE RECHTE (SPSActivityClassUnitOfWork)"));
    EXPECT_EQ(z[12], zeile("Entra-Anmeldungen (Lizenzmanagement)", 0, "lesbar (leer)"));

    // Every protocol was read with one row at most and its own columns.
    std::size_t gelesen = 0;
    for (const std::string& anfrage : attrappe.anfragen())
        if (anfrage.rfind("GET /m42Services/api/data/fragments/", 0) == 0) {
            ++gelesen;
            EXPECT_NE(anfrage.find("pagesize=1"), std::string::npos) << anfrage;
            EXPECT_NE(anfrage.find("columns="), std::string::npos) << anfrage;
        }
    EXPECT_EQ(gelesen, 11u);
    EXPECT_EQ((l.aus + l.fehler).find(api_token), std::string::npos);
}

// A server that echoes both tokens in its error answers: the console shows "***" instead.
TEST_F(VerbindenBefehl, TokensEchoedByTheServerNeverReachTheConsole) {
    const std::string api_token = "pflanz-api-echo-51c0a9";
    const std::string zugang = "pflanz-zugang-echo-9d4e2b";
    HandServer server(zert, [&](const httplib::Request& q, httplib::Response& r) {
        if (q.method == "POST") {
            r.set_content("{\"RawToken\": \"" + zugang + "\"}", "application/json");
            return;
        }
        r.status = 500;
        r.set_content("abgewiesen: " + q.get_header_value("Authorization") + " / " + api_token, "text/plain");
    });
    Lauf l = starten(ordner, {"verbinden", "--url", server.url(), "--ca-datei", zert.zert.string(), "--token-datei",
                              token_datei(ordner, api_token).string()});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 13u) << l.aus;
    EXPECT_EQ(z[2], zeile("Anmeldungen (Self Service/Portal)", 0,
                          "Fehler: GET /data/fragments/DWPLoginTracking -> HTTP 500: abgewiesen: Bearer *** / ***"));
    EXPECT_EQ((l.aus + l.fehler).find(api_token), std::string::npos);
    EXPECT_EQ((l.aus + l.fehler).find(zugang), std::string::npos);
}

// A tenant behind a sign-on proxy: every protocol fails with the redirect, none reads as empty.
TEST_F(VerbindenBefehl, ARedirectIsAFailureNotAnEmptyProtocol) {
    HandServer server(zert, [&](const httplib::Request& q, httplib::Response& r) {
        if (q.method == "POST") {
            r.set_content("{\"RawToken\": \"zugang-umleitung-77a1c3\"}", "application/json");
            return;
        }
        r.status = 302;
        r.set_header("Location", "https://sso.example/login");
    });
    Lauf l = starten(ordner, {"verbinden", "--url", server.url(), "--ca-datei", zert.zert.string(), "--token-datei",
                              token_datei(ordner, "api-umleitung-1e5f").string()});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 13u) << l.aus;
    EXPECT_EQ(z[2], zeile("Anmeldungen (Self Service/Portal)", 0,
                          "Fehler: GET /data/fragments/DWPLoginTracking -> HTTP 302: "
                          "Weiterleitung wird nicht verfolgt (Ziel https://sso.example/login)."));
    // The error text is cut to its first 120 characters.
    const std::string lang = "GET /data/fragments/LCMEntraApplicationClassSignInLogs -> HTTP 302: "
                             "Weiterleitung wird nicht verfolgt (Ziel https://sso.example/login).";
    EXPECT_EQ(z[12], zeile("Entra-Anmeldungen (Lizenzmanagement)", 0, "Fehler: " + lang.substr(0, 120)));
    EXPECT_EQ(l.aus.find("lesbar"), std::string::npos) << l.aus;
}

TEST_F(VerbindenBefehl, ARefusedSignInEndsWithTwoAndListsNothing) {
    AttrappeEinstellungen e;
    e.daten = {};
    e.api_token = "das-richtige-token-123";
    e.tls_zertifikat = zert.zert;
    e.tls_schluessel = zert.schluessel;
    Attrappe attrappe(e);
    const std::string url = attrappe.start();
    Lauf l = starten(ordner, {"verbinden", "--url", url, "--ca-datei", zert.zert.string(), "--token-datei",
                              token_datei(ordner, "ein-falsches-token-456").string()});
    EXPECT_EQ(l.code, 2);
    EXPECT_EQ(l.aus,
              "Fehler: Anmeldung abgelehnt: Matrix42 hat kein Access-Token geliefert. Das API-Token ist ungueltig, "
              "abgelaufen oder falsch kopiert (docs/TOKEN-ANLEGEN.md).\n");
    EXPECT_EQ(l.fehler, "");
}

// On premises there is no sign-in; every protocol is one query through the script.
TEST_F(VerbindenBefehl, OnPremisesReadsThroughTheQueryScript) {
    std::filesystem::create_directories(ordner / "bin");
    std::filesystem::create_directories(ordner / "protokoll");
    std::filesystem::copy_file(quelltext() / "nimbo/tests/daten/quelle/powershell", ordner / "bin/powershell");
    std::filesystem::permissions(ordner / "bin/powershell", std::filesystem::perms::owner_all);
    const std::map<std::string, std::string> umgebung = {
        {"PATH", (ordner / "bin").string() + ":/usr/bin:/bin"},
        {"NIMBO_TEST_PROTOKOLL", (ordner / "protokoll").string()},
    };
    Lauf l = starten(ordner, {"verbinden", "--sql-server", "SRV01", "--datenbank", "M42Production"}, umgebung);
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 12u) << l.aus;
    EXPECT_EQ(z[0], "Protokolle (nur lesen, je 1 Zeile):");
    EXPECT_EQ(z[1], zeile("Anmeldungen (Self Service/Portal)", 0, "lesbar"));

    // With the mode given as cloud, the SQL server is ignored and an address is required.
    l = starten(ordner, {"verbinden", "--sql-server", "SRV01", "--modus", "cloud"}, umgebung);
    EXPECT_EQ(l.code, 1);
    EXPECT_EQ(l.aus, "");
    EXPECT_EQ(l.fehler, "Cloud-Modus: bitte --url <Matrix42-Adresse> angeben (z. B. https://kunde.m42cloud.com).\n");
}

TEST_F(VerbindenBefehl, RejectedCombinationsAndArgumentErrors) {
    struct Fall {
        std::vector<std::string> argumente;
        int code;
        std::string fehler_beginn;
    };
    const Fall faelle[] = {
        {{"verbinden"}, 1, "Cloud-Modus: bitte --url <Matrix42-Adresse> angeben (z. B. https://kunde.m42cloud.com).\n"},
        {{"verbinden", "--modus", "Hybrid"}, 1, "--modus muss Cloud oder OnPrem sein\n"},
        {{"verbinden", "--dem"}, 2, "Aufruf: nimbo verbinden"},
        {{"verbinden", "--url", "http://firma.example"}, 2, ""},
        {{}, 2, "Aufruf: nimbo"},
    };
    for (const Fall& f : faelle) {
        Lauf l = starten(ordner, f.argumente, {{"TARVIK_M42_TOKEN", "token-aus-der-umgebung-1"}});
        EXPECT_EQ(l.code, f.code) << l.aus << l.fehler;
        EXPECT_EQ(l.fehler.rfind(f.fehler_beginn, 0), 0u) << l.fehler;
    }
    // A plain-HTTP address is a value error: "Fehler: " on standard output.
    Lauf l = starten(ordner, {"verbinden", "--url", "http://firma.example"}, {{"TARVIK_M42_TOKEN", "token-aus-der-umgebung-1"}});
    EXPECT_EQ(l.aus.rfind("Fehler: Nur https erlaubt", 0), 0u) << l.aus;

    l = starten(ordner, {"--version"});
    EXPECT_EQ(l.code, 0);
    EXPECT_EQ(l.aus, "nimbo 0.1.0\n");
}

}  // namespace
}  // namespace nimbo::testlauf
