// `sla analyze --quelle api`: the inventory read from the imitation of a tenant, over HTTPS with
// a CA file made here, kept in the -i file and evaluated like that file; the connector's failures
// end the run with exit code 2, nothing written and no token in any output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/datei.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zeit.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/verbindung/api.h"
#include "nimbo/verbindung/token.h"
#include "sla/befehle/cli.h"
#include "sla/cloud/abruf.h"
#include "sla/cloud/karte.h"
#include "testhilfe/testhilfe.h"

namespace fs = std::filesystem;
namespace json = core::json;

namespace {

using ::testing::HasSubstr;
using testhilfe::quelltext;

const fs::path BEISPIEL = quelltext() / "examples/sla-inventory-beispiel.json";
const std::vector<std::string> DATEIEN = {"results.json",    "befunde-sla.json", "sla-tickets.csv",
                                          "sla-gruppen.csv", "sla-befunde.csv",  "sla-report.html"};

struct Lauf {
    int code;
    std::string aus;
    std::string fehler;
};

Lauf starte(const std::vector<std::string>& argumente) {
    std::ostringstream aus, fehler;
    int code = sla::main(argumente, quelltext() / "sla/settings/default.json", {aus, fehler});
    return {code, aus.str(), fehler.str()};
}

std::string ohne_letzte_zeile(const std::string& text) {
    const std::size_t ende = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    return ende == std::string::npos ? std::string() : text.substr(0, ende + 1);
}

json::object beispiel() { return core::json_datei_lesen(BEISPIEL).as_object(); }

// results.json without its meta member, which says where the inventory was read.
std::string ohne_meta(const fs::path& datei) {
    json::object o = core::json_datei_lesen(datei).as_object();
    o.erase("meta");
    return core::json_text(o);
}

class ApiQuelle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        temp = std::make_unique<testhilfe::TempOrdner>("sla-api");
        const fs::path o = temp->pfad();
        zert = o / "zert.pem";
        schluessel = o / "schluessel.pem";
        const testhilfe::Ergebnis e = testhilfe::ausfuehren(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                        "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                        "-keyout", schluessel.string(), "-out", zert.string()});
        ASSERT_TRUE(e.beendet_mit(0)) << e.fehler;
        mandant = sla::mandant_aus_inventar(beispiel(), sla::standard_karte());
    }
    static void TearDownTestSuite() { temp.reset(); }

    // The imitation of a tenant holding the example inventory, over HTTPS.
    std::string starten(nimbo::AttrappeEinstellungen e = {}) {
        e.daten = mandant;
        e.tls_zertifikat = zert;
        e.tls_schluessel = schluessel;
        attrappe = std::make_unique<nimbo::Attrappe>(std::move(e));
        const std::string url = attrappe->start();
        tokendatei = ordner / "token.txt";
        core::datei_schreiben(tokendatei, "# Testmandant\n" + attrappe->api_token() + "\n");
        return url;
    }
    std::vector<std::string> api(const std::string& url, std::vector<std::string> mehr = {}) {
        std::vector<std::string> a = {"analyze",       "--quelle", "api",   "-i",       (ordner / "kept.json").string(),
                                      "--url",         url,        "--ca-datei", zert.string(), "--token-datei",
                                      tokendatei.string(), "--today", "2026-10-17", "-o", (ordner / "aus").string()};
        a.insert(a.end(), mehr.begin(), mehr.end());
        return a;
    }
    // The GET requests to one data definition.
    std::vector<nimbo::Anfrage> lesungen(const std::string& dd) const {
        std::vector<nimbo::Anfrage> treffer;
        for (const nimbo::Anfrage& a : attrappe->anfragen_details())
            if (a.methode == "GET" && a.pfad.ends_with("/fragments/" + dd)) treffer.push_back(a);
        return treffer;
    }
    // A failed run: code 2, one "Fehler: " line holding `teil`, nothing written, no token shown.
    void gescheitert(const Lauf& l, const std::string& teil) {
        EXPECT_EQ(l.code, 2) << l.fehler;
        EXPECT_EQ(l.aus, "");
        EXPECT_EQ(l.fehler.rfind("Fehler: ", 0), 0u) << l.fehler;
        EXPECT_THAT(l.fehler, HasSubstr(teil));
        EXPECT_FALSE(fs::exists(ordner / "kept.json"));
        EXPECT_FALSE(fs::exists(ordner / "aus"));
        std::vector<std::string> geheim = {attrappe->api_token()};
        for (const std::string& a : attrappe->access()) geheim.push_back(a);
        for (const std::string& g : geheim) EXPECT_EQ(l.fehler.find(g), std::string::npos) << l.fehler;
    }

