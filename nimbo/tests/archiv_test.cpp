// The log archive, filled from the imitation over real HTTP into a fresh folder per test, at fixed
// reference times (the sample data ends at 2026-10-17 12:00).
#include "nimbo/protokoll/archiv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>
#endif

#include <cstdlib>

#include <fstream>
#include <future>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "core/datei.h"
#include "core/json.h"
#include "core/pfad.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/verbindung/api.h"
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

// The state file is the archive's own and small; one grown by mistake (or a device put in its
// place) is refused before a single request, instead of being read until memory runs out.
TEST(Archiv, AHugeStateFileIsRefusedBeforeAnythingIsFetched) {
    Ordner o;
    testhilfe::grosse_datei(o.pfad() / "stand.json", core::GRENZE_HANDDATEI + 1);
    Lauf lauf(klein());
    try {
        abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
        ADD_FAILURE();
    } catch (const core::WertFehler& f) {
        EXPECT_EQ(f.what(), "Datei ist zu groß: " + core::pfad_text(o.pfad() / "stand.json") + " (mehr als 8 MB)");
    }
    EXPECT_EQ(lauf.datenanfragen(), 0);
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
#ifdef _WIN32
    // Windows refuses to replace a file that a reader of the C runtime holds open: the run
    // fails and the old state stays whole.
    EXPECT_THROW(abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(1))), core::DateiFehler);
    const std::string gelesen((std::istreambuf_iterator<char>(offen)), std::istreambuf_iterator<char>());
    EXPECT_EQ(gelesen, alt);
    EXPECT_EQ(core::datei_lesen(o.pfad() / "stand.json"), alt);
#else
    abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(1)));
    const std::string gelesen((std::istreambuf_iterator<char>(offen)), std::istreambuf_iterator<char>());
    EXPECT_EQ(gelesen, alt);
    EXPECT_NE(core::datei_lesen(o.pfad() / "stand.json"), alt);
#endif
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
#ifdef _WIN32
    HANDLE griff = ::CreateFileW((o.pfad() / ".sperre").c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(griff, INVALID_HANDLE_VALUE);
    OVERLAPPED bereich{};
    ASSERT_TRUE(::LockFileEx(griff, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &bereich));
    auto freigeben = [&] { ::CloseHandle(griff); };
#else
    const int fd = ::open((o.pfad() / ".sperre").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto freigeben = [&] { ::close(fd); };
#endif
    Lauf lauf(klein());
    EXPECT_THROW(abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0)), ArchivGesperrt);
    EXPECT_FALSE(fs::exists(o.pfad() / "stand.json"));
    freigeben();
    EXPECT_NO_THROW(abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0)));
}

TEST(Archiv, ALockFileThatCannotBeOpenedNamesTheSystemsReason) {
    // A folder where the lock file belongs: no system opens it as a file.
    Ordner o;
    const fs::path sperre = o.pfad() / ".sperre";
    fs::create_directories(sperre);
    Lauf lauf(klein());
    const std::string anfang = "Sperrdatei kann nicht geöffnet werden: " + core::pfad_text(sperre) + " (";
    for (const std::string& text :
         {testhilfe::fehlertext<core::DateiFehler>([&] { abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0)); }),
          testhilfe::fehlertext<core::DateiFehler>([&] { aufraeumen(o.pfad(), 1, T0); })}) {
        ASSERT_TRUE(text.starts_with(anfang) && text.ends_with(")")) << text;
        const std::string grund = text.substr(anfang.size(), text.size() - anfang.size() - 1);
        // The reason in words, as every other file error gives it, on one line: not a number.
        EXPECT_FALSE(grund.empty());
        EXPECT_FALSE(grund.starts_with("Fehler ")) << grund;
        EXPECT_EQ(grund.find_first_of("\r\n"), std::string::npos) << grund;
        EXPECT_FALSE(grund.ends_with(".")) << grund;
    }
    EXPECT_FALSE(fs::exists(o.pfad() / "stand.json"));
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

// Sign-ins over two months (two lines in October) and a workflow error without time.
Datenbestand drei_anmeldungen() {
    Datenbestand d = klein();
    d["DWPLoginTracking"].push_back({{"ID", "l3"}, {"DateTime", "2026-10-02T09:00:00"}, {"Success", true}});
    return d;
}

