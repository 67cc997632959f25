#include "nimbo/filter.h"

#include <gtest/gtest.h>

#include "core/fehler.h"

namespace nimbo {
namespace {

TEST(Filter, ParsesConditionsIntoFieldOperatorAndLiterals) {
    auto b = filter_lesen("[Expression-ObjectID] IN ('x', 3) AND Zeit>='2026'");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].feld, "Expression-ObjectID");
    EXPECT_EQ(b[0].op, "IN");
    ASSERT_EQ(b[0].werte.size(), 2u);
    EXPECT_FALSE(b[0].werte[0].ist_zahl);
    EXPECT_EQ(b[0].werte[0].text, "x");
    EXPECT_TRUE(b[0].werte[1].ist_zahl);
    EXPECT_EQ(b[0].werte[1].zahl, 3);
    EXPECT_EQ(b[1].op, ">=");
    EXPECT_EQ(b[1].werte[0].text, "2026");
    EXPECT_TRUE(filter_lesen("   ").empty());
    // "AND" needs white space on both sides to join.
    EXPECT_EQ(filter_lesen("Name = 'SANDY'AND").size(), 1u);
    EXPECT_THROW(filter_lesen("Name ! 3"), core::WertFehler);
}

TEST(Filter, IntegerLiteralsFillSixtyFourBitsAndNoMore) {
    const std::pair<const char*, std::optional<std::int64_t>> faelle[] = {
        {"0", 0},
        {"+17", 17},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},    // one past the largest
        {"-9223372036854775809", std::nullopt},   // one before the smallest
        {"18446744073709551616", std::nullopt},   // beyond 64 bits unsigned
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},   // callers strip white space first
    };
    for (const auto& [text, wert] : faelle) EXPECT_EQ(filter::ganzzahl(text), wert) << text;
}

}  // namespace
}  // namespace nimbo
