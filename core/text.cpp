#include "core/text.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utf8proc.h>

namespace core {

namespace {

// Decodes the code point at `pos`. Returns its byte length; 0 when the bytes there are no valid
// UTF-8 sequence (overlong forms, surrogates and values beyond U+10FFFF are invalid too).
std::size_t dekodieren(std::string_view text, std::size_t pos, char32_t& zeichen) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t rest = text.size() - pos;
    const unsigned char erstes = b(0);
    if (erstes < 0x80) {
        zeichen = erstes;
        return 1;
    }
    std::size_t n;
    char32_t wert;
    char32_t minimum;
    if (erstes >= 0xC2 && erstes <= 0xDF) {
        n = 2, wert = erstes & 0x1F, minimum = 0x80;
    } else if (erstes >= 0xE0 && erstes <= 0xEF) {
        n = 3, wert = erstes & 0x0F, minimum = 0x800;
    } else if (erstes >= 0xF0 && erstes <= 0xF4) {
        n = 4, wert = erstes & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (rest < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        wert = (wert << 6) | (b(i) & 0x3F);
    }
    if (wert < minimum || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return 0;
    zeichen = wert;
    return n;
}

// Byte length of the valid UTF-8 sequence that begins with the byte at p[0] (>= 0x80), `rest`
// bytes being there; 0 when there is none. Judges exactly as dekodieren does, but from the bytes'
// ranges alone: the second byte's range excludes the overlong forms (after E0, F0), the
// surrogates (after ED) and the values beyond U+10FFFF (after F4), so no value is assembled.
inline std::size_t folge_laenge(const unsigned char* p, std::size_t rest) {
    const unsigned char erstes = p[0];
    const auto folgebyte = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (erstes < 0xC2) return 0;   // a continuation byte, or an overlong two-byte form
    if (erstes < 0xE0) return rest >= 2 && folgebyte(p[1]) ? 2 : 0;
    if (erstes < 0xF0) {
        if (rest < 3) return 0;
        const unsigned char unten = erstes == 0xE0 ? 0xA0 : 0x80, oben = erstes == 0xED ? 0x9F : 0xBF;
        return p[1] >= unten && p[1] <= oben && folgebyte(p[2]) ? 3 : 0;
    }
    if (erstes > 0xF4 || rest < 4) return 0;
    const unsigned char unten = erstes == 0xF0 ? 0x90 : 0x80, oben = erstes == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= unten && p[1] <= oben && folgebyte(p[2]) && folgebyte(p[3]) ? 4 : 0;
}

// Byte length of the code point at `pos`; a byte of an invalid sequence counts alone.
std::size_t schritt(std::string_view text, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    if (*p < 0x80) return 1;
    const std::size_t n = folge_laenge(p, text.size() - pos);
    return n == 0 ? 1 : n;
}

// The bytes beyond ASCII (>= 0x80) of eight, as their high bits.
constexpr std::uint64_t hohe_bytes(std::uint64_t acht) { return acht & wort::HOCH; }

// The bytes beyond ASCII and the NUL bytes of eight, as their high bits: every byte but 1 to 0x7F.
constexpr std::uint64_t hohe_oder_nul(std::uint64_t acht) {
    return ~(((acht & wort::SIEBEN) + wort::SIEBEN) & ~acht) & wort::HOCH;
}

// Byte offset of code point number `n` (the text's size when it has fewer).
std::size_t byte_stelle(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    while (n > 0 && pos < text.size()) {
        pos += schritt(text, pos);
        --n;
    }
    return pos;
}

bool ist_kategorie(char32_t zeichen, std::initializer_list<utf8proc_category_t> kategorien) {
    const utf8proc_category_t k = utf8proc_category(static_cast<utf8proc_int32_t>(zeichen));
    for (auto gesucht : kategorien)
        if (k == gesucht) return true;
    return false;
}

bool ist_gross_klein(char32_t zeichen) {
    return ist_kategorie(zeichen, {UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_LL, UTF8PROC_CATEGORY_LT});
}

// Marks and the word-internal punctuation that do not break a word for the final-sigma rule.
bool ist_durchlaessig(char32_t zeichen) {
    if (zeichen == U'\'' || zeichen == U'.' || zeichen == U':' || zeichen == U'\u00B7' ||
        zeichen == U'\u2019')
        return true;
    return ist_kategorie(zeichen, {UTF8PROC_CATEGORY_MN, UTF8PROC_CATEGORY_ME, UTF8PROC_CATEGORY_CF,
                                   UTF8PROC_CATEGORY_LM, UTF8PROC_CATEGORY_SK});
}

}  // namespace

bool gueltiges_utf8(std::string_view text) { return utf8_fehlerstelle(text) == std::string_view::npos; }

std::size_t laenge(std::string_view text) {
    // In valid UTF-8 every byte but the continuation bytes (10xxxxxx) begins a code point: they
    // are counted eight at a time. Only invalid text is walked sequence by sequence.
    if (utf8_fehlerstelle(text) == std::string_view::npos) {
        std::size_t folgebytes = 0, i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            const std::uint64_t acht = wort::acht_laden(text.data() + i);
            folgebytes += static_cast<std::size_t>(std::popcount(acht & ~(acht << 1) & wort::HOCH));
        }
        for (; i < text.size(); ++i) folgebytes += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        return text.size() - folgebytes;
    }
    std::size_t anzahl = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += schritt(text, pos)) ++anzahl;
    return anzahl;
}

