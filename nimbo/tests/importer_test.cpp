// The findings import: row normalisation, loading of both file forms, the duplicate key against
// stored objects and within the input, the early abort, and the progress reports; against the
// API imitation over HTTP where the requests matter, against rows in memory where only counts do.
#include "nimbo/import/importer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/datei.h"
#include "core/json.h"
#include "core/text.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/tests/speicherquelle.h"
#include "nimbo/verbindung/api.h"
#include "testhilfe/testhilfe.h"

namespace nimbo::importer {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

fs::path daten(const std::string& name) { return testhilfe::quelltext() / "nimbo/tests/daten/import" / name; }

json::object objekt(std::string_view text) { return core::json_lesen(text).as_object(); }

// A finding with the given add-on, object, area and reason, the rest fixed.
Importzeile befund(const std::string& addon, const std::string& objekt_, const std::string& bereich = "B",
                   const std::string& begr = "G", const std::string& titel = "T") {
    // The row is built with the short keys of an input file and then passed through the normal
    // conversion, so it has the same form as a row that laden returns. No colour is given, which
    // makes it "Grau".
    json::object r;
    r["titel"] = titel;
    r["addon"] = addon;
    r["objekt"] = objekt_;
    r["bereich"] = bereich;
    r["begruendung"] = begr;
    return zeile(r);
}

// Only the object differs from row to row. It is part of the duplicate key, so an import into an
// empty store counts all of these rows as new.
std::vector<Importzeile> viele(int anzahl) {
    std::vector<Importzeile> rows;
    for (int i = 0; i < anzahl; ++i) rows.push_back(befund("Solvane", "Geraet " + std::to_string(i)));
    return rows;
}

TEST(ImportZeile, NormalisesEveryField) {
    struct Fall {
        const char* eingabe;
        const char* feld;
        const char* erwartet;
    };
    // A missing or null colour becomes "Grau", but an unknown word such as "blau" is kept as it
    // is. Text loses its surrounding blanks, numbers become text, and null becomes an empty
    // string.
    const Fall faelle[] = {
        {R"({"ampel": "yellow"})", "ZELTA_Ampel", "Gelb"},
        {R"({"ampel": "Gelb"})", "ZELTA_Ampel", "Gelb"},
        {R"({})", "ZELTA_Ampel", "Grau"},
        {R"({"ampel": null})", "ZELTA_Ampel", "Grau"},
        {R"({"ampel": "blau"})", "ZELTA_Ampel", "blau"},
        // unlike the row builder, the import reads colour keys in any letter case
        {R"({"ampel": "RED"})", "ZELTA_Ampel", "Rot"},
        {R"({"ampel": "gray"})", "ZELTA_Ampel", "Grau"},
        // the full name wins over the short key
        {R"({"ZELTA_Titel": "voll", "titel": "kurz"})", "ZELTA_Titel", "voll"},
        {R"({"titel": "kurz"})", "ZELTA_Titel", "kurz"},
        {R"({"titel": "  Mitte  "})", "ZELTA_Titel", "Mitte"},
        {R"({"objekt": 42})", "ZELTA_Objekt", "42"},
        {R"({"objekt": null})", "ZELTA_Objekt", ""},
        {R"({"bereich": "   "})", "ZELTA_Bereich", ""},
    };
    for (const Fall& f : faelle) EXPECT_EQ(zeile(objekt(f.eingabe)).at(f.feld), f.erwartet) << f.eingabe;
}

TEST(ImportZeile, ClipsAtTheFieldLimitInCodePoints) {
    struct Fall {
        const char* feld;
        std::size_t laenge;
        std::size_t erwartet;
        bool gekuerzt;
    };
    // The limit includes the ellipsis: 1001 letters become 999 letters and "…", which is 1000 code
    // points. A text exactly at its limit stays untouched.
    const Fall faelle[] = {
        {"begruendung", 1000, 1000, false},
        {"begruendung", 1001, 1000, true},
        {"empfehlung", 100, 100, false},
        {"empfehlung", 101, 100, true},
        {"titel", 256, 255, true},
    };
    for (const Fall& f : faelle) {
        std::string text;
        // The letter takes two bytes, so a limit counted in bytes would already cut the texts that
        // are expected to stay whole.
        for (std::size_t i = 0; i < f.laenge; ++i) text += "ä";
        json::object r;
        r[f.feld] = text;
        const Importzeile z = zeile(r);
        // The input uses the short key, but the result has to be looked up under the full field
        // name.
        const std::string voll = std::string(f.feld) == "titel" ? "ZELTA_Titel"
                                 : std::string(f.feld) == "empfehlung" ? "ZELTA_Empfehlung"
                                                                         : "ZELTA_Begruendung";
        const std::string aus(z.at(voll).as_string());
        EXPECT_EQ(core::laenge(aus), f.erwartet) << f.feld << " " << f.laenge;
        EXPECT_EQ(core::endet_mit(aus, "…"), f.gekuerzt) << f.feld << " " << f.laenge;
    }
}

TEST(ImportZeile, HasTheSevenFieldsInRowOrder) {
    // The input names the recommendation before the title and leaves five fields out; the row
    // still has all seven, in its own order.
    const Importzeile z = zeile(objekt(R"({"empfehlung": "e", "titel": "t"})"));
    std::vector<std::string> schluessel;
    for (const auto& e : z) schluessel.emplace_back(e.key());
    EXPECT_THAT(schluessel, ElementsAre("ZELTA_Titel", "ZELTA_AddOn", "ZELTA_Objekt", "ZELTA_Ampel", "ZELTA_Bereich",
                                        "ZELTA_Begruendung", "ZELTA_Empfehlung"));
}

TEST(ImportLaden, ReadsListsAndObjectsWithByteOrderMarkInFileOrder) {
    const std::vector<Importzeile> rows = laden({daten("erste.json"), daten("zweite.json")});
    // An ASSERT, because the lines below index into the rows and must not run on a shorter list.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].at("ZELTA_Objekt"), "NB-002");
    EXPECT_EQ(rows[1].at("ZELTA_Ampel"), "Gelb");
    EXPECT_EQ(rows[2].at("ZELTA_Ampel"), "Grau");
    EXPECT_EQ(rows[3].at("ZELTA_Objekt"), "kba1001");
    EXPECT_EQ(rows[4].at("ZELTA_Objekt"), "MON-017");
}

class ImportDateien : public ::testing::Test {
protected:
    // The counter gives every document a file name of its own, so a later one does not overwrite
    // an earlier one within the same test.
    fs::path datei(const std::string& inhalt) {
        fs::path p = ordner_ / ("f" + std::to_string(n_++) + ".json");
        core::datei_schreiben(p, inhalt);
        return p;
    }
    // Must stay declared before ordner_, which is initialised from it; members are built in the
    // order of their declaration.
    testhilfe::TempOrdner temp_{"importer-test"};
    const fs::path ordner_ = temp_.pfad();
    int n_ = 0;
};

TEST_F(ImportDateien, ObjectsWithoutFindingsGiveNoRows) {
    // A missing list, an empty list and a null list all mean that there is nothing to import, and
    // none of them is an error.
    for (const char* inhalt : {R"({})", R"({"befunde": []})", R"({"befunde": null, "meta": {}})", "[]"})
        EXPECT_TRUE(laden({datei(inhalt)}).empty()) << inhalt;
}

TEST_F(ImportDateien, RefusesDocumentsThatHoldNoFindings) {
    // The cases are a bare number, a bare text, a findings entry that is no list, a list whose
    // elements are no objects, and broken JSON.
    for (const char* inhalt : {"42", R"("text")", R"({"befunde": {"a": 1}})", "[1, 2]", "[{]"}) {
        fs::path p = datei(inhalt);
        try {
            // A readable file comes first, so the message has to name the file that failed and not
            // simply the first one in the list.
            laden({daten("erste.json"), p});
            ADD_FAILURE() << inhalt;
        } catch (const core::WertFehler& e) {
            EXPECT_THAT(e.what(), HasSubstr(p.string())) << inhalt;
        }
    }
    // A file that does not exist is reported with its own exception type, apart from one whose
    // content is refused.
    EXPECT_THROW(laden({ordner_ / "fehlt.json"}), core::DateiFehlt);
}

TEST(ImportKoerper, PutsTheTitleIntoTheClassAndTheRestIntoTheFinding) {
    // The conversion runs before the body is built, so the body already carries "Rot" for "red".
    const json::object k = koerper(zeile(objekt(
        R"({"titel": "T", "addon": "A", "objekt": "O", "ampel": "red", "bereich": "B", "begruendung": "G", "empfehlung": "E"})")));
    EXPECT_EQ(core::json_text(k),
              R"({"ZELTA_tarvikClass": {"ZELTA_Titel": "T"}, "ZELTA_tarvikBefund": {"ZELTA_AddOn": "A", )"
              R"("ZELTA_Objekt": "O", "ZELTA_Ampel": "Rot", "ZELTA_Bereich": "B", "ZELTA_Begruendung": "G", )"
              R"("ZELTA_Empfehlung": "E"}})");
}

TEST(ImportFilter, NamesEachAddOnOnceSortedAndQuoted) {
    // An empty list gives an empty filter instead of an IN without values. Otherwise the names are
    // sorted and repeated ones dropped, so the order of the input does not change the filter, and
    // a quote inside a name is doubled.
    const std::pair<std::vector<std::string>, std::string> faelle[] = {
        {{}, ""},
        {{"Solvane"}, "ZELTA_AddOn IN ('Solvane')"},
        {{"Solvane", "Nivora", "Solvane"}, "ZELTA_AddOn IN ('Nivora', 'Solvane')"},
        {{"O'Neil"}, "ZELTA_AddOn IN ('O''Neil')"},
        {{"Zerrin", "Log-Auswertung", "Vorprüfung"}, "ZELTA_AddOn IN ('Log-Auswertung', 'Vorprüfung', 'Zerrin')"},
    };
    for (const auto& [namen, erwartet] : faelle) EXPECT_EQ(addon_filter(namen), erwartet);
}

TEST(ImportSchluessel, IgnoresTitleTrafficLightRecommendationCaseAndBlanks) {
    const Importzeile a = zeile(objekt(
        R"({"titel": "T1", "addon": "Solvane", "objekt": "NB-1", "ampel": "red", "bereich": "X", "begruendung": "Alt", "empfehlung": "E1"})"));
    const Importzeile b = zeile(objekt(
        R"({"titel": "T2", "addon": " solvane", "objekt": "nb-1 ", "ampel": "green", "bereich": "x", "begruendung": "ALT", "empfehlung": "E2"})"));
    // Of the fields that make up the key, only the reason differs from the first row, and that
    // alone must make it another finding.
    const Importzeile c = zeile(objekt(R"({"addon": "Solvane", "objekt": "NB-1", "bereich": "X", "begruendung": "Neu"})"));
    EXPECT_EQ(schluessel(a), schluessel(b));
    EXPECT_NE(schluessel(a), schluessel(c));
}

// ---- against the imitation ----

class ImportAttrappe : public ::testing::Test {
protected:
    // The imitation has to start first, because its address and token go into the options of the
    // source. Writing is switched on for the import, and the pause function returns at once so
    // that no test spends time waiting.
    void starten(AttrappeEinstellungen e) {
        attrappe_ = std::make_unique<Attrappe>(std::move(e));
        QuellOptionen o;
        o.url = attrappe_->start();
        o.token = token_von(Geheimnis(attrappe_->api_token()));
        o.unsicher_http = true;
        o.nur_lesen = false;
        o.pause = [](double) {};
        quelle_ = std::make_unique<ApiQuelle>(o);
    }
    static AttrappeEinstellungen mit_gespeicherten(Zeilen gespeichert) {
        AttrappeEinstellungen e;
        e.daten["ZELTA_tarvikBefund"] = std::move(gespeichert);
        e.daten["ZELTA_tarvikClass"] = {};
        return e;
    }
    // Keeps only the requests that create data; a POST to another path, such as one for signing
    // in, would otherwise disturb the counts.
    std::vector<std::string> posts() const {
        std::vector<std::string> aus;
        for (const std::string& z : attrappe_->anfragen())
            if (z.rfind("POST /m42Services/api/data/", 0) == 0) aus.push_back(z);
        return aus;
    }
    // Declared before the source, so it is destroyed after it: the imitation still exists while
    // the source is taken down.
    std::unique_ptr<Attrappe> attrappe_;
    std::unique_ptr<ApiQuelle> quelle_;
};

// A stored finding of the second input row, its object, area and reason differing in case and
// surrounding blanks, and one of another add-on.
Zeilen gespeichert() {
    return {objekt(R"({"ID": "s1", "ZELTA_AddOn": "Nivora", "ZELTA_Objekt": " Kba1001", "ZELTA_Bereich": "wissen",
                      "ZELTA_Begruendung": "seit 2019 NICHT überarbeitet  "})"),
            objekt(R"({"ID": "s2", "ZELTA_AddOn": "Orsa", "ZELTA_Objekt": "NB-002", "ZELTA_Bereich": "Lebenszyklus",
                      "ZELTA_Begruendung": "BIOS von 2016"})")};
}

