#include "core/zufall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace core {
namespace {

TEST(Zufall, IsAFixedSequencePerSeed) {
    // The generator is part of the sample data's definition: a change here changes every demo
    // data set and every generated inventory.
    Zufall g(42);
    EXPECT_EQ(g.naechste(), 0x15780b2e0c2ec716ull);
    EXPECT_EQ(g.uuid(), "6104d986-6d11-3a7e-ae17-533239e499a1");

    Zufall h(7);
    std::set<std::int64_t> gesehen;
    for (int i = 0; i < 2000; ++i) {
        std::int64_t x = h.ganz(2, 60);
        ASSERT_GE(x, 2);
        ASSERT_LE(x, 60);
        gesehen.insert(x);
        double u = h.gleich();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    EXPECT_EQ(gesehen.size(), 59u);
    EXPECT_EQ(h.ganz(5, 5), 5);
}

// splitmix64 alone is the stream the SLA inventory generator was seeded with: its first words
// for the generator's default seed.
TEST(Zufall, SplitmixStreamIsTheBareAlgorithm) {
    Zufall g(20261017, Zufall::Art::splitmix64);
    EXPECT_EQ(g.naechste(), 0x7066b371864289d7ull);
    EXPECT_EQ(g.naechste(), 0x6d18dee55d48cd5dull);
    // The draws built on it are the same functions as for the default stream.
    Zufall a(20261017, Zufall::Art::splitmix64), b(20261017, Zufall::Art::splitmix64);
    EXPECT_EQ(a.gleich(), static_cast<double>(b.naechste() >> 11) / 9007199254740992.0);
}

TEST(Zufall, SpreadIsPositiveAndCentredOnItsMiddle) {
    Zufall g(11);
    std::vector<double> werte;
    for (int i = 0; i < 4001; ++i) {
        const double w = g.streuung(0.6, 2.0);
        ASSERT_GT(w, 0.0);
        werte.push_back(w);
    }
    // The median of a log-normal factor is its middle.
    std::nth_element(werte.begin(), werte.begin() + 2000, werte.end());
    EXPECT_NEAR(werte[2000], 2.0, 0.1);
    Zufall h(11);
    EXPECT_EQ(h.streuung(0.0, 3.5), 3.5);
}

}  // namespace
}  // namespace core