    static inline std::unique_ptr<testhilfe::TempOrdner> temp;
    static inline fs::path zert, schluessel;
    static inline std::map<std::string, nimbo::Zeilen> mandant;
    testhilfe::TempOrdner eigen{"sla-api-lauf"};
    const fs::path ordner = eigen.pfad();
    fs::path tokendatei;
    std::unique_ptr<nimbo::Attrappe> attrappe;
};

}  // namespace

// The whole road without a tenant: --demo reads the example inventory through the imitation,
// and every report file is the one the example file gives (results.json up to its meta, which
// says where the inventory was read); the kept inventory evaluated as a file gives every byte of
// the api run again.
TEST(ApiDemo, GivesTheReportOfTheExampleFileAndKeepsAnInventoryThatGivesItAgain) {
    testhilfe::TempOrdner temp("sla-api-demo");
    const fs::path o = temp.pfad();
    const std::vector<std::string> gemeinsam = {"--today", "2026-10-17", "--pseudonym", "--customer", "Beispiel GmbH"};
    auto lauf = [&](std::vector<std::string> a) {
        a.insert(a.end(), gemeinsam.begin(), gemeinsam.end());
        return starte(a);
    };
    const Lauf api = lauf({"analyze", "--quelle", "api", "--demo", "-i", (o / "kept.json").string(), "-o",
                           (o / "api").string()});
    ASSERT_EQ(api.code, 0) << api.fehler;
    const Lauf datei = lauf({"analyze", "-i", BEISPIEL.string(), "-o", (o / "datei").string()});
    ASSERT_EQ(datei.code, 0) << datei.fehler;
    const Lauf wieder = lauf({"analyze", "-i", (o / "kept.json").string(), "-o", (o / "wieder").string()});
    ASSERT_EQ(wieder.code, 0) << wieder.fehler;

    EXPECT_EQ(ohne_letzte_zeile(api.aus), ohne_letzte_zeile(datei.aus));
    EXPECT_EQ(ohne_letzte_zeile(api.aus), ohne_letzte_zeile(wieder.aus));
    for (const std::string& name : DATEIEN) {
        const std::string a = core::datei_lesen(o / "api" / name);
        EXPECT_EQ(a, core::datei_lesen(o / "wieder" / name)) << name;
        if (name == "results.json")
            EXPECT_EQ(ohne_meta(o / "api" / name), ohne_meta(o / "datei" / name));
        else
            EXPECT_EQ(a, core::datei_lesen(o / "datei" / name)) << name;
    }
    const json::object meta = core::json_datei_lesen(o / "kept.json").at("meta").as_object();
    EXPECT_EQ(meta.at("quelle"), "Beispieldaten (Attrappe)");
    EXPECT_EQ(meta.at("installation").at("id"), "c0ffee42-5a1e-4d0b-9e8f-6b7a8c9d0e1f");
    EXPECT_EQ(meta.at("karte"), json::value(sla::karte_json(sla::standard_karte())));
    EXPECT_EQ(core::iso_lesen(std::string(meta.at("abgerufen").as_string())) <= core::jetzt_utc(), true);
}