TEST_F(ImportAttrappe, CheckingCountsAgainstStoredFindingsAndCreatesNothing) {
    starten(mit_gespeicherten(gespeichert()));
    const std::vector<Importzeile> rows = laden({daten("erste.json"), daten("zweite.json")});
    // Without the third argument the import only checks: it reads and counts but sends no
    // creation.
    const Ergebnis e = importieren(*quelle_, rows);
    EXPECT_EQ(e.gesamt, 5u);
    // One of the five rows matches the stored finding and one repeats an earlier row. The stored
    // finding for NB-002 belongs to another add-on and therefore does not count.
    EXPECT_EQ(e.vorhanden, 2u);   // stored once, repeated within the input once
    EXPECT_EQ(e.neu, 3u);
    EXPECT_EQ(e.angelegt, 0u);
    EXPECT_FALSE(e.geschrieben);
    EXPECT_TRUE(e.fehler.empty());
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(attrappe_->angelegt().empty());

    std::vector<Anfrage> gets;
    for (const Anfrage& a : attrappe_->anfragen_details())
        if (a.methode == "GET") gets.push_back(a);
    ASSERT_FALSE(gets.empty());
    EXPECT_THAT(gets.front().pfad, HasSubstr("/data/fragments/ZELTA_tarvikBefund"));
    EXPECT_THAT(gets.front().query, HasSubstr("pagesize=500"));
}

