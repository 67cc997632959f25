// The log archive, filled from the imitation over real HTTP into a fresh folder per test, at fixed
// reference times (the sample data ends at 2026-10-17 12:00).
#include "nimbo/archiv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>

#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "core/datei.h"
#include "core/json.h"
#include "nimbo/api.h"
#include "nimbo/attrappe.h"
#include "nimbo/beispiel.h"
#include "testhilfe/testhilfe.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using std::chrono::hours;

const core::Zeitpunkt T0 = STANDARD_ENDE;   // 2026-10-17T12:00:00

core::Zeitpunkt zeit(std::string_view text) { return core::iso_lesen(text); }

// A fresh folder per test, removed with the test.
struct Ordner : testhilfe::TempOrdner {
    Ordner() : testhilfe::TempOrdner("nimbo-archiv") {}
};

// Every file below a folder, path relative to it, with its bytes.
std::map<std::string, std::string> schnappschuss(const fs::path& ordner) {
    std::map<std::string, std::string> aus;
    for (const auto& e : fs::recursive_directory_iterator(ordner))
        if (e.is_regular_file()) aus[fs::relative(e.path(), ordner).generic_string()] = core::datei_lesen(e.path());
    return aus;
}

fs::path quelltext(std::string_view teil) {
    return testhilfe::quelltext() / "nimbo/tests/daten/archiv" / teil;
}

std::string url_entschluesseln(std::string_view text) {
    std::string aus;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            aus += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            aus += text[i] == '+' ? ' ' : text[i];
        }
    }
    return aus;
}

// Every protocol of the catalogue present and empty, so only the rows a test adds are read.
Datenbestand leer() {
    Datenbestand d;
    for (const LogQuelle& q : QUELLEN) d[std::string(q.dd)] = {};
    for (const char* lookup : {"GDIEImportPickupResult", "PLWEWorkflowInstancePickupState",
                               "PLWEWorkflowDescriptorClassBase", "SPSJournalEntryPickupType"})
        d[lookup] = {};
    return d;
}

Datenbestand klein() {
    Datenbestand d = leer();
    d["DWPLoginTracking"] = {
        {{"ID", "l1"}, {"DateTime", "2026-09-30T23:59:00"}, {"Success", false}, {"UserName", "admin"},
         {"UserType", "Administrator"}, {"IP", "203.0.113.50"}},
        {{"ID", "l2"}, {"DateTime", "2026-10-01T10:00:00+02:00"}, {"Success", true}, {"UserName", "jörg.weiß"},
         {"UserType", "Benutzer"}},
    };
    d["PLWEWorkflowEngineErrorClassBase"] = {
        {{"ID", "w1"}, {"Description", "Timeout beim Aufruf von Dienst SVC-101 nach 30 s"}, {"TargetState", 2},
         {"WorkflowInstance", "wi-1"}, {"SPSObject", "obj-1"}},
    };
    return d;
}

json::object meta(std::string_view server = "srv-a") {
    return {{"kunde", ""},
            {"installation", {{"server", server}, {"database", "M42Production"}, {"m42", "1a2b3c4d"}}},
            {"quelle", "Test-Attrappe"}};
}

struct Lauf {
    Attrappe attrappe;
    std::unique_ptr<Quelle> quelle;
    explicit Lauf(AttrappeEinstellungen e) : attrappe(std::move(e)) {
        QuellOptionen o;
        o.url = attrappe.start();
        o.token = token_von(Geheimnis(attrappe.api_token()));
        o.unsicher_http = true;
        o.pause = [](double) {};
        quelle = oeffnen("api", o);
    }
    explicit Lauf(Datenbestand d) : Lauf(einstellungen(std::move(d))) {}
    static AttrappeEinstellungen einstellungen(Datenbestand d) {
        AttrappeEinstellungen e;
        e.daten = std::move(d);
        return e;
    }