// Every table is read in pages whatever the page size, pages counted from 1 are learnt, and the
// inventory is the same as in one page per table.
TEST_F(ApiQuelle, ReadsEveryTableInPages) {
    auto abrufen = [&](int seitenbasis, std::int64_t seitengroesse, sla::Abrufzahlen& zahlen) {
        nimbo::AttrappeEinstellungen e;
        e.seitenbasis = seitenbasis;
        nimbo::QuellOptionen q;
        q.url = starten(e);
        q.token = nimbo::token_von(nimbo::Geheimnis(attrappe->api_token()));
        q.ca_datei = zert;
        nimbo::ApiQuelle quelle(q);
        return sla::inventar_abrufen(quelle, sla::standard_karte(), {}, "x", core::Zeitpunkt{}, &zahlen,
                                     seitengroesse);
    };
    sla::Abrufzahlen ganz, seiten;
    const json::object gross = abrufen(0, 5000, ganz);
    EXPECT_EQ(lesungen("SPSActivityClassUnitOfWork").size(), 1u);
    json::object klein = abrufen(1, 7, seiten);
    // The same up to the address of the imitation, a new one each time.
    EXPECT_EQ(klein.at("meta").at("installation").at("ziel"), json::value(attrappe->url()));
    json::object ohne = gross;
    ohne["meta"].as_object()["installation"].as_object()["ziel"] = attrappe->url();
    EXPECT_EQ(json::value(klein), json::value(ohne));
    const json::object b = beispiel();
    for (const char* t : {"profiles", "service_times", "holidays", "slas", "service_levels", "journal"})
        EXPECT_EQ(klein.at(t).as_array().size(), b.at(t).as_array().size()) << t;
    EXPECT_EQ(klein.at("stats"), b.at("stats"));
    EXPECT_EQ(seiten.tickets, 420);
    EXPECT_EQ(seiten.ohne_sla, 37);
    EXPECT_EQ(seiten.journal, 2100);
    // ceil(n / 7) pages with rows, the empty end page when n divides, page 1 asked twice while
    // the numbering is learnt (only on the first table).
    for (const auto& [dd, n] : std::vector<std::pair<std::string, std::size_t>>{
             {"SLMConfigClassBase", 19}, {"SVMCalendarEntryClassBase", 23}, {"SPSActivityClassUnitOfWork", 2100},
             {"SPSActivityClassBase", 457}}) {
        EXPECT_GE(lesungen(dd).size(), (n + 6) / 7) << dd;
        EXPECT_LE(lesungen(dd).size(), (n + 6) / 7 + 2) << dd;
    }
}

// 503 with Retry-After is waited for as the server asks and retried; the inventory is whole.
TEST_F(ApiQuelle, WaitsAsAnOverloadedServerAsksAndRetries) {
    nimbo::AttrappeEinstellungen e;
    e.fehler_bei_ersten = 2;
    e.retry_after = "3";
    nimbo::QuellOptionen q;
    q.url = starten(e);
    q.token = nimbo::token_von(nimbo::Geheimnis(attrappe->api_token()));
    q.ca_datei = zert;
    std::vector<double> pausen;
    q.pause = [&pausen](double s) { pausen.push_back(s); };
    nimbo::ApiQuelle quelle(q);
    sla::Abrufzahlen zahlen;
    const json::object inventar =
        sla::inventar_abrufen(quelle, sla::standard_karte(), {}, "x", core::Zeitpunkt{}, &zahlen);
    EXPECT_EQ(pausen, (std::vector<double>{3, 3}));
    EXPECT_EQ(zahlen.journal, 2100);
    EXPECT_EQ(inventar.at("tickets").as_array().size(), 420u);
}

// Only tickets with an SLA are kept, and only their journal: a row of a ticket without SLA, or of
// an activity that is no ticket, is left out.
TEST_F(ApiQuelle, KeepsTheJournalOfTheKeptTicketsOnly) {
    nimbo::AttrappeEinstellungen e;
    nimbo::Zeilen& journal = mandant.at("SPSActivityClassUnitOfWork");
    for (const char* fremd : {"ohne-sla-1", "A0000000-0000-0000-0000-00000000000A"})
        journal.push_back({{"ID", std::string("ffffffff-") + fremd}, {"Expression-ObjectID", fremd},
                           {"ActivityAction", 1}, {"CreatedDate", "2026-01-05T10:00:00"}});
    nimbo::QuellOptionen q;
    q.url = starten(e);
    mandant = sla::mandant_aus_inventar(beispiel(), sla::standard_karte());
    q.token = nimbo::token_von(nimbo::Geheimnis(attrappe->api_token()));
    q.ca_datei = zert;
    nimbo::ApiQuelle quelle(q);
    sla::Abrufzahlen zahlen;
    const json::object inventar = sla::inventar_abrufen(quelle, sla::standard_karte(), {}, "x", core::Zeitpunkt{}, &zahlen);
    EXPECT_EQ(zahlen.journal, 2100);
    EXPECT_EQ(inventar.at("journal").as_array().size(), 2100u);
}

