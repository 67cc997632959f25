// `nimbo logs` and `nimbo import` working side by side; `logs` reading its protocols side by side against the imitation over HTTPS: the console,
// the four report files, the call log and the order of the finished protocols in the progress
// are byte for byte those of the read one after the other, also when the tenant answers 503 and
// 429 with Retry-After, revokes the token, refuses a class or breaks an answer off in the middle
// of the read; and the tenant sees at most one connection and one request per reader. `import`
// creates the same objects with the same console side by side, `inventar` and `builder` keep
// their one connection.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "core/datei.h"
#include "core/json.h"
#include "core/text.h"
#include "findings/befund.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/protokoll/abholen.h"
#include "nimbo/protokoll/logquellen.h"
#include "nimbo/tests/befehl_hilfe.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;

const char* const DATEIEN[] = {"ergebnis.json", "befunde-nimbo.json", "ereignisse.csv", "log-bericht.html", "lauf.txt"};

struct Lauf {
    test::Ausgabe ausgabe;
    std::map<std::string, std::string> dateien;
    std::vector<std::string> beendet;   // the progress lines of finished protocols, in order
    int verbindungen = 0;
    int gleichzeitig = 0;
};

// The standard protocols' data definitions in catalogue order.
std::vector<std::string> dds() {
    std::vector<std::string> aus;
    for (const LogQuelle& q : QUELLEN)
        if (q.standard) aus.emplace_back(q.dd);
    return aus;
}

// The reference time of a run is the second it began: its text forms (the event times of
// protocols without a time column, the start of the look-back in the filters) are replaced, so
// that two runs compare whichever second each of them began in.
std::string ersetzen(const std::string& text, const std::string& form, const std::string& ersatz) {
    return core::verbinden(core::teilen(text, form), ersatz);
}

std::string ohne_bezugszeit(std::string text, core::Zeitpunkt von, core::Zeitpunkt bis, long tage) {
    for (core::Zeitpunkt t = von; t <= bis; t += std::chrono::seconds(1)) {
        const std::string start = core::iso_text(t - std::chrono::days(tage));
        for (const auto& [form, ersatz] : {std::pair{core::iso_text(t), "{jetzt}"}, std::pair{start, "{start}"},
                                          std::pair{ersetzen(start, ":", "%3A"), "{start}"}})
            text = ersetzen(text, form, ersatz);
    }
    return text;
}

// One run against the imitation, which is as new: the address stays, since the texts name it.
Lauf lauf(test::TlsAttrappe& t, const test::Ordner& ordner, const std::string& gleichzeitig) {
    t.attrappe().anfragen_leeren();
    fs::remove_all(ordner.pfad() / "out");
    using namespace std::chrono;
    const long tage = (floor<days>(system_clock::now()) - sys_days(year{2026} / 10 / 17)).count() + 31;
    const core::Zeitpunkt von = jetzt();
    std::ostringstream aus, fehler, fortschritt;
    Lauf l;
    l.ausgabe.code = nimbo::main(test::mit({"logs", "--out", (ordner.pfad() / "out").string(), "--tage",
                                            std::to_string(tage), "--protokoll", "--gleichzeitig", gleichzeitig},
                                           t),
                                 core::Konsole{aus, fehler}, &fortschritt);
    l.ausgabe.aus = aus.str();
    l.ausgabe.fehler = fehler.str();
    const core::Zeitpunkt bis = jetzt();
    for (const char* name : DATEIEN)
        l.dateien[name] = ohne_bezugszeit(core::datei_lesen(ordner.pfad() / "out" / name), von, bis, tage);
    for (const std::string& teil : core::teilen(fortschritt.str(), "\r")) {
        const std::string zeile = core::strip(teil);
        if (!zeile.empty() && !core::endet_mit(zeile, "...")) l.beendet.push_back(zeile);
    }
    l.verbindungen = t.attrappe().verbindungen();
    l.gleichzeitig = t.attrappe().gleichzeitig_hoechstens();
    return l;
}

