// End-to-end runs of the built tarvik-befunde deliverable: arguments, console texts, exit codes
// and the merged file, as a user or a script calling it sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/datei.h"
#include "core/json.h"
#include "core/pfad.h"
#include "testhilfe/testhilfe.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

using testhilfe::Ergebnis;

// The tests only copy out of this folder; runs work on the copies, so the fixtures stay unchanged.
fs::path daten() { return testhilfe::quelltext() / "findings" / "tests" / "daten"; }

// Each test gets its own temporary root, wurzel, and runs the program as a process of its own on
// folders below it. ordner() lays out the input, starte() runs the program, and the test then
// looks at exit code, both output texts and the files left behind.
class Werkzeug : public ::testing::Test {
protected:
    // An output folder filled with the given fixtures (source below daten, target below it).
    fs::path ordner(const std::vector<std::pair<std::string, std::string>>& dateien) {
        // Each call uses the same folder and adds to what is there, so a test that calls this in a
        // loop has to empty the folder first. An empty list still creates the folder.
        fs::path o = wurzel / "ausgabe";
        fs::create_directories(o);
        for (const auto& [quelle, ziel] : dateien) {
            fs::create_directories((o / ziel).parent_path());
            // Source and target are named separately, so a fixture can be placed where another
            // add-on's results are expected.
            fs::copy_file(daten() / quelle, o / ziel, fs::copy_options::overwrite_existing);
        }
        return o;
    }

    Ergebnis starte(const std::vector<std::string>& args) {
        return testhilfe::ausfuehren(TARVIK_BEFUNDE_PROGRAMM, args);
    }

    // Has to stand before wurzel, which is initialised from it.
    testhilfe::TempOrdner temp{"befunde_werkzeug"};
    const fs::path wurzel = temp.pfad();
};

TEST_F(Werkzeug, MergesEveryAddOnInTableOrder) {
    fs::path o = wurzel / "alle";
    fs::copy(daten() / "alle", o, fs::copy_options::recursive);
    Ergebnis e = starte({"--ordner", o.string()});
    ASSERT_EQ(e.code(), 0) << e.fehler;
    // The total is the sum of the counts in brackets: 3+3+2+2+3+2+4+1+2+1+1+1+2 = 27. A changed
    // fixture changes both its own count and the total.
    EXPECT_EQ(e.aus, "27 Befunde (orsa 3, kelmar 3, nivora 2, pandrix 2, solvane 3, trivel 2, quendra 4, "
                     "zerrin 1, halvik 2, sla 1, nimbo 1, vorpruefung 1, cloud-hinweise 2) -> " +
                         (o / "befunde.json").string() + "\n");
    const std::string text = core::datei_lesen(o / "befunde.json");
    EXPECT_TRUE(text.starts_with("[{\"ZELTA_Titel\": \"Incident-Übersicht: 2 Befunde\", \"ZELTA_AddOn\": \"Orsa\""));
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(core::json_text(core::json_lesen(text)), text);   // exactly the compact form
    const json::value zeilen = core::json_lesen(text);
    // The notes are counted last, as cloud-hinweise, and their rows come last in the file as well.
    EXPECT_EQ(zeilen.as_array().back().at("ZELTA_Bereich"), "Cloud-Modus");
}

TEST_F(Werkzeug, OnlySlaResults) {
    fs::path o = ordner({{"nur-sla/sla/ergebnis/results.json", "sla/ergebnis/results.json"}});
    Ergebnis e = starte({"-d", o.string()});
    ASSERT_EQ(e.code(), 0) << e.fehler;
    // Add-ons without a result file are left out of the brackets and not listed with 0.
    EXPECT_EQ(e.aus, "2 Befunde (sla 2) -> " + (o / "befunde.json").string() + "\n");
    const json::value zeilen = core::json_datei_lesen(o / "befunde.json");
    for (const auto& z : zeilen.as_array()) EXPECT_EQ(z.at("ZELTA_AddOn"), "SLA-Bericht");
}