std::vector<std::string> zeilen_von(std::string_view text) {
    std::vector<std::string> aus;
    for (std::size_t von = 0; von < text.size();) {
        const std::size_t bis = std::min(text.find('\n', von), text.size());
        if (bis > von) aus.emplace_back(text.substr(von, bis - von));
        von = bis + 1;
    }
    return aus;
}

// Checks that every archived row is in its folder's month files once and that the key file
// holds exactly their keys, each once; returns the number of month lines of the archive.
std::size_t jede_zeile_einmal(const fs::path& ordner) {
    std::size_t zeilen = 0;
    for (const auto& unter : fs::directory_iterator(ordner)) {
        if (!unter.is_directory()) continue;
        std::multiset<std::string> aus_zeilen;
        for (const auto& datei : fs::directory_iterator(unter.path())) {
            if (datei.path().extension() != ".jsonl") continue;
            for (const std::string& z : zeilen_von(core::datei_lesen(datei.path()))) {
                const json::value zeile = core::json_lesen(z);
                const json::object& e = zeile.as_object().at("e").as_object();
                const bool geschaetzt = e.at("zeit_geschaetzt").as_bool();
                aus_zeilen.insert(std::string(e.at("id").as_string()) + "|" +
                                  (geschaetzt ? std::string() : std::string(e.at("zeit").as_string())));
                ++zeilen;
            }
        }
        const std::vector<std::string> k = zeilen_von(core::datei_lesen(unter.path() / "schluessel.txt"));
        const std::multiset<std::string> schluessel(k.begin(), k.end());
        const std::set<std::string> einmal(aus_zeilen.begin(), aus_zeilen.end());
        EXPECT_EQ(aus_zeilen.size(), einmal.size()) << unter.path() << ": a row archived twice";
        EXPECT_EQ(schluessel, aus_zeilen) << unter.path() << ": key file and month files disagree";
    }
    return zeilen;
}

// As a full disk does it: the n-th append of the fetch writes the first `teil` bytes of its text
// and fails; the appends before it go through.
struct VollePlatte {
    int ab;             // the failing append, from 1
    double anteil;      // of its text written before the failure
    int aufrufe = 0;
    Anhaenger anhaenger() {
        return [this](const fs::path& pfad, std::string_view text) {
            if (++aufrufe < ab) return core::datei_anhaengen(pfad, text);
            if (aufrufe == ab)
                core::datei_anhaengen(pfad, text.substr(0, static_cast<std::size_t>(static_cast<double>(text.size()) * anteil)));
            throw core::DateiFehler("Datei kann nicht geschrieben werden: " + pfad.string() + " (No space left on device)");
        };
    }
};

TEST(Archiv, AFetchInterruptedAnywhereLeavesEveryRowArchivedOnce) {
    std::vector<std::string> erwartet;   // the events of an uninterrupted fetch
    int anhaenge = 0;
    {
        Ordner o;
        Lauf lauf(drei_anmeldungen());
        VollePlatte zaehler{.ab = 1000, .anteil = 0};
        ArchivOptionen opt = optionen(T0);
        opt.anhaengen = zaehler.anhaenger();
        abholen_ins_archiv(*lauf.quelle, o.pfad(), opt);
        anhaenge = zaehler.aufrufe;
        for (const Ereignis& e : lesen(o.pfad())) erwartet.push_back(e.quelle + "/" + e.id);
    }
    ASSERT_EQ(anhaenge, 5);   // two sign-in months and their keys, the workflow month and its key
    ASSERT_EQ(erwartet.size(), 4u);
    for (int ab = 1; ab <= anhaenge; ++ab)
        for (double anteil : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE("append " + std::to_string(ab) + " fails after " + std::to_string(anteil) + " of its text");
            Ordner o;
            {
                Lauf lauf(drei_anmeldungen());
                VollePlatte platte{.ab = ab, .anteil = anteil};
                ArchivOptionen opt = optionen(T0);
                opt.anhaengen = platte.anhaenger();
                EXPECT_THROW(abholen_ins_archiv(*lauf.quelle, o.pfad(), opt), core::DateiFehler);
                EXPECT_FALSE(fs::exists(o.pfad() / "stand.json"));
            }
            // Room again: the next fetches archive what is missing and nothing a second time.
            for (int stunde : {1, 2}) {
                Lauf lauf(drei_anmeldungen());
                abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(stunde)));
            }
            std::vector<std::string> ist;
            for (const Ereignis& e : lesen(o.pfad())) ist.push_back(e.quelle + "/" + e.id);
            std::sort(ist.begin(), ist.end());
            std::vector<std::string> soll = erwartet;
            std::sort(soll.begin(), soll.end());
            EXPECT_EQ(ist, soll);
            EXPECT_EQ(jede_zeile_einmal(o.pfad()), 4u);
        }
}