TEST(LogsGleichzeitig, FourReadersWriteWhatOneWrites) {
    const std::vector<std::string> dd = dds();
    ASSERT_GE(dd.size(), 8u);
    struct Fall {
        const char* warum;
        std::vector<Stoerung> stoerungen;
        std::set<std::string> verboten;
        int abbrueche;   // answers broken off: each costs its reader a new connection
    };
    const Fall faelle[] = {
        {"undisturbed", {}, {}, 0},
        {"503 and 429 with Retry-After, a revoked token, a refused class, a broken answer",
         {{.dd = dd[1], .nummer = 1, .status = 503, .retry_after = "0"},
          {.dd = dd[3], .nummer = 1, .status = 429, .retry_after = "0"},
          {.dd = dd[5], .nummer = 1, .status = 401},
          {.dd = dd[7], .nummer = 1, .status = 0}},
         {dd[4]},
         1},
    };
    for (const Fall& f : faelle) {
        AttrappeEinstellungen e;
        e.daten = daten();
        e.stoerungen = f.stoerungen;
        e.verboten = f.verboten;
        // A small round trip, so that readers side by side overlap for certain.
        e.umlaufzeit = 0.003;
        test::TlsAttrappe t(std::move(e));
        // The same folder too: the console names it.
        test::Ordner ordner;
        // Both runs in the same minute: the report names the minute it was made.
        Lauf einer, vier;
        for (int versuch = 0; versuch < 3; ++versuch) {
            const std::string vorher = erstellt_jetzt();
            einer = lauf(t, ordner, "1");
            vier = lauf(t, ordner, "4");
            if (erstellt_jetzt() == vorher) break;
        }
        EXPECT_EQ(einer.ausgabe.code, 0) << f.warum << einer.ausgabe.aus << einer.ausgabe.fehler;
        EXPECT_EQ(vier.ausgabe.code, einer.ausgabe.code) << f.warum;
        EXPECT_EQ(vier.ausgabe.aus, einer.ausgabe.aus) << f.warum;
        EXPECT_EQ(vier.ausgabe.fehler, einer.ausgabe.fehler) << f.warum;
        for (const char* name : DATEIEN) {
            EXPECT_FALSE(einer.dateien[name].empty()) << f.warum << " " << name;
            EXPECT_TRUE(vier.dateien[name] == einer.dateien[name]) << f.warum << " " << name;
        }
        EXPECT_EQ(vier.beendet, einer.beendet) << f.warum;
        EXPECT_EQ(einer.beendet.size(), dd.size()) << f.warum;

        EXPECT_EQ(einer.verbindungen, 1 + f.abbrueche) << f.warum;
        EXPECT_EQ(einer.gleichzeitig, 1) << f.warum;
        EXPECT_LE(vier.verbindungen, 4 + f.abbrueche) << f.warum;
        EXPECT_GE(vier.gleichzeitig, 2) << f.warum;
        EXPECT_LE(vier.gleichzeitig, 4) << f.warum;
    }
}

TEST(ImportGleichzeitig, FourWritersCreateWhatOneCreates) {
    test::Ordner o;
    boost::json::array zeilen;
    for (int i = 0; i < 120; ++i)
        zeilen.push_back(befunde::row("Solvane", "Alt", boost::json::value("Geraet " + std::to_string(i)), "red",
                                      "Lebenszyklus", "Kauf 2013", "ersetzen"));
    befunde::befunde_schreiben(o / "viele.json", zeilen);
    std::map<std::string, std::multiset<std::string>> angelegt;
    std::map<std::string, std::string> konsole;
    for (const std::string gleichzeitig : {"1", "4"}) {
        AttrappeEinstellungen e;
        e.daten["ZELTA_tarvikBefund"] = {};
        e.umlaufzeit = 0.003;
        test::TlsAttrappe t(std::move(e));
        const test::Ausgabe a = test::nimbo_lauf(
            test::mit({"import", "--schreiben", "--gleichzeitig", gleichzeitig, (o / "viele.json").string()}, t));
        EXPECT_EQ(a.code, 0) << a.aus << a.fehler;
        konsole[gleichzeitig] = a.aus + a.fehler;
        for (const Angelegt& g : t.attrappe().angelegt()) {
            Zeile z = g.zeile;
            z.erase("ID");
            angelegt[gleichzeitig].insert(core::json_text(z));
        }
        const int verbindungen = t.attrappe().verbindungen(), zugleich = t.attrappe().gleichzeitig_hoechstens();
        if (gleichzeitig == "1") {
            EXPECT_EQ(verbindungen, 1);
            EXPECT_EQ(zugleich, 1);
        } else {
            EXPECT_LE(verbindungen, 4);
            EXPECT_GE(zugleich, 2);
            EXPECT_LE(zugleich, 4);
        }
    }
    EXPECT_EQ(konsole["1"], "  50 / 120\n  100 / 120\n120 Befunde: 0 schon in Matrix42, 120 neu, 120 angelegt\n");
    EXPECT_EQ(konsole["4"], konsole["1"]);
    EXPECT_EQ(angelegt["1"].size(), 120u);
    EXPECT_EQ(angelegt["4"], angelegt["1"]);
}

TEST(EineVerbindung, InventarAndBuilderKeepTheirConnection) {
    test::Ordner o;
    const std::vector<std::vector<std::string>> laeufe = {
        {"inventar", "solvane", "-o", (o / "solvane.json").string()},
        {"builder", "pruefen"},
    };
    for (const std::vector<std::string>& argumente : laeufe) {
        AttrappeEinstellungen e;
        e.daten = daten();
        test::TlsAttrappe t(std::move(e));
        const test::Ausgabe a = test::nimbo_lauf(test::mit(argumente, t));
        EXPECT_NE(a.code, 2) << argumente[0] << a.aus << a.fehler;
        EXPECT_GT(t.attrappe().anfragen().size(), 2u) << argumente[0];
        EXPECT_EQ(t.attrappe().verbindungen(), 1) << argumente[0];
    }
}

}  // namespace
}  // namespace nimbo