#ifdef _WIN32
// A folder on a share, and a target there or after the \\?\ prefix: read and written where they
// are, and named as they were given.
TEST_F(Werkzeug, ShareAndLongPathPrefix) {
    testhilfe::Freigabe freigabe;
    // Without a share there is nothing to test, so the case counts as skipped, not as passed.
    if (freigabe.unc().empty()) GTEST_SKIP() << "eine Freigabe gibt es hier nur unter wine";
    fs::create_directories(freigabe.ordner() / "sla" / "ergebnis");
    fs::create_directories(freigabe.ordner() / "leer");
    fs::copy_file(daten() / "nur-sla/sla/ergebnis/results.json", freigabe.ordner() / "sla/ergebnis/results.json");
    // Windows does not resolve relative parts after this prefix, so the path has to be absolute
    // and use backslashes throughout.
    const std::string lang = R"(\\?\)" + core::pfad_text(core::absoluter_pfad(wurzel)) + R"(\lang\b.json)";
    struct Fall {
        std::vector<std::string> argumente;
        std::string ziel;
        fs::path dahinter;
    };
    // ziel is the spelling the program must print; dahinter is the same file by its ordinary local
    // path, which shows that it was written in the right place. In the last case the folder lang
    // has to be created as well.
    const Fall faelle[] = {
        {{"--ordner", freigabe.unc()}, freigabe.unc() + R"(\befunde.json)", freigabe.ordner() / "befunde.json"},
        {{"-d", freigabe.unc(), "-o", freigabe.unc() + R"(\b.json)"}, freigabe.unc() + R"(\b.json)",
         freigabe.ordner() / "b.json"},
        {{"-d", freigabe.unc(), "-o", lang}, lang, wurzel / "lang" / "b.json"},
    };
    for (const Fall& f : faelle) {
        const Ergebnis e = starte(f.argumente);
        ASSERT_EQ(e.code(), 0) << f.ziel << "\n" << e.fehler;
        EXPECT_EQ(e.aus, "2 Befunde (sla 2) -> " + f.ziel + "\n");
        EXPECT_TRUE(fs::exists(f.dahinter)) << f.ziel;
    }
    // A share folder without results gives the usual error, with the folder in its share spelling.
    // The line end is a separate literal because a raw string would keep \n as two characters.
    const Ergebnis leer = starte({"-d", freigabe.unc() + R"(\leer)"});
    EXPECT_EQ(leer.code(), 2);
    EXPECT_EQ(leer.fehler, "Fehler: keine Ergebnisse der Add-ons in " + freigabe.unc() + R"(\leer gefunden.)" "\n");
}
#endif

TEST_F(Werkzeug, AddOnOptionAndOutOptionReplaceDefaultPaths) {
    // Results of zerrin are put at nimbo's default path as a decoy. If the default were still read
    // beside or instead of the file given with --nimbo, the count or the title below would differ.
    fs::path o = ordner({{"alle/nimbo/ergebnis/befunde-nimbo.json", "woanders/logs.json"},
                         {"alle/zerrin/ergebnis/results.json", "nimbo/ergebnis/befunde-nimbo.json"}});
    // Neither ziel nor März exists yet, so the run has to create both folders.
    const fs::path ziel = wurzel / "ziel" / "März" / "import.json";
    Ergebnis e = starte({"--ordner=" + o.string(), "--nimbo", (o / "woanders/logs.json").string(), "-o",
                         ziel.string()});
    ASSERT_EQ(e.code(), 0) << e.fehler;
    EXPECT_EQ(e.aus, "1 Befunde (nimbo 1) -> " + ziel.string() + "\n");
    EXPECT_EQ(core::json_datei_lesen(ziel).at(0).at("ZELTA_Titel"), "Fehlerspitze");
    // With --out given, nothing may appear at the default target.
    EXPECT_FALSE(fs::exists(o / "befunde.json"));
}

TEST_F(Werkzeug, EmptyFolderNamesTheAbsoluteFolder) {
    fs::path o = ordner({});
    // The folder unter does not exist; the message must still show the path with "." and ".."
    // resolved, which is plain o.
    Ergebnis e = starte({"--ordner", (o / "." / "unter" / "..").string()});
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(e.fehler, "Fehler: keine Ergebnisse der Add-ons in " + o.string() + " gefunden.\n");
    EXPECT_FALSE(fs::exists(o / "befunde.json"));
}