TEST(Archiv, ARowDeliveredTwiceInOneFetchIsArchivedOnce) {
    // Pages that overlap while rows are added deliver a row twice; a timeless row likewise.
    Datenbestand d = klein();
    d["DWPLoginTracking"].push_back(d["DWPLoginTracking"][1]);
    d["PLWEWorkflowEngineErrorClassBase"].push_back(d["PLWEWorkflowEngineErrorClassBase"][0]);
    Ordner o;
    Lauf lauf(d);
    const ArchivErgebnis r = abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
    EXPECT_EQ(neu_von(r, "login"), 2);
    EXPECT_EQ(neu_von(r, "wf_fehler"), 1);
    EXPECT_EQ(jede_zeile_einmal(o.pfad()), 3u);
}

// The end of a month file or key file as an editor, a copy or an interruption leaves it; the
// next fetch (with one sign-in more) must lose no row and archive none twice. A month line cut
// by an interruption never got its key: the row comes again with the next fetch.
TEST(Archiv, ALastLineWithoutItsLineBreakIsKeptWhenWholeAndCutOtherwise) {
    struct Fall {
        const char* was;
        const char* datei;
        std::function<std::string(const std::string&)> aendern;
        const char* ohne_schluessel = "";   // a sign-in whose key an interrupted first fetch never wrote
    };
    const auto ohne_umbruch = [](const std::string& t) { return t.substr(0, t.size() - 1); };
    // The last line cut to `rest` characters, without its line break.
    const auto gekuerzt = [](std::size_t rest) {
        return [rest](const std::string& t) {
            const std::size_t anfang = t.rfind('\n', t.size() - 2) + 1;
            return t.substr(0, anfang + rest);
        };
    };
    const Fall faelle[] = {
        {"whole month line without line break", "login/2026-10.jsonl", ohne_umbruch},
        {"whole month line with blanks after it", "login/2026-10.jsonl", [](const std::string& t) { return t + "  "; }},
        {"month line cut in the middle", "login/2026-10.jsonl", gekuerzt(40), "l3|"},
        {"month line cut after its first byte", "login/2026-10.jsonl", gekuerzt(1), "l3|"},
        {"only line of a month cut", "login/2026-09.jsonl", gekuerzt(60), "l1|"},
        {"whole key without line break", "login/schluessel.txt", ohne_umbruch},
        {"key cut inside its time", "login/schluessel.txt", gekuerzt(10)},
        {"key cut before its bar", "login/schluessel.txt", gekuerzt(1)},
        {"key file empty", "login/schluessel.txt", [](const std::string&) { return std::string(); }},
        {"timeless key without line break", "wf_fehler/schluessel.txt", ohne_umbruch},
        {"timeless key cut before its bar", "wf_fehler/schluessel.txt", gekuerzt(1)},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        Ordner o;
        {
            Lauf lauf(drei_anmeldungen());
            abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
        }
        const fs::path datei = o.pfad() / f.datei;
        core::datei_schreiben(datei, f.aendern(core::datei_lesen(datei)));
        if (*f.ohne_schluessel) {
            std::string schluessel;
            for (const std::string& k : zeilen_von(core::datei_lesen(o.pfad() / "login/schluessel.txt")))
                if (!k.starts_with(f.ohne_schluessel)) schluessel += k + "\n";
            core::datei_schreiben(o.pfad() / "login/schluessel.txt", schluessel);
            fs::remove(o.pfad() / "stand.json");   // the interruption came before the state was written
        }
        Datenbestand d = drei_anmeldungen();
        d["DWPLoginTracking"].push_back({{"ID", "l4"}, {"DateTime", "2026-10-17T12:30:00"}, {"Success", true}});
        Lauf lauf(d);
        abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(1)));
        std::vector<std::string> ids;
        for (const Ereignis& e : lesen(o.pfad())) ids.push_back(e.id);
        std::sort(ids.begin(), ids.end());
        EXPECT_THAT(ids, ElementsAre("l1", "l2", "l3", "l4", "w1"));
        EXPECT_EQ(jede_zeile_einmal(o.pfad()), 5u);
        EXPECT_TRUE(core::datei_lesen(datei).ends_with('\n'));
    }
}