// --von/--bis fetch only the tickets created in the period, and only their journal; the kept
// inventory holds exactly those, as counted from the example itself.
TEST_F(ApiQuelle, APeriodLimitsTheTicketsAndTheJournalFetched) {
    const std::string url = starten();
    const Lauf l = starte(api(url, {"--von", "2026-03-01", "--bis", "2026-05-31"}));
    ASSERT_EQ(l.code, 0) << l.fehler;

    const json::object b = beispiel();
    std::set<std::string> ids;
    std::size_t im_zeitraum = 0;
    for (const json::value& t : b.at("tickets").as_array()) {
        const std::string erstellt = core::text_von(t.as_object(), "CreatedDate");
        if (erstellt.empty() || erstellt.substr(0, 10) < "2026-03-01" || erstellt.substr(0, 10) > "2026-05-31") continue;
        ++im_zeitraum;
        ids.insert(core::klein(core::text_von(t.as_object(), "Id")));
    }
    std::size_t journal = 0;
    for (const json::value& j : b.at("journal").as_array())
        journal += ids.count(core::klein(core::text_von(j.as_object(), "TicketId")));
    ASSERT_GT(im_zeitraum, 20u);
    ASSERT_LT(im_zeitraum, 420u);

    const json::value kept = core::json_datei_lesen(ordner / "kept.json");
    EXPECT_EQ(kept.at("tickets").as_array().size(), im_zeitraum);
    EXPECT_EQ(kept.at("journal").as_array().size(), journal);
    EXPECT_EQ(kept.at("meta").at("zeitraum"), (json::value{{"von", "2026-03-01"}, {"bis", "2026-05-31"}}));
    // Rows served by the imitation: the tickets of the period (those without SLA included) and no
    // journal row of another ticket.
    std::size_t geliefert = 0;
    for (const nimbo::Anfrage& a : lesungen("SPSActivityClassUnitOfWork")) {
        EXPECT_THAT(a.query, HasSubstr("IN")) << a.query;
        ++geliefert;
    }
    EXPECT_GE(geliefert, (im_zeitraum + sla::JOURNAL_TICKETS_JE_ANFRAGE - 1) / sla::JOURNAL_TICKETS_JE_ANFRAGE);
}

TEST_F(ApiQuelle, ARevokedTokenEndsTheRunAfterSigningInAgain) {
    nimbo::AttrappeEinstellungen e;
    e.ablehnen_bei_ersten = 1000;
    const std::string url = starten(e);
    const Lauf l = starte(api(url));
    gescheitert(l, "Keine Rechte: GET /data/fragments/SPSGlobalConfigurationClassBase");
    EXPECT_THAT(l.fehler, HasSubstr("(HTTP 401)"));
}

TEST_F(ApiQuelle, AForbiddenDataDefinitionIsNamedWithItsTable) {
    nimbo::AttrappeEinstellungen e;
    e.verboten = {"SVCServiceLevelAgreementClassServiceLevels"};
    const std::string url = starten(e);
    gescheitert(starte(api(url)), "Keine Leserechte auf die Datendefinition SVCServiceLevelAgreementClassServiceLevels "
                                  "(Tabelle 'service_levels'): Keine Rechte: GET");
}

// A tenant whose tickets have no SLA field: the file check's message, naming where it was read.
TEST_F(ApiQuelle, ARowWithoutARequiredFieldNamesTheDataDefinition) {
    nimbo::AttrappeEinstellungen e;
    e.mit_luecken = {"SPSActivityClassBase"};
    for (nimbo::Zeile& z : mandant.at("SPSActivityClassBase")) z.erase("SLA");
    const std::string url = starten(e);
    mandant = sla::mandant_aus_inventar(beispiel(), sla::standard_karte());
    gescheitert(starte(api(url)),
                "'tickets' Zeile 1: Feld(er) SlaId fehlen. Datendefinition SPSActivityClassBase, Feld(er) SLA.");
}