std::string anfang(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, byte_stelle(text, n)));
}

std::string teil(std::string_view text, std::size_t von, std::size_t n) {
    const std::size_t start = byte_stelle(text, von);
    const std::string_view rest = text.substr(start);
    return std::string(rest.substr(0, byte_stelle(rest, n)));
}

bool ist_leerraum(char32_t zeichen) {
    switch (zeichen) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return zeichen >= 0x2000 && zeichen <= 0x200A;
    }
}

std::string strip(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t start = 0;
    std::size_t ende = 0;   // one past the last code point that is not white space
    bool vorne = true;
    for (std::size_t pos = 0; pos < n;) {
        const unsigned char b = p[pos];
        std::size_t laenge = 1;
        bool leer;
        if (b < 0x80) {
            leer = b == 0x20 || (b >= 0x09 && b <= 0x0D);
        } else {
            laenge = folge_laenge(p + pos, n - pos);
            // White space beyond ASCII is U+0085, U+00A0 (lead C2) or lies in U+1680..U+3000
            // (leads E1..E3): only those sequences are decoded.
            if (laenge == 0) {
                laenge = 1;
                leer = false;
            } else if (b == 0xC2) {
                leer = ist_leerraum(static_cast<char32_t>((b & 0x1F) << 6 | (p[pos + 1] & 0x3F)));
            } else if (b >= 0xE1 && b <= 0xE3) {
                leer = ist_leerraum(static_cast<char32_t>((b & 0x0F) << 12 | (p[pos + 1] & 0x3F) << 6 |
                                                          (p[pos + 2] & 0x3F)));
            } else {
                leer = false;
            }
        }
        if (!leer) {
            if (vorne) start = pos;
            vorne = false;
            ende = pos + laenge;
        }
        pos += laenge;
    }
    if (vorne) return {};
    return std::string(text.substr(start, ende - start));
}

std::size_t utf8_fehlerstelle(std::string_view text) {
    // Most text is ASCII: it is skipped eight bytes at a time, and each sequence beyond ASCII is
    // judged by its bytes' ranges.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        i = wort::erste_marke(text, i, hohe_bytes);
        if (i >= n) return std::string_view::npos;
        const std::size_t laenge = folge_laenge(p + i, n - i);
        if (laenge == 0) return i;
        i += laenge;
    }
}

namespace {

// Appends the bytes [von, bis) of `roh` with every byte that does not begin a valid sequence
// replaced by U+FFFD; with `ohne_nul` the NUL bytes are left out.
void ersetzt_anhaengen(std::string& aus, std::string_view roh, std::size_t von, bool ohne_nul) {
    const auto* p = reinterpret_cast<const unsigned char*>(roh.data());
    const std::size_t n = roh.size();
    std::size_t i = von;
    while (i < n) {
        const std::size_t marke =
            ohne_nul ? wort::erste_marke(roh, i, hohe_oder_nul) : wort::erste_marke(roh, i, hohe_bytes);
        aus.append(roh.substr(i, marke - i));
        i = marke;
        if (i >= n) break;
        if (p[i] == 0) {
            ++i;
            continue;
        }
        const std::size_t laenge = folge_laenge(p + i, n - i);
        if (laenge == 0) {
            aus += "\xEF\xBF\xBD";
            ++i;
        } else {
            aus.append(roh.substr(i, laenge));
            i += laenge;
        }
    }
}

}  // namespace

std::string utf8_ersetzt(std::string_view roh) {
    const std::size_t falsch = utf8_fehlerstelle(roh);
    if (falsch == std::string_view::npos) return std::string(roh);
    std::string aus;
    aus.reserve(roh.size() + 16);
    aus.append(roh.substr(0, falsch));
    ersetzt_anhaengen(aus, roh, falsch, false);
    return aus;
}

std::string_view ausgabe_text(std::string_view text, std::string& puffer) {
    // One pass: ASCII without NUL is skipped eight bytes at a time, each sequence beyond ASCII
    // judged where it stands; only a NUL or an invalid byte makes a copy, from there on.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        i = wort::erste_marke(text, i, hohe_oder_nul);
        if (i >= n) return text;
        if (p[i] == 0) break;
        const std::size_t laenge = folge_laenge(p + i, n - i);
        if (laenge == 0) break;
        i += laenge;
    }
    puffer.clear();
    puffer.reserve(n + 16);
    puffer.append(text.substr(0, i));
    ersetzt_anhaengen(puffer, text, i, true);
    return puffer;
}

std::string klein_ascii(std::string text) {
    for (char& c : text) c = klein_ascii(c);
    return text;
}