TEST_F(Werkzeug, BrokenFileStopsWithoutWriting) {
    struct Fall {
        const char* quelle;
        const char* ziel;
        std::string meldung_anfang;
    };
    // meldung_anfang is only the start of the error text. For the first case it is just the
    // prefix, since the parser's words are not fixed here; a missing key is reported by its quoted
    // name alone.
    const Fall faelle[] = {
        {"kaputt/ungueltig.json", "orsa/ergebnis/results.json", "Fehler: "},
        {"kaputt/ohne-artifacts.json", "orsa/ergebnis/results.json", "Fehler: 'artifacts'\n"},
        {"kaputt/solvane-alt.json", "solvane/ergebnis/ergebnis.json",
         "Fehler: ergebnis.json stammt von einer aelteren Solvane-Version - bitte solvane analyze neu laufen "
         "lassen.\n"},
        {"kaputt/hinweis-ohne-text.json", "kelmar/cloud-hinweis.json", "Fehler: 'text'\n"},
    };
    for (const auto& f : faelle) {
        // ordner() adds to the same folder, so the broken file of the case before would otherwise
        // still be there and could cause the error instead.
        fs::remove_all(wurzel / "ausgabe");
        // A good file beside the broken one: its rows must not be written either.
        fs::path o = ordner({{"nur-sla/sla/ergebnis/results.json", "sla/ergebnis/results.json"}, {f.quelle, f.ziel}});
        Ergebnis e = starte({"--ordner", o.string()});
        EXPECT_EQ(e.code(), 2) << f.quelle;
        EXPECT_TRUE(e.fehler.starts_with(f.meldung_anfang)) << e.fehler;
        // No count line either: the run must fail before it reports any success.
        EXPECT_EQ(e.aus, "") << f.quelle;
        EXPECT_FALSE(fs::exists(o / "befunde.json")) << f.quelle;
    }
}

// Only a missing result file is skipped; one that exists but cannot be read is an error, or an
// add-on would silently drop out of the dashboard.
TEST_F(Werkzeug, UnreadableResultPathStopsTheRun) {
    fs::path o = ordner({{"nur-sla/sla/ergebnis/results.json", "sla/ergebnis/results.json"}});
    // A folder with the name of kelmar's result file: the path exists but cannot be read as a
    // file, which gives an error on every system without changing access rights.
    fs::create_directories(o / "kelmar/ergebnis/datenverzeichnis.json");
    Ergebnis e = starte({"--ordner", o.string()});
    EXPECT_EQ(e.code(), 2);
    EXPECT_TRUE(e.fehler.starts_with("Fehler: ")) << e.fehler;
    EXPECT_NE(e.fehler.find("datenverzeichnis.json"), std::string::npos) << e.fehler;
    EXPECT_FALSE(fs::exists(o / "befunde.json"));
}

TEST_F(Werkzeug, InvalidJsonMessageNamesTheFile) {
    fs::path o = ordner({{"kaputt/ungueltig.json", "orsa/ergebnis/results.json"}});
    Ergebnis e = starte({"--ordner", o.string()});
    EXPECT_EQ(e.code(), 2);
    // The message has to carry the name the file has in the output folder, results.json, not that
    // of the fixture it was copied from.
    EXPECT_NE(e.fehler.find("results.json"), std::string::npos) << e.fehler;
}

// Result files of a large installation are read whole (sla's carries every ticket): a huge
// file named by mistake or left in the folder, or an endless device, is refused at the limit,
// naming the file, and nothing is written.
TEST_F(Werkzeug, HugeOrEndlessResultFilesAreRefused) {
    const fs::path o = ordner({{"nur-sla/sla/ergebnis/results.json", "sla/ergebnis/results.json"}});
    const fs::path gross = wurzel / "gross.json";
    // One byte over the limit, the smallest size that must be refused.
    testhilfe::grosse_datei(gross, core::GRENZE_ERGEBNISDATEI + 1);
    // Either the options name the huge file, or the options are empty and the file lies at a
    // default path, where the loop creates it. The second field is the path expected in the
    // message.
    std::vector<std::pair<std::vector<std::string>, fs::path>> faelle = {
        {{"--sla", gross.string()}, gross},
        {{"--vorpruefung", gross.string()}, gross},
        {{}, o / "nimbo/ergebnis/befunde-nimbo.json"},
        {{}, o / "kelmar" / "cloud-hinweis.json"},
    };
    // Not every system offers an endless source, so this case is added only where there is one. It
    // has no size to look up beforehand, so the limit must also hold while reading.
    if (const std::optional<fs::path> endlos = testhilfe::endlose_quelle())
        faelle.push_back({{"--nimbo", endlos->string()}, *endlos});
    for (const auto& [mehr, datei] : faelle) {
        if (mehr.empty()) {
            fs::create_directories(datei.parent_path());
            testhilfe::grosse_datei(datei, core::GRENZE_ERGEBNISDATEI + 1);
        }
        std::vector<std::string> argumente = {"--ordner", o.string()};
        argumente.insert(argumente.end(), mehr.begin(), mehr.end());
        const Ergebnis e = starte(argumente);
        EXPECT_EQ(e.code(), 2) << datei;
        // The whole text is compared, so the path must appear just as it was given or found.
        EXPECT_EQ(e.fehler, "Fehler: Datei ist zu groß: " + datei.string() + " (mehr als 1024 MB)\n");
        EXPECT_FALSE(fs::exists(o / "befunde.json")) << datei;
        // Left in place, this file would also be read in the next case and could be the one
        // reported there.
        if (mehr.empty()) fs::remove(datei);
    }
}

