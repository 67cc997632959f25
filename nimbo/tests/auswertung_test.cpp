// The log evaluation: counts, day axis, spikes, groups, sign-in series, mass deletions, the
// findings in their order, and the pseudonyms (against HMAC-SHA-256 values computed elsewhere).
#include "nimbo/auswertung/auswertung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "findings/adapter.h"
#include "findings/befund.h"

namespace nimbo::auswertung {
namespace {

namespace json = boost::json;
using befunde::Ampel;

// The titles of the catalogue the tests use.
std::string titel_von(std::string_view quelle) {
    // These titles turn up word for word in the expected findings. A source that is not listed,
    // such as "entra" or the one-letter ones of the ordering tests, is its own title.
    if (quelle == "login") return "Anmeldungen (Self Service/Portal)";
    if (quelle == "wf_fehler") return "Workflow-Engine-Fehler";
    if (quelle == "import") return "Datenimport-Protokoll";
    if (quelle == "audit") return "Änderungshistorie (Audit)";
    if (quelle == "connector") return "Connector-Läufe";
    if (quelle == "scan") return "Inventar-Scans";
    if (quelle == "journal") return "Ticket-Journal";
    return std::string(quelle);
}

// An entry as the normaliser makes it; an empty `zeit` is an entry without time.
Ereignis ev(std::string quelle, std::string stufe, std::string zeit, std::string art = "Art",
            std::string text = "Text") {
    Ereignis e;
    e.stufe = std::move(stufe);
    e.art = std::move(art);
    e.text = std::move(text);
    // Set but empty, which is not the same as missing. The mixed run further down resets it for
    // some entries to cover the missing case as well.
    e.objekt = "";
    e.quelle = quelle;
    e.quelle_titel = titel_von(quelle);
    if (!zeit.empty()) e.zeit = std::move(zeit);
    // The key by which entries are grouped: same source, kind and lower-cased text. Numbers in the
    // text are kept, so "Fehler 1" and "Fehler 2" are two groups unless a test sets its own key.
    e.schluessel = e.quelle + "|" + e.art + "|" + core::klein(e.text);
    return e;
}

// Like ev(), but the time is only an estimate. Such an entry counts for the levels, sources and
// groups, yet not for days, hours or spikes.
Ereignis geschaetzt(std::string quelle, std::string stufe, std::string zeit, std::string art = "Art",
                    std::string text = "Text") {
    Ereignis e = ev(std::move(quelle), std::move(stufe), std::move(zeit), std::move(art), std::move(text));
    e.zeit_geschaetzt = true;
    return e;
}

// A failed sign-in as the evaluation expects it: a warning of the "login" source with the account
// in both objekt and wer. All of them share one text and therefore one group key, whatever the
// account.
Ereignis fehlanmeldung(std::string konto, std::string zeit, std::string ip = "") {
    Ereignis e = ev("login", "Warnung", std::move(zeit), "Anmeldung fehlgeschlagen", "Anmeldung fehlgeschlagen");
    e.objekt = konto;
    e.wer = konto;
    e.ip = std::move(ip);
    return e;
}

// A deletion is recognised by the flag and attributed through wer. Its level is Info, so even many
// of them neither make a spike nor form an error group.
Ereignis loeschung(std::string wer, std::string zeit) {
    Ereignis e = ev("audit", "Info", std::move(zeit), "Änderung: gelöscht", "Ticket gelöscht");
    e.objekt = "Ticket";
    e.wer = std::move(wer);
    e.loeschung = true;
    return e;
}

// Keeps the order of the findings, so that a comparison checks the sequence as well.
std::vector<std::string> titel(const Auswertungsergebnis& erg) {
    std::vector<std::string> t;
    for (const Befund& b : erg.befunde) t.push_back(b.titel);
    return t;
}

// Looks for a beginning, as many titles end in an account, a day or an object.
bool hat_titel_mit(const Auswertungsergebnis& erg, std::string_view anfang) {
    return std::any_of(erg.befunde.begin(), erg.befunde.end(),
                       [&](const Befund& b) { return core::beginnt_mit(b.titel, anfang); });
}

// `anzahl` errors of one source at noon of `tag`.
void fehler_am(std::vector<Ereignis>& e, std::string_view tag, int anzahl, std::string quelle = "wf_fehler") {
    // The running number makes each text of a day a group of its own. Across days the same numbers
    // meet again: called for four days, "Fehler 0" is one group of four.
    for (int i = 0; i < anzahl; ++i)
        e.push_back(ev(quelle, "Fehler", std::string(tag) + "T12:00:00", "Art", "Fehler " + std::to_string(i)));
}

TEST(Auswerten, NothingToEvaluateGivesTheGreenFindingAlone) {
    const Auswertungsergebnis erg = auswerten({}, {});
    EXPECT_EQ(erg.anzahl, 0);
    EXPECT_TRUE(erg.verlauf.empty());
    // The hour table has its 24 rows even without entries, whereas the day axis stays empty
    // because there is no day to begin with.
    ASSERT_EQ(erg.stunden.size(), 24u);
    for (int h = 0; h < 24; ++h) {
        EXPECT_EQ(erg.stunden[static_cast<std::size_t>(h)].stunde, h);
        EXPECT_EQ(erg.stunden[static_cast<std::size_t>(h)].zahlen, Stufenzahlen{});
    }
    EXPECT_TRUE(erg.spitzen.empty());
    EXPECT_FALSE(erg.zeitraum.von);
    EXPECT_FALSE(erg.zeitraum.bis);
    ASSERT_EQ(erg.befunde.size(), 1u);
    // The green finding appears because nothing else was found; it states the number of entries
    // looked at, here none.
    EXPECT_EQ(erg.befunde[0],
              (Befund{"Log-Auswertung", "Keine Auffälligkeiten", "Protokolle", Ampel::gruen, "Gesamt",
                      "0 Einträge geprüft, keine Spitzen, Serien oder wiederholten Fehler.", "Keine Maßnahme nötig"}));
}

TEST(Auswerten, UnreadableSourcesAreGreyFindingsAndNoGreenOne) {
    // Two sources that could not be read, one that was cut off at its limit and one that is fine.
    const std::vector<Protokollstatus> status = {
        {"login", "Anmeldungen (Self Service/Portal)", "DWPLoginTracking", 0, "keine Rechte", "HTTP 403"},
        {"scan", "Inventar-Scans", "SPSAssetClassScanLog", 0, "Fehler", ""},   // no hint: the status stands
        {"journal", "Ticket-Journal", "SPSActivityClassUnitOfWork", 50000, "gekappt", "nur die ersten"},
        {"audit", "Änderungshistorie (Audit)", "SchemaHistoryClass", 3, "ok", ""},
    };
    const Auswertungsergebnis erg = auswerten({}, status);
    // Only the two unreadable sources make findings; "gekappt" and "ok" do not. The grey ones are
    // enough to keep the green one away, since nothing can be said about logs that were not seen.
    ASSERT_EQ(erg.befunde.size(), 2u);
    EXPECT_EQ(erg.befunde[0], (Befund{"Log-Auswertung", "Protokoll nicht lesbar: Anmeldungen (Self Service/Portal)",
                                      "DWPLoginTracking", Ampel::grau, "Abdeckung", "HTTP 403",
                                      "Leserecht für API-Benutzer"}));
    EXPECT_EQ(erg.befunde[1].titel, "Protokoll nicht lesbar: Inventar-Scans");
    EXPECT_EQ(erg.befunde[1].begruendung, "Fehler");
    // The status list is handed through whole, including the entries that made no finding.
    EXPECT_EQ(erg.status, status);
}

TEST(Auswerten, CountsLevelsPerSourceInTimeOrderAndSkipsEstimatedTimesInDaysAndHours) {
    const std::vector<Ereignis> e = {
        ev("scan", "Info", "2026-10-02T23:59:59"),
        geschaetzt("wf_fehler", "Fehler", "2026-10-01T09:00:00"),   // counted, but at no day or hour
        ev("import", "Warnung", "2026-10-01T08:30:00"),
        ev("wf_fehler", "Fehler", ""),                               // no time at all
        ev("import", "Fehler", "2026-10-02T00:00:00"),
    };
    const Auswertungsergebnis erg = auswerten(e);
    // All five count here and in the levels, with or without a usable time. The tables by day and
    // hour below cover just three of them.
    EXPECT_EQ(erg.anzahl, 5);
    EXPECT_EQ(erg.stufen, (Stufenzahlen{3, 1, 1}));
    // First appearance in time order: the timeless entry first, then the estimated one at 09:00.
    ASSERT_EQ(erg.je_quelle.size(), 3u);
    EXPECT_EQ(erg.je_quelle[0].quelle, "wf_fehler");
    EXPECT_EQ(erg.je_quelle[0].zahlen, (Stufenzahlen{2, 0, 0}));
    EXPECT_EQ(erg.je_quelle[1].quelle, "import");
    EXPECT_EQ(erg.je_quelle[1].zahlen, (Stufenzahlen{1, 1, 0}));
    EXPECT_EQ(erg.je_quelle[2].quelle, "scan");
    // The first day shows one warning and no error, because the error at 09:00 is an estimate. For
    // the same reason hour 9 stays empty.
    ASSERT_EQ(erg.verlauf.size(), 2u);
    EXPECT_EQ(erg.verlauf[0].tag, "2026-10-01");
    EXPECT_EQ(erg.verlauf[0].zahlen, (Stufenzahlen{0, 1, 0}));
    EXPECT_EQ(erg.verlauf[1].zahlen, (Stufenzahlen{1, 0, 1}));
    EXPECT_EQ(erg.stunden[8].zahlen, (Stufenzahlen{0, 1, 0}));
    EXPECT_EQ(erg.stunden[9].zahlen, Stufenzahlen{});
    EXPECT_EQ(erg.stunden[0].zahlen, (Stufenzahlen{1, 0, 0}));
    EXPECT_EQ(erg.stunden[23].zahlen, (Stufenzahlen{0, 0, 1}));
    // First and last of the exact times; the entry without time, though first in order, does not
    // open the period.
    EXPECT_EQ(erg.zeitraum.von, "2026-10-01T08:30:00");
    EXPECT_EQ(erg.zeitraum.bis, "2026-10-02T23:59:59");
    // Both entries of wf_fehler count, the one without time and the one with an estimate.
    EXPECT_EQ(erg.workflow_abbrueche, 2);
}

TEST(Auswerten, DayAxisReachesBackOverTheRequestedDays) {
    std::vector<Ereignis> e;
    // Added out of order, so the axis has to find its ends itself.
    for (const char* tag : {"2026-10-15", "2026-10-17", "2026-10-16"}) e.push_back(ev("scan", "Info", std::string(tag) + "T10:00:00"));
    // The axis ends at the last day with entries, 17 October, and that day counts. Thirty days
    // back is 18 September: 13 days in September and 17 in October. A request shorter than the
    // entries' span, like 2, is raised to it, so that no entry falls off the axis.
    const struct {
        std::optional<std::int64_t> tage;
        std::size_t tage_achse;
        const char* erster;
    } faelle[] = {
        {30, 30, "2026-09-18"},            // 27 empty days before the three with entries
        {std::nullopt, 3, "2026-10-15"},   // the entries' own span
        {0, 3, "2026-10-15"},
        {2, 3, "2026-10-15"},              // never shorter than the entries' span
        {3, 3, "2026-10-15"},
        {4, 4, "2026-10-14"},
    };
    for (const auto& f : faelle) {
        const Auswertungsergebnis erg = auswerten(e, {}, f.tage);
        ASSERT_EQ(erg.verlauf.size(), f.tage_achse) << f.tage.value_or(-1);
        EXPECT_EQ(erg.verlauf.front().tag, f.erster);
        EXPECT_EQ(erg.verlauf.back().tag, "2026-10-17");
        EXPECT_EQ(erg.verlauf.back().zahlen.info, 1);
    }
    // Days without entries are present with zero counts and are not left out. They also enter the
    // median of the spike test.
    const Auswertungsergebnis erg = auswerten(e, {}, 30);
    for (std::size_t i = 0; i < 27; ++i) EXPECT_EQ(erg.verlauf[i].zahlen, Stufenzahlen{}) << i;
}

TEST(Auswerten, SpikeNeedsFiveAndThreeTimesTheMedian) {
    // The median is taken over all days of the axis, quiet ones included.
    struct Fall {
        std::vector<int> tage;   // errors per consecutive day
        std::vector<std::string> spitzen;
        double median;
        const char* warum;
    };
    // A day is a spike from 5 errors and warnings on, if it also reaches three times the median,
    // which counts as 1 at least. For 2, 2, 3, 8 the median is (2 + 3) / 2 = 2.5 and the threshold
    // 7.5, so 8 is enough and 7 is not. For 6, 0, 6 the median is 6 and the threshold 18.
    const Fall faelle[] = {
        {{0, 0, 5, 0, 0}, {"2026-10-03"}, 0, "5 >= 5 and 5 >= 3 x max(0, 1)"},
        {{0, 0, 4, 0, 0}, {}, 0, "4 is below the minimum whatever the median"},
        {{2, 2, 3, 7}, {}, 2.5, "7 < 3 x 2.5"},
        {{2, 2, 3, 8}, {"2026-10-04"}, 2.5, "8 >= 7.5"},
        {{5, 5, 5}, {}, 5, "an even level is no spike"},
        {{6, 0, 6}, {}, 6, "two equal high days raise the median to their level"},
    };
    for (const Fall& f : faelle) {
        std::vector<Ereignis> e;
        for (std::size_t i = 0; i < f.tage.size(); ++i) {
            // One digit after the zero is enough, because no case has more than five days.
            const std::string tag = "2026-10-0" + std::to_string(i + 1);
            fehler_am(e, tag, f.tage[i]);
            e.push_back(ev("scan", "Info", tag + "T01:00:00"));   // every day is on the axis
        }
        const Auswertungsergebnis erg = auswerten(e);
        std::vector<std::string> tage;
        for (const Spitze& s : erg.spitzen) {
            tage.push_back(s.tag);
            EXPECT_EQ(s.median, f.median) << f.warum;
        }
        // Compares the list of days, so a spike too many fails just like a missing one.
        EXPECT_EQ(tage, f.spitzen) << f.warum;
    }
}

TEST(Auswerten, SpikeFindingNamesTheMedianAndTheFourLargestSources) {
    std::vector<Ereignis> e;
    for (const char* tag : {"2026-10-01", "2026-10-02", "2026-10-03"}) fehler_am(e, tag, 2, "journal");
    // Together with the loop above this gives the four quiet days 2, 2, 2 and 3. With the 12 of
    // the next day the median is 2 and the threshold 6.
    fehler_am(e, "2026-10-04", 3, "journal");
    // The spike day: 12 errors and warnings of five sources, an Info and an estimated error that
    // do not count among the sources.
    fehler_am(e, "2026-10-05", 1, "scan");
    // Import and workflow errors tie at 3, scan and connector at 1. In a tie the source that
    // appeared first goes first, so the connector is the fifth and drops out of the text.
    fehler_am(e, "2026-10-05", 3, "import");
    fehler_am(e, "2026-10-05", 3, "wf_fehler");
    fehler_am(e, "2026-10-05", 1, "connector");
    fehler_am(e, "2026-10-05", 4, "journal");
    e.push_back(ev("login", "Info", "2026-10-05T03:00:00"));
    // Would raise the day to 13 and add a source if estimated times were not left out.
    e.push_back(geschaetzt("audit", "Fehler", "2026-10-05T04:00:00"));
    const Auswertungsergebnis erg = auswerten(e);
    ASSERT_EQ(erg.spitzen.size(), 1u);
    EXPECT_EQ(erg.spitzen[0].tag, "2026-10-05");
    EXPECT_EQ(erg.spitzen[0].anzahl, 12);
    EXPECT_EQ(erg.spitzen[0].median, 2);
    ASSERT_FALSE(erg.befunde.empty());
    // The findings begin with the spike. The median 2 is printed without decimals, while the
    // second half of the test gets 2.5.
    EXPECT_EQ(erg.befunde[0],
              (Befund{"Log-Auswertung", "Fehlerspitze am 2026-10-05", "2026-10-05", Ampel::rot, "Fehlerspitze",
                      "12 Fehler/Warnungen an einem Tag (üblich: 2). Quellen: Ticket-Journal 4, "
                      "Datenimport-Protokoll 3, Workflow-Engine-Fehler 3, Inventar-Scans 1",
                      "Ursache am Tag prüfen"}));

    // An even axis: the median is a half and printed as one.
    std::vector<Ereignis> gerade;
    // The four days hold 2, 2, 3 and 8. The middle two are 2 and 3, so the median is 2.5 and the
    // eight errors just pass the 7.5 needed.
    fehler_am(gerade, "2026-10-01", 2);
    fehler_am(gerade, "2026-10-02", 2);
    fehler_am(gerade, "2026-10-03", 3);
    fehler_am(gerade, "2026-10-04", 8);
    const Auswertungsergebnis halb = auswerten(gerade);
    ASSERT_FALSE(halb.befunde.empty());
    EXPECT_EQ(halb.befunde[0].begruendung,
              "8 Fehler/Warnungen an einem Tag (üblich: 2.5). Quellen: Workflow-Engine-Fehler 8");
}

TEST(Auswerten, SignInSeriesWindowIncludesExactlyFifteenMinutes) {
    // A series is five failures of one account within 15 minutes, both ends included. From 10:00
    // to 10:15 all five fit. With the last one at 10:16, neither the window from 10:00 nor the one
    // from 10:05 holds more than four.
    const struct {
        std::vector<const char*> zeiten;
        bool serie;
    } faelle[] = {
        {{"10:00", "10:05", "10:10", "10:15", "10:15"}, true},
        {{"10:00", "10:05", "10:10", "10:15", "10:16"}, false},
        {{"10:16", "10:05", "10:15", "10:10", "10:01"}, true},   // unordered input: 10:01 to 10:16
        {{"10:00", "10:00", "10:00", "10:00"}, false},           // four are not five
    };
    for (const auto& f : faelle) {
        std::vector<Ereignis> e;
        // One account for all, since the windows are counted per account.
        for (const char* z : f.zeiten) e.push_back(fehlanmeldung("admin", std::string("2026-10-01T") + z + ":00"));
        const Auswertungsergebnis erg = auswerten(e);
        EXPECT_EQ(erg.anmeldungen.serien.size(), f.serie ? 1u : 0u) << f.zeiten.back();
        // Fewer than ten failures without a series make no finding at all.
        EXPECT_EQ(hat_titel_mit(erg, "Anmeldeserie: "), f.serie);
        EXPECT_FALSE(hat_titel_mit(erg, "Fehlgeschlagene Anmeldungen: "));
    }
}

TEST(Auswerten, SignInSeriesFindingCountsAddressesAndAllFailures) {
    std::vector<Ereignis> e;
    // Six failures within 14 minutes. Odd minutes come from one address and even ones from the
    // other, which gives the two addresses in the finding.
    for (int m : {0, 3, 6, 9, 12, 14}) e.push_back(fehlanmeldung("admin", "2026-10-01T10:" + std::string(m < 10 ? "0" : "") + std::to_string(m) + ":00", m % 2 ? "10.0.0.1" : "10.0.0.2"));
    // Hours later: it raises the total of the account, but not the largest window.
    e.push_back(fehlanmeldung("admin", "2026-10-01T18:00:00", "10.0.0.1"));
    e.push_back(fehlanmeldung("admin", ""));   // no time: counted, but in no window
    // A successful sign-in counts in the total of sign-ins only.
    Ereignis ok = ev("login", "Info", "2026-10-01T10:30:00", "Anmeldung erfolgreich", "Anmeldung");
    ok.objekt = "admin";
    e.push_back(ok);
    const Auswertungsergebnis erg = auswerten(e);
    // Six in the series, the one at 18:00, the one without time and the successful one make nine;
    // without the last, eight have failed.
    EXPECT_EQ(erg.anmeldungen.gesamt, 9);
    EXPECT_EQ(erg.anmeldungen.fehlgeschlagen, 8);
    ASSERT_EQ(erg.anmeldungen.serien.size(), 1u);
    EXPECT_EQ(erg.anmeldungen.serien[0].konto, "admin");
    // The largest number in any window and the total are kept apart; the finding names both, 6 and
    // 8.
    EXPECT_EQ(erg.anmeldungen.serien[0].max_in_fenster, 6);
    EXPECT_EQ(erg.anmeldungen.serien[0].gesamt, 8);
    // One finding for the account: the series takes the place of the yellow one for many failures,
    // and the eight equal warnings do not appear as a repeated error.
    ASSERT_EQ(erg.befunde.size(), 1u);
    EXPECT_EQ(erg.befunde[0], (Befund{"Log-Auswertung", "Anmeldeserie: admin", "admin", Ampel::rot, "Anmeldungen",
                                      "6 fehlgeschlagene Anmeldungen in 15 Minuten (8 gesamt, von 2 IP-Adresse(n)).",
                                      "Konto prüfen, ggf. sperren"}));

    // Without addresses the parenthesis closes after the total.
    std::vector<Ereignis> ohne;
    // Neither account nor address is given. The failures still form a series together, under one
    // substitute name.
    for (int i = 0; i < 5; ++i) ohne.push_back(fehlanmeldung("", "2026-10-01T10:0" + std::to_string(i) + ":00"));
    const Auswertungsergebnis o = auswerten(ohne);
    ASSERT_EQ(o.befunde.size(), 1u);
    EXPECT_EQ(o.befunde[0].titel, "Anmeldeserie: ?");   // an entry without account is "?"
    EXPECT_EQ(o.befunde[0].begruendung, "5 fehlgeschlagene Anmeldungen in 15 Minuten (5 gesamt).");
}

TEST(Auswerten, ManyFailuresSpreadOverDaysAreYellowAndNeverRepeatedErrors) {
    // One failure a day for twelve days: no window holds more than one, but the total passes the
    // ten from which an account is reported without a series.
    std::vector<Ereignis> e;
    for (int tag = 1; tag <= 12; ++tag)
        e.push_back(fehlanmeldung("m.muster", "2026-10-" + std::string(tag < 10 ? "0" : "") + std::to_string(tag) + "T07:00:00"));
    const Auswertungsergebnis erg = auswerten(e);
    // The full list is compared because the point is what must be absent: no series and no
    // repeated error beside this finding.
    EXPECT_EQ(titel(erg), (std::vector<std::string>{"Fehlgeschlagene Anmeldungen: m.muster"}));
    EXPECT_EQ(erg.befunde[0].ampel, Ampel::gelb);
    EXPECT_EQ(erg.befunde[0].begruendung, "12 fehlgeschlagene Anmeldungen im Zeitraum.");
    EXPECT_EQ(erg.befunde[0].empfehlung, "Mit Benutzer klären");
    // Twelve identical warnings form a group of the table, but no "Wiederholt" finding.
    ASSERT_EQ(erg.top.size(), 1u);
    EXPECT_EQ(erg.top[0].anzahl, 12);
}

TEST(Auswerten, AccountAndAddressTablesKeepTheLargestInFirstAppearanceOrder) {
    std::vector<Ereignis> e;
    // 25 accounts: account k fails (k % 3) + 1 times, each from address "10.0.0.{k % 12}".
    for (int k = 0; k < 25; ++k)
        for (int n = 0; n <= k % 3; ++n) {
            char zeit[32];
            // Account 24 wraps round to hour 0 and so appears right after account 0. The entries
            // are counted in time order, not in the order they were added.
            std::snprintf(zeit, sizeof zeit, "2026-10-01T%02d:00:00", k % 24);
            e.push_back(fehlanmeldung("konto" + std::to_string(k), zeit, "10.0.0." + std::to_string(k % 12)));
        }
    const Auswertungsergebnis erg = auswerten(e);
    // Of 25 accounts 20 are kept: eight with three failures, eight with two, and four of the nine
    // with one.
    ASSERT_EQ(erg.anmeldungen.konten.size(), 20u);
    // Three failures: konto2, 5, 8, …, 23 (8 accounts), then two failures: konto1, 4, 7, …
    EXPECT_EQ(erg.anmeldungen.konten[0].konto, "konto2");
    EXPECT_EQ(erg.anmeldungen.konten[7].konto, "konto23");
    EXPECT_EQ(erg.anmeldungen.konten[8].konto, "konto1");
    EXPECT_EQ(erg.anmeldungen.konten[8].anzahl, 2);
    // Ten of the twelve addresses are kept. Accounts k and k + 12 fail equally often and share an
    // address, so .2, .5, .8 and .11 reach six each and stand in the order they first appeared,
    // which puts .11 at index 3.
    ASSERT_EQ(erg.anmeldungen.ips.size(), 10u);
    // Addresses 10.0.0.0 … 11 collect the accounts k, k+12, k+24: e.g. .0 gets 1 + 1 + 1 = 3,
    // .2 gets 3 + 3 = 6 (konto2, konto14), .11 gets 3 + 3 = 6 (konto11, konto23).
    EXPECT_EQ(erg.anmeldungen.ips[0].ip, "10.0.0.2");
    EXPECT_EQ(erg.anmeldungen.ips[0].anzahl, 6);
    EXPECT_EQ(erg.anmeldungen.ips[1].ip, "10.0.0.5");
    EXPECT_EQ(erg.anmeldungen.ips[3].ip, "10.0.0.11");
}

TEST(Auswerten, LargeGroupIsARepeatedErrorSmallOneAProcessAreaFinding) {
    // Five equal errors are the border: from there on the group is a repeated error, below it a
    // finding of its process area.
    const struct {
        int anzahl;
        bool wiederholt;
        bool bereich;
    } faelle[] = {{7, true, false}, {5, true, false}, {4, false, true}, {1, false, true}};
    for (const auto& f : faelle) {
        std::vector<Ereignis> e;
        for (int i = 0; i < f.anzahl; ++i) {
            // One entry a day, so there is no spike to add a finding, and the last day has the
            // same number as the count: seven entries run from 1 to 7 October.
            Ereignis x = ev("wf_fehler", "Fehler", "2026-10-0" + std::to_string(1 + i % 7) + "T11:00:00",
                            "Workflow-Engine-Fehler", "Timeout in Schritt 3");
            x.objekt = "Software bereitstellen";
            e.push_back(x);
        }
        const Auswertungsergebnis erg = auswerten(e);
        EXPECT_EQ(hat_titel_mit(erg, "Wiederholt: "), f.wiederholt) << f.anzahl;
        EXPECT_EQ(hat_titel_mit(erg, "Workflow: "), f.bereich) << f.anzahl;
        // A group makes one finding or the other, never both.
        ASSERT_EQ(erg.befunde.size(), 1u) << f.anzahl;
        const std::string n = std::to_string(f.anzahl);
        if (f.wiederholt)
            EXPECT_EQ(erg.befunde[0],
                      (Befund{"Log-Auswertung", "Wiederholt: Workflow-Engine-Fehler", "Timeout in Schritt 3", Ampel::rot,
                              "Workflow-Engine-Fehler",
                              n + "× zwischen 2026-10-01T11:00:00 und 2026-10-0" + std::to_string(std::min(f.anzahl, 7)) +
                                  "T11:00:00: Timeout in Schritt 3",
                              "Dauerhafte Ursache beheben"}));
        else
            EXPECT_EQ(erg.befunde[0],
                      (Befund{"Log-Auswertung", "Workflow: Software bereitstellen", "Software bereitstellen", Ampel::rot,
                              "Workflow",
                              n + "× (zuletzt 2026-10-0" + n + "T11:00:00): Timeout in Schritt 3",
                              "Workflow/Objekt prüfen"}));
    }
}

TEST(Auswerten, GroupsOfTimelessEntriesSayTheTimeIsUnknown) {
    std::vector<Ereignis> e;
    // Six equal errors are enough for a repeated error. The estimated times must not show up in
    // its text, as they would look like real ones.
    for (int i = 0; i < 6; ++i)
        e.push_back(geschaetzt("wf_fehler", "Fehler", "2026-10-17T12:00:00", "Workflow-Engine-Fehler", "Kein Agent"));
    e.push_back(ev("import", "Warnung", "", "Datenimport: Zeile", "Importzeile 4 (Code 7): leer"));
    const Auswertungsergebnis erg = auswerten(e);
    // Neither kind of entry has an exact time, so there is no day to build an axis on, and the
    // period stays open at both ends.
    EXPECT_TRUE(erg.verlauf.empty());
    EXPECT_FALSE(erg.zeitraum.von);
    for (const Stundenzahlen& s : erg.stunden) EXPECT_EQ(s.zahlen, Stufenzahlen{});
    // Levels do not depend on times: all seven entries are counted.
    EXPECT_EQ(erg.stufen, (Stufenzahlen{6, 1, 0}));
    ASSERT_EQ(erg.befunde.size(), 2u);
    EXPECT_EQ(erg.befunde[0].begruendung, "6× (Zeitpunkt in Matrix42 nicht gespeichert): Kein Agent");
    // The import group has no objekt: its title takes the kind, its objekt the text.
    EXPECT_EQ(erg.befunde[1], (Befund{"Log-Auswertung", "Datenimport: Datenimport: Zeile", "Importzeile 4 (Code 7): leer",
                                      Ampel::gelb, "Datenimport", "1× (zuletzt Zeit unbekannt): Importzeile 4 (Code 7): leer",
                                      "Importdefinition prüfen"}));
    ASSERT_EQ(erg.top.size(), 2u);
    // The group members do carry an estimated time, yet it does not become the first or last
    // occurrence.
    EXPECT_FALSE(erg.top[0].erstmals);
    EXPECT_FALSE(erg.top[0].zuletzt);
}

TEST(Auswerten, TopListsGroupsBySizeWithTheirLastExampleAndKeepsFifty) {
    std::vector<Ereignis> e;
    // Sixty groups with one, two or three members, twenty of each size. The first member is a
    // warning and later ones are errors, an hour apart.
    for (int g = 0; g < 60; ++g)
        for (int i = 0; i <= g % 3; ++i) {
            Ereignis x = ev("journal", i == 0 ? "Warnung" : "Fehler", "2026-10-01T0" + std::to_string(i) + ":00:00",
                            "Ticket-Journal: Mail", "Gruppe " + std::to_string(g) + " Nr. " + std::to_string(i));
            // Sets the key without the running number. The key ev() made from the text would put
            // every member in a group of its own.
            x.schluessel = "journal|mail|gruppe " + std::to_string(g);
            e.push_back(x);
        }
    e.push_back(ev("journal", "Info", "2026-10-01T05:00:00"));   // Info never forms a group
    const Auswertungsergebnis erg = auswerten(e);
    // Fifty of the sixty groups stay: all those of three and two members and ten of the single
    // ones.
    ASSERT_EQ(erg.top.size(), 50u);
    // Group 2 is the first with three members; groups of equal size keep the order in which they
    // appeared.
    EXPECT_EQ(erg.top[0].schluessel, "journal|mail|gruppe 2");
    EXPECT_EQ(erg.top[0].anzahl, 3);
    // The group began with a warning and contains errors, and is listed as an error. A single
    // member, as in the last row, leaves it a warning.
    EXPECT_EQ(erg.top[0].stufe, "Fehler");
    EXPECT_EQ(erg.top[0].quelle, "Ticket-Journal");
    // The example is the text of the latest member, while the first and last times span the whole
    // group.
    EXPECT_EQ(erg.top[0].beispiel, "Gruppe 2 Nr. 2");
    EXPECT_EQ(erg.top[0].erstmals, "2026-10-01T00:00:00");
    EXPECT_EQ(erg.top[0].zuletzt, "2026-10-01T02:00:00");
    EXPECT_EQ(erg.top.back().anzahl, 1);
    EXPECT_EQ(erg.top.back().stufe, "Warnung");
    EXPECT_EQ(erg.top.back().schluessel, "journal|mail|gruppe 27");   // 20 of 3, 20 of 2, then 0, 3, …, 27
}

TEST(Auswerten, MassDeletionNeedsFiftyWithinSixtyMinutes) {
    // The span is (count - 1) x distance. For 50 at 72 s it is 49 x 72 = 3528 s, for 51 it is
    // exactly 3600 s, which still fits, and for 50 at 74 s it is 3626 s, so the window holds 49 at
    // most. The last member is read only where a finding is expected.
    const struct {
        int anzahl;
        int abstand_sekunden;
        bool befund;
        int bestes;
    } faelle[] = {
        {50, 72, true, 50},    // 58.8 minutes
        {49, 60, false, 0},    // too few
        {50, 74, false, 0},    // 60.4 minutes
        {51, 72, true, 51},    // exactly 60 minutes from the first to the last
    };
    for (const auto& f : faelle) {
        std::vector<Ereignis> e;
        for (int i = 0; i < f.anzahl; ++i) {
            const int s = i * f.abstand_sekunden;
            char zeit[32];
            // Seconds are split up by hand, beginning at 08:00: 3600 becomes 09:00:00, so the
            // longest case crosses the hour.
            std::snprintf(zeit, sizeof zeit, "2026-10-01T%02d:%02d:%02d", 8 + s / 3600, s / 60 % 60, s % 60);
            e.push_back(loeschung("hausmeister", zeit));
        }
        const Auswertungsergebnis erg = auswerten(e);
        EXPECT_EQ(hat_titel_mit(erg, "Massenlöschung: hausmeister"), f.befund) << f.anzahl << " " << f.abstand_sekunden;
        if (f.befund) {
            // It can be looked up at index 0 because deletions are Info entries, which make
            // neither spikes nor error groups that would come before it.
            EXPECT_EQ(erg.befunde[0], (Befund{"Log-Auswertung", "Massenlöschung: hausmeister", "hausmeister", Ampel::gelb,
                                              "Änderungshistorie",
                                              std::to_string(f.bestes) + " Löschungen in 60 Minuten.",
                                              "Löschung bestätigen lassen"}));
        }
    }
}

TEST(Auswerten, FindingsComeInTheirFixedOrder) {
    std::vector<Ereignis> e;
    // A single warning on the first day. It appears before the connector errors in time and so
    // also among the findings of the process areas.
    e.push_back(ev("scan", "Warnung", "2026-10-01T10:00:00", "Inventar-Scan", "Scan zuletzt"));
    for (int i = 0; i < 50; ++i) {
        char zeit[32];
        // Fifty deletions within 49 minutes and without a name, which the finding shows as "?".
        std::snprintf(zeit, sizeof zeit, "2026-10-02T09:%02d:00", i);
        e.push_back(loeschung("", zeit));
    }
    fehler_am(e, "2026-10-03", 6, "connector");   // six different texts: six groups of one
    // Five failures within four minutes make the series. As warnings they also add to the day of
    // the connector errors, which reaches 11 against a median of 1.
    for (int i = 0; i < 5; ++i) e.push_back(fehlanmeldung("root", "2026-10-03T10:0" + std::to_string(i) + ":00"));
    for (int i = 0; i < 5; ++i)
        e.push_back(geschaetzt("wf_fehler", "Fehler", "2026-10-04T00:00:00", "Workflow-Engine-Fehler", "Kein Agent"));
    const std::vector<Protokollstatus> status = {{"entra", "Entra", "LCMEntraApplicationClassSignInLogs", 0, "Fehler", "x"}};
    const Auswertungsergebnis erg = auswerten(e, status);
    // First the spike, then repeated errors, sign-ins, the small groups by process area, mass
    // deletions and finally the unreadable logs. The entries were added in another order on
    // purpose, so that the sequence cannot come from the input.
    EXPECT_EQ(titel(erg), (std::vector<std::string>{
                              "Fehlerspitze am 2026-10-03", "Wiederholt: Workflow-Engine-Fehler", "Anmeldeserie: root",
                              "Inventar-Scan: Inventar-Scan", "Connector: Art", "Connector: Art", "Connector: Art",
                              "Connector: Art", "Connector: Art", "Connector: Art", "Massenlöschung: ?",
                              "Protokoll nicht lesbar: Entra"}));
}

TEST(Auswerten, InputIsNotChanged) {
    // The later entry stands first and the timeless one last, the reverse of the evaluation's
    // order. Sorting in place would show.
    std::vector<Ereignis> e = {ev("scan", "Fehler", "2026-10-02T00:00:00"), ev("scan", "Info", "")};
    const std::vector<Ereignis> vorher = e;
    auswerten(e);
    EXPECT_EQ(e, vorher);
}

TEST(NachZeit, TimelessFirstThenByTimeStable) {
    // Each source is one letter, so that the resulting order can be read as a word.
    std::vector<Ereignis> e = {
        ev("a", "Info", "2026-10-02T00:00:00"), ev("b", "Info", ""), ev("c", "Info", "2026-10-01T23:59:59"),
        ev("d", "Info", "2026-10-02T00:00:00"), ev("e", "Info", ""),
    };
    const auto reihe = [](const std::vector<const Ereignis*>& ev) {
        std::string r;
        for (const Ereignis* x : ev) r += x->quelle;
        return r;
    };
    // b and e have no time and keep their order, c is from the day before, and a and d are equal
    // and stay as they came.
    EXPECT_EQ(reihe(nach_zeit(e)), "becad");
    // A time in another form falls back to comparing texts, with the same result.
    e.push_back(ev("f", "Info", "2026-10-01 12:00"));
    // The new time differs from that of c at the character after the date, where a space sorts
    // before "T". So f goes in front of c, and the rest does not move.
    EXPECT_EQ(reihe(nach_zeit(e)), "befcad");
}

TEST(NachZeit, ManyEntriesAreOrderedAcrossTheRangesTheyAreReadIn) {
    // Many entries are read in ranges on several threads (three here): two halves each in order
    // but the second earlier than the first must still be sorted, a list in order must stay as
    // it is, equal times keep their input order across ranges, and one time of another form
    // anywhere makes the whole order one of texts.
    constexpr int N = 120000;
    // One second per step, with the day wrapping after 28. The largest argument used is below
    // 180000, so no time occurs twice unless a case wants it.
    const auto zeit = [](int i) {
        char t[32];
        std::snprintf(t, sizeof t, "2026-10-%02dT%02d:%02d:%02d", 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60, i % 60);
        return std::string(t);
    };
    // The reference is a plain stable sort of the texts with a missing time as the empty one. For
    // times of this fixed form text order is time order. Pointers are compared, not contents, so
    // exchanged entries of equal time are noticed too.
    const auto pruefen = [](const std::vector<Ereignis>& e, const char* fall) {
        std::vector<const Ereignis*> erwartet;
        for (const Ereignis& x : e) erwartet.push_back(&x);
        std::stable_sort(erwartet.begin(), erwartet.end(),
                         [](const Ereignis* a, const Ereignis* b) { return a->zeit.value_or("") < b->zeit.value_or(""); });
        EXPECT_TRUE(nach_zeit(e) == erwartet) << fall;
    };
    std::vector<Ereignis> haelften;
    // The first half gets the seconds from N on and the second half those from 0. Each is in order
    // by itself, so checking only inside the ranges would wrongly take the list as sorted.
    for (int i = 0; i < N; ++i) haelften.push_back(ev("scan", "Info", zeit(i < N / 2 ? N + i : i - N / 2)));
    pruefen(haelften, "two ordered halves");
    std::vector<Ereignis> geordnet;
    for (int i = 0; i < N; ++i) geordnet.push_back(ev("scan", "Info", i % 5 == 0 ? "" : zeit(i)));
    // Moves the timeless entries to the front and keeps the order within both parts, which makes
    // the list exactly what nach_zeit should return.
    std::stable_partition(geordnet.begin(), geordnet.end(), [](const Ereignis& e) { return !e.zeit; });
    pruefen(geordnet, "in order");
    std::vector<Ereignis> gleiche;
    // Only 600 different times for 120000 entries, so each recurs about 180 times over the whole
    // list. The product stays below 2^31, at about 950 million.
    for (int i = 0; i < N; ++i) gleiche.push_back(ev("scan", "Info", i % 11 == 0 ? "" : zeit(i * 7919 % 600)));
    pruefen(gleiche, "many equal times in every range");
    std::vector<Ereignis> anders = haelften;
    // Close to the end, so that only the last range sees it, while the ranges before it hold
    // nothing but regular times.
    anders[N - 3].zeit = "2026-10-01 12:00";
    pruefen(anders, "one time of another form");
}

// A mixed run as a fetch of several sources gives it: every level and a word that is none,
// entries without time and with estimated times, sign-in failures with and without account and
// address, deletions, groups that recur over the whole period, and a sign-in series and a mass
// deletion in the middle, so that ranges split them.
std::vector<Ereignis> gemischter_lauf() {
    const char* const quellen[] = {"login", "wf_fehler", "wf_instanz", "import", "audit", "connector", "scan", "journal"};
    // "Info" stands twice and is therefore drawn twice as often; "Debug" is the word that is no
    // level.
    const char* const stufen[] = {"Fehler", "Warnung", "Info", "Info", "Debug"};
    std::vector<Ereignis> e;
    // A fixed start value: the run is the same every time, and a failure can be repeated.
    unsigned zufall = 12345;
    // A linear congruential generator on unsigned, whose overflow is defined to wrap. Its lowest
    // bits repeat after a few steps, so they are shifted out before the remainder is taken.
    const auto naechste = [&zufall](unsigned n) {
        zufall = zufall * 1103515245u + 12345u;
        return (zufall >> 8) % n;
    };
    const auto zeit = [](unsigned minute) {
        char t[32];
        std::snprintf(t, sizeof t, "2026-10-%02uT%02u:%02u:%02u", 1 + minute / 1440, minute / 60 % 24, minute % 60,
                      minute * 7 % 60);
        return std::string(t);
    };
    for (int i = 0; i < 3000; ++i) {
        const unsigned wahl = naechste(10);
        // One entry in ten has no time; the others are spread over twelve days.
        const std::string t = wahl == 0 ? "" : zeit(naechste(12 * 1440));
        // Each draw in a statement of its own: the order in which a call's arguments are
        // evaluated is the compiler's, and the run must be the same with every compiler.
        if (wahl == 1) {
            const std::string ip = naechste(2) ? "10.0.0." + std::to_string(naechste(5)) : "";
            const std::string konto = naechste(3) == 0 ? "" : "konto" + std::to_string(naechste(6));
            e.push_back(fehlanmeldung(konto, t, ip));
            // Turns the empty account into a missing one, so that both forms occur in the run; wer
            // stays set and empty.
            if (e.back().objekt->empty()) e.back().objekt.reset();
        } else if (wahl == 2) {
            e.push_back(loeschung(naechste(4) == 0 ? "" : "wer" + std::to_string(naechste(3)), t));
        } else {
            const std::string quelle = quellen[naechste(std::size(quellen))];
            const std::string text = "Meldung " + std::to_string(naechste(40));
            const bool ist_geschaetzt = naechste(7) == 0;
            const std::string art = "Art " + std::to_string(naechste(3));
            const char* const stufe = stufen[naechste(5)];
            e.push_back(ist_geschaetzt ? geschaetzt(quelle, stufe, t, art, text) : ev(quelle, stufe, t, art, text));
        }
    }
    // Each among enough other entries of its minutes that a range boundary falls inside it.
    for (unsigned i = 0; i < 300; ++i) {
        // Thirty failures of one account, three a minute over ten minutes, from four addresses in
        // turn: well above the five in 15 minutes that a series needs.
        if (i % 10 == 0) e.push_back(fehlanmeldung("serie", zeit(6 * 1440 + i / 30), "10.0.1." + std::to_string(i / 10 % 4)));
        e.push_back(ev("journal", "Info", zeit(6 * 1440 + i / 30)));
    }
    for (unsigned i = 0; i < 300; ++i) {
        // 75 deletions over 50 minutes, so all of them fall into one window of 60 and exceed the
        // fifty needed.
        if (i % 4 == 0) e.push_back(loeschung("massen", zeit(5 * 1440 + i / 6)));
        e.push_back(ev("journal", "Info", zeit(5 * 1440 + i / 6)));
    }
    // A spike day whose sources are counted in several ranges, in changing order.
    for (unsigned i = 0; i < 600; ++i)
        e.push_back(ev(quellen[(i * 7 + i / 50) % std::size(quellen)], "Fehler", zeit(8 * 1440 + i * 2), "Spitze"));
    return e;
}

TEST(Auswerten, CountedInRangesOnThreadsGivesTheResultOfOnePass) {
    // The entries may be counted in ranges that are then joined: values seen first in a later
    // range come after those of an earlier one, groups keep their first and last member, series
    // and deletions split across ranges are whole again.
    const std::vector<Ereignis> e = gemischter_lauf();
    // The list points into e, which must therefore stay alive and unchanged while it is used.
    const std::vector<const Ereignis*> reihe = nach_zeit(e);
    const std::vector<Protokollstatus> status = {{"scan", "Inventar-Scans", "DD", 0, std::string(STATUS_FEHLER), "kaputt"}};
    // The compact JSON text stands for the whole result, so one comparison covers every table, its
    // order and the findings.
    const auto text = [](const Auswertungsergebnis& erg) { return core::json_text(to_json(erg), core::JsonForm::kompakt()); };
    // A single range is the reference that every other division has to match.
    const std::string ein_durchgang = text(auswerten_in_bereichen(reihe, status, 14, 1));
    // This and the next two checks make sure that the reference contains the series, the mass
    // deletion and the spike. Without them the comparison would also pass on a run that has
    // nothing to split.
    EXPECT_TRUE(hat_titel_mit(auswerten_in_bereichen(reihe, status, 14, 1), "Anmeldeserie: serie"));
    EXPECT_TRUE(hat_titel_mit(auswerten_in_bereichen(reihe, status, 14, 1), "Massenlöschung: massen"));
    EXPECT_TRUE(hat_titel_mit(auswerten_in_bereichen(reihe, status, 14, 1), "Fehlerspitze am 2026-10-09"));
    // The run has 4305 entries: 3000 drawn, 330 around the series, 375 around the deletions and
    // 600 of the spike. With 1000 ranges each holds a handful, and 5000 asks for more ranges than
    // there are entries.
    for (std::size_t bereiche : {2u, 3u, 7u, 16u, 1000u, 5000u})
        EXPECT_EQ(text(auswerten_in_bereichen(reihe, status, 14, bereiche)), ein_durchgang) << bereiche;
    // The public function orders the entries and chooses the ranges itself, and must give the same
    // text.
    EXPECT_EQ(text(auswerten(e, status, 14)), ein_durchgang);
}

TEST(Auswerten, CountedInRangesReportsTheFailureOnePassMeetsFirst) {
    std::vector<Ereignis> e = gemischter_lauf();
    // Two hours that do not exist, on different days. In time order the one of 3 October comes
    // first, so its text has to be reported however the entries are divided.
    e[100].zeit = "2026-10-03T25:00:00";
    e[2000].zeit = "2026-10-09T26:00:00";
    // Outside the try block: ordering has to accept such times, and the failure belongs to the
    // counting.
    const std::vector<const Ereignis*> reihe = nach_zeit(e);
    for (std::size_t bereiche : {1u, 2u, 7u, 64u}) {
        try {
            // With several ranges both bad entries can fail, each in its own range. The failure of
            // the earlier range has to win, not the one that happens to be reported first.
            auswerten_in_bereichen(reihe, {}, std::nullopt, bereiche);
            ADD_FAILURE() << "no failure with " << bereiche;
        } catch (const core::WertFehler& f) {
            EXPECT_EQ(std::string(f.what()), "ungültige Zeit: 2026-10-03T25:00:00") << bereiche;
        }
    }
}

TEST(Befund, ClipsTheLimitedFieldsToTheirLength) {
    const std::string lang(1001, 'x');
    // Blanks, tabs and line ends around the texts are removed, and objekt and begruendung are
    // longer than their limits of 255 and 1000.
    const Befund b = befund("  Titel  ", std::string(300, 'o'), Ampel::rot, "Bereich", lang, "\tEmpfehlung\n");
    EXPECT_EQ(b.addon, "Log-Auswertung");
    EXPECT_EQ(b.titel, "Titel");
    // 254 characters and the ellipsis make 255: the mark is part of the limit and not added to it.
    EXPECT_EQ(b.objekt, std::string(254, 'o') + "…");
    EXPECT_EQ(b.ampel, Ampel::rot);
    EXPECT_EQ(b.begruendung, std::string(999, 'x') + "…");
    // Counted in code points; in bytes the text would be longer, as the ellipsis takes three in
    // UTF-8.
    EXPECT_EQ(core::laenge(b.begruendung), 1000u);
    EXPECT_EQ(b.empfehlung, "Empfehlung");
    // A text of exactly the limit is left alone and gets no ellipsis.
    EXPECT_EQ(befund("t", "o", Ampel::grau, "b", std::string(1000, 'y'), "e").begruendung, std::string(1000, 'y'));
    // Limits count code points: 255 umlauts are kept.
    EXPECT_EQ(befund("", std::string(), Ampel::gruen, std::string(), std::string(), std::string()).titel, "");
    std::string umlaute;
    // Each "ä" has two bytes in UTF-8, so the title is 510 bytes long. A limit on bytes would cut
    // it, possibly in the middle of a letter.
    for (int i = 0; i < 255; ++i) umlaute += "ä";
    EXPECT_EQ(befund(umlaute, "", Ampel::grau, "", "", "").titel, umlaute);
}

TEST(Befund, ItsJsonFormHoldsTheEnglishKeyOfTheColour) {
    const std::pair<Ampel, const char*> faelle[] = {
        {Ampel::rot, "red"}, {Ampel::gelb, "yellow"}, {Ampel::grau, "grey"}, {Ampel::gruen, "green"}};
    // The member names are German, but the colour is written with its English key.
    for (const auto& [ampel, schluessel] : faelle) {
        const json::object o = to_json(befund("t", "o", ampel, "b", "g", "e"));
        EXPECT_EQ(o.at("ampel"), schluessel);
        EXPECT_EQ(o.at("titel"), "t");
    }
}

// befunde-nimbo.json holds the findings in their short-key form; the merger reads them back
// through its list adapter and must write the row the finding itself gives, cut texts included.
TEST(Befund, TheMergerWritesTheRowOfNimbosFinding) {
    // Longer than either limit, so the finding arrives at the merger already cut. Cutting it again
    // must change nothing.
    const std::string lang(1200, 'x');
    const Ampel farben[] = {Ampel::rot, Ampel::gelb, Ampel::grau, Ampel::gruen};
    for (Ampel ampel : farben) {
        // The blanks at the ends of title and area check that both ways trim alike.
        const Befund b = befund(" Wiederholt: " + lang, lang, ampel, "Workflow ", lang, lang);
        const json::array zeilen = befunde::liste_adapter(json::array{to_json(b)}, b.addon);
        ASSERT_EQ(zeilen.size(), 1u);
        // Comparing the serialized texts includes the order of the members, which comparing the
        // objects would ignore.
        EXPECT_EQ(json::serialize(zeilen[0]), json::serialize(befunde::row(b))) << befunde::schluessel(ampel);
        EXPECT_EQ(zeilen[0].at("ZELTA_AddOn"), "Log-Auswertung");
    }
}

TEST(Pseudonym, IsTheKeyedHashOfTheLowerCasedValue) {
    // Values computed with Python's hmac module: hmac.new(salz, wert.lower(), sha256).hexdigest()[:8].
    const std::string salz = "0123456789abcdef";
    // The code is the prefix and the first eight hex digits of the hash. Equal names in any case
    // give the same code, another key gives another one, and an empty value stays empty without
    // even the prefix.
    const struct {
        const char* wert;
        const char* praefix;
        const char* schluessel;
        const char* erwartet;
    } faelle[] = {
        {"max.muster", "Konto-", "0123456789abcdef", "Konto-d2e53d4f"},
        {"Max.Muster", "Konto-", "0123456789abcdef", "Konto-d2e53d4f"},   // case does not matter
        {"MAX.MUSTER", "Konto-", "0123456789abcdef", "Konto-d2e53d4f"},
        {"10.0.0.7", "IP-", "0123456789abcdef", "IP-9477c360"},
        {"max.muster", "Konto-", "anderes-salz-16b", "Konto-c44ddeb8"},   // another run, another code
        {"Jörg.Müller", "Konto-", "0123456789abcdef", "Konto-763d15ec"},  // lower case beyond ASCII
        {"", "IP-", "0123456789abcdef", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(pseudonym(f.wert, f.praefix, f.schluessel), f.erwartet) << f.wert;
}

TEST(Pseudonym, ReplacesAccountsAndAddressesButNotClassNames) {
    // The same account in three spellings, from two sources and in two fields. All must get one
    // code, or an account could no longer be followed through the logs.
    Ereignis login = fehlanmeldung("Max.Muster", "2026-10-01T10:00:00", "10.0.0.7");
    Ereignis klein = fehlanmeldung("max.muster", "2026-10-01T10:01:00", "");
    Ereignis audit = loeschung("MAX.MUSTER", "2026-10-01T10:02:00");
    Ereignis entra = ev("entra", "Info", "2026-10-01T10:03:00");
    entra.objekt = "max.muster";
    Ereignis import = ev("import", "Info", "2026-10-01T10:04:00");
    import.objekt = "SPSUserClassBase";
    std::vector<Ereignis> e = {login, klein, audit, entra, import};
    // Works on the list in place, with one key for all entries.
    pseudonymisieren(e, "0123456789abcdef");
    EXPECT_EQ(e[0].objekt, "Konto-d2e53d4f");
    EXPECT_EQ(e[0].wer, "Konto-d2e53d4f");
    EXPECT_EQ(e[0].ip, "IP-9477c360");
    EXPECT_EQ(e[1].objekt, "Konto-d2e53d4f");
    EXPECT_EQ(e[1].ip, "");   // an empty address stays empty
    EXPECT_EQ(e[2].wer, "Konto-d2e53d4f");
    EXPECT_EQ(e[2].objekt, "Ticket");   // the audit source's objekt is a class name
    // The account stands in objekt here as well, so the "entra" source is treated like "login",
    // while those of "audit" and "import" are left as they are.
    EXPECT_EQ(e[3].objekt, "Konto-d2e53d4f");
    EXPECT_EQ(e[4].objekt, "SPSUserClassBase");
    // A missing name stays missing and does not become the code of an empty text.
    EXPECT_FALSE(e[4].wer);
}

TEST(Pseudonym, EveryRunDrawsANewKey) {
    // Two draws in one process must differ, so the key cannot be a constant or made once and kept.
    // Codes of different runs can then not be matched with each other.
    const std::string a = neues_salz(), b = neues_salz();
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
}

TEST(AuswertungsergebnisJson, KeysInTheirOrderAndMediansAsNumbers) {
    std::vector<Ereignis> e;
    fehler_am(e, "2026-10-01", 2);
    fehler_am(e, "2026-10-02", 2);
    fehler_am(e, "2026-10-03", 3);
    fehler_am(e, "2026-10-04", 8);
    // A warning on the day of the eight errors: it makes the spike 9 and fills hour 1, while the
    // errors stand at noon.
    e.push_back(fehlanmeldung("a", "2026-10-04T01:00:00", "10.0.0.1"));
    const json::object o = to_json(auswerten(e, {{"scan", "Inventar-Scans", "SPSAssetClassScanLog", 2, "ok", "h"}}));
    // The object keeps its members in the order they were inserted, so this compares the order in
    // the file as well as the names.
    std::vector<std::string_view> schluessel;
    for (const auto& [k, v] : o) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string_view>{"anzahl", "stufen", "je_quelle", "verlauf", "stunden",
                                                          "spitzen", "top", "anmeldungen", "workflow_abbrueche",
                                                          "status", "befunde", "zeitraum"}));
    // 2 + 2 + 3 + 8 errors give 15, and the failed sign-in is the one warning.
    EXPECT_EQ(core::json_text(o.at("stufen")), R"({"Fehler": 15, "Warnung": 1, "Info": 0})");
    EXPECT_EQ(core::json_text(o.at("verlauf").as_array()[0]),
              R"({"tag": "2026-10-01", "Fehler": 2, "Warnung": 0, "Info": 0})");
    EXPECT_EQ(core::json_text(o.at("stunden").as_array()[1]), R"({"stunde": 1, "Fehler": 0, "Warnung": 1, "Info": 0})");
    // The days hold 2, 2, 3 and 9, so the median is 2.5 and is written as a number, not as a text.
    EXPECT_EQ(core::json_text(o.at("spitzen")), R"([{"tag": "2026-10-04", "anzahl": 9, "median": 2.5}])");
    // The two tables have different forms: an account is an object with named members, an address
    // a pair of text and count.
    EXPECT_EQ(core::json_text(o.at("anmeldungen")),
              R"({"gesamt": 1, "fehlgeschlagen": 1, "konten": [{"konto": "a", "anzahl": 1}], )"
              R"("ips": [["10.0.0.1", 1]], "serien": []})");
    EXPECT_EQ(core::json_text(o.at("status")),
              R"([{"quelle": "scan", "titel": "Inventar-Scans", "dd": "SPSAssetClassScanLog", "zeilen": 2, )"
              R"("status": "ok", "hinweis": "h"}])");
    // "Fehler 0" occurs on all four days, as does "Fehler 1"; the first to appear leads. The key
    // holds the text in lower case, the example as it was.
    EXPECT_EQ(core::json_text(o.at("top").as_array()[0]),
              R"({"schluessel": "wf_fehler|Art|fehler 0", "anzahl": 4, "stufe": "Fehler", )"
              R"("quelle": "Workflow-Engine-Fehler", "art": "Art", "beispiel": "Fehler 0", )"
              R"("erstmals": "2026-10-01T12:00:00", "zuletzt": "2026-10-04T12:00:00"})");
    EXPECT_EQ(core::json_text(o.at("zeitraum")), R"({"von": "2026-10-01T12:00:00", "bis": "2026-10-04T12:00:00"})");
    // Without entries both members are still there, as null, so a reader need not test whether
    // they exist.
    EXPECT_EQ(core::json_text(to_json(auswerten({})).at("zeitraum")), R"({"von": null, "bis": null})");

    std::vector<Ereignis> ungerade;
    // An odd number of days, 1, 9 and 1: the median is a whole number and is written as 1, not
    // 1.0.
    fehler_am(ungerade, "2026-10-01", 1);
    fehler_am(ungerade, "2026-10-02", 9);
    fehler_am(ungerade, "2026-10-03", 1);
    EXPECT_EQ(core::json_text(to_json(auswerten(ungerade)).at("spitzen")),
              R"([{"tag": "2026-10-02", "anzahl": 9, "median": 1}])");
}

}  // namespace
}  // namespace nimbo::auswertung