    // The filter sent for one data definition, decoded.
    std::string filter(std::string_view dd) const {
        for (const Anfrage& a : attrappe.anfragen_details()) {
            if (!a.pfad.ends_with("/" + std::string(dd))) continue;
            const std::string q = url_entschluesseln(a.query);
            const auto von = q.find("where=");
            if (von == std::string::npos) return "";
            return q.substr(von + 6, q.find('&', von) - von - 6);
        }
        return "(nicht gelesen)";
    }
    int datenanfragen() const {
        int n = 0;
        for (const std::string& z : attrappe.anfragen()) n += z.find("/data/fragments/") != std::string::npos;
        return n;
    }
};

ArchivOptionen optionen(core::Zeitpunkt jetzt, std::vector<std::string> ids = {"login", "wf_fehler"}) {
    return ArchivOptionen{.ids = std::move(ids), .erst_tage = 30, .meta = meta(), .jetzt = jetzt};
}

std::int64_t neu_von(const ArchivErgebnis& r, std::string_view id) {
    for (const auto& [q, n] : r.neu)
        if (q == id) return n;
    return -1;
}

const json::object& zustand(const ArchivErgebnis& r, std::string_view id) {
    return r.stand.at("quellen").at(id).as_object();
}

TEST(Archiv, FirstFetchLaysOutTheFolderByteForByte) {
    Ordner o;
    const fs::path ziel = o.pfad() / "neu" / "archiv";   // missing parents are created
    Lauf lauf(klein());
    const ArchivErgebnis r = abholen_ins_archiv(*lauf.quelle, ziel, optionen(T0));

    auto ist = schnappschuss(ziel);
    EXPECT_EQ(ist.erase(".sperre"), 1u);
    EXPECT_EQ(ist, schnappschuss(quelltext("erster_lauf")));
    EXPECT_EQ(r.neu, (std::vector<std::pair<std::string, std::int64_t>>{{"login", 2}, {"wf_fehler", 1}}));
    EXPECT_EQ(r.stand, core::json_datei_lesen(ziel / "stand.json"));
    ASSERT_EQ(r.status.size(), 2u);
    EXPECT_EQ(lauf.filter("DWPLoginTracking"), "DateTime >= '2026-09-17T12:00:00'");
}

TEST(Archiv, LaterFetchesArchiveOnlyWhatIsNew) {
    Ordner o;
    {
        Lauf lauf(klein());
        abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
    }
    const auto vorher = schnappschuss(o.pfad());

    // An hour later one sign-in more; the workflow error is still there.
    Datenbestand d = klein();
    d["DWPLoginTracking"].push_back({{"ID", "l3"}, {"DateTime", "2026-10-17T12:30:00"}, {"Success", true}});
    Lauf zweiter(d);
    const ArchivErgebnis r = abholen_ins_archiv(*zweiter.quelle, o.pfad(), optionen(T0 + hours(1)));

    // Sources with time continue ten minutes before their newest archived time.
    EXPECT_EQ(zweiter.filter("DWPLoginTracking"), "DateTime >= '2026-10-01T07:50:00'");
    EXPECT_EQ(zweiter.filter("PLWEWorkflowEngineErrorClassBase"), "");
    EXPECT_EQ(neu_von(r, "login"), 1);
    EXPECT_EQ(neu_von(r, "wf_fehler"), 0);
    const auto nachher = schnappschuss(o.pfad());
    EXPECT_EQ(nachher.at("wf_fehler/2026-10.jsonl"), vorher.at("wf_fehler/2026-10.jsonl"));
    EXPECT_EQ(nachher.at("wf_fehler/schluessel.txt"), "w1|\n");
    EXPECT_EQ(nachher.at("login/schluessel.txt"), vorher.at("login/schluessel.txt") + "l3|2026-10-17T12:30:00\n");
    EXPECT_TRUE(nachher.at("login/2026-10.jsonl").starts_with(vorher.at("login/2026-10.jsonl")));
    EXPECT_EQ(nachher.size(), vorher.size());   // no new month file
    EXPECT_EQ(zustand(r, "login").at("letzte_zeit"), "2026-10-17T12:30:00");
    EXPECT_EQ(zustand(r, "login").at("neu"), 1);
    EXPECT_EQ(zustand(r, "wf_fehler").at("neu"), 0);
    EXPECT_EQ(zustand(r, "wf_fehler").at("zuletzt_abgeholt"), "2026-10-17T13:00:00");
    EXPECT_FALSE(zustand(r, "wf_fehler").contains("letzte_zeit"));

    // A day later the timeless row is still archived once, with the time of its first fetch.
    Lauf dritter(d);
    abholen_ins_archiv(*dritter.quelle, o.pfad(), optionen(T0 + hours(25)));
    const std::vector<Ereignis> archiviert = lesen(o.pfad());
    ASSERT_EQ(archiviert.size(), 4u);
    EXPECT_EQ(archiviert.back().quelle, "wf_fehler");
    EXPECT_EQ(archiviert.back().zeit, "2026-10-17T12:00:00");
}