// The merged rows never replace a file they are made of, under any spelling or name: the add-on's
// results would be lost and the next run would read the rows back as its own. An argument error,
// before anything is read or written.
TEST_F(Werkzeug, AnOutputThatIsOneOfItsInputsIsRefused) {
    const fs::path o = wurzel / "alle";
    fs::copy(daten() / "alle", o, fs::copy_options::recursive);
    fs::create_directories(wurzel / "woanders");
    fs::copy_file(o / "nimbo/ergebnis/befunde-nimbo.json", wurzel / "woanders/logs.json");
    // A valid zerrin result at the default target path. The case with --zerrin needs it: there the
    // input is named and the target is the default.
    fs::copy_file(o / "zerrin/ergebnis/results.json", o / "befunde.json");
    // A second name for the same file, outside the output folder. Comparing paths cannot find this
    // one; the files themselves have to be compared.
    fs::create_hard_link(o / "orsa/ergebnis/results.json", wurzel / "verknuepft.json");
    // Path and content of each regular file below wurzel. The list is sorted because the order of
    // a directory walk is unspecified, and two snapshots must be comparable.
    const auto inhalte = [&] {
        std::vector<std::pair<std::string, std::string>> alle;
        for (const auto& e : fs::recursive_directory_iterator(wurzel))
            if (e.is_regular_file()) alle.emplace_back(e.path().string(), core::datei_lesen(e.path()));
        std::sort(alle.begin(), alle.end());
        return alle;
    };
    const auto vorher = inhalte();
    const std::string liest = "' ist die Ergebnisdatei von ";
    const std::string sla = (o / "sla/ergebnis/results.json").string();
    // The same file as sla, spelled with "." and "..", so a plain comparison of text would miss
    // it.
    const std::string anders = (o / "sla" / "." / "ergebnis" / ".." / "ergebnis" / "results.json").string();
    const std::string logs = (wurzel / "woanders/logs.json").string(), verknuepft = (wurzel / "verknuepft.json").string();
    const std::string hinweis = (o / "kelmar/cloud-hinweis.json").string();
    // Neither this file nor its folder exists, so the refusal has to come from the name and place
    // alone.
    const std::string neu = (o / "neu/tarvik-hinweis.json").string();
#ifdef _WIN32
    const std::string gross = (o / "SLA/Ergebnis/Results.JSON").string();
#endif
    // Extra arguments and the message they must give. The message blames the option the user set:
    // --out when the target was named, but --zerrin when the target is the default, and then it
    // points to --out as the way round.
    const std::pair<std::vector<std::string>, std::string> faelle[] = {
        {{"-o", sla}, "ungültiger Wert für --out: '" + sla + liest + "sla, die zusammengefasst wird"},
        {{"-o", anders}, "ungültiger Wert für --out: '" + anders + liest + "sla, die zusammengefasst wird"},
        {{"-o", verknuepft}, "ungültiger Wert für --out: '" + verknuepft + liest + "orsa, die zusammengefasst wird"},
        {{"--nimbo", logs, "--out", logs}, "ungültiger Wert für --out: '" + logs + liest + "nimbo, die zusammengefasst wird"},
#ifdef _WIN32
        // Windows' file systems ignore letter case.
        {{"-o", gross}, "ungültiger Wert für --out: '" + gross + liest + "sla, die zusammengefasst wird"},
#endif
        {{"--zerrin", (o / "befunde.json").string()},
         "ungültiger Wert für --zerrin: '" + (o / "befunde.json").string() + "' ist die Zieldatei " +
             (o / "befunde.json").string() + "; eine andere mit --out wählen"},
        {{"-o", hinweis}, "ungültiger Wert für --out: '" + hinweis + "' ist eine Hinweisdatei, die zusammengefasst wird"},
        // Not there yet, but read as a note by the next run.
        {{"-o", neu}, "ungültiger Wert für --out: '" + neu + "' ist eine Hinweisdatei, die zusammengefasst wird"},
    };
    for (const auto& [mehr, meldung] : faelle) {
        std::vector<std::string> argumente = {"--ordner", o.string()};
        argumente.insert(argumente.end(), mehr.begin(), mehr.end());
        const Ergebnis e = starte(argumente);
        EXPECT_EQ(e.code(), 2) << mehr[1];
        // The usage text comes first and the message last, which marks an argument error; errors
        // during a run start with "Fehler: " instead.
        EXPECT_TRUE(e.fehler.starts_with("Aufruf: tarvik-befunde")) << e.fehler;
        EXPECT_TRUE(e.fehler.ends_with("\ntarvik-befunde: Fehler: " + meldung + "\n")) << e.fehler;
        EXPECT_EQ(e.aus, "");
    }
    EXPECT_EQ(inhalte(), vorher) << "no file was written";
    // The snapshot holds only files, so an empty folder created for the target would not show up
    // in it.
    EXPECT_FALSE(fs::exists(o / "neu"));
    // Beside an input is no input.
    const Ergebnis daneben = starte({"--ordner", o.string(), "-o", (o / "sla/ergebnis/befunde.json").string()});
    EXPECT_EQ(daneben.code(), 0) << daneben.fehler;
}

