#include "core/zeit.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "core/fehler.h"

namespace core {
namespace {

using namespace std::chrono;

// The instant with its microseconds, so that a fraction read wrongly shows.
std::string mit_bruch(Zeitpunkt t) {
    const auto mikro = (t - floor<seconds>(t)).count();
    char bruch[8];
    std::snprintf(bruch, sizeof bruch, "%06lld", static_cast<long long>(mikro));
    return iso_text(t) + "." + bruch;
}

const std::pair<std::string_view, std::string_view> ISO_FORMEN[] = {
    {"2025-12-26", "2025-12-26T00:00:00.000000"},
    {"2025-12-26T08:15", "2025-12-26T08:15:00.000000"},
    {"2025-12-26 08:15:30", "2025-12-26T08:15:30.000000"},
    {"2025-12-26T08:15:30.5", "2025-12-26T08:15:30.500000"},
    {"2025-12-26T08:15:30,25", "2025-12-26T08:15:30.250000"},
    {"2025-12-26T08:15:30.123456789", "2025-12-26T08:15:30.123456"},   // cut, not rounded
    {"2025-12-26T08:15:30.9999999", "2025-12-26T08:15:30.999999"},
    {"2025-12-26T08:15:30Z", "2025-12-26T08:15:30.000000"},
    {"2025-12-26T08:15:30.1Z", "2025-12-26T08:15:30.100000"},
    {"2025-12-26T08:15+02:00", "2025-12-26T06:15:00.000000"},
    {"2025-12-26T01:00:00+0230", "2025-12-25T22:30:00.000000"},
    {"2025-12-31T23:30:00-01:00", "2026-01-01T00:30:00.000000"},
    {"2024-02-29T00:00:00+00:00", "2024-02-29T00:00:00.000000"},
};

const std::string_view MISSGEBILDET[] = {
    "", "2025-12", "2025-13-01", "2025-02-29", "2025-12-32", "25-12-26", "2025/12/26",
    "2025-12-26T", "2025-12-26T8:15", "2025-12-26T24:00", "2025-12-26T10:60",
    "2025-12-26T10:00:61", "2025-12-26T10:00:00.", "2025-12-26T10:00Zx", "2025-12-26T10:00+2",
    "2025-12-26T10:00+24:00", "2025-12-26Z", "2025-12-26x", " 2025-12-26", "2025-12-26T10:00:00 ",
};

TEST(IsoLesen, ReadsTheIsoForms) {
    for (auto [text, erwartet] : ISO_FORMEN) EXPECT_EQ(mit_bruch(iso_lesen(text)), erwartet) << text;
}

TEST(IsoWeitVersuchen, ReadsTheIsoFormsAlikeAndWhatOtherSystemsSend) {
    for (auto [text, erwartet] : ISO_FORMEN) {
        const std::optional<Zeitpunkt> t = iso_weit_versuchen(text);
        ASSERT_TRUE(t.has_value()) << text;
        EXPECT_EQ(mit_bruch(*t), erwartet) << text;
    }
    struct Fall {
        std::string_view text, erwartet;
        bool streng;   // iso_versuchen reads it as well
    };
    const Fall faelle[] = {
        // .NET's round-trip form: seven digits, and its offset must survive them.
        {"2024-03-01T10:00:00.1234567Z", "2024-03-01T10:00:00.123456", true},
        {"2024-03-01T10:00:00.1234567+02:00", "2024-03-01T08:00:00.123456", true},
        // Beyond nanoseconds (some databases write twelve digits): cut, not refused.
        {"2024-03-01T10:00:00.123456789012-01:30", "2024-03-01T11:30:00.123456", false},
        // Lower-case designators, which RFC 3339 allows.
        {"2024-03-01t10:00:00z", "2024-03-01T10:00:00.000000", false},
        // The basic form: seconds or minutes, fraction, each kind of offset.
        {"20240301T100000", "2024-03-01T10:00:00.000000", false},
        {"20240301T1000", "2024-03-01T10:00:00.000000", false},
        {"20240301t100000.5Z", "2024-03-01T10:00:00.500000", false},
        {"20240301T100000+0200", "2024-03-01T08:00:00.000000", false},
        {"20240301T235959,25-05:00", "2024-03-02T04:59:59.250000", false},
        {"20240229T000000", "2024-02-29T00:00:00.000000", false},
    };
    for (const Fall& f : faelle) {
        const std::optional<Zeitpunkt> t = iso_weit_versuchen(f.text);
        ASSERT_TRUE(t.has_value()) << f.text;
        EXPECT_EQ(mit_bruch(*t), f.erwartet) << f.text;
        // The strict reader stays as it is: the other files of the suite keep their rules.
        EXPECT_EQ(iso_versuchen(f.text).has_value(), f.streng) << f.text;
    }
}

TEST(IsoWeitVersuchen, RefusesWhatIsNoTime) {
    for (std::string_view text : MISSGEBILDET) EXPECT_FALSE(iso_weit_versuchen(text).has_value()) << text;
    const std::string_view faelle[] = {
        "20240301",            // eight digits alone: as likely a number as a date
        "20240301 100000",     // the basic form has no blank before its time
        "20230229T100000",     // no such day
        "20240301T2400",       // hours run to 23
        "20240301T10000",      // seconds need two digits
        "20240301T100000.",    // a comma or point needs its digits
        "2024-03-01T100000",   // extended date, basic time: the forms are not mixed
        "20240301T10:00:00",   // and the other way round
        "2024-03-01T10:00:00zZ",
        "2024-03-01T10:00:00+02",
        "2024-03-01T10:00:00.1234567Z+01:00",
    };
    for (std::string_view text : faelle) EXPECT_FALSE(iso_weit_versuchen(text).has_value()) << text;
}

TEST(IsoLesen, RejectsMalformedTexts) {
    std::vector<std::string_view> faelle(std::begin(MISSGEBILDET), std::end(MISSGEBILDET));
    faelle.push_back("2025-12-26T10:00:00.1234567890");   // more than nine digits
    for (std::string_view text : faelle) {
        EXPECT_FALSE(iso_versuchen(text).has_value()) << text;
        EXPECT_THROW(iso_lesen(text), WertFehler) << text;
    }
    try {
        iso_lesen("gestern");
        ADD_FAILURE();
    } catch (const WertFehler& f) {
        EXPECT_STREQ(f.what(), "ungültige Zeitangabe: 'gestern'");
    }
}

TEST(Zeit, TextForms) {
    const Zeitpunkt t = iso_lesen("2025-03-04T05:06:07.890");
    EXPECT_EQ(iso_text(t), "2025-03-04T05:06:07");
    EXPECT_EQ(minute_text(t), "2025-03-04T05:06");
    EXPECT_EQ(datum_text(datum_von(t)), "2025-03-04");
    const Zeitpunkt frueh = iso_lesen("1969-12-31T23:59:59.5");
    EXPECT_EQ(iso_text(frueh), "1969-12-31T23:59:59");
    EXPECT_EQ(datum_text(datum_von(frueh)), "1969-12-31");
    EXPECT_EQ(datum_text(datum_lesen("0999-01-02")), "0999-01-02");
}

TEST(Zeit, DatumLesenTakesTheDateAlone) {
    EXPECT_EQ(datum_lesen("2025-12-26"), sys_days(year{2025} / 12 / 26));
    for (std::string_view text : {"2025-12-26T00:00", "2025-02-30", "2025-1-2", ""})
        EXPECT_THROW(datum_lesen(text), WertFehler) << text;
}

TEST(Zeit, NowIsRecent) {
    const Zeitpunkt jetzt = jetzt_utc();
    EXPECT_GT(jetzt, iso_lesen("2024-01-01"));
    // Local time differs from UTC by the zone offset only, never by more than 14 hours.
    EXPECT_LT(abs(lokal_jetzt() - jetzt), hours(15));
}

}  // namespace
}  // namespace core