TEST(Archiv, UnreadableSourceKeepsItsNewestTime) {
    Ordner o;
    {
        Lauf lauf(klein());
        abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
    }
    AttrappeEinstellungen e = Lauf::einstellungen(klein());
    e.verboten = {"DWPLoginTracking"};
    Lauf lauf(std::move(e));
    const ArchivErgebnis r = abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(1)));
    const json::object& login = zustand(r, "login");
    EXPECT_EQ(login.at("status"), "keine Rechte");
    EXPECT_EQ(login.at("zuletzt_abgeholt"), "2026-10-17T13:00:00");
    EXPECT_EQ(login.at("neu"), 0);
    EXPECT_EQ(login.at("letzte_zeit"), "2026-10-01T08:00:00");
    EXPECT_EQ(neu_von(r, "login"), -1);   // delivered no rows
    EXPECT_EQ(r.status[0].status, "keine Rechte");
}

TEST(Archiv, BelongsToOneInstallation) {
    Ordner o;
    ArchivOptionen ohne = optionen(T0);
    ohne.meta = json::object{{"quelle", "ohne Installation"}};
    {
        Lauf lauf(klein());
        const ArchivErgebnis r = abholen_ins_archiv(*lauf.quelle, o.pfad(), ohne);
        EXPECT_FALSE(r.stand.contains("installation_id"));
        EXPECT_FALSE(r.stand.contains("installation"));
    }
    {   // An archive without identity accepts any installation and records it.
        Lauf lauf(klein());
        const ArchivErgebnis r = abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(1)));
        EXPECT_EQ(r.stand.at("installation_id"), "srv-a|M42Production|1a2b3c4d");
        EXPECT_EQ(r.stand.at("quelle"), "Test-Attrappe");
    }
    const auto vorher = schnappschuss(o.pfad());
    Lauf fremd(klein());
    ArchivOptionen b = optionen(T0 + hours(2));
    b.meta = meta("srv-b");
    try {
        abholen_ins_archiv(*fremd.quelle, o.pfad(), b);
        ADD_FAILURE();
    } catch (const FremdesArchiv& f) {
        EXPECT_EQ(f.what(), "Archiv " + o.pfad().string() +
                                " gehoert zu Installation srv-a|M42Production|1a2b3c4d, nicht zu "
                                "srv-b|M42Production|1a2b3c4d.");
    }
    EXPECT_EQ(fremd.datenanfragen(), 0);
    EXPECT_EQ(schnappschuss(o.pfad()), vorher);
    // A run that cannot tell its installation is not refused.
    Lauf unbekannt(klein());
    ArchivOptionen ohne_meta = optionen(T0 + hours(3));
    ohne_meta.meta.reset();
    EXPECT_NO_THROW(abholen_ins_archiv(*unbekannt.quelle, o.pfad(), ohne_meta));
}