// A tenant whose names differ is read with a settings entry instead of a rebuild.
TEST_F(ApiQuelle, ASettingsEntryRenamesDataDefinitionsAndFields) {
    nimbo::AttrappeEinstellungen e;
    const std::string url = starten(e);
    attrappe.reset();
    e.daten = mandant;
    e.daten["Kundenjournal"] = e.daten.at("SPSActivityClassUnitOfWork");
    e.daten.erase("SPSActivityClassUnitOfWork");
    // Copied before the insertion, which may move the row's members.
    for (nimbo::Zeile& z : e.daten.at("SPSActivityClassBase")) {
        json::value nummer = z.at("TicketNumber");
        z["Nummer"] = std::move(nummer);
    }
    json::object settings = core::json_datei_lesen(quelltext() / "sla/settings/default.json").as_object();
    settings["api_karte"] = json::parse(
        R"({"journal": {"dd": "Kundenjournal"}, "tickets": {"spalten": {"TicketNumber": "Nummer"}}})");
    core::json_schreiben(ordner / "settings.json", settings, core::JsonForm::eingerueckt(2));
    e.tls_zertifikat = zert;
    e.tls_schluessel = schluessel;
    attrappe = std::make_unique<nimbo::Attrappe>(std::move(e));
    const std::string neu = attrappe->start();
    core::datei_schreiben(tokendatei, attrappe->api_token() + "\n");
    const Lauf l = starte(api(neu, {"-s", (ordner / "settings.json").string()}));
    ASSERT_EQ(l.code, 0) << l.fehler;
    const json::value kept = core::json_datei_lesen(ordner / "kept.json");
    EXPECT_EQ(kept.at("journal").as_array().size(), 2100u);
    EXPECT_EQ(kept.at("meta").at("karte").at("journal").at("dd"), "Kundenjournal");
    EXPECT_FALSE(lesungen("Kundenjournal").empty());
    (void)url;

    settings["api_karte"] = json::parse(R"({"tickte": {}})");
    core::json_schreiben(ordner / "settings.json", settings, core::JsonForm::eingerueckt(2));
    fs::remove(ordner / "kept.json");
    fs::remove_all(ordner / "aus");
    gescheitert(starte(api(neu, {"-s", (ordner / "settings.json").string()})),
                "Einstellung 'api_karte' 'tickte': unbekannte Tabelle.");
}

TEST_F(ApiQuelle, ConnectionFaultsEndTheRunWithNothingWritten) {
    const std::string url = starten();
    // Without the CA file the server's own certificate is refused.
    std::vector<std::string> ohne_ca = api(url);
    ohne_ca.erase(std::find(ohne_ca.begin(), ohne_ca.end(), "--ca-datei"), std::find(ohne_ca.begin(), ohne_ca.end(), "--ca-datei") + 2);
    gescheitert(starte(ohne_ca), url + " nicht erreichbar (Serverzertifikat nicht vertrauenswuerdig");
    EXPECT_TRUE(attrappe->anfragen().empty());

    std::vector<std::string> ohne_url = api(url);
    ohne_url.erase(std::find(ohne_url.begin(), ohne_url.end(), "--url"), std::find(ohne_url.begin(), ohne_url.end(), "--url") + 2);
    gescheitert(starte(ohne_url), "Cloud-Modus: bitte --url <Matrix42-Adresse> angeben");

    // Without any token: nimbo's lookup names where it looked (only where no token lies about).
    if (!std::getenv(nimbo::ENV_TOKEN) && !std::getenv(nimbo::ENV_DATEI) && !fs::exists(nimbo::STANDARD_DATEI)) {
        std::vector<std::string> ohne_token = api(url);
        ohne_token.erase(std::find(ohne_token.begin(), ohne_token.end(), "--token-datei"),
                         std::find(ohne_token.begin(), ohne_token.end(), "--token-datei") + 2);
        gescheitert(starte(ohne_token), "Kein API-Token gefunden.");
    }

    core::datei_schreiben(tokendatei, "eins\nzwei\n");
    gescheitert(starte(api(url)), "muss genau eine Zeile mit dem Token enthalten.");
    EXPECT_TRUE(attrappe->anfragen().empty());
}