TEST(Archiv, OnlyMonthFilesAreTheArchivesOwn) {
    // Files a person or a tool put into a source folder: notes, a copy, a backup, names that
    // look like months but are none. Each holds rows in the archive's own form.
    const char* const fremde[] = {"1-notizen.jsonl", "2026-10 kopie.jsonl", "2026-11.jsonl.bak.jsonl",
                                  "2026-13.jsonl",   "2026-00.jsonl",       "2026-1.jsonl",
                                  "02026-10.jsonl",  "2026_10.jsonl",       "x2026-10.jsonl"};
    const auto zeile = [](std::string_view id, std::string_view zeit) {
        return "{\"e\": {\"stufe\": \"Info\", \"quelle\": \"login\", \"id\": \"" + std::string(id) +
               "\", \"zeit\": \"" + std::string(zeit) + "\", \"zeit_geschaetzt\": false}, \"roh\": null}\n";
    };
    Ordner o;
    {
        Lauf lauf(drei_anmeldungen());
        abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0));
    }
    // A sign-in the next fetch brings; every foreign file already holds its line, and none of
    // them is a month file whose lines a key file may lack.
    const std::string l4 = zeile("l4", "2026-10-17T12:30:00");
    for (const char* name : fremde) core::datei_schreiben(o.pfad() / "login" / name, l4 + "kein JSON\n");
    const std::vector<Ereignis> vorher = lesen(o.pfad());

    Datenbestand d = drei_anmeldungen();
    d["DWPLoginTracking"].push_back({{"ID", "l4"}, {"DateTime", "2026-10-17T12:30:00"}, {"Success", true}});
    Lauf lauf(d);
    EXPECT_EQ(neu_von(abholen_ins_archiv(*lauf.quelle, o.pfad(), optionen(T0 + hours(1))), "login"), 1);

    // Reading takes the month files alone: the foreign files neither add rows nor fail it.
    const auto ids = [](const std::vector<Ereignis>& ev) {
        std::vector<std::string> aus;
        for (const Ereignis& e : ev) aus.push_back(e.id);
        return aus;
    };
    EXPECT_THAT(ids(vorher), ElementsAre("l1", "l2", "l3", "w1"));
    EXPECT_THAT(ids(lesen(o.pfad())), ElementsAre("l1", "l2", "l3", "l4", "w1"));

    // The retention removes every month file before 2027-01 and none of the others.
    std::vector<std::string> weg;
    for (const fs::path& p : aufraeumen(o.pfad(), 0, zeit("2027-01-15T00:00:00")))
        weg.push_back(fs::relative(p, o.pfad()).generic_string());
    EXPECT_THAT(weg, ElementsAre("login/2026-09.jsonl", "login/2026-10.jsonl", "wf_fehler/2026-10.jsonl"));
    for (const char* name : fremde) EXPECT_TRUE(fs::exists(o.pfad() / "login" / name)) << name;
    EXPECT_TRUE(lesen(o.pfad()).empty());
}