TEST(Archiv, StateFileIsReplacedWholeNeverRewrittenInPlace) {
    Ordner o;
    {
        Lauf lauf(klein());
        abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
    }
    const std::string alt = core::datei_lesen(o.pfad() / "stand.json");
    // A reader holding the old file keeps reading the old, complete state: the new one arrives
    // by rename, so there is never a moment with a half-written or empty stand.json.
    std::ifstream offen(o.pfad() / "stand.json", std::ios::binary);
    Lauf lauf(klein());
    abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(1)));
    const std::string gelesen((std::istreambuf_iterator<char>(offen)), std::istreambuf_iterator<char>());
    EXPECT_EQ(gelesen, alt);
    EXPECT_NE(core::datei_lesen(o.pfad() / "stand.json"), alt);
    for (const auto& [name, inhalt] : schnappschuss(o.pfad())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST(Archiv, SecondRunWhileTheFirstHoldsTheLockEndsAtOnceAndChangesNothing) {
    Ordner o;
    {
        Lauf lauf(klein());
        abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
    }
    Datenbestand d = klein();
    d["DWPLoginTracking"].push_back({{"ID", "l3"}, {"DateTime", "2026-10-17T12:30:00"}, {"Success", true}});
    Lauf erster(d), zweiter(d);

    // The first run stops in its first progress report, inside the fetch, until released.
    std::promise<void> gesperrt, weiter;
    std::shared_future<void> frei = weiter.get_future().share();
    ArchivOptionen o1 = optionen(T0 + hours(1));
    bool gemeldet = false;
    o1.fortschritt = [&](const Fortschritt&) {
        if (gemeldet) return;
        gemeldet = true;
        gesperrt.set_value();
        frei.wait();
    };
    auto lauf1 = std::async(std::launch::async, [&] { return abholen_ins_archiv(*erster.quelle, o.pfad(), o1); });
    gesperrt.get_future().wait();

    const auto vorher = schnappschuss(o.pfad());
    try {
        abholen_ins_archiv(*zweiter.quelle, o.pfad(), optionen(T0 + hours(1)));
        ADD_FAILURE();
    } catch (const ArchivGesperrt& f) {
        EXPECT_EQ(f.what(), "Archiv " + o.pfad().string() +
                                " ist gesperrt: ein anderer Lauf holt gerade Protokolle ab. Nichts geändert - "
                                "bitte später erneut starten.");
    }
    EXPECT_THROW(aufraeumen(o.pfad(), 0, T0), ArchivGesperrt);
    EXPECT_EQ(zweiter.datenanfragen(), 0);
    EXPECT_EQ(schnappschuss(o.pfad()), vorher);

    weiter.set_value();
    EXPECT_EQ(neu_von(lauf1.get(), "login"), 1);
    // Released at the end of the fetch: the next run proceeds.
    EXPECT_EQ(neu_von(abholen_ins_archiv(*zweiter.quelle, o.pfad(), optionen(T0 + hours(2))), "login"), 0);
}

TEST(Archiv, LockHeldByAnotherProcessIsHonoured) {
    Ordner o;
    const int fd = ::open((o.pfad() / ".sperre").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    Lauf lauf(klein());
    EXPECT_THROW(abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0)), ArchivGesperrt);
    EXPECT_FALSE(fs::exists(o.pfad() / "stand.json"));
    ::close(fd);
    EXPECT_NO_THROW(abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0)));
}

TEST(Archiv, AnInterruptedAppendIsCutAndItsRowArchivedAgain) {
    Ordner o;
    {
        Lauf lauf(klein());
        abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
    }
    // As a fetch killed while writing leaves it: half a line, no key, no new state.
    const std::string ganz = core::datei_lesen(o.pfad() / "login/2026-10.jsonl");
    Datenbestand d = klein();
    d["DWPLoginTracking"].push_back({{"ID", "l3"}, {"DateTime", "2026-10-17T12:30:00"}, {"Success", true}});
    core::datei_anhaengen(o.pfad() / "login/2026-10.jsonl", "{\"e\": {\"stufe\": \"Info\", \"art\": \"Anm");
    EXPECT_EQ(lesen(o.pfad()).size(), 3u);   // the cut line is left out

    Lauf lauf(d);
    const ArchivErgebnis r = abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(1)));
    EXPECT_EQ(neu_von(r, "login"), 1);
    const std::string jetzt = core::datei_lesen(o.pfad() / "login/2026-10.jsonl");
    EXPECT_TRUE(jetzt.starts_with(ganz + "{\"e\": {\"stufe\": \"Info\", \"art\": \"Anmeldung erfolgreich\""));
    EXPECT_EQ(std::count(jetzt.begin(), jetzt.end(), '\n'), 2);
    EXPECT_EQ(lesen(o.pfad()).size(), 4u);
}