TEST_F(ImportAttrappe, WritingCreatesEveryNewFindingOnceWithItsBody) {
    starten(mit_gespeicherten(gespeichert()));
    // The first file is given twice. Its three rows raise the total from 5 to 8 and the number of
    // rows already present from 2 to 5, while the number of new ones stays at 3.
    const std::vector<Importzeile> rows = laden({daten("erste.json"), daten("zweite.json"), daten("erste.json")});
    const Ergebnis e = importieren(*quelle_, rows, true);
    EXPECT_EQ(e.gesamt, 8u);
    EXPECT_EQ(e.vorhanden, 5u);
    EXPECT_EQ(e.neu, 3u);
    EXPECT_EQ(e.angelegt, 3u);
    EXPECT_TRUE(e.geschrieben);
    EXPECT_TRUE(e.fehler.empty());

    const std::vector<Angelegt> angelegt = attrappe_->angelegt();
    ASSERT_EQ(angelegt.size(), 3u);
    std::vector<std::string> objekte;
    for (const Angelegt& a : angelegt) {
        EXPECT_EQ(a.klasse, "ZELTA_tarvik");
        objekte.emplace_back(a.zeile.at("ZELTA_tarvikBefund").as_object().at("ZELTA_Objekt").as_string());
    }
    // Creation follows the order of the input, and the row that is already stored is missing from
    // the list.
    EXPECT_THAT(objekte, ElementsAre("NB-002", "SRV-APP01", "MON-017"));
    EXPECT_EQ(angelegt[0].zeile.at("ZELTA_tarvikClass").as_object().at("ZELTA_Titel"), "Alte BIOS-Version");
}

