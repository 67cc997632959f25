// text — UTF-8 text measured and cut in code points, Unicode white space, lower case, the clip rule,
// and the byte-level ASCII helpers (lower case, hexadecimal digits) that protocols and ids need.
// All functions take and return UTF-8. Invalid UTF-8 input is repaired only by utf8_ersetzt:
// gueltiges_utf8 tells, and the measuring functions count each byte of an invalid sequence as
// one code point.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

bool gueltiges_utf8(std::string_view text);
// Offset of the first byte that is not part of valid UTF-8, or npos; fast on text that is
// mostly ASCII, for checking whole files and long lines.
std::size_t utf8_fehlerstelle(std::string_view text);

// The text with every byte that does not begin a valid UTF-8 sequence replaced by U+FFFD, so
// that what a server or a script in a legacy code page sends is still valid text.
std::string utf8_ersetzt(std::string_view roh);

// Outside text as an output file may carry it: invalid UTF-8 repaired as by utf8_ersetzt and NUL
// bytes dropped, which no reader of a text file expects. The one helper every writer (CSV, HTML,
// JSON) applies at the file edge. Returns `text` itself when it needs no change, else a view of
// `puffer`, which then holds the repaired text.
std::string_view ausgabe_text(std::string_view text, std::string& puffer);

// Number of code points.
std::size_t laenge(std::string_view text);

// The first n code points (all of the text when it is shorter).
std::string anfang(std::string_view text, std::size_t n);

// Code points from position `von` (in code points), at most n of them.
std::string teil(std::string_view text, std::size_t von, std::size_t n = std::string_view::npos);

// Whether a code point is Unicode white space (White_Space property: blank, tab, line breaks,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool ist_leerraum(char32_t zeichen);

// Leading and trailing Unicode white space removed.
std::string strip(std::string_view text);

// Unicode lower case of every code point (utf8proc), e.g. "ÄÖÜ" -> "äöü".
std::string klein(std::string_view text);

// Lower case of the ASCII letters A-Z only; every other byte, UTF-8 included, is unchanged.
// For names that protocols and files compare without regard to case (ids, headers, keywords).
constexpr char klein_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string klein_ascii(std::string text);

// Whether a byte is one of the ASCII digits 0-9, whatever the locale; for the numbers and names
// of protocols and files, which never take other digits.
constexpr bool ist_ziffer(char c) { return c >= '0' && c <= '9'; }

// Hexadecimal digits, in lower or upper case.
enum class Hex { klein, gross };
// The digit of the low four bits of `wert`.
constexpr char hex_ziffer(unsigned wert, Hex form = Hex::klein) {
    return (form == Hex::klein ? "0123456789abcdef" : "0123456789ABCDEF")[wert & 0xF];
}
// The low 4 * stellen bits of `wert` as `stellen` digits, most significant first.
void hex_anhaengen(std::string& aus, std::uint64_t wert, int stellen, Hex form = Hex::klein);

// Clip rule: a text longer than `grenze` code points keeps its first grenze-1 code points and
// ends in "…" (U+2026), so the result has exactly `grenze` code points; shorter texts are unchanged.
std::string kuerzen(std::string_view text, std::size_t grenze);

// One code point and the ASCII a console shows in its place.
using AsciiErsatz = std::pair<char32_t, std::string_view>;
// The text for a console that cannot be trusted with UTF-8: every code point found in `tabelle`
// replaced by its ASCII, every other byte unchanged, invalid UTF-8 included. Each tool keeps a
// table of its own, since what its texts hold differs.
std::string ascii_falten(std::string_view text, std::span<const AsciiErsatz> tabelle);

// Scanning a text eight bytes at a time, for the per-text checks of the writers. A mask function
// takes eight bytes as a number whose lowest byte is the text's first and returns the high bit
// of every byte it marks; it must judge each byte alone (no carry or borrow across bytes), since
// the last bytes of a text are read as part of a word that overlaps bytes already looked at.
namespace wort {

inline constexpr std::uint64_t EINS = 0x0101010101010101ull, HOCH = 0x8080808080808080ull,
                               SIEBEN = 0x7F7F7F7F7F7F7F7Full;

// The high bit of every zero byte, exactly.
constexpr std::uint64_t nullbytes(std::uint64_t acht) { return ~(((acht & SIEBEN) + SIEBEN) | acht | SIEBEN); }
// The high bit of every byte equal to `zeichen`, exactly.
constexpr std::uint64_t gleich(std::uint64_t acht, unsigned char zeichen) { return nullbytes(acht ^ (EINS * zeichen)); }

inline std::uint64_t acht_laden(const char* p) {
    std::uint64_t acht;
    std::memcpy(&acht, p, 8);
    if constexpr (std::endian::native == std::endian::big) acht = __builtin_bswap64(acht);
    return acht;
}

// The n < 8 bytes at p in the low bytes, the others zero; reads only those n bytes.
inline std::uint64_t wenige_laden(const char* p, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 4) {
            std::uint32_t vorn, hinten;
            std::memcpy(&vorn, p, 4);
            std::memcpy(&hinten, p + n - 4, 4);
            return vorn | static_cast<std::uint64_t>(hinten) << (8 * (n - 4));
        }
        if (n >= 2) {
            std::uint16_t vorn, hinten;
            std::memcpy(&vorn, p, 2);
            std::memcpy(&hinten, p + n - 2, 2);
            return vorn | static_cast<std::uint64_t>(hinten) << (8 * (n - 2));
        }
        return n == 1 ? static_cast<unsigned char>(*p) : 0;
    } else {
        std::uint64_t acht = 0;
        for (std::size_t i = n; i > 0; --i) acht = acht << 8 | static_cast<unsigned char>(p[i - 1]);
        return acht;
    }
}

// Offset of the first byte at or after `ab` that `marken` marks, or the text's size.
template <typename Marken>
inline std::size_t erste_marke(std::string_view text, std::size_t ab, Marken marken) {
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t i = ab;
    for (; i + 8 <= n; i += 8)
        if (const std::uint64_t m = marken(acht_laden(p + i)); m != 0)
            return i + static_cast<std::size_t>(std::countr_zero(m)) / 8;
    const std::size_t rest = n - i;
    if (rest == 0) return n;
    std::uint64_t m;
    if (n >= 8) {
        // The last eight bytes, without those already looked at.
        m = marken(acht_laden(p + n - 8)) & (~0ull << (8 * (8 - rest)));
        if (m != 0) return n - 8 + static_cast<std::size_t>(std::countr_zero(m)) / 8;
    } else {
        m = marken(wenige_laden(p + i, rest)) & ((1ull << (8 * rest)) - 1);
        if (m != 0) return i + static_cast<std::size_t>(std::countr_zero(m)) / 8;
    }
    return n;
}

}  // namespace wort

// Decoding and encoding of single code points.
std::vector<char32_t> code_points(std::string_view text);
std::string utf8(char32_t zeichen);
std::string utf8(const std::u32string& text);

// Split at every occurrence of `trenner` (no merging of empty parts).
std::vector<std::string> teilen(std::string_view text, std::string_view trenner);
// Join with `trenner` between the parts.
std::string verbinden(const std::vector<std::string>& teile, std::string_view trenner);

bool beginnt_mit(std::string_view text, std::string_view anfang);
bool endet_mit(std::string_view text, std::string_view ende);

}  // namespace core