TEST(Archiv, SampleDataTwiceArchivesNothingTwice) {
    Ordner o;
    const Datenbestand beispiel = daten();
    ArchivErgebnis erster, zweiter;
    {
        Lauf lauf(beispiel);
        erster = abholen_ins_archiv(*lauf.quelle, o.pfad(), {.meta = meta(), .jetzt = T0, .demo = true});
    }
    // Sample data is marked in the state's last member.
    EXPECT_EQ(std::prev(erster.stand.end())->key(), "demo");
    EXPECT_EQ(core::json_datei_lesen(o.pfad() / "stand.json").at("demo"), true);
    std::map<std::string, std::int64_t> erwartet{{"login", 0}, {"import", 0}, {"import_zeile", 0}, {"wf_fehler", 0},
                                                 {"wf_instanz", 0}, {"connector", 0}, {"scan", 0}, {"journal", 0}};
    for (auto& [id, n] : erwartet) n = static_cast<std::int64_t>(beispiel.at(std::string(NACH_ID.at(id).dd)).size());
    const std::map<std::string, std::int64_t> neu(erster.neu.begin(), erster.neu.end());
    EXPECT_EQ(neu, erwartet);
    EXPECT_EQ(erster.status.size(), 9u);   // the audit protocol is empty: no folder, no entry in neu
    EXPECT_FALSE(fs::exists(o.pfad() / "audit"));
    EXPECT_EQ(zustand(erster, "audit").at("neu"), 0);

    const auto vorher = schnappschuss(o.pfad());
    {
        Lauf lauf(beispiel);
        zweiter = abholen_ins_archiv(*lauf.quelle, o.pfad(), {.meta = meta(), .jetzt = T0 + hours(1)});
    }
    for (const auto& [id, n] : zweiter.neu) EXPECT_EQ(n, 0) << id;
    auto nachher = schnappschuss(o.pfad());
    EXPECT_NE(nachher.at("stand.json"), vorher.at("stand.json"));
    nachher.erase("stand.json");
    auto ohne_stand = vorher;
    ohne_stand.erase("stand.json");
    EXPECT_EQ(nachher, ohne_stand);

    // Evaluated from the archive: the same events as the first fetch, timeless ones at its time.
    const std::vector<Ereignis> archiviert = lesen(o.pfad());
    std::int64_t summe = 0;
    for (const auto& [id, n] : erster.neu) summe += n;
    EXPECT_EQ(static_cast<std::int64_t>(archiviert.size()), summe);
    for (const Ereignis& e : archiviert) {
        EXPECT_FALSE(e.roh.has_value());
        if (e.quelle == "import_zeile" || e.quelle == "wf_fehler") {
            EXPECT_EQ(e.zeit, "2026-10-17T12:00:00");
        }
    }
}

// ---- reading ----