TEST_F(ImportAttrappe, AForbiddenClassStopsAfterFiveFailuresWithoutSuccess) {
    AttrappeEinstellungen e = mit_gespeicherten({});
    // Only the class used for creation is forbidden. The stored findings can still be read, so the
    // import gets as far as its first POST.
    e.verboten = {"ZELTA_tarvik"};
    starten(std::move(e));
    const Ergebnis r = importieren(*quelle_, viele(8), true);
    EXPECT_EQ(r.neu, 8u);
    EXPECT_EQ(r.angelegt, 0u);
    // Five failed rows plus the closing line about the abort. The five requests counted below show
    // that the last three rows are not tried and that a refused one is not sent again.
    ASSERT_EQ(r.fehler.size(), 6u);
    EXPECT_THAT(r.fehler[0], HasSubstr("Solvane / T: "));
    EXPECT_THAT(r.fehler[0], HasSubstr("403"));
    EXPECT_EQ(r.fehler[5], "Abbruch nach 5 Fehlern ohne Erfolg.");
    EXPECT_EQ(posts().size(), 5u);
}

TEST_F(ImportAttrappe, UnreadableStoredFindingsStopBeforeAnythingIsCreated) {
    AttrappeEinstellungen e = mit_gespeicherten({});
    e.verboten = {"ZELTA_tarvikBefund"};
    starten(std::move(e));
    // A failure while reading leaves the import as an exception and is not collected among the
    // errors of the rows: without the stored findings, duplicates could not be recognised.
    EXPECT_THROW(importieren(*quelle_, viele(3), true), KeineRechte);
    EXPECT_TRUE(posts().empty());
}