TEST_F(Werkzeug, VersionHelpAndArgumentErrors) {
    Ergebnis v = starte({"--version"});
    EXPECT_EQ(v.code(), 0);
    EXPECT_EQ(v.aus, "tarvik-befunde 0.10.0\n");

    Ergebnis h = starte({"--help"});
    EXPECT_EQ(h.code(), 0);
    EXPECT_NE(h.aus.find("Ergebnisse der tarvik-Add-ons zu befunde.json (Import nach Matrix42) zusammenfassen"),
              std::string::npos);
    // Only the text up to the default is compared, so the path shown after it may change.
    EXPECT_NE(h.aus.find("Ergebnisdatei quendra (Standard:"),
              std::string::npos);

    // An unknown option, an option without its value, a stray argument, and a prefix: --s must not
    // be taken as short for --sla. The first element spells out its type because the loop needs it
    // to deduce the type of the list.
    for (const std::vector<std::string>& falsch :
         {std::vector<std::string>{"--unbekannt"}, {"--out"}, {"weiteres"}, {"--s", "x"}}) {
        Ergebnis f = starte(falsch);
        EXPECT_EQ(f.code(), 2) << falsch[0];
        EXPECT_TRUE(f.fehler.starts_with("Aufruf: tarvik-befunde")) << f.fehler;
        EXPECT_NE(f.fehler.find("tarvik-befunde: Fehler: "), std::string::npos) << f.fehler;
    }
}

#ifdef __linux__
// Standard output on /dev/full (Linux only): the count line is lost, so the run cannot count
// as done; befunde.json is written all the same. A failure said on standard error keeps its code.
TEST_F(Werkzeug, OutputThatCannotBeWrittenEndsWithOne) {
    const fs::path o = ordner({{"nur-sla/sla/ergebnis/results.json", "sla/ergebnis/results.json"}});
    const fs::path leer = wurzel / "leer";
    fs::create_directories(leer);
    // Arguments for a shell, hence the quotes around the paths, and the exit code. The first two
    // lose their output and end with 1; the empty folder is an error told on standard error, so it
    // keeps its 2.
    const std::pair<std::string, int> faelle[] = {
        {"-d '" + o.string() + "'", 1}, {"--version", 1}, {"-d '" + leer.string() + "'", 2}};
    for (const auto& [argumente, code] : faelle) {
        // The program path is joined with the quotes at compile time, so the macro has to be a
        // string literal.
        const std::string zeile = "'" TARVIK_BEFUNDE_PROGRAMM "' " + argumente + " > /dev/full";
        const Ergebnis e = testhilfe::befehl(zeile);
        EXPECT_EQ(e.code(), code) << zeile << "\n" << e.fehler;
        // Checks both directions: the message must appear when the code is 1 and must be absent
        // when it is 2.
        EXPECT_EQ(e.fehler.find("Fehler: Standardausgabe kann nicht geschrieben werden") != std::string::npos, code == 1)
            << zeile << "\n" << e.fehler;
    }
    // Written by the first case although that run ended with 1, so a script must not take 1 to
    // mean that there is no file.
    EXPECT_TRUE(fs::exists(o / "befunde.json"));
}
#endif

}  // namespace