TEST(ArchivLesen, MonthFilesInPathOrderWithAndWithoutLimit) {
    const fs::path ordner = quelltext("lesen");
    auto ids = [](const std::vector<Ereignis>& ev) {
        std::vector<std::string> aus;
        for (const Ereignis& e : ev) aus.push_back(e.id);
        return aus;
    };
    EXPECT_THAT(ids(lesen(ordner)), ElementsAre("sep", "vor", "grenze", "okt", "ohne", "wf"));
    EXPECT_THAT(ids(lesen(ordner, 0, zeit("2026-10-08T12:00:00"))), ElementsAre("sep", "vor", "grenze", "okt", "ohne", "wf"));
    // Seven days before 2026-10-08 12:00: the September file is skipped, and in October the
    // entries before the limit and the one without time.
    EXPECT_THAT(ids(lesen(ordner, 7, zeit("2026-10-08T12:00:00"))), ElementsAre("grenze", "okt", "wf"));
    const std::vector<Ereignis> ev = lesen(ordner);
    EXPECT_FALSE(ev[4].zeit.has_value());
    EXPECT_TRUE(ev[5].zeit_geschaetzt);
    EXPECT_TRUE(lesen(quelltext("gibt-es-nicht")).empty());
}

TEST(ArchivLesen, ALineBeingAppendedIsLeftOutABrokenLineIsNamed) {
    Ordner o;
    const std::string zeile = "{\"e\": {\"stufe\": \"Info\", \"quelle\": \"login\", \"id\": \"a\", \"zeit\": \"2026-10-01T00:00:00\"}, \"roh\": null}\n";
    core::datei_schreiben(o.pfad() / "login/2026-10.jsonl", zeile + zeile + "{\"e\": {\"stu");
    EXPECT_EQ(lesen(o.pfad()).size(), 2u);

    core::datei_schreiben(o.pfad() / "login/2026-10.jsonl", zeile + "\n{\"e\": kaputt}\n" + zeile);
    try {
        lesen(o.pfad());
        ADD_FAILURE();
    } catch (const core::WertFehler& f) {
        EXPECT_THAT(f.what(), HasSubstr("2026-10.jsonl Zeile 3"));
    }
    core::datei_schreiben(o.pfad() / "login/2026-10.jsonl", "[1, 2]\n");
    EXPECT_THROW(lesen(o.pfad()), core::WertFehler);
}

TEST(ArchivLesen, ALargeMonthKeepsItsOrderAndNamesItsFirstBadLine) {
    // Large enough to be read in parts: the parts must join in file order, and the error must
    // name the first bad line of the file, not of whichever part failed first.
    Ordner o;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "{\"e\": {\"stufe\": \"Info\", \"quelle\": \"journal\", \"id\": \"" + std::to_string(i) +
                "\", \"zeit\": \"2026-10-01T00:00:00\"}, \"roh\": null}\n";
    core::datei_schreiben(o.pfad() / "journal/2026-10.jsonl", text);
    const std::vector<Ereignis> ev = lesen(o.pfad());
    ASSERT_EQ(ev.size(), 20000u);
    for (std::size_t i = 0; i < ev.size(); ++i) ASSERT_EQ(ev[i].id, std::to_string(i));

    std::string kaputt = text;
    for (std::size_t zeile : {19000u, 9000u}) {
        std::size_t pos = 0;
        for (std::size_t n = 1; n < zeile; ++n) pos = kaputt.find('\n', pos) + 1;
        kaputt[pos] = '#';
    }
    core::datei_schreiben(o.pfad() / "journal/2026-10.jsonl", kaputt);
    try {
        lesen(o.pfad());
        ADD_FAILURE();
    } catch (const core::WertFehler& f) {
        EXPECT_THAT(f.what(), HasSubstr("2026-10.jsonl Zeile 9000:"));
    }
}