TEST_F(ImportAttrappe, AReadOnlySourceRefusesEveryCreationAsAnError) {
    starten(mit_gespeicherten({}));
    QuellOptionen o;
    o.url = attrappe_->url();
    o.token = token_von(Geheimnis(attrappe_->api_token()));
    o.unsicher_http = true;
    // A second source for the same imitation, this time with the read-only setting left at its
    // default. The refusal happens before anything is sent, since no POST arrives, and two
    // failures are too few for the abort line.
    ApiQuelle nur_lesen(o);
    const Ergebnis r = importieren(nur_lesen, viele(2), true);
    EXPECT_EQ(r.angelegt, 0u);
    ASSERT_EQ(r.fehler.size(), 2u);
    EXPECT_TRUE(posts().empty());
}

// ---- counts only ----

TEST(ImportZaehlung, ReportsProgressAfterEveryFiftiethNewRow) {
    test::SpeicherQuelle q(Datenbestand{{"ZELTA_tarvikBefund", {}}});
    std::vector<std::string> berichte;
    const Ergebnis r = importieren(q, viele(120), true, [&](const std::string& t) { berichte.push_back(t); });
    EXPECT_EQ(r.angelegt, 120u);
    // The report counts against the number of new rows, and the last 20 of the 120 do not produce
    // one of their own.
    EXPECT_THAT(berichte, ElementsAre("50 / 120", "100 / 120"));
}

TEST(ImportZaehlung, TriesEveryRowOnceOneCreationSucceeded) {
    struct Fall {
        std::size_t erfolg;   // number of the one creation that succeeds, 0 for none
        std::size_t versuche;
        std::size_t fehler;
        bool abbruch;
    };
    // With the fifth attempt succeeding there are four failures before it and three after it,
    // seven in all and no abort. With the sixth it is too late, because the fifth failure has
    // already ended the run.
    const Fall faelle[] = {
        {0, 5, 6, true},    // five failures in a row: abort
        {1, 8, 7, false},   // success first: every row is tried
        {5, 8, 7, false},   // the fifth succeeds before a fifth failure
        {6, 5, 6, true},    // too late: the abort comes first
    };
    for (const Fall& f : faelle) {
        test::SpeicherQuelle q(Datenbestand{{"ZELTA_tarvikBefund", {}}});
        // The running number of the attempt starts at 1, so 0 matches no attempt and makes all of
        // them fail. Throwing here stands for a refused creation.
        q.anlegen = [&](std::size_t nr) -> std::string {
            if (nr == f.erfolg) return "neu";
            throw QuelleFehler("abgelehnt", 400);
        };
        const Ergebnis r = importieren(q, viele(8), true);
        // The memory source also records attempts that were refused, which is why this counts
        // tries and not successes.
        EXPECT_EQ(q.angelegt.size(), f.versuche) << f.erfolg;
        EXPECT_EQ(r.fehler.size(), f.fehler) << f.erfolg;
        // The check for an empty list has to come first, since back() on an empty vector is
        // undefined.
        EXPECT_EQ(!r.fehler.empty() && r.fehler.back() == "Abbruch nach 5 Fehlern ohne Erfolg.", f.abbruch) << f.erfolg;
    }
}

TEST(ImportZaehlung, ReadsStoredFindingsOfTheInputsAddOnsOnly) {
    test::SpeicherQuelle q(Datenbestand{{"ZELTA_tarvikBefund", {}}});
    importieren(q, {befund("Solvane", "a"), befund("Nivora", "b"), befund("Solvane", "c")});
    // Three rows from two add-ons lead to a single read, not one for each row or add-on.
    ASSERT_EQ(q.lesungen.size(), 1u);
    EXPECT_EQ(q.lesungen[0].optionen.where, "ZELTA_AddOn IN ('Nivora', 'Solvane')");
    // These four columns are the ones the duplicate key is built from; a field added to the key
    // has to be requested here as well.
    EXPECT_EQ(q.lesungen[0].optionen.spalten, "ZELTA_AddOn, ZELTA_Objekt, ZELTA_Bereich, ZELTA_Begruendung");
    EXPECT_TRUE(q.angelegt.empty());
}

}  // namespace
}  // namespace nimbo::importer
