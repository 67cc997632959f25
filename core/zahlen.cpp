#include "core/zahlen.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/fehler.h"
#include "core/text.h"
#include "core/textform.h"

namespace core {

namespace {

// 2^63 as a double: the first value beyond the int64 range on both sides' magnitude.
constexpr double GRENZE_INT64 = 9223372036854775808.0;

[[noreturn]] void kein_int(const boost::json::value& wert) {
    throw WertFehler("kein ganzzahliger Wert: " + literal(wert));
}

std::optional<std::int64_t> aus_double(double zahl) {
    if (!std::isfinite(zahl)) return std::nullopt;
    const double ganz = std::trunc(zahl);
    if (ganz >= GRENZE_INT64 || ganz < -GRENZE_INT64) return std::nullopt;
    return static_cast<std::int64_t>(ganz);
}

// Exact decimal text of a double with a fixed number of decimals; std::to_chars rounds the exact
// binary value, ties to even, independent of the locale.
std::string fest(double zahl, int stellen) {
    // Texts with few decimals, the usual ones, are made on the stack and copied once.
    constexpr int KURZ = 16;
    if (stellen <= KURZ) {
        char kurz[std::numeric_limits<double>::max_exponent10 + 8 + KURZ];
        const auto ende = std::to_chars(kurz, kurz + sizeof kurz, zahl, std::chars_format::fixed, stellen).ptr;
        return std::string(kurz, ende);
    }
    std::string puffer(std::numeric_limits<double>::max_exponent10 + 8 + stellen, '\0');
    const auto ergebnis = std::to_chars(puffer.data(), puffer.data() + puffer.size(), zahl,
                                        std::chars_format::fixed, stellen);
    puffer.resize(static_cast<std::size_t>(ergebnis.ptr - puffer.data()));
    return puffer;
}

double lesen(const std::string& text) {
    double wert = 0;
    std::from_chars(text.data(), text.data() + text.size(), wert);
    return wert;
}

// Rounding to tens, hundreds, ...: the integer part's digits are exact, the fraction only
// decides a tie.
double runden_links(double zahl, int stellen_links) {
    const bool negativ = std::signbit(zahl);
    const double betrag = std::fabs(zahl);
    const double ganz = std::trunc(betrag);
    const bool rest_bruch = betrag != ganz;
    std::string ziffern = fest(ganz, 0);
    const std::size_t k = static_cast<std::size_t>(stellen_links);
    if (ziffern.size() < k + 1) ziffern.insert(0, k + 1 - ziffern.size(), '0');
    std::string kopf = ziffern.substr(0, ziffern.size() - k);
    const std::string schwanz = ziffern.substr(ziffern.size() - k);
    std::string haelfte(k, '0');
    haelfte[0] = '5';
    bool auf = schwanz > haelfte || (schwanz == haelfte && (rest_bruch || (kopf.back() - '0') % 2 == 1));
    if (auf) {
        std::size_t i = kopf.size();
        while (i > 0 && kopf[i - 1] == '9') kopf[--i] = '0';
        if (i == 0) kopf.insert(0, 1, '1');
        else ++kopf[i - 1];
    }
    const double ergebnis = lesen(kopf + std::string(k, '0'));
    return negativ ? -ergebnis : ergebnis;
}

}  // namespace

std::optional<std::int64_t> int_versuchen(const boost::json::value& wert) {
    switch (wert.kind()) {
        case boost::json::kind::bool_: return wert.get_bool() ? 1 : 0;
        case boost::json::kind::int64: return wert.get_int64();
        case boost::json::kind::uint64:
            if (wert.get_uint64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return static_cast<std::int64_t>(wert.get_uint64());
        case boost::json::kind::double_: return aus_double(wert.get_double());
        case boost::json::kind::string: {
            std::string text = strip(wert.get_string());
            // from_chars takes a minus sign but no plus sign; neither may stand alone.
            if (text.starts_with('+')) {
                text.erase(0, 1);
                if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
            }
            std::int64_t zahl = 0;
            const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), zahl);
            if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
            return zahl;
        }
        default: return std::nullopt;
    }
}

std::int64_t als_int(const boost::json::value& wert) {
    if (const auto zahl = int_versuchen(wert)) return *zahl;
    kein_int(wert);
}

double runden(double zahl, int stellen) {
    if (!std::isfinite(zahl)) return zahl;
    // Beyond 400 decimals every double is already exact; beyond 400 places left it is zero.
    if (stellen >= 400) return zahl;
    if (stellen >= 0) {
        // As fest() and lesen(), in a buffer on the stack: rounding runs for every measured value.
        char puffer[std::numeric_limits<double>::max_exponent10 + 8 + 400];
        const auto ende = std::to_chars(puffer, puffer + sizeof puffer, zahl, std::chars_format::fixed, stellen).ptr;
        double wert = 0;
        std::from_chars(puffer, ende, wert);
        return wert;
    }
    if (stellen <= -400) return std::signbit(zahl) ? -0.0 : 0.0;
    return runden_links(zahl, -stellen);
}

std::int64_t runden_int(double zahl) {
    if (!std::isfinite(zahl)) throw WertFehler("keine endliche Zahl: " + literal(zahl));
    double ganz = std::round(zahl);   // ties away from zero
    if (std::fabs(zahl - std::trunc(zahl)) == 0.5) ganz = 2.0 * std::round(zahl / 2.0);
    if (ganz >= GRENZE_INT64 || ganz < -GRENZE_INT64)
        throw WertFehler("Zahl außerhalb des ganzzahligen Bereichs: " + literal(zahl));
    return static_cast<std::int64_t>(ganz);
}

std::string komma_text(double zahl, int stellen) {
    // A computation without a value leaves the cell empty, as a missing value is; a file that
    // shows "inf" would carry a number no reader of it accepts.
    if (!std::isfinite(zahl)) return "";
    std::string text = fest(zahl, stellen < 0 ? 0 : stellen);
    const std::size_t punkt = text.find('.');
    if (punkt != std::string::npos) text[punkt] = ',';
    return text;
}

std::string punkt_text(double zahl, int stellen) {
    if (std::isnan(zahl)) return "nan";
    if (std::isinf(zahl)) return zahl < 0 ? "-inf" : "inf";
    return fest(zahl, stellen < 0 ? 0 : stellen);
}

std::string ganz_text(std::int64_t zahl) {
    char puffer[std::numeric_limits<std::int64_t>::digits10 + 2];
    const auto ende = std::to_chars(puffer, puffer + sizeof puffer, zahl).ptr;
    return std::string(puffer, ende);
}

std::string tausender_text(std::int64_t zahl) {
    const bool negativ = zahl < 0;
    // Through unsigned, so that the smallest int64 has a magnitude too.
    const std::uint64_t betrag = negativ ? 0 - static_cast<std::uint64_t>(zahl) : static_cast<std::uint64_t>(zahl);
    const std::string ziffern = std::to_string(betrag);
    std::string aus = negativ ? "-" : "";
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        if (i > 0 && (ziffern.size() - i) % 3 == 0) aus += '.';
        aus += ziffern[i];
    }
    return aus;
}

}  // namespace core
