// zahlen — integer conversion of values, half-to-even rounding and the German number texts.
// Pure functions; conversion failures throw core::WertFehler naming the value in its text form.
#pragma once
#include <boost/json.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace core {

// true/false -> 1/0, integers as they are, a double truncated toward zero, a decimal integer
// text with surrounding white space read ("  42 " -> 42, "-7" -> -7); anything else
// (null, "4.5", "abc", lists, maps, non-finite doubles) throws WertFehler.
std::int64_t als_int(const boost::json::value& wert);
// The same reading, nullopt where als_int throws.
std::optional<std::int64_t> int_versuchen(const boost::json::value& wert);

// Rounds the exact binary value to n decimals, ties to even, as printf's %.nf does:
// runden(2.675, 2) == 2.67, runden(0.125, 2) == 0.12, runden(0.375, 2) == 0.38.
double runden(double zahl, int stellen);

// Rounds to an integer, ties to even: 92.5 -> 92, 87.5 -> 88, -0.5 -> 0.
std::int64_t runden_int(double zahl);

// Fixed n decimals with a decimal comma, no grouping: komma_text(25.5, 1) == "25,5".
// NaN and infinities give the empty text.
std::string komma_text(double zahl, int stellen);

// Fixed n decimals with a decimal point, as CSS lengths and machine-read texts want them:
// punkt_text(42.857, 1) == "42.9", punkt_text(0.0, 1) == "0.0". Rounded like komma_text.
std::string punkt_text(double zahl, int stellen);

// Integer in decimal, a minus sign before a negative one, no grouping: ganz_text(-1234) == "-1234".
// The form every text and cell of the suite shows an integer in, the same JSON writes it in.
std::string ganz_text(std::int64_t zahl);

// Integer with a thousands dot: tausender_text(1667) == "1.667", -1234567 -> "-1.234.567".
std::string tausender_text(std::int64_t zahl);

}  // namespace core