TEST(Archiv, LinksInTheArchiveAreRefusedBeforeAnythingChanges) {
    struct Fall {
        const char* verknuepfung;   // in the archive
        const char* ziel;           // below the folder outside
    };
    const Fall faelle[] = {
        {"login/2026-10.jsonl", "fremd.jsonl"},
        {"login/schluessel.txt", "fremd.txt"},
        {"wf_fehler", "ordner"},                  // a source folder
        {"alt", "ordner"},                        // a folder the clean-up would empty
        {"login", "fehlt"},                       // a folder link that names nothing yet
        {"stand.json", "fremd.txt"},
        {".sperre", "neu-angelegt"},              // opening the lock would create the file
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.verknuepfung);
        Ordner draussen, o;
        const fs::path archiv = o.pfad() / "archiv";
        {
            Lauf lauf(drei_anmeldungen());
            abholen_ins_archiv(*lauf.quelle, archiv, optionen(T0));
        }
        core::datei_schreiben(draussen.pfad() / "fremd.jsonl", "{\"e\": {\"id\": \"fremd\"}}\n{\"e\": {\"id\": \"h");
        core::datei_schreiben(draussen.pfad() / "fremd.txt", "fremd|");
        core::datei_schreiben(draussen.pfad() / "ordner/2001-01.jsonl", "{\"e\": {\"id\": \"alt\"}}\n");
        core::datei_schreiben(draussen.pfad() / "ordner/schluessel.txt", "alt|\n");
        const fs::path link = archiv / f.verknuepfung;
        fs::remove_all(link);
#ifdef _WIN32
        // Windows makes symbolic links only with a privilege (or in developer mode), and wine
        // not at all: without one there is no link to refuse.
        std::error_code kein_link;
        fs::create_symlink(draussen.pfad() / f.ziel, link, kein_link);
        if (kein_link) GTEST_SKIP() << "keine symbolische Verknuepfung moeglich: " << kein_link.message();
#else
        fs::create_symlink(draussen.pfad() / f.ziel, link);
#endif
        const auto draussen_vorher = schnappschuss(draussen.pfad());
        const auto archiv_vorher = schnappschuss(archiv);

        Datenbestand d = drei_anmeldungen();
        d["DWPLoginTracking"].push_back({{"ID", "l4"}, {"DateTime", "2026-10-17T12:30:00"}, {"Success", true}});
        Lauf lauf(d);
        const std::string erwartet = "Archiv " + archiv.string() + ": " + link.string() +
                                     " ist eine Verknüpfung. Das Archiv schreibt, kürzt und löscht nur eigene "
                                     "Dateien - bitte die Verknüpfung durch die Datei oder den Ordner selbst ersetzen.";
        EXPECT_EQ(testhilfe::fehlertext<ArchivVerknuepfung>(
                      [&] { abholen_ins_archiv(*lauf.quelle, archiv, optionen(T0 + hours(1))); }),
                  erwartet);
        EXPECT_EQ(lauf.datenanfragen(), 0);
        EXPECT_EQ(testhilfe::fehlertext<ArchivVerknuepfung>([&] { aufraeumen(archiv, 1, T0); }), erwartet);
        EXPECT_EQ(schnappschuss(draussen.pfad()), draussen_vorher);
        EXPECT_EQ(schnappschuss(archiv), archiv_vorher);
        EXPECT_FALSE(fs::exists(draussen.pfad() / "neu-angelegt"));
        EXPECT_FALSE(fs::exists(draussen.pfad() / "fehlt"));
    }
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

