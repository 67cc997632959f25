/*
 * Checks rounding, the text forms of numbers and the conversion of JSON values to integers.
 * Rounding judges the exact binary value and sends true ties to the even digit, and the decimal
 * texts are held to the same rule. Integers are tested up to the ends of the 64-bit range, where
 * negating or converting can overflow. The integer conversion comes in two forms that must accept
 * the same values: als_int throws WertFehler, int_versuchen returns an empty optional.
 */
#include "core/zahlen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/fehler.h"
#include "core/json.h"
#include "core/textform.h"
#include "testhilfe/testhilfe.h"

namespace core {
namespace {

TEST(Runden, RoundsTheExactBinaryValueHalfToEven) {
    struct Fall {
        double zahl;
        int stellen;
        double erwartet;
    };
    // Scaling first would go wrong: 2.675 * 100 gives exactly 267.5 as a double, a false tie that
    // would end as 2.68. Negative places round before the decimal point: 1250 lies midway and goes
    // to the even 12 hundreds, while 1250.5 is past the middle and goes up to 1300.
    const Fall faelle[] = {
        {2.675, 2, 2.67},     // 2.67499999... in binary
        {0.125, 2, 0.12},     // an exact tie goes to the even digit
        {0.375, 2, 0.38},
        {2.5, 0, 2.0},
        {3.5, 0, 4.0},
        {1.005, 2, 1.0},
        {1.0051, 2, 1.01},
        {-0.125, 2, -0.12},
        {-2.675, 2, -2.67},
        {12.3456, 1, 12.3},
        {0.1 + 0.2, 1, 0.3},
        {99.995, 2, 100.0},   // 99.99500000000000455 in binary
        {1e20, 2, 1e20},
        {5e-324, 2, 0.0},
        {1234.5, -2, 1200.0},
        {1250.0, -2, 1200.0},
        {1350.0, -2, 1400.0},
        {1250.5, -2, 1300.0},
        {-1250.0, -2, -1200.0},
        {49.0, -2, 0.0},
        {950.0, -3, 1000.0},
    };
    for (const Fall& f : faelle) EXPECT_EQ(runden(f.zahl, f.stellen), f.erwartet) << f.zahl << " " << f.stellen;
    // The sign must survive rounding to zero. EXPECT_EQ cannot show this, since -0.0 compares
    // equal to 0.0.
    EXPECT_TRUE(std::signbit(runden(-0.001, 2)));
    EXPECT_TRUE(std::isnan(runden(std::nan(""), 2)));
}

TEST(Runden, ToIntegerHalfToEven) {
    // The last value is 2^52 + 1, where doubles are a whole 1 apart. Adding 0.5 and cutting would
    // give 4503599627370498, because the sum itself is rounded to the even neighbour.
    const std::pair<double, std::int64_t> faelle[] = {
        {92.5, 92}, {87.5, 88}, {0.5, 0}, {1.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.4999999999999996, 2}, {2.5000000000000004, 3}, {-7.7, -8}, {4503599627370497.0, 4503599627370497},
    };
    for (auto [zahl, erwartet] : faelle) EXPECT_EQ(runden_int(zahl), erwartet) << zahl;
    EXPECT_THROW(runden_int(std::nan("")), WertFehler);
    // 1e19 lies beyond the largest int64, about 9.22e18, so it must be refused before any cast.
    EXPECT_THROW(runden_int(1e19), WertFehler);
}

TEST(Zahlentext, DecimalCommaAndThousandsDot) {
    // 0.05 goes up because its binary value is slightly above 0.05, whereas -3.25 is an exact tie
    // and keeps the even 2.
    const std::tuple<double, int, std::string_view> komma[] = {
        {25.5, 1, "25,5"}, {25.0, 1, "25,0"}, {2.675, 2, "2,67"}, {0.125, 2, "0,12"},
        {1234567.891, 2, "1234567,89"}, {7.0, 0, "7"}, {-3.25, 1, "-3,2"}, {0.05, 1, "0,1"},
        // A ratio over nothing has no number: the cell stays empty instead of showing "inf".
        {std::numeric_limits<double>::infinity(), 1, ""}, {-std::numeric_limits<double>::infinity(), 2, ""},
        {std::nan(""), 1, ""},
    };
    for (auto [zahl, stellen, text] : komma) EXPECT_EQ(komma_text(zahl, stellen), text) << zahl;
    const std::tuple<double, int, std::string_view> punkt[] = {
        {3.0 / 7.0 * 100.0, 1, "42.9"},   // a share as a CSS height
        {0.0, 1, "0.0"}, {100.0, 1, "100.0"}, {2.675, 2, "2.67"}, {0.125, 2, "0.12"}, {7.4, 0, "7"},
    };
    for (auto [zahl, stellen, text] : punkt) EXPECT_EQ(punkt_text(zahl, stellen), text) << zahl;
    // Groups are counted from the right and the sign takes no part in them. The smallest int64
    // gives the longest text: 19 digits, six dots and the sign, 26 characters.
    const std::pair<std::int64_t, std::string_view> tausender[] = {
        {0, "0"}, {999, "999"}, {1000, "1.000"}, {1667, "1.667"}, {-1234567, "-1.234.567"},
        {std::numeric_limits<std::int64_t>::min(), "-9.223.372.036.854.775.808"},
    };
    for (auto [zahl, text] : tausender) EXPECT_EQ(tausender_text(zahl), text) << zahl;
}

// The one text form of an integer: it must be what the JSON writer and the value text form write,
// since reports put the same count into JSON files and into sentences side by side.
TEST(GanzText, DecimalWithoutGroupingAsJsonWritesIt) {
    constexpr std::int64_t KLEINSTE = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t GROESSTE = std::numeric_limits<std::int64_t>::max();
    const std::pair<std::int64_t, std::string_view> faelle[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {1000, "1000"},                              // no thousands dot, unlike tausender_text
        {-1234567, "-1234567"},
        {KLEINSTE, "-9223372036854775808"},          // its magnitude has no int64
        {KLEINSTE + 1, "-9223372036854775807"},
        {GROESSTE, "9223372036854775807"},           // the longest text: nineteen digits
    };
    for (auto [zahl, text] : faelle) {
        // The literal pins the form itself; the next two comparisons tie it to the other writers,
        // so a change in one of them shows up here.
        EXPECT_EQ(ganz_text(zahl), text) << text;
        EXPECT_EQ(ganz_text(zahl), json_text(boost::json::value(zahl))) << text;
        EXPECT_EQ(ganz_text(zahl), textform(boost::json::value(zahl))) << text;
    }
}

TEST(AlsInt, ConvertsWhatHasAnIntegerMeaning) {
    // Doubles are cut towards zero, so 4.9 gives 4 where runden_int would give 5. Texts may have
    // white space around them, including the no-break space, and one sign; leading zeros do not
    // make them octal.
    const std::pair<boost::json::value, std::int64_t> faelle[] = {
        {true, 1}, {false, 0}, {42, 42}, {-7, -7}, {4.9, 4}, {-4.9, -4}, {"  42 ", 42}, {"-7", -7},
        {"+5", 5}, {"\u00A012\t", 12}, {"007", 7}, {std::uint64_t(9223372036854775807ull), 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& [wert, erwartet] : faelle) {
        EXPECT_EQ(als_int(wert), erwartet) << wert;
        EXPECT_EQ(int_versuchen(wert), erwartet) << wert;
    }
}

TEST(AlsInt, RejectsEverythingElseNamingTheValue) {
    // A fraction is accepted as a number but not as a text: 4.9 converts, "4.5" does not. The
    // message shows the value in its literal form, so the quotes tell a text from a number.
    const std::pair<boost::json::value, std::string_view> faelle[] = {
        {nullptr, "kein ganzzahliger Wert: None"},
        {"4.5", "kein ganzzahliger Wert: '4.5'"},
        {"abc", "kein ganzzahliger Wert: 'abc'"},
        {"", "kein ganzzahliger Wert: ''"},
        {"+-5", "kein ganzzahliger Wert: '+-5'"},
        {"- 5", "kein ganzzahliger Wert: '- 5'"},
        {"9223372036854775808", "kein ganzzahliger Wert: '9223372036854775808'"},
        {boost::json::array{1}, "kein ganzzahliger Wert: [1]"},
        {boost::json::object{{"a", 1}}, "kein ganzzahliger Wert: {'a': 1}"},
        {std::numeric_limits<double>::infinity(), "kein ganzzahliger Wert: inf"},
        {1e19, "kein ganzzahliger Wert: 1e+19"},
        {std::uint64_t(18446744073709551615ull), "kein ganzzahliger Wert: 18446744073709551615"},
    };
    for (const auto& fall : faelle) {
        const boost::json::value& wert = fall.first;
        EXPECT_EQ(testhilfe::fehlertext<WertFehler>([&] { als_int(wert); }), fall.second) << wert;
        // The same values must give an empty optional here, without an exception.
        EXPECT_EQ(int_versuchen(wert), std::nullopt) << wert;
    }
}

}  // namespace
}  // namespace core