void hex_anhaengen(std::string& aus, std::uint64_t wert, int stellen, Hex form) {
    for (int i = stellen - 1; i >= 0; --i) aus += hex_ziffer(static_cast<unsigned>(wert >> (4 * i)), form);
}

std::string klein(std::string_view text) {
    const std::vector<char32_t> zeichen = code_points(text);
    std::string ergebnis;
    ergebnis.reserve(text.size());
    for (std::size_t i = 0; i < zeichen.size(); ++i) {
        const char32_t z = zeichen[i];
        if (z < 0x80) {
            ergebnis += klein_ascii(static_cast<char>(z));
        } else if (z == 0x130) {
            // The one unconditional lower case that is two code points: i with a dot above.
            ergebnis += "i\u0307";
        } else if (z == 0x3A3) {
            // Capital sigma at the end of a word becomes the final form ς, elsewhere σ.
            bool davor = false;
            for (std::size_t j = i; j > 0;) {
                --j;
                if (ist_durchlaessig(zeichen[j])) continue;
                davor = ist_gross_klein(zeichen[j]);
                break;
            }
            bool danach = false;
            for (std::size_t j = i + 1; j < zeichen.size(); ++j) {
                if (ist_durchlaessig(zeichen[j])) continue;
                danach = ist_gross_klein(zeichen[j]);
                break;
            }
            ergebnis += utf8(davor && !danach ? U'\u03C2' : U'\u03C3');
        } else if (z >= 0xDC80 && z <= 0xDCFF) {
            ergebnis += utf8(z);
        } else {
            ergebnis += utf8(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(z))));
        }
    }
    return ergebnis;
}

std::string kuerzen(std::string_view text, std::size_t grenze) {
    if (laenge(text) <= grenze) return std::string(text);
    if (grenze == 0) return {};
    return anfang(text, grenze - 1) + "\u2026";
}

std::string ascii_falten(std::string_view text, std::span<const AsciiErsatz> tabelle) {
    std::string aus;
    aus.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            aus.push_back(text[i++]);
            continue;
        }
        std::size_t laenge = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::string_view zeichen = text.substr(i, laenge);
        std::string_view ersatz = zeichen;
        for (const auto& [code, wort] : tabelle)
            if (zeichen == utf8(code)) ersatz = wort;
        aus.append(ersatz);
        i += zeichen.size();
    }
    return aus;
}

// A byte of an invalid sequence becomes U+DC80..U+DCFF and utf8() turns it back into that
// byte, so decoding and encoding never lose data.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> ergebnis;
    ergebnis.reserve(text.size());
    char32_t zeichen;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = dekodieren(text, pos, zeichen);
        if (n == 0) {
            ergebnis.push_back(0xDC00 + static_cast<unsigned char>(text[pos]));
            pos += 1;
        } else {
            ergebnis.push_back(zeichen);
            pos += n;
        }
    }
    return ergebnis;
}

std::string utf8(char32_t zeichen) {
    std::string s;
    if (zeichen >= 0xDC80 && zeichen <= 0xDCFF) {
        s += static_cast<char>(zeichen - 0xDC00);
        return s;
    }
    if ((zeichen >= 0xD800 && zeichen <= 0xDFFF) || zeichen > 0x10FFFF) zeichen = 0xFFFD;
    if (zeichen < 0x80) {
        s += static_cast<char>(zeichen);
    } else if (zeichen < 0x800) {
        s += static_cast<char>(0xC0 | (zeichen >> 6));
        s += static_cast<char>(0x80 | (zeichen & 0x3F));
    } else if (zeichen < 0x10000) {
        s += static_cast<char>(0xE0 | (zeichen >> 12));
        s += static_cast<char>(0x80 | ((zeichen >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (zeichen & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (zeichen >> 18));
        s += static_cast<char>(0x80 | ((zeichen >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((zeichen >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (zeichen & 0x3F));
    }
    return s;
}

std::string utf8(const std::u32string& text) {
    std::string ergebnis;
    ergebnis.reserve(text.size());
    for (char32_t z : text) ergebnis += utf8(z);
    return ergebnis;
}

std::vector<std::string> teilen(std::string_view text, std::string_view trenner) {
    if (trenner.empty()) throw std::invalid_argument("teilen: leerer Trenner");
    std::vector<std::string> teile;
    std::size_t start = 0;
    for (;;) {
        const std::size_t fund = text.find(trenner, start);
        if (fund == std::string_view::npos) break;
        teile.emplace_back(text.substr(start, fund - start));
        start = fund + trenner.size();
    }
    teile.emplace_back(text.substr(start));
    return teile;
}

std::string verbinden(const std::vector<std::string>& teile, std::string_view trenner) {
    std::string ergebnis;
    for (std::size_t i = 0; i < teile.size(); ++i) {
        if (i > 0) ergebnis += trenner;
        ergebnis += teile[i];
    }
    return ergebnis;
}

bool beginnt_mit(std::string_view text, std::string_view anfang) { return text.starts_with(anfang); }
bool endet_mit(std::string_view text, std::string_view ende) { return text.ends_with(ende); }

}  // namespace core