TEST(ArchivLesen, ManyMonthFilesKeepPathOrderAndTheFirstBadFileIsNamed) {
    // Files read together: the events keep path order (source folder, then month) and line
    // order, and of two broken files the first in path order is the one named.
    Ordner o;
    const auto zeile = [](const std::string& id) {
        return "{\"e\": {\"stufe\": \"Info\", \"quelle\": \"scan\", \"id\": \"" + id +
               "\", \"zeit\": \"2026-10-01T00:00:00\"}, \"roh\": null}\n";
    };
    std::vector<std::string> erwartet;
    for (const char* quelle : {"audit", "login", "scan"})
        for (const char* monat : {"2026-08", "2026-09", "2026-10"}) {
            std::string text;
            for (int i = 0; i < 3; ++i) {
                erwartet.push_back(std::string(quelle) + monat + "-" + std::to_string(i));
                text += zeile(erwartet.back());
            }
            core::datei_schreiben(o.pfad() / quelle / (std::string(monat) + ".jsonl"), text);
        }
    std::vector<std::string> ids;
    for (const Ereignis& e : lesen(o.pfad())) ids.push_back(e.id);
    EXPECT_EQ(ids, erwartet);

    core::datei_schreiben(o.pfad() / "scan/2026-08.jsonl", zeile("a") + "{kaputt\n");
    core::datei_schreiben(o.pfad() / "login/2026-10.jsonl", zeile("b") + zeile("c") + "[]\n");
    try {
        lesen(o.pfad());
        ADD_FAILURE();
    } catch (const core::WertFehler& f) {
        EXPECT_THAT(f.what(), HasSubstr("login/2026-10.jsonl Zeile 3: kein archiviertes Ereignis"));
    }
}

TEST(ArchivLesen, EveryLineGivesTheEventOfItsParsedValue) {
    // Lines of the archive's own form and lines written by hand or by older versions: each must
    // read as the event the general JSON reader and ereignis_aus_json make of it.
    const std::string lang = [] {
        std::string t;
        for (int i = 0; i < 3000; ++i) t += "a\\\"\\u00e4\\n";
        return t;
    }();
    const std::vector<std::string> zeilen = {
        R"({"e": {"stufe": "Fehler", "art": "Anmeldung fehlgeschlagen", "text": "kein Zugriff", "objekt": "", "wer": "a@b.de", "ip": "10.0.0.1", "loeschung": false, "quelle": "login", "quelle_titel": "Anmeldungen", "id": "7", "zeit": "2026-10-01T10:00:00", "zeit_geschaetzt": false, "schluessel": "login|x|y"}, "roh": {"ID": 7, "Werte": [1, {"e": {"id": "nein"}}, null, true]}})",
        R"({"roh": {"stufe": "Info", "id": 3}, "e": {"st\u0075fe": "Info", "text": "Ger\u00e4t \"A\"\\B – ✓ 😀", "id": "roh-danach", "zeit": null, "loeschung": null, "zeit_geschaetzt": true}})",
        R"({"e": {"stufe": null, "art": null, "objekt": null, "wer": null, "ip": null, "id": 42, "quelle": true, "zeit": "2026-10-02T00:00:00"}, "roh": null})",
        R"({"e": {"id": "doppelt", "id": "zweites", "zeit_geschaetzt": "true", "loeschung": 1}, "roh": 1.5})",
        R"({"e": {"id": "fremd", "neu": {"tief": [[{"x": 1.25}]]}, "liste": [], "_roh": {"ID": "r"}}, "weiteres": "x"})",
        R"({"e": {"id": "zahlen", "text": 1e3, "art": -0.5, "objekt": 18446744073709551615}})",
        "\xEF\xBB\xBF" R"({"e": {"id": "bom"}})",
        R"({"e":{"id":"eng","text":")" + lang + R"("},"roh":{"text":")" + lang + R"("}})",
        R"(  {"e": {"id": "leerraum", "wer": "x"}  }  )",
    };
    Ordner o;
    std::string text;
    for (const std::string& z : zeilen) text += z + "\n";
    core::datei_schreiben(o.pfad() / "login/2026-10.jsonl", text);
    const std::vector<Ereignis> ev = lesen(o.pfad());
    ASSERT_EQ(ev.size(), zeilen.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        SCOPED_TRACE(zeilen[i].substr(0, 80));
        EXPECT_EQ(ev[i], ereignis_aus_json(core::json_lesen(zeilen[i]).as_object().at("e").as_object()));
    }
}

