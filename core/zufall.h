// zufall — seeded pseudo-random numbers whose sequence depends on the seed alone: the same seed
// gives the same draws on every machine, compiler and library version, because the generators
// and every derived draw are defined here and never go through std:: distributions. For sample
// data and synthetic inputs; never for keys, tokens or anything that must not be guessed.
// One object is one sequence and is not for two threads at once. No draw fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

class Zufall {
public:
    // The generator behind the draws; a seed gives different sequences with the two.
    enum class Art {
        xoshiro256,   // xoshiro256** with its state filled by splitmix64
        // splitmix64 alone, one word of state: the stream the SLA inventory generator's seeds
        // were made with, so the sample inventory and benchmark inputs stay reproducible.
        splitmix64,
    };

    explicit Zufall(std::uint64_t saat, Art art = Art::xoshiro256);

    std::uint64_t naechste();
    // Uniform in [0, 1) with 53 bits.
    double gleich();
    // Uniform integer in [von, bis], both included; von <= bis.
    std::int64_t ganz(std::int64_t von, std::int64_t bis);
    // True with probability p.
    bool mit(double p) { return gleich() < p; }
    // mitte * e^(sigma * N) with N standard normal (Box-Muller from two draws): a factor around
    // `mitte` whose spread grows with sigma and which is never negative.
    double streuung(double sigma, double mitte);
    // 128 random bits in the text form of a UUID (lower-case hexadecimal, 8-4-4-4-12).
    std::string uuid();
    template <class T>
    const T& wahl(const std::vector<T>& aus) {
        return aus[static_cast<std::size_t>(ganz(0, static_cast<std::int64_t>(aus.size()) - 1))];
    }

private:
    Art art_;
    std::uint64_t s_[4];
};

}  // namespace core
