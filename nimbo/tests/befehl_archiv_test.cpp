// `nimbo archiv` on the built deliverable: two fetches in a row archive nothing twice, a fetch
// that finds the archive in use changes nothing and ends with 1, old month files are removed on
// request, and the demo marks its archive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <regex>
#include <set>

#include "core/json.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/tests/lieferung_lauf.h"
#include "nimbo/tests/lieferung_server.h"

namespace nimbo::testlauf {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its content: what "changes nothing" compares.
std::map<std::string, std::string> bestand(const fs::path& ordner) {
    std::map<std::string, std::string> b;
    for (const auto& e : fs::recursive_directory_iterator(ordner))
        if (e.is_regular_file()) b[fs::relative(e.path(), ordner).string()] = lesen(e.path());
    return b;
}

class ArchivBefehl : public ::testing::Test {
protected:
    Lauf abholen(const std::vector<std::string>& dazu = {}, const std::string& arbeitsordner = "") {
        std::vector<std::string> argumente = {"archiv", "--demo", "--ordner", archiv.string(), "--erst-tage", tage};
        argumente.insert(argumente.end(), dazu.begin(), dazu.end());
        return starten(ordner, argumente, {}, arbeitsordner);
    }

    const std::string tage = std::to_string(tage_bis_beispiel(31));
    Ordner ordner;
    const fs::path archiv = ordner / "archiv";
};

TEST_F(ArchivBefehl, TheSecondFetchArchivesNothingTwice) {
    Lauf erst = abholen();
    ASSERT_EQ(erst.code, 0) << erst.aus << erst.fehler;
    std::vector<std::string> z = zeilen(erst.aus);
    ASSERT_EQ(z.size(), 1u) << erst.aus;
    EXPECT_TRUE(std::regex_match(z[0], std::regex(R"(Archiv: login \+\d+, import \+\d+, .*journal \+\d+)"))) << z[0];
    const boost::json::object stand = core::json_datei_lesen(archiv / "stand.json").as_object();
    EXPECT_EQ(stand.at("demo"), true);
    EXPECT_EQ(stand.at("quelle"), "Beispieldaten (Attrappe)");
    // Written with an indent of one blank, umlauts as they are.
    const std::string text = lesen(archiv / "stand.json");
    EXPECT_EQ(text.rfind("{\n \"quellen\": {", 0), 0u) << text.substr(0, 40);

    std::map<std::string, std::string> vorher = bestand(archiv);
    Lauf zweit = abholen();
    ASSERT_EQ(zweit.code, 0) << zweit.aus << zweit.fehler;
    EXPECT_FALSE(std::regex_search(zweit.aus, std::regex(R"(\+[1-9])"))) << zweit.aus;
    std::map<std::string, std::string> nachher = bestand(archiv);
    for (const auto& [datei, inhalt] : vorher) {
        if (datei == "stand.json" || datei == ".sperre") continue;
        EXPECT_EQ(nachher[datei], inhalt) << datei;
    }
    EXPECT_EQ(nachher.size(), vorher.size());
}

TEST_F(ArchivBefehl, AFetchWhileAnotherHoldsTheArchiveChangesNothing) {
    ASSERT_EQ(abholen().code, 0);
    int fd = ::open((archiv / ".sperre").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::map<std::string, std::string> vorher = bestand(archiv);
    Lauf gesperrt = abholen({"--aufbewahren-monate", "1"});
    ::close(fd);
    EXPECT_EQ(gesperrt.code, 1) << gesperrt.aus << gesperrt.fehler;
    EXPECT_EQ(gesperrt.aus, "");
    EXPECT_EQ(gesperrt.fehler.rfind("Fehler: ", 0), 0u) << gesperrt.fehler;
    EXPECT_EQ(bestand(archiv), vorher);
}

TEST_F(ArchivBefehl, OldMonthFilesAreRemovedOnRequest) {
    ASSERT_EQ(abholen().code, 0);
    // Month files far in the past and far ahead: the clean-up keeps everything but the old one,
    // whatever day the test runs on in the next decades.
    std::ofstream(archiv / "login" / "2001-01.jsonl") << "{}\n";
    std::ofstream(archiv / "login" / "2999-01.jsonl") << "{}\n";
    const std::string schluessel = lesen(archiv / "login" / "schluessel.txt");
    Lauf l = abholen({"--aufbewahren-monate", "120"});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::vector<std::string> z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 2u) << l.aus;
    EXPECT_EQ(z[1], "  1 Monatsdatei(en) aelter als 120 Monate entfernt");
    EXPECT_FALSE(fs::exists(archiv / "login" / "2001-01.jsonl"));
    EXPECT_TRUE(fs::exists(archiv / "login" / "2999-01.jsonl"));
    EXPECT_EQ(lesen(archiv / "login" / "schluessel.txt"), schluessel);

    // Nothing old left: no line; 0 months: no clean-up at all.
    l = abholen({"--aufbewahren-monate", "120"});
    EXPECT_EQ(zeilen(l.aus).size(), 1u) << l.aus;
    l = abholen({"--aufbewahren-monate", "0"});
    EXPECT_EQ(zeilen(l.aus).size(), 1u) << l.aus;
    EXPECT_TRUE(fs::exists(archiv / "login" / "2999-01.jsonl"));
}

// What `logs --archiv` prints first: the number of events and what the evaluation found.
std::string zusammenfassung(const Ordner& ordner, const fs::path& archiv, const std::string& tage) {
    Lauf l = starten(ordner, {"logs", "--archiv", archiv.string(), "--tage", tage, "--out", (ordner / "bericht").string()});
    EXPECT_EQ(l.code, 0) << l.aus << l.fehler;
    const std::vector<std::string> z = zeilen(l.aus);
    return z.empty() ? std::string() : z[0];
}

// A first fetch that a full disk stopped after its lines and half of its keys, and whose state
// was never written; one month file doubled besides, as an earlier version left an archive
// after such a failure. The fetch with room again archives nothing twice, and the evaluation
// counts every event once.
TEST_F(ArchivBefehl, AfterAnInterruptedFetchEveryEventCountsOnce) {
    ASSERT_EQ(abholen().code, 0);
    const std::string vorher = zusammenfassung(ordner, archiv, tage);
    ASSERT_TRUE(std::regex_search(vorher, std::regex(R"(^[1-9]\d* Eintraege: .* [1-9]\d* fehlgeschlagene Anmeldungen)"))) << vorher;
    std::map<std::string, std::string> schluessel;
    for (const auto& unter : fs::directory_iterator(archiv)) {
        if (!unter.is_directory()) continue;
        const fs::path datei = unter.path() / "schluessel.txt";
        schluessel[datei.string()] = lesen(datei);
        fs::resize_file(datei, schluessel[datei.string()].size() / 2);   // mostly inside a key
    }
    fs::remove(archiv / "stand.json");
    fs::path doppelt;
    for (const auto& datei : fs::directory_iterator(archiv / "login"))
        if (datei.path().extension() == ".jsonl") doppelt = datei.path();
    const std::string monat = lesen(doppelt);
    std::ofstream(doppelt, std::ios::app | std::ios::binary) << monat;

    Lauf l = abholen();
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    EXPECT_FALSE(std::regex_search(l.aus, std::regex(R"(\+[1-9])"))) << l.aus;
    EXPECT_EQ(zusammenfassung(ordner, archiv, tage), vorher);
    // The keys taken back from the month lines: the same keys, in any order.
    for (const auto& [datei, text] : schluessel) {
        std::vector<std::string> alt = zeilen(text), neu = zeilen(lesen(datei));
        std::sort(alt.begin(), alt.end());
        std::sort(neu.begin(), neu.end());
        EXPECT_EQ(neu, alt) << datei;
    }
}

// A folder of the archive that links elsewhere is neither filled nor emptied.
TEST_F(ArchivBefehl, ALinkedFolderIsNeitherFilledNorEmptied) {
    ASSERT_EQ(abholen().code, 0);
    Ordner draussen;
    std::ofstream(draussen / "2001-01.jsonl") << "{}\n";
    fs::create_symlink(draussen.pfad(), archiv / "alt");
    const std::map<std::string, std::string> vorher = bestand(archiv);
    Lauf l = abholen({"--aufbewahren-monate", "1"});
    EXPECT_EQ(l.code, 1) << l.aus << l.fehler;
    EXPECT_EQ(l.aus, "");
    EXPECT_EQ(l.fehler, "Fehler: Archiv " + archiv.string() + ": " + (archiv / "alt").string() +
                            " ist eine Verknuepfung. Das Archiv schreibt, kuerzt und loescht nur eigene Dateien - "
                            "bitte die Verknuepfung durch die Datei oder den Ordner selbst ersetzen.\n");
    EXPECT_TRUE(fs::exists(draussen / "2001-01.jsonl"));
    EXPECT_EQ(bestand(archiv), vorher);
}

// A manual run at a terminal shows the protocol being fetched; a scheduled run (no terminal)
// writes nothing but its summary.
TEST_F(ArchivBefehl, ProgressAppearsOnlyOnATerminal) {
    Lauf terminal = am_terminal(ordner, {"archiv", "--demo", "--ordner", archiv.string(), "--erst-tage", tage});
    ASSERT_EQ(terminal.code, 0) << terminal.aus << terminal.fehler;
    EXPECT_NE(terminal.fehler.find("\r[1/9] Anmeldungen (Self Service/Portal): "), std::string::npos) << terminal.fehler;
    EXPECT_EQ(terminal.fehler.find('\n'), std::string::npos);
    Lauf geplant = abholen();
    ASSERT_EQ(geplant.code, 0);
    EXPECT_EQ(geplant.fehler, "");
}

// Named twice, a protocol was fetched twice and every row archived twice, which every later
// evaluation of the archive counted twice.
TEST_F(ArchivBefehl, AProtocolNamedTwiceIsArchivedOnce) {
    Lauf l = abholen({"--quellen", "login,login, login"});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    EXPECT_TRUE(std::regex_match(l.aus, std::regex("Archiv: login \\+[1-9]\\d*\n"))) << l.aus;
    const std::vector<std::string> schluessel = zeilen(lesen(archiv / "login" / "schluessel.txt"));
    const std::set<std::string> verschieden(schluessel.begin(), schluessel.end());
    EXPECT_EQ(verschieden.size(), schluessel.size());
    std::size_t monatszeilen = 0;
    for (const auto& e : fs::directory_iterator(archiv / "login"))
        if (e.path().extension() == ".jsonl") monatszeilen += zeilen(lesen(e.path())).size();
    EXPECT_EQ(monatszeilen, schluessel.size());
}

TEST_F(ArchivBefehl, AnEmptyFolderIsTheCurrentFolder) {
    fs::create_directories(archiv);
    Lauf l = starten(ordner, {"archiv", "--demo", "--ordner", "", "--erst-tage", tage}, {}, archiv.string());
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    EXPECT_TRUE(fs::exists(archiv / "stand.json"));
    EXPECT_TRUE(fs::exists(archiv / "login" / "schluessel.txt"));
}

TEST_F(ArchivBefehl, APlantedTokenIsInNoArchiveFile) {
    const std::string api_token = "pflanz-archiv-api-9e02c7";
    Lauf l = starten(ordner, {"archiv", "--demo", "--ordner", archiv.string(), "--erst-tage", tage},
                     {{"TARVIK_ATTRAPPE_TOKEN", api_token}});
    ASSERT_EQ(l.code, 0) << l.aus << l.fehler;
    std::string text = l.aus + l.fehler;
    for (const auto& [datei, inhalt] : bestand(archiv)) text += inhalt;
    EXPECT_EQ(text.find(api_token), std::string::npos);
    EXPECT_EQ(text.find("ACCESS-"), std::string::npos);
}

// An archive belongs to the installation that filled it: a fetch from another one is refused
// before anything is read or written.
TEST_F(ArchivBefehl, AFetchFromAnotherInstallationIsRefused) {
    ASSERT_EQ(abholen().code, 0);
    const std::map<std::string, std::string> vorher = bestand(archiv);

    Ordner zert_ordner;
    const Zertifikat zert = zertifikat_machen(zert_ordner.pfad());
    AttrappeEinstellungen e;
    e.daten = daten();
    e.daten["SPSGlobalConfigurationClassBase"][0]["Expression-ObjectID"] = "99999999-0000-4000-8000-0000000a11e5";
    e.api_token = "anderes-api-token-31f0";
    e.tls_zertifikat = zert.zert;
    e.tls_schluessel = zert.schluessel;
    Attrappe andere(e);
    const std::string url = andere.start();
    Lauf l = starten(ordner, {"archiv", "--ordner", archiv.string(), "--url", url, "--ca-datei", zert.zert.string(),
                              "--token-datei", token_datei(ordner, e.api_token).string()});
    EXPECT_EQ(l.code, 2) << l.aus << l.fehler;
    EXPECT_EQ(l.aus.rfind("Fehler: Archiv " + archiv.string() + " gehoert zu Installation ", 0), 0u) << l.aus;
    EXPECT_EQ(bestand(archiv), vorher);
}

TEST_F(ArchivBefehl, TheFolderIsRequired) {
    Lauf l = starten(ordner, {"archiv", "--demo"});
    EXPECT_EQ(l.code, 2);
    EXPECT_NE(l.fehler.find("--ordner"), std::string::npos) << l.fehler;
    EXPECT_EQ(l.aus, "");
}

}  // namespace
}  // namespace nimbo::testlauf