// Read side by side, with a tenant that answers 503 and 429, revokes the token, refuses a class
// and breaks an answer off: the month files, key files and stand.json of two fetches are those
// of the protocols read one after the other.
TEST(Archiv, FourReadersFillTheArchiveAsOneDoes) {
    std::vector<std::string> dd;
    for (const LogQuelle& q : QUELLEN)
        if (q.standard) dd.emplace_back(q.dd);
    ASSERT_GE(dd.size(), 8u);
    AttrappeEinstellungen e = Lauf::einstellungen(daten());
    e.stoerungen = {{.dd = dd[1], .nummer = 1, .status = 503, .retry_after = "2"},
                    {.dd = dd[3], .nummer = 2, .status = 429, .retry_after = "1"},
                    {.dd = dd[5], .nummer = 1, .status = 401},
                    {.dd = dd[7], .nummer = 2, .status = 0}};
    e.verboten = {dd[4]};
    // One imitation for both: the text of the broken answer names its address.
    Lauf lauf(std::move(e));
    std::map<std::size_t, std::map<std::string, std::string>> inhalt;
    std::map<std::size_t, std::vector<std::string>> status;
    for (std::size_t gleichzeitig : {1u, 4u}) {
        lauf.attrappe.anfragen_leeren();
        Ordner o;
        for (const core::Zeitpunkt jetzt : {T0, T0 + hours(1)}) {
            const ArchivErgebnis r = abholen_ins_archiv(
                *lauf.quelle, o.pfad(), {.meta = meta(), .jetzt = jetzt, .gleichzeitig = gleichzeitig});
            for (const Protokollstatus& s : r.status) status[gleichzeitig].push_back(core::json_text(to_json(s)));
        }
        inhalt[gleichzeitig] = schnappschuss(o.pfad());
        EXPECT_GT(inhalt[gleichzeitig].size(), 10u);
        EXPECT_LE(lauf.attrappe.gleichzeitig_hoechstens(), static_cast<int>(gleichzeitig));
    }
    EXPECT_EQ(status[4], status[1]);
    EXPECT_TRUE(inhalt[4] == inhalt[1]);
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
    const auto zeile_von = [](std::string_view id) {
        return "{\"e\": {\"stufe\": \"Info\", \"quelle\": \"login\", \"id\": \"" + std::string(id) +
               "\", \"zeit\": \"2026-10-01T00:00:00\"}, \"roh\": null}\n";
    };
    const std::string zeile = zeile_von("a");
    core::datei_schreiben(o.pfad() / "login/2026-10.jsonl", zeile + zeile_von("b") + "{\"e\": {\"stu");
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
        EXPECT_THAT(f.what(), HasSubstr((fs::path("login") / "2026-10.jsonl").string() + " Zeile 3: kein archiviertes Ereignis"));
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
        // Raw rows as the API delivers them: numbers with fractions, some beyond a double's
        // precision or below its range (zero), and nesting deeper than a parser's default.
        R"({"e": {"id": "bruch", "text": "t"}, "roh": {"Dauer": 12.125, "Anteil": 5e-324, "klein": -1e-400, "lang": 0.1000000000000000055511151231257827}})",
        R"({"e": {"id": "tief"}, "roh": )" + std::string(40, '[') + "2.5" + std::string(40, ']') + "}",
        "\xEF\xBB\xBF" R"({"roh": {"Wert": -7.5e+3}, "e": {"id": "bom-bruch", "zeit": "2026-10-03T00:00:00"}})",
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

TEST(ArchivLesen, ANumberBeyondTheRangeOfADoubleIsNamedWithItsLine) {
    Ordner o;
    core::datei_schreiben(o.pfad() / "import/2026-10.jsonl",
                          "{\"e\": {\"id\": \"a\"}, \"roh\": {\"Dauer\": 1.5}}\n"
                          "{\"e\": {\"id\": \"b\"}, \"roh\": {\"Dauer\": 1e400}}\n");
    try {
        lesen(o.pfad());
        ADD_FAILURE();
    } catch (const core::WertFehler& f) {
        EXPECT_THAT(f.what(), HasSubstr((fs::path("import") / "2026-10.jsonl").string() + " Zeile 2"));
        EXPECT_THAT(f.what(), HasSubstr("Zahl außerhalb des Wertebereichs einer Gleitkommazahl"));
    }
}

TEST(ArchivLesen, EachRowOfAFolderCountsOnceTheFirstLineKept) {
    // As an archive doubled by an interrupted fetch holds them: a row's line again further on.
    const auto zeile = [](std::string_view id, std::string_view zeit, bool geschaetzt, std::string_view text) {
        return "{\"e\": {\"stufe\": \"Info\", \"text\": \"" + std::string(text) + "\", \"id\": \"" + std::string(id) +
               "\", \"zeit\": \"" + std::string(zeit) + "\", \"zeit_geschaetzt\": " + (geschaetzt ? "true" : "false") +
               "}, \"roh\": null}\n";
    };
    Ordner o;
    core::datei_schreiben(o.pfad() / "connector/2026-09.jsonl",
                          zeile("c", "2026-09-30T10:00:00", false, "erster Lauf") + zeile("d", "2026-09-30T11:00:00", false, ""));
    core::datei_schreiben(o.pfad() / "connector/2026-10.jsonl",
                          zeile("c", "2026-10-01T10:00:00", false, "naechster Lauf") +   // its own new time: a row of its own
                              zeile("c", "2026-09-30T10:00:00", false, "doppelt") +        // a month apart, same row
                              zeile("d", "2026-09-30T11:00:00", false, "doppelt"));
    core::datei_schreiben(o.pfad() / "wf_fehler/2026-10.jsonl",
                          zeile("w", "2026-10-01T00:00:00", true, "erster Abruf") +
                              zeile("w", "2026-10-02T00:00:00", true, "doppelt") +   // fetched again, time estimated
                              zeile("c", "2026-09-30T10:00:00", false, "andere Quelle"));
    std::vector<std::string> gelesen;
    for (const Ereignis& e : lesen(o.pfad())) gelesen.push_back(e.id + " " + e.text);
    EXPECT_THAT(gelesen, ElementsAre("c erster Lauf", "d ", "c naechster Lauf", "w erster Abruf", "c andere Quelle"));
}

TEST(ArchivLesen, TheRowsKeptAreTheSameForAnyThreadCount) {
    // Twelve source folders, each with rows doubled across and within its months.
    Ordner o;
    for (int q = 0; q < 12; ++q)
        for (const char* monat : {"2026-08", "2026-09", "2026-10"}) {
            std::string text;
            for (int i = 0; i < 300; ++i)
                text += "{\"e\": {\"stufe\": \"Info\", \"id\": \"" + std::to_string((i * 7 + q) % 250) + "\", \"text\": \"" +
                        monat + "\", \"zeit\": \"2026-08-0" + std::to_string(i % 3 + 1) + "T00:00:00\"}, \"roh\": null}\n";
            core::datei_schreiben(o.pfad() / ("q" + std::to_string(q)) / (std::string(monat) + ".jsonl"), text);
        }
    const char* vorher = std::getenv("TARVIK_THREADS");
    const std::string alt = vorher ? vorher : "";
    std::vector<std::vector<Ereignis>> je_zahl;
    for (const char* threads : {"1", "2", "7"}) {
        ::setenv("TARVIK_THREADS", threads, 1);
        je_zahl.push_back(lesen(o.pfad()));
    }
    if (vorher) ::setenv("TARVIK_THREADS", alt.c_str(), 1); else ::unsetenv("TARVIK_THREADS");
    std::size_t verschieden = 0;   // rows per folder: distinct (id, day) pairs of one month
    for (int q = 0; q < 12; ++q) {
        std::set<std::pair<int, int>> paare;
        for (int i = 0; i < 300; ++i) paare.emplace((i * 7 + q) % 250, i % 3);
        verschieden += paare.size();
    }
    EXPECT_EQ(je_zahl[0].size(), verschieden);
    EXPECT_EQ(je_zahl[1], je_zahl[0]);
    EXPECT_EQ(je_zahl[2], je_zahl[0]);
}

// TARVIK_THREADS for the life of the object, then as it was.
class Threadzahl {
public:
    explicit Threadzahl(const char* zahl) {
        if (const char* vorher = std::getenv("TARVIK_THREADS")) alt_ = vorher;
        ::setenv("TARVIK_THREADS", zahl, 1);
    }
    ~Threadzahl() {
        if (alt_) ::setenv("TARVIK_THREADS", alt_->c_str(), 1); else ::unsetenv("TARVIK_THREADS");
    }
    Threadzahl(const Threadzahl&) = delete;
    Threadzahl& operator=(const Threadzahl&) = delete;

private:
    std::optional<std::string> alt_;
};

// Portions small enough that a small archive crosses many batches and pieces: batches read
// while earlier ones are parsed, a reserve that the later files outgrow (their lines are far
// shorter than the first files'), places of lines not kept closed up across batches.
const Leseportionen KLEINE_PORTIONEN[] = {{1, 1}, {700, 90}, {3000, 400}, {20000, 2500}};

// An archive whose first folder has long lines and whose later ones have short lines, empty
// lines, rows doubled across months and rows before a cut-off at 2026-09-15.
void gemischtes_archiv(const fs::path& ordner) {
    const auto zeile = [](const std::string& id, const std::string& zeit, std::size_t laenge) {
        return "{\"e\": {\"stufe\": \"Info\", \"text\": \"" + std::string(laenge, 't') + "\", \"id\": \"" + id +
               "\", \"zeit\": \"" + zeit + "\"}, \"roh\": {\"Dauer\": 1.5}}\n";
    };
    for (int q = 0; q < 4; ++q)
        for (const char* monat : {"2026-08", "2026-09", "2026-10"}) {
            std::string text;
            for (int i = 0; i < 60; ++i) {
                const std::string tag = std::to_string(10 + i % 20);
                text += zeile(std::to_string(i % 45), std::string(monat) + "-" + tag + "T00:00:00", q == 0 ? 900 : 5 + i % 7);
                if (i % 13 == 0) text += "\n  \n";
            }
            core::datei_schreiben(ordner / ("q" + std::to_string(q)) / (std::string(monat) + ".jsonl"), text);
        }
}

TEST(ArchivLesen, AnyPortionsAndThreadCountGiveTheSameEvents) {
    Ordner o;
    gemischtes_archiv(o.pfad());
    const core::Zeitpunkt bis = zeit("2026-10-15T00:00:00");
    for (const std::optional<int> tage : {std::optional<int>(), std::optional<int>(30)}) {
        SCOPED_TRACE(tage ? "30 Tage" : "alles");
        std::vector<Ereignis> erwartet;
        {
            const Threadzahl eins("1");
            erwartet = lesen(o.pfad(), tage, bis);
        }
        ASSERT_FALSE(erwartet.empty());
        if (tage) {
            for (const Ereignis& e : erwartet) ASSERT_GE(e.zeit_text(), "2026-09-15");
        }
        for (const char* threads : {"1", "2", "7"}) {
            const Threadzahl zahl(threads);
            for (const Leseportionen& p : KLEINE_PORTIONEN) {
                SCOPED_TRACE(std::string(threads) + " Threads, Stapel " + std::to_string(p.stapel_bytes) + ", Stueck " +
                             std::to_string(p.stueck_bytes));
                EXPECT_EQ(lesen(o.pfad(), tage, bis, p), erwartet);
            }
        }
    }
}

TEST(ArchivLesen, BlankLinesTakeNoRoom) {
    // A month file that ends in a megabyte of line breaks, as an editor or a copy by hand may
    // leave it, with blank lines of every kind between its rows: the reading makes room for the
    // rows, not for every line (a place costs hundreds of bytes, which made gigabytes of a few
    // megabytes of breaks).
    const auto zeile = [](std::string_view id) {
        return "{\"e\": {\"stufe\": \"Info\", \"quelle\": \"login\", \"id\": \"" + std::string(id) +
               "\", \"zeit\": \"2026-10-01T00:00:00\"}, \"roh\": null}\n";
    };
    Ordner o;
    core::datei_schreiben(o.pfad() / "login/2026-09.jsonl", zeile("a") + "\n \t\r\n\r\n" + zeile("b") + std::string(1 << 20, '\n'));
    core::datei_schreiben(o.pfad() / "login/2026-10.jsonl", std::string(1 << 18, '\n') + zeile("c") + "  ");
    for (const char* threads : {"1", "2", "7"}) {
        const Threadzahl zahl(threads);
        for (const Leseportionen& p : {Leseportionen{}, Leseportionen{3000, 400}, Leseportionen{1 << 20, 1 << 16}}) {
            SCOPED_TRACE(std::string(threads) + " Threads, Stapel " + std::to_string(p.stapel_bytes) + ", Stueck " +
                         std::to_string(p.stueck_bytes));
            const std::vector<Ereignis> ev = lesen(o.pfad(), std::nullopt, std::nullopt, p);
            std::vector<std::string> ids;
            for (const Ereignis& e : ev) ids.push_back(e.id);
            EXPECT_THAT(ids, ElementsAre("a", "b", "c"));
            EXPECT_LT(ev.capacity(), 1000u);
        }
    }
}

TEST(ArchivLesen, AnyPortionsAndThreadCountNameTheFirstBadLineInFileOrder) {
    // The later file breaks early in its text, the earlier one late: with small batches the
    // later one fails first in time, but the earlier one's line is the one named.
    Ordner o;
    gemischtes_archiv(o.pfad());
    const auto brechen = [&](const fs::path& datei, int zeile) {
        std::string text = core::datei_lesen(datei);
        std::size_t pos = 0;
        for (int n = 1; n < zeile; ++n) pos = text.find('\n', pos) + 1;
        text.insert(pos, "{kaputt");
        core::datei_schreiben(datei, text);
    };
    brechen(o.pfad() / "q1/2026-09.jsonl", 40);
    brechen(o.pfad() / "q3/2026-08.jsonl", 2);
    const std::string erwartet = (fs::path("q1") / "2026-09.jsonl").string() + " Zeile 40";
    for (const char* threads : {"1", "2", "7"}) {
        const Threadzahl zahl(threads);
        for (const Leseportionen& p : KLEINE_PORTIONEN) {
            SCOPED_TRACE(std::string(threads) + " Threads, Stapel " + std::to_string(p.stapel_bytes));
            EXPECT_THAT(testhilfe::fehlertext<core::WertFehler>([&] { lesen(o.pfad(), std::nullopt, std::nullopt, p); }),
                        HasSubstr(erwartet));
        }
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