TEST(ArchivLesen, ALineWithoutAnEventObjectIsNamed) {
    const char* const faelle[] = {R"({"e": null})", R"({"roh": {"e": {}}})", "5", R"("e")", R"({"e": [1]})",
                                  R"({"e": "x"})", R"({"e": 1.5})", R"({"e": true})"};
    for (const char* zeile : faelle) {
        SCOPED_TRACE(zeile);
        Ordner o;
        core::datei_schreiben(o.pfad() / "login/2026-10.jsonl", "{\"e\": {\"id\": \"a\"}}\n" + std::string(zeile) + "\n");
        try {
            lesen(o.pfad());
            ADD_FAILURE();
        } catch (const core::WertFehler& f) {
            EXPECT_THAT(f.what(), HasSubstr("2026-10.jsonl Zeile 2: kein archiviertes Ereignis"));
        }
    }
}

// ---- retention ----

TEST(ArchivAufraeumen, RemovesMonthFilesBeforeTheCutOff) {
    struct Fall {
        const char* heute;
        int monate;
        std::vector<std::string> bleiben;   // of 2022-12 ... 2025-03 below
    };
    const std::vector<std::string> alle{"2022-12", "2024-09", "2024-10", "2024-12", "2025-01", "2025-03"};
    const Fall faelle[] = {
        {"2025-01-15T10:00:00", 3, {"2024-10", "2024-12", "2025-01", "2025-03"}},   // up to 2024-09 goes
        {"2025-03-01T00:00:00", 0, {"2025-03"}},
        {"2025-12-31T23:59:59", 12, {"2024-12", "2025-01", "2025-03"}},   // a year back: 2024-12 stays
        {"2025-01-15T10:00:00", 25, alle},
        {"2025-01-15T10:00:00", 24000, alle},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.heute) + " " + std::to_string(f.monate));
        Ordner o;
        for (const std::string& m : alle) core::datei_schreiben(o.pfad() / "scan" / (m + ".jsonl"), "\n");
        core::datei_schreiben(o.pfad() / "scan/schluessel.txt", "k|\n");
        core::datei_schreiben(o.pfad() / "stand.json", "{}");
        const std::vector<fs::path> weg = aufraeumen(o.pfad(), f.monate, zeit(f.heute));
        std::vector<std::string> bleiben;
        for (const std::string& m : alle)
            if (fs::exists(o.pfad() / "scan" / (m + ".jsonl"))) bleiben.push_back(m);
        EXPECT_EQ(bleiben, f.bleiben);
        EXPECT_EQ(weg.size(), alle.size() - f.bleiben.size());
        EXPECT_TRUE(std::is_sorted(weg.begin(), weg.end()));
        EXPECT_TRUE(fs::exists(o.pfad() / "scan/schluessel.txt"));
        EXPECT_TRUE(fs::exists(o.pfad() / "stand.json"));
    }
}

TEST(ArchivAufraeumen, NegativeMonthsWouldRemoveEverythingAndAreRefused) {
    Ordner o;
    core::datei_schreiben(o.pfad() / "scan/2025-01.jsonl", "\n");
    EXPECT_THROW(aufraeumen(o.pfad(), -1, zeit("2025-01-15T00:00:00")), core::WertFehler);
    EXPECT_TRUE(fs::exists(o.pfad() / "scan/2025-01.jsonl"));
    EXPECT_TRUE(aufraeumen(o.pfad() / "fehlt", 3).empty());
}

TEST(Installationsidentitaet, SameValuesSameTextEmptyWithoutValues) {
    const json::object a{{"server", "s"}, {"database", "d"}, {"m42", "m"}, {"ziel", "egal"}};
    const json::object b{{"m42", "m"}, {"database", "d"}, {"server", "s"}};
    EXPECT_EQ(installations_id(&a), installations_id(&b));
    const json::object c{{"server", "s"}, {"database", "d"}, {"m42", "n"}};
    EXPECT_NE(installations_id(&a), installations_id(&c));
    const json::object leer_{{"art", "sql"}};
    EXPECT_EQ(installations_id(&leer_), "");
    EXPECT_EQ(installations_id(nullptr), "");
}

}  // namespace
}  // namespace nimbo
