/*
 * Produces pseudo-random draws from one seeded state array. The derived draws all go through
 * naechste, which advances s_, so the order and number of earlier calls decide each later result.
 * ganz may draw more than once per call.
 */
#include "core/zufall.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace core {

namespace {

std::uint64_t splitmix64(std::uint64_t& zustand) {
    std::uint64_t z = (zustand += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must lie between 1 and 63, since a shift by 64 is undefined; the callers pass 7 and 45.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Zufall::Zufall(std::uint64_t saat, Art art) : art_(art), s_{} {
    if (art_ == Art::splitmix64) {
        s_[0] = saat;
        return;
    }
    std::uint64_t zustand = saat;
    for (auto& s : s_) s = splitmix64(zustand);
}

std::uint64_t Zufall::naechste() {
    if (art_ == Art::splitmix64) return splitmix64(s_[0]);
    std::uint64_t ergebnis = rotl(s_[1] * 5, 7) * 9;
    std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return ergebnis;
}

// The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53.
double Zufall::gleich() { return static_cast<double>(naechste() >> 11) * 0x1.0p-53; }

std::int64_t Zufall::ganz(std::int64_t von, std::int64_t bis) {
    std::uint64_t spanne = static_cast<std::uint64_t>(bis) - static_cast<std::uint64_t>(von);
    // Over the full range n would wrap to 0 and the modulo below would divide by zero.
    if (spanne == ~std::uint64_t{0}) return static_cast<std::int64_t>(naechste());
    std::uint64_t n = spanne + 1;
    // Rejection keeps every value equally likely: draws from the incomplete last block are
    // thrown away.
    std::uint64_t grenze = ~std::uint64_t{0} - (~std::uint64_t{0} % n) - 1;
    // With n = 10 the remainder is 5 and grenze is 2^64 - 7, which leaves 2^64 - 6 accepted
    // values, a multiple of 10.
    std::uint64_t x;
    do x = naechste();
    while (x > grenze);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(von) + x % n);
}

double Zufall::streuung(double sigma, double mitte) {
    // The first draw is kept away from 0, whose logarithm has no value.
    const double u1 = std::max(gleich(), 1e-12), u2 = gleich();
    const double n = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    return mitte * std::exp(sigma * n);
}

std::string Zufall::uuid() {
    std::uint64_t hoch = naechste();
    std::uint64_t tief = naechste();
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 32; ++i) {
        std::uint64_t wort = i < 16 ? hoch : tief;
        // The highest four bits come first: the shift falls from 60 to 0, then starts over for
        // tief.
        int schiebe = 60 - 4 * (i % 16);
        text += hex_ziffer(static_cast<unsigned>(wort >> schiebe));
        if (i == 7 || i == 11 || i == 15 || i == 19) text += '-';
    }
    return text;
}

}  // namespace core
