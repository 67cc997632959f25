#include "core/zeit.h"

#include <gtest/gtest.h>

#include "core/fehler.h"

namespace core {
namespace {

using namespace std::chrono;

TEST(IsoLesen, ReadsTheIsoForms) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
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
    for (auto [text, erwartet] : faelle) {
        const Zeitpunkt t = iso_lesen(text);
        const auto mikro = (t - floor<seconds>(t)).count();
        char bruch[8];
        std::snprintf(bruch, sizeof bruch, "%06lld", static_cast<long long>(mikro));
        EXPECT_EQ(iso_text(t) + "." + bruch, erwartet) << text;
    }
}

TEST(IsoLesen, RejectsMalformedTexts) {
    const std::string_view faelle[] = {
        "", "2025-12", "2025-13-01", "2025-02-29", "2025-12-32", "25-12-26", "2025/12/26",
        "2025-12-26T", "2025-12-26T8:15", "2025-12-26T24:00", "2025-12-26T10:60",
        "2025-12-26T10:00:61", "2025-12-26T10:00:00.", "2025-12-26T10:00:00.1234567890",
        "2025-12-26T10:00Zx", "2025-12-26T10:00+2", "2025-12-26T10:00+24:00", "2025-12-26Z",
        "2025-12-26x", " 2025-12-26", "2025-12-26T10:00:00 ",
    };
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
