#include "sla/analyse/arbeitszeit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>

#include "core/fehler.h"
#include "testhilfe/testhilfe.h"

namespace sla {
namespace {

using namespace std::chrono;

Zeitpunkt utc(int j, unsigned m, unsigned t, int h = 0, int mi = 0, int s = 0) {
    return sys_days(year(j) / month(m) / day(t)) + hours(h) + minutes(mi) + seconds(s);
}
Datum datum(int j, unsigned m, unsigned t) { return sys_days(year(j) / month(m) / day(t)); }

// Monday to Friday 08:00-17:00.
Woche buerozeit() {
    Woche woche;
    for (int tag = 0; tag < 5; ++tag) woche[tag] = {{480, 1020}};
    return woche;
}

const Zeitzone BERLIN{60, "EU"};
const Zeitzone NEW_YORK{-300, "US"};

template <typename F>
std::string fehlertext(F&& f) {
    return testhilfe::fehlertext<core::WertFehler>(std::forward<F>(f));
}

TEST(Kalender, FindsTheSwitchSundays) {
    EXPECT_EQ(detail::letzter_sonntag(2025, 3), datum(2025, 3, 30));
    EXPECT_EQ(detail::letzter_sonntag(2025, 10), datum(2025, 10, 26));
    EXPECT_EQ(detail::letzter_sonntag(2026, 12), datum(2026, 12, 27));
    EXPECT_EQ(detail::letzter_sonntag(2020, 5), datum(2020, 5, 31));   // the last day is itself a Sunday
    EXPECT_EQ(detail::nter_sonntag(2025, 3, 2), datum(2025, 3, 9));
    EXPECT_EQ(detail::nter_sonntag(2025, 11, 1), datum(2025, 11, 2));
    EXPECT_EQ(detail::nter_sonntag(2026, 3, 1), datum(2026, 3, 1));   // the first day is itself a Sunday
}

TEST(ZeitzoneAusMatrix42, ReadsOffsetAndRule) {
    const struct {
        const char* name;
        int offset;
        const char* regel;
    } faelle[] = {
        {"(UTC+01:00) Amsterdam, Berlin, Bern, Rom, Stockholm, Wien", 60, "EU"},
        {"(UTC-05:00) Eastern Time (US & Canada)", -300, "US"},
        {"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", 330, "keine"},
        {"(UTC) Coordinated Universal Time", 0, "keine"},
        {"(UTC+00:00) Dublin, Edinburgh, Lisbon, London", 0, "EU"},
        {"(UTC+2:00) Athens", 120, "EU"},
        {"W. Europe Standard Time", 0, "keine"},
        {"(UTC-06:00) Central Time (US & Canada), Berlin-Office", -360, "EU"},
        {"(UTC-03:30) Newfoundland, Canada", -210, "US"},
        {"(UTC+123:00) kaputt (UTC+03:00) Moskau", 180, "keine"},
        {"", 0, "keine"},
    };
    for (const auto& fall : faelle) {
        const Zeitzone zone = Zeitzone::from_matrix42(fall.name);
        EXPECT_EQ(zone.offset, fall.offset) << fall.name;
        EXPECT_EQ(zone.sommerzeit, fall.regel) << fall.name;
    }
}

#ifndef _WIN32
// Against the system's IANA time-zone database, which only POSIX systems have (TZ names a zone
// of /usr/share/zoneinfo); Windows keeps its own zones under other names and rules.
// The switch instants of the system's time-zone database: every instant in [von, bis) at which
// the UTC offset of `tz` changes, to the second.
std::vector<std::pair<std::time_t, long>> tz_wechsel(const char* tz, int von_jahr, int bis_jahr) {
    const char* alt = std::getenv("TZ");
    const std::string altes_tz = alt ? alt : "";
    setenv("TZ", tz, 1);
    tzset();
    auto versatz = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm.tm_gmtoff;
    };
    const std::time_t von = system_clock::to_time_t(sys_days(year(von_jahr) / 1 / 1));
    const std::time_t bis = system_clock::to_time_t(sys_days(year(bis_jahr) / 1 / 1));
    std::vector<std::pair<std::time_t, long>> wechsel;
    for (std::time_t t = von; t < bis; t += 86400) {
        if (versatz(t) == versatz(t + 86400)) continue;
        std::time_t links = t, rechts = t + 86400;   // offset differs between links and rechts
        while (rechts - links > 1) {
            const std::time_t mitte = links + (rechts - links) / 2;
            (versatz(mitte) == versatz(links) ? links : rechts) = mitte;
        }
        wechsel.emplace_back(rechts, versatz(rechts) / 60);
    }
    if (alt)
        setenv("TZ", altes_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    return wechsel;
}

// Our rule's switch instants in a year, found the same way from offset_at.
std::vector<std::pair<std::time_t, long>> eigene_wechsel(const Zeitzone& zone, int von_jahr, int bis_jahr) {
    std::vector<std::pair<std::time_t, long>> wechsel;
    auto versatz = [&](std::time_t t) { return zone.offset_at(Zeitpunkt(seconds(t))); };
    const std::time_t von = system_clock::to_time_t(sys_days(year(von_jahr) / 1 / 1));
    const std::time_t bis = system_clock::to_time_t(sys_days(year(bis_jahr) / 1 / 1));
    for (std::time_t t = von; t < bis; t += 86400) {
        if (versatz(t) == versatz(t + 86400)) continue;
        std::time_t links = t, rechts = t + 86400;
        while (rechts - links > 1) {
            const std::time_t mitte = links + (rechts - links) / 2;
            (versatz(mitte) == versatz(links) ? links : rechts) = mitte;
        }
        wechsel.emplace_back(rechts, versatz(rechts));
    }
    return wechsel;
}

TEST(Sommerzeit, EuSwitchesEqualEuropeBerlin1996To2037) {
    const auto tzdata = tz_wechsel("Europe/Berlin", 1996, 2038);
    ASSERT_EQ(tzdata.size(), 2u * 42);
    EXPECT_EQ(eigene_wechsel(BERLIN, 1996, 2038), tzdata);
}

TEST(Sommerzeit, UsSwitchesEqualAmericaNewYork2007To2037) {
    const auto tzdata = tz_wechsel("America/New_York", 2007, 2038);
    ASSERT_EQ(tzdata.size(), 2u * 31);
    EXPECT_EQ(eigene_wechsel(NEW_YORK, 2007, 2038), tzdata);
}
#endif

TEST(Sommerzeit, EuSwitchIsAtOneUtcWhateverTheOffset) {
    for (const Zeitzone& zone : {Zeitzone{60, "EU"}, Zeitzone{0, "EU"}, Zeitzone{120, "EU"}}) {
        EXPECT_FALSE(zone.ist_sommerzeit(utc(2025, 3, 30, 0, 59, 59)));
        EXPECT_TRUE(zone.ist_sommerzeit(utc(2025, 3, 30, 1)));
        EXPECT_TRUE(zone.ist_sommerzeit(utc(2025, 10, 26, 0, 59, 59)));
        EXPECT_FALSE(zone.ist_sommerzeit(utc(2025, 10, 26, 1)));
    }
    EXPECT_FALSE((Zeitzone{60, "keine"}.ist_sommerzeit(utc(2025, 7, 1))));
    EXPECT_FALSE((Zeitzone{60, "eu"}.ist_sommerzeit(utc(2025, 7, 1))));
}

TEST(Sommerzeit, WallTimesAtTheSwitches) {
    // Spring gap 02:00-03:00 local: read as standard time.
    EXPECT_EQ(BERLIN.to_utc(utc(2025, 3, 30, 2, 30)), utc(2025, 3, 30, 1, 30));
    EXPECT_EQ(BERLIN.to_utc(utc(2025, 3, 30, 3)), utc(2025, 3, 30, 1));
    // Autumn 02:00-03:00 local occurs twice: the earlier, summer-time instant.
    EXPECT_EQ(BERLIN.to_utc(utc(2025, 10, 26, 2, 30)), utc(2025, 10, 26, 0, 30));
    EXPECT_EQ(BERLIN.to_utc(utc(2025, 10, 26, 3)), utc(2025, 10, 26, 2));
    EXPECT_EQ(BERLIN.to_local(utc(2025, 7, 1, 10)), utc(2025, 7, 1, 12));
    EXPECT_EQ(NEW_YORK.to_local(utc(2025, 1, 15, 17)), utc(2025, 1, 15, 12));
    EXPECT_EQ(NEW_YORK.to_utc(utc(2025, 7, 1, 9)), utc(2025, 7, 1, 13));
}

TEST(Profil, NeedsServiceTimes) {
    EXPECT_EQ(fehlertext([] { Profil("Leer", Woche{{0, {}}, {7, {{0, 60}}}}); }),
              "Servicezeitprofil 'Leer' hat keine Servicezeiten.");
}

TEST(Profil, WindowsEndingBeforeTheyStartGiveNoServiceAndDeadlinesHitTheHorizon) {
    const Profil nacht("Nacht", Woche{{0, {{1320, 360}}}, {3, {{600, 600}}}});
    EXPECT_EQ(nacht.minuten(utc(2025, 1, 1), utc(2026, 1, 1)), 0.0);
    const std::string horizont = "Keine Servicezeit innerhalb von 3660 Tagen (Profil 'Nacht').";
    EXPECT_EQ(fehlertext([&] { nacht.plus_minuten(utc(2025, 1, 1), 10); }), horizont);
    EXPECT_EQ(fehlertext([&] { nacht.naechste_servicezeit(utc(2025, 1, 1)); }), horizont);
    EXPECT_EQ(fehlertext([&] { frist(nacht, utc(2025, 1, 1), 1, 30); }), horizont);
}

TEST(Profil, OverlappingWindowsEachCountInFull) {
    // Monday 08:00-12:00 and 10:00-14:00: 10:00-12:00 counts twice, 8 hours in all.
    const Profil p("Doppelt", Woche{{0, {{600, 840}, {480, 720}}}});
    EXPECT_EQ(p.minuten(utc(2025, 1, 6), utc(2025, 1, 7)), 480.0);
    EXPECT_EQ(p.minuten(utc(2025, 1, 6, 9), utc(2025, 1, 6, 11)), 180.0);
    // A window that starts later but ends earlier than another.
    const Profil innen("Innen", Woche{{0, {{480, 1020}, {600, 660}}}});
    EXPECT_EQ(innen.minuten(utc(2025, 1, 6), utc(2025, 1, 6, 12)), 240.0 + 60.0);
    // Deadlines walk the windows one after the other, each in full: 240 minutes fill the first
    // window, 300 reach one hour into the second, which starts at 10:00.
    EXPECT_EQ(p.plus_minuten(utc(2025, 1, 6, 8), 240), utc(2025, 1, 6, 12));
    EXPECT_EQ(p.plus_minuten(utc(2025, 1, 6, 8), 300), utc(2025, 1, 6, 11));
    EXPECT_EQ(p.plus_minuten(utc(2025, 1, 6, 8), 480), utc(2025, 1, 6, 14));
    // Two identical windows: the second is walked again from its start.
    const Profil gleich("Gleich", Woche{{0, {{480, 600}, {480, 600}}}});
    EXPECT_EQ(gleich.plus_minuten(utc(2025, 1, 6, 8), 150), utc(2025, 1, 6, 8, 30));
}

TEST(Profil, SwitchDaysLast23And25Hours) {
    const Profil immer("Immer", Woche{{6, {{0, 1440}}}}, BERLIN);
    EXPECT_EQ(immer.minuten(utc(2025, 3, 29), utc(2025, 3, 31)), 23 * 60.0);
    EXPECT_EQ(immer.minuten(utc(2025, 10, 25), utc(2025, 10, 28)), 25 * 60.0);
    const auto& fenster = immer.tag_fenster(datum(2025, 3, 30));
    ASSERT_EQ(fenster.size(), 1u);
    EXPECT_EQ(fenster[0], Intervall(utc(2025, 3, 29, 23), utc(2025, 3, 30, 22)));
}

TEST(Profil, HolidayRemovesTheWholeLocalDate) {
    const Profil p("Buero", buerozeit(), BERLIN, {datum(2025, 5, 1)});
    EXPECT_FALSE(p.ist_servicetag(datum(2025, 5, 1)));
    EXPECT_TRUE(p.ist_servicetag(datum(2025, 5, 2)));
    EXPECT_FALSE(p.ist_servicetag(datum(2025, 5, 3)));
    EXPECT_TRUE(p.tag_fenster(datum(2025, 5, 1)).empty());
    // An interval that only touches the holiday: 30 April 16:00 to 1 May 12:00 local.
    EXPECT_EQ(p.minuten(utc(2025, 4, 30, 14), utc(2025, 5, 1, 10)), 60.0);
    EXPECT_EQ(p.plus_minuten(utc(2025, 4, 30, 14), 90), utc(2025, 5, 2, 6, 30));
}

TEST(Profil, PlusMinutenEdges) {
    const Profil p("Buero", buerozeit());
    const Zeitpunkt samstag = utc(2025, 1, 4, 3, 17, 5);
    EXPECT_EQ(p.plus_minuten(samstag, 0), samstag);
    EXPECT_EQ(p.plus_minuten(samstag, -30), samstag);
    // A target that ends exactly at a window end is that end, not the next window's start.
    EXPECT_EQ(p.plus_minuten(utc(2025, 1, 6, 16), 60), utc(2025, 1, 6, 17));
    EXPECT_EQ(p.plus_minuten(utc(2025, 1, 6, 16), 61), utc(2025, 1, 7, 8, 1));
    EXPECT_EQ(p.plus_minuten(samstag, 0.5), utc(2025, 1, 6, 8, 0, 30));
    // Pauses push the deadline by their service time.
    const Pausen pausen = {{utc(2025, 1, 6, 9), utc(2025, 1, 6, 10)}, {utc(2025, 1, 6, 9, 30), utc(2025, 1, 6, 11)}};
    EXPECT_EQ(p.plus_minuten(utc(2025, 1, 6, 8), 120, pausen), utc(2025, 1, 6, 12));
}

TEST(Profil, MinutenEdges) {
    const Profil p("Buero", buerozeit());
    EXPECT_EQ(p.minuten(utc(2025, 1, 6, 12), utc(2025, 1, 6, 12)), 0.0);
    EXPECT_EQ(p.minuten(utc(2025, 1, 6, 12), utc(2025, 1, 6, 9)), 0.0);
    EXPECT_EQ(p.minuten(utc(2025, 1, 6, 9), utc(2025, 1, 6, 12), {{utc(2025, 1, 6), utc(2025, 1, 7)}}), 0.0);
    EXPECT_EQ(p.minuten(utc(2025, 1, 6, 9), utc(2025, 1, 6, 12, 0, 30)), 180.5);
    EXPECT_EQ(p.minuten(utc(2025, 1, 3, 16), utc(2025, 1, 6, 9)), 120.0);
    // Overlapping pauses are merged, so shared minutes are deducted once.
    EXPECT_EQ(p.minuten(utc(2025, 1, 6, 8), utc(2025, 1, 6, 17),
                        {{utc(2025, 1, 6, 9), utc(2025, 1, 6, 11)}, {utc(2025, 1, 6, 10), utc(2025, 1, 6, 12)}}),
              360.0);
}

TEST(Frist, ConvertsTheUnits) {
    const Profil p("Buero", buerozeit(), BERLIN);
    const Zeitpunkt montag = utc(2025, 1, 6, 8);   // 09:00 local
    EXPECT_EQ(frist(p, montag, 30, 10), std::make_pair(utc(2025, 1, 6, 8, 30), 30.0));
    EXPECT_EQ(frist(p, montag, 8, 20), std::make_pair(utc(2025, 1, 6, 16), 480.0));
    EXPECT_EQ(frist(p, montag, 9, 20), std::make_pair(utc(2025, 1, 7, 8), 540.0));
    // Two service days later at the same clock time.
    EXPECT_EQ(frist(p, montag, 2, 30), std::make_pair(utc(2025, 1, 8, 8), 2 * 540.0));
    // Friday 15:00 local plus one day: Monday 15:00.
    EXPECT_EQ(frist(p, utc(2025, 1, 10, 14), 1, 30), std::make_pair(utc(2025, 1, 13, 14), 540.0));
    // A start after hours is moved to the next service instant before counting days.
    EXPECT_EQ(frist(p, utc(2025, 1, 6, 19), 1, 30), std::make_pair(utc(2025, 1, 8, 7), 540.0));
    // Pauses shift a day target by their service time.
    EXPECT_EQ(frist(p, montag, 1, 30, {{utc(2025, 1, 6, 9), utc(2025, 1, 6, 10)}}).first, utc(2025, 1, 7, 9));
    EXPECT_EQ(fehlertext([&] { frist(p, montag, 1, 40); }), "Unbekannte Zeiteinheit 40");
}

TEST(Frist, ZeroDaysIsTheNextServiceInstantAtItsOwnClockTime) {
    const Profil p("Buero", buerozeit(), BERLIN);
    EXPECT_EQ(frist(p, utc(2025, 1, 6, 10, 15), 0, 30), std::make_pair(utc(2025, 1, 6, 10, 15), 0.0));
    EXPECT_EQ(frist(p, utc(2025, 1, 4, 10), 0, 30), std::make_pair(utc(2025, 1, 6, 7), 0.0));
}

TEST(Frist, DaysBeyondTheHorizonFail) {
    const Profil montags("Montags", Woche{{0, {{480, 1020}}}});
    EXPECT_EQ(fehlertext([&] { frist(montags, utc(2025, 1, 6, 9), 600, 30); }),
              "Keine 600 Servicetage innerhalb von 3660 Tagen (Profil 'Montags').");
    EXPECT_EQ(frist(montags, utc(2025, 1, 6, 9), 500, 30).first, utc(2025, 1, 6, 9) + weeks(500));
}

TEST(Fensterfolge, WithAnEndStopsAfterTheDaySpanPlusThree) {
    const Profil immer("Immer", Woche{{0, {{0, 1440}}}, {1, {{0, 1440}}}, {2, {{0, 1440}}}, {3, {{0, 1440}}},
                                      {4, {{0, 1440}}}, {5, {{0, 1440}}}, {6, {{0, 1440}}}});
    FensterFolge folge = immer.fenster_ab(utc(2025, 1, 6, 12), utc(2025, 1, 8, 11));
    std::vector<Intervall> fenster;
    while (auto f = folge.naechstes()) fenster.push_back(*f);
    ASSERT_EQ(fenster.size(), 4u);   // one whole day + 3
    EXPECT_EQ(fenster.front().first, utc(2025, 1, 5));
}

TEST(Wochentag, Matrix42NumbersMapExactlyForEveryInteger) {
    const std::pair<std::int64_t, int> faelle[] = {
        {0, 6}, {1, 0}, {6, 5}, {7, 6}, {-1, 5}, {-7, 6},
        // Adding 6 first would overflow: the largest int64 is 7 * 1317624576693539401, a Sunday.
        {std::numeric_limits<std::int64_t>::max(), 6},
        {std::numeric_limits<std::int64_t>::min(), 5},   // -(7 * 1317624576693539401) - 1: Saturday
    };
    for (auto [nummer, tag] : faelle) EXPECT_EQ(wochentag_aus_matrix42(nummer), tag) << nummer;
}

TEST(Tagesminute, ValuesBeyondIntKeepTheirOrderInsteadOfWrapping) {
    EXPECT_EQ(tagesminute(480), 480);
    // 2^32 + 60 would wrap to a plausible 60 in an int.
    EXPECT_EQ(tagesminute((std::int64_t(1) << 32) + 60), std::numeric_limits<int>::max());
    EXPECT_EQ(tagesminute(-(std::int64_t(1) << 32) + 60), std::numeric_limits<int>::min());
}

TEST(Profil, WindowsWithServiceMustStayInsideTheirDay) {
    EXPECT_EQ(fehlertext([] { Profil("Spaet", Woche{{0, {{480, 1500}}}}); }),
              "Servicezeitprofil 'Spaet': Servicezeit 480 bis 1500 Minuten liegt nicht zwischen 0 und 1440.");
    EXPECT_EQ(fehlertext([] { Profil("Frueh", Woche{{2, {{-60, 600}}}}); }),
              "Servicezeitprofil 'Frueh': Servicezeit -60 bis 600 Minuten liegt nicht zwischen 0 und 1440.");
    // A pair without service says nothing about the day and stays allowed, whatever its values.
    EXPECT_NO_THROW(Profil("Nichts", Woche{{0, {{480, 1020}, {std::numeric_limits<int>::max(), -5}}}}));
}

// A target no horizon can hold must not be turned into a time span: 2e11 minutes is more
// microseconds than an int64 has.
TEST(Frist, TargetsBeyondTheHorizonEndWithTheHorizonError) {
    const Profil p("Buero", buerozeit(), BERLIN);
    const Zeitpunkt montag = utc(2025, 1, 6, 8);
    const std::string horizont = "Keine Servicezeit innerhalb von 3660 Tagen (Profil 'Buero').";
    const std::pair<long long, int> faelle[] = {
        {200000000000LL, 10}, {std::numeric_limits<long long>::max(), 10}, {4000000000LL, 20},
        {std::numeric_limits<long long>::max(), 20},
        // Just beyond what 3660 dates of this profile hold.
        {3660LL * 540 + 1, 10},
    };
    for (const auto& [wert, einheit] : faelle) {
        const long long w = wert;
        const int e = einheit;
        EXPECT_EQ(fehlertext([&] { frist(p, montag, w, e); }), horizont) << wert;
    }
    EXPECT_EQ(fehlertext([&] { p.plus_minuten(montag, std::numeric_limits<double>::infinity()); }), horizont);
    // What the horizon can hold is still found.
    EXPECT_EQ(p.plus_minuten(montag, 540.0 * 5 * 100), utc(2026, 12, 7, 8));
}

TEST(Tagesspannen, KeepsRangesMergedAndCountsDays) {
    Tagesspannen t;
    t.hinzufuegen(datum(2025, 3, 10), datum(2025, 3, 12));
    t.hinzufuegen(datum(2025, 3, 1));
    t.hinzufuegen(datum(2025, 3, 13), datum(2025, 3, 14));   // touches: joined
    t.hinzufuegen(datum(2025, 3, 20), datum(2025, 3, 19));   // backwards: nothing
    t.hinzufuegen(datum(2025, 3, 5), datum(2025, 3, 11));    // overlaps: joined
    EXPECT_EQ(t.spannen(), (std::vector<Tagesspannen::Spanne>{{datum(2025, 3, 1), datum(2025, 3, 1)},
                                                             {datum(2025, 3, 5), datum(2025, 3, 14)}}));
    EXPECT_EQ(t.size(), 11);
    const std::pair<Datum, bool> faelle[] = {{datum(2025, 2, 28), false}, {datum(2025, 3, 1), true},
                                             {datum(2025, 3, 2), false},  {datum(2025, 3, 5), true},
                                             {datum(2025, 3, 14), true},  {datum(2025, 3, 15), false}};
    for (auto [d, drin] : faelle) EXPECT_EQ(t.contains(d), drin) << core::datum_text(d);
    // The same dates as single days give the same value.
    std::set<Datum> einzeln = {datum(2025, 3, 1)};
    for (int tag = 5; tag <= 14; ++tag) einzeln.insert(datum(2025, 3, static_cast<unsigned>(tag)));
    EXPECT_EQ(Tagesspannen(einzeln), t);
    // Ten thousand years are one range.
    Tagesspannen lang;
    lang.hinzufuegen(datum(1, 1, 1), datum(9999, 12, 31));
    lang.hinzufuegen(t);
    EXPECT_EQ(lang.spannen().size(), 1u);
    EXPECT_EQ(lang.size(), 3652059);
}

// Service time summed date by date with the zone's own conversion, as an independent count for
// spans too long to count minute by minute.
long long tageszaehlung(const Woche& woche, const Zeitzone& zone, const Tagesspannen& feiertage, Datum von,
                        Datum bis) {
    long long summe = 0;
    for (Datum d = von; d <= bis; d += days(1)) {
        if (feiertage.contains(d)) continue;
        const auto it = woche.find(detail::wochentag_von(d));
        if (it == woche.end()) continue;
        for (const auto& [s, e] : it->second) {
            if (e <= s) continue;
            const Zeitpunkt x = zone.to_utc(sys_days(d) + minutes(s)), y = zone.to_utc(sys_days(d) + minutes(e));
            if (y > x) summe += duration_cast<microseconds>(y - x).count();
        }
    }
    return summe;
}

// Exports use 0001-01-01 and 9999-12-31 for "none": the whole span is counted in whole weeks,
// with the dates around holidays and switches one by one, to the same microsecond.
TEST(Profil, ServiceOverTenThousandYearsEqualsTheCountDateByDate) {
    Woche woche = buerozeit();
    woche[5] = {{0, 180}, {120, 240}};   // Saturday, overlapping
    woche[6] = {{60, 200}};              // Sunday night hours, across the spring gap
    Tagesspannen feiertage;
    feiertage.hinzufuegen(datum(2000, 1, 1), datum(2100, 12, 31));
    feiertage.hinzufuegen(datum(5000, 3, 30));
    for (int jahr = 1; jahr <= 9999; jahr += 97) feiertage.hinzufuegen(datum(jahr, 12, 25), datum(jahr, 12, 26));
    for (const Zeitzone& zone : {BERLIN, NEW_YORK}) {
        const Profil p("Lang", woche, zone, feiertage);
        // From local midnight of 0001-01-02 to local midnight of 9999-12-31 (both in winter):
        // exactly the dates in between.
        const Zeitpunkt a = utc(1, 1, 2) - minutes(zone.offset), b = utc(9999, 12, 31) - minutes(zone.offset);
        const long long erwartet = tageszaehlung(woche, zone, feiertage, datum(1, 1, 2), datum(9999, 12, 30));
        EXPECT_EQ(p.minuten(a, b), static_cast<double>(erwartet) / 60e6) << zone.sommerzeit;
        // A pause over most of it, from local midnight in summer to local midnight in winter,
        // leaves the service time of the dates outside it.
        const Pausen pause = {{utc(3, 6, 1) - minutes(zone.offset + 60), utc(9000, 1, 1) - minutes(zone.offset)}};
        const long long draussen = tageszaehlung(woche, zone, feiertage, datum(1, 1, 2), datum(3, 5, 31)) +
                                   tageszaehlung(woche, zone, feiertage, datum(9000, 1, 1), datum(9999, 12, 30));
        EXPECT_EQ(p.minuten(a, b, pause), static_cast<double>(draussen) / 60e6) << zone.sommerzeit;
    }
}

// Whole years of a long span are taken from a table of one 400-year cycle; the table must hold
// for every zone and rule (offsets of half hours and of more than half a day included), every
// alignment of the span to the cycle, and holidays that break the span into pieces, however
// short, and the table itself must not see the profile's holidays.
TEST(Profil, LongSpansInEveryZoneAndCycleEqualTheCountDateByDate) {
    Woche geteilt;
    for (int tag = 0; tag < 6; ++tag) geteilt[tag] = {{480, 720}, {780, 1020}};
    geteilt[6] = {{0, 300}};   // Sunday night, across both switches
    Woche rund_um_die_uhr;
    for (int tag = 0; tag < 7; ++tag) rund_um_die_uhr[tag] = {{0, 1440}};
    Tagesspannen jahreswechsel;   // every 211 years over the turn of the year, and 2000 itself
    for (int jahr = 3; jahr <= 9990; jahr += 211) jahreswechsel.hinzufuegen(datum(jahr, 12, 24), datum(jahr + 1, 1, 2));
    jahreswechsel.hinzufuegen(datum(2000, 1, 1), datum(2000, 12, 31));
    Tagesspannen dicht;   // every third year one date, the years between too short for the table
    for (int jahr = 1500; jahr <= 2600; jahr += 3) dicht.hinzufuegen(datum(jahr, 6, 15));

    struct Fall {
        const char* name;
        Woche woche;
        Zeitzone zone;
        Tagesspannen feiertage;
        Datum von, bis;
    };
    const Fall faelle[] = {
        {"Berlin, Jahreswechsel, 0001-9999", geteilt, BERLIN, jahreswechsel, datum(1, 1, 2), datum(9999, 12, 30)},
        {"Indien ohne Sommerzeit", geteilt, Zeitzone{330, "keine"}, jahreswechsel, datum(1, 1, 2), datum(1300, 1, 30)},
        {"EU-Regel zehn Stunden westlich", rund_um_die_uhr, Zeitzone{-600, "EU"}, {}, datum(1601, 1, 10),
         datum(2800, 12, 20)},
        {"US-Regel dreizehn Stunden oestlich", geteilt, Zeitzone{780, "US"}, jahreswechsel, datum(399, 1, 5),
         datum(1620, 1, 28)},
        {"New York, 400 Jahre und zwei Tage", buerozeit(), NEW_YORK, {}, datum(1999, 12, 31), datum(2400, 1, 1)},
        {"Neufundland, dichte Feiertage", geteilt, Zeitzone{-210, "US"}, dicht, datum(1400, 1, 3), datum(2700, 12, 29)},
        {"Berlin, ein Jahr und zwei Tage", rund_um_die_uhr, BERLIN, {}, datum(2025, 12, 31), datum(2027, 1, 1)},
    };
    for (const Fall& f : faelle) {
        const Profil p("Lang", f.woche, f.zone, f.feiertage);
        // From local midnight of `von` to local midnight after `bis`, both in winter.
        const Zeitpunkt a = sys_days(f.von) - minutes(f.zone.offset), b = sys_days(f.bis) + days(1) - minutes(f.zone.offset);
        const long long erwartet = tageszaehlung(f.woche, f.zone, f.feiertage, f.von, f.bis);
        EXPECT_EQ(p.minuten(a, b), static_cast<double>(erwartet) / 60e6) << f.name;
        // A second span on the same profile, its year table already filled, shifted by 137 years.
        const Datum von2 = f.von + days(137 * 365), bis2 = f.bis - days(3);
        if (bis2 - von2 < days(800)) continue;
        const Zeitpunkt a2 = sys_days(von2) - minutes(f.zone.offset), b2 = sys_days(bis2) + days(1) - minutes(f.zone.offset);
        EXPECT_EQ(p.minuten(a2, b2), static_cast<double>(tageszaehlung(f.woche, f.zone, f.feiertage, von2, bis2)) / 60e6)
            << f.name << ", verschoben";
    }
}

// ---- Property test: the calendar against a minute-by-minute count.

struct Fall {
    Woche woche;
    Zeitzone zone;
    std::set<Datum> feiertage;
    Zeitpunkt a, b;
    Pausen pausen;
};

// Service count per UTC minute of [a, b), built window by window from the wall-time borders;
// a minute inside a pause counts 0, a minute in k windows counts k.
std::vector<int> minutenzaehlung(const Fall& fall) {
    const auto n = duration_cast<minutes>(fall.b - fall.a).count();
    std::vector<int> zaehlung(n + 1, 0);
    const Datum erster = floor<days>(fall.a) - days(2), letzter = floor<days>(fall.b) + days(2);
    for (Datum d = erster; d <= letzter; d += days(1)) {
        if (fall.feiertage.contains(d)) continue;
        const auto it = fall.woche.find(detail::wochentag_von(d));
        if (it == fall.woche.end()) continue;
        for (const auto& [s, e] : it->second) {
            if (e <= s) continue;
            const Zeitpunkt x = std::max(fall.zone.to_utc(sys_days(d) + minutes(s)), fall.a);
            const Zeitpunkt y = std::min(fall.zone.to_utc(sys_days(d) + minutes(e)), fall.b);
            if (y <= x) continue;
            zaehlung[duration_cast<minutes>(x - fall.a).count()] += 1;
            zaehlung[duration_cast<minutes>(y - fall.a).count()] -= 1;
        }
    }
    for (std::size_t i = 1; i < zaehlung.size(); ++i) zaehlung[i] += zaehlung[i - 1];
    zaehlung.pop_back();
    for (const auto& [p, q] : fall.pausen) {
        const auto von = std::max<long>(0, duration_cast<minutes>(p - fall.a).count());
        const auto bis = std::min<long>(n, duration_cast<minutes>(q - fall.a).count());
        for (long i = von; i < bis; ++i) zaehlung[i] = 0;
    }
    return zaehlung;
}

Fall zufallsfall(std::mt19937& zufall, int max_tage) {
    auto zahl = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(zufall); };
    Fall fall;
    for (int tag = 0; tag < 7; ++tag) {
        const int anzahl = zahl(0, 3);
        if (anzahl == 0 && zahl(0, 1)) continue;   // no entry, or an empty list
        auto& liste = fall.woche[tag];
        for (int i = 0; i < anzahl; ++i) liste.emplace_back(zahl(0, 96) * 15, zahl(0, 96) * 15);
    }
    fall.woche[zahl(0, 6)].emplace_back(zahl(0, 40) * 15, zahl(56, 96) * 15);   // some service for sure
    const int offsets[] = {0, 60, 120, -300, -360, 330, 45};
    const char* regeln[] = {"EU", "US", "keine"};
    fall.zone = Zeitzone{offsets[zahl(0, 6)], regeln[zahl(0, 2)]};
    fall.a = utc(zahl(2015, 2030), 1, 1) + minutes(zahl(0, 365 * 1440));
    fall.b = fall.a + minutes(zahl(0, max_tage * 1440));
    const int tage = static_cast<int>(duration_cast<days>(fall.b - fall.a).count()) + 3;
    for (int i = zahl(0, 1 + tage / 20); i > 0; --i) fall.feiertage.insert(floor<days>(fall.a) + days(zahl(-1, tage)));
    for (int i = zahl(0, 5); i > 0; --i) {
        const Zeitpunkt p = fall.a + minutes(zahl(-600, static_cast<int>((fall.b - fall.a) / MINUTE) + 600));
        fall.pausen.emplace_back(p, p + minutes(zahl(0, 3000)));
    }
    return fall;
}

// The deadline by walking every window of every date in order, minute by minute, with the
// minutes inside a pause left out; nullopt when the walk does not reach the target in `tage` days.
std::optional<Zeitpunkt> fensterweg(const Fall& fall, long long ziel, int tage) {
    const Datum erster = floor<days>(fall.zone.to_local(fall.a)) - days(1);
    long long gezaehlt = 0;
    for (Datum d = erster; d < erster + days(tage); d += days(1)) {
        if (fall.feiertage.contains(d)) continue;
        const auto it = fall.woche.find(detail::wochentag_von(d));
        if (it == fall.woche.end()) continue;
        std::vector<std::pair<Zeitpunkt, Zeitpunkt>> fenster;
        for (const auto& [s, e] : it->second) {
            if (e <= s) continue;
            const Zeitpunkt x = fall.zone.to_utc(sys_days(d) + minutes(s));
            const Zeitpunkt y = fall.zone.to_utc(sys_days(d) + minutes(e));
            if (y > x) fenster.emplace_back(x, y);
        }
        std::sort(fenster.begin(), fenster.end());
        for (const auto& [x, y] : fenster) {
            for (Zeitpunkt m = std::max(x, fall.a); m < y; m += minutes(1)) {
                bool pausiert = false;
                for (const auto& [p, q] : fall.pausen) pausiert = pausiert || (p <= m && m < q);
                if (!pausiert && ++gezaehlt == ziel) return m + minutes(1);
            }
        }
    }
    return std::nullopt;
}

// Whether two windows of some weekday share minutes; only then may a deadline's service minutes
// differ from its target, because `minuten` counts shared minutes once per window.
bool ueberlappend(const Woche& woche) {
    for (const auto& [tag, liste] : woche)
        for (std::size_t i = 0; i < liste.size(); ++i)
            for (std::size_t j = i + 1; j < liste.size(); ++j)
                if (liste[i].first < liste[i].second && liste[j].first < liste[j].second &&
                    std::max(liste[i].first, liste[j].first) < std::min(liste[i].second, liste[j].second))
                    return true;
    return false;
}

void pruefe_fall(const Fall& fall, int nummer, std::mt19937& zufall) {
    const Profil profil("Zufall", fall.woche, fall.zone, fall.feiertage);
    const std::vector<int> zaehlung = minutenzaehlung(fall);
    long long summe = 0;
    for (int z : zaehlung) summe += z;
    ASSERT_EQ(profil.minuten(fall.a, fall.b, fall.pausen), static_cast<double>(summe)) << "Fall " << nummer;

    if (summe == 0) return;
    // A target the interval holds: the walk reaches it by the day after the interval's end.
    const long long ziel = std::uniform_int_distribution<long long>(1, summe)(zufall);
    const int tage = static_cast<int>(duration_cast<days>(fall.b - fall.a).count()) + 4;
    const std::optional<Zeitpunkt> erwartet = fensterweg(fall, ziel, tage);
    ASSERT_TRUE(erwartet) << "Fall " << nummer << " Ziel " << ziel;
    const Zeitpunkt frist_ist = profil.plus_minuten(fall.a, static_cast<double>(ziel), fall.pausen);
    EXPECT_EQ(frist_ist, *erwartet) << "Fall " << nummer << " Ziel " << ziel;
    if (!ueberlappend(fall.woche)) {
        EXPECT_EQ(profil.minuten(fall.a, frist_ist, fall.pausen), static_cast<double>(ziel)) << "Fall " << nummer;
    }
}

TEST(ArbeitszeitEigenschaft, MinutenAndPlusMinutenAgreeWithAMinuteCount) {
    std::mt19937 zufall(20261017);
    for (int nummer = 0; nummer < 400; ++nummer) pruefe_fall(zufallsfall(zufall, 30), nummer, zufall);
    for (int nummer = 400; nummer < 406; ++nummer) pruefe_fall(zufallsfall(zufall, 730), nummer, zufall);
}

// Spans long enough to be counted in whole weeks, with holidays and switches inside, against the
// same minute count.
TEST(ArbeitszeitEigenschaft, LongSpansAgreeWithAMinuteCount) {
    std::mt19937 zufall(31122026);
    for (int nummer = 0; nummer < 24; ++nummer) pruefe_fall(zufallsfall(zufall, 2500), nummer, zufall);
}

}  // namespace
}  // namespace sla
