// The UTF-8 checks, the repair and the CSV cell's scan work on eight bytes at a time and judge a
// sequence from its bytes' ranges. Here they are held against a decoder written the long way
// (count the leading ones, assemble the value, then reject overlong forms, surrogates and values
// beyond U+10FFFF) over every two-byte prefix beyond ASCII and over mixed generated texts, each
// at every position relative to an eight-byte word.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv.h"
#include "core/text.h"

namespace core {
namespace {

// Byte length of the valid sequence at `pos`, 0 when there is none.
std::size_t referenz_laenge(std::string_view text, std::size_t pos) {
    const unsigned char erstes = static_cast<unsigned char>(text[pos]);
    int einsen = 0;
    while (einsen < 8 && (erstes & (0x80 >> einsen))) ++einsen;
    if (einsen == 0) return 1;
    if (einsen == 1 || einsen > 4) return 0;
    const std::size_t n = static_cast<std::size_t>(einsen);
    if (pos + n > text.size()) return 0;
    std::uint32_t wert = erstes & (0x7Fu >> einsen);
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[pos + k]);
        if (b >> 6 != 2) return 0;
        wert = wert << 6 | (b & 0x3Fu);
    }
    const std::uint32_t kleinster[] = {0, 0, 0x80, 0x800, 0x10000};
    if (wert < kleinster[n] || wert > 0x10FFFF || (wert >= 0xD800 && wert < 0xE000)) return 0;
    return n;
}

// Unicode white space, from its list.
bool referenz_leerraum(std::uint32_t z) {
    return (z >= 0x09 && z <= 0x0D) || z == 0x20 || z == 0x85 || z == 0xA0 || z == 0x1680 ||
           (z >= 0x2000 && z <= 0x200A) || z == 0x2028 || z == 0x2029 || z == 0x202F || z == 0x205F || z == 0x3000;
}

// The value of the valid sequence of n bytes at `pos`.
std::uint32_t referenz_wert(std::string_view text, std::size_t pos, std::size_t n) {
    const unsigned char erstes = static_cast<unsigned char>(text[pos]);
    std::uint32_t wert = n == 1 ? erstes : erstes & (0xFFu >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) wert = wert << 6 | (static_cast<unsigned char>(text[pos + k]) & 0x3Fu);
    return wert;
}

struct Referenz {
    std::size_t fehlerstelle = std::string_view::npos;
    std::string ersetzt;      // invalid bytes as U+FFFD
    std::string ausgabe;      // ersetzt without NUL
    std::size_t punkte = 0;   // code points, an invalid byte counting as one
    std::string ohne_rand;    // without leading and trailing white space; invalid bytes are none
};

Referenz referenz(std::string_view text) {
    Referenz r;
    std::size_t erster = std::string_view::npos, hinter_letztem = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = referenz_laenge(text, i);
        if (n == 0 || !referenz_leerraum(referenz_wert(text, i, n))) {
            if (erster == std::string_view::npos) erster = i;
            hinter_letztem = i + std::max<std::size_t>(n, 1);
        }
        ++r.punkte;
        if (n == 0) {
            if (r.fehlerstelle == std::string_view::npos) r.fehlerstelle = i;
            r.ersetzt += "\xEF\xBF\xBD";
            r.ausgabe += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        r.ersetzt.append(text.substr(i, n));
        if (text[i] != '\0') r.ausgabe.append(text.substr(i, n));
        i += n;
    }
    if (erster != std::string_view::npos) r.ohne_rand = text.substr(erster, hinter_letztem - erster);
    return r;
}

// The cell as the CSV form writes it, for texts that begin with a letter (so no formula rule).
std::string referenz_zelle(const std::string& ausgabe) {
    if (ausgabe.find_first_of(std::string_view(";\"\r\n", 4)) == std::string::npos) return ausgabe;
    std::string z = "\"";
    for (char c : ausgabe) {
        z += c;
        if (c == '"') z += '"';
    }
    return z + "\"";
}

// Compares every function with the reference; the first difference is reported, and false returned.
bool pruefen(const std::string& text, bool mit_zelle) {
    const Referenz r = referenz(text);
    const auto gleich = [&](const auto& ist, const auto& soll, const char* was) {
        if (ist == soll) return true;
        ADD_FAILURE() << was << " for " << testing::PrintToString(text) << ": " << testing::PrintToString(ist) << " instead of "
                      << testing::PrintToString(soll);
        return false;
    };
    if (!gleich(utf8_fehlerstelle(text), r.fehlerstelle, "utf8_fehlerstelle")) return false;
    if (!gleich(gueltiges_utf8(text), r.fehlerstelle == std::string_view::npos, "gueltiges_utf8")) return false;
    if (!gleich(utf8_ersetzt(text), r.ersetzt, "utf8_ersetzt")) return false;
    if (!gleich(laenge(text), r.punkte, "laenge")) return false;
    if (!gleich(strip(text), r.ohne_rand, "strip")) return false;
    std::string puffer = "alt";
    const std::string_view aus = ausgabe_text(text, puffer);
    if (!gleich(std::string(aus), r.ausgabe, "ausgabe_text")) return false;
    // A text that needs no change is handed back itself, not copied.
    if (r.ausgabe == text && !gleich(aus.data() == text.data(), true, "ausgabe_text unchanged")) return false;
    if (mit_zelle && !gleich(csv_zelle(text), referenz_zelle(r.ausgabe), "csv_zelle")) return false;
    return true;
}

// Every lead byte beyond ASCII with every second byte, and third and fourth bytes from the
// edges of the continuation range and just beyond it: all lengths, overlong forms, surrogates, values
// beyond U+10FFFF, cut and broken sequences. The prefix moves the sequence through a word.
TEST(Utf8Pruefung, EveryLeadAndSecondByteAgreesWithTheReference) {
    const unsigned char weitere[] = {0x00, 0x7F, 0x80, 0xBF, 0xC0};
    std::size_t gepruefte = 0;
    for (unsigned erstes = 0x80; erstes <= 0xFF; ++erstes)
        for (unsigned zweites = 0; zweites <= 0xFF; ++zweites)
            for (unsigned char drittes : weitere)
                for (unsigned char viertes : weitere) {
                    const std::size_t vorn = (erstes * 7 + zweites + drittes) % 17;
                    std::string text(vorn, 'a');
                    text += static_cast<char>(erstes);
                    text += static_cast<char>(zweites);
                    text += static_cast<char>(drittes);
                    text += static_cast<char>(viertes);
                    text.append((zweites + viertes) % 11, 'z');
                    ++gepruefte;
                    if (!pruefen(text, true)) return;
                    // The same bytes cut short at the text's end.
                    if (viertes == weitere[0] && !pruefen(text.substr(0, vorn + 1 + drittes % 3), true)) return;
                }
    EXPECT_EQ(gepruefte, 128u * 256u * 25u);
}

// Texts of ASCII, NUL, the CSV's special characters, white space and valid and invalid sequences
// of every kind in random order and at random positions, as outside texts mix them.
TEST(Utf8Pruefung, MixedTextsAgreeWithTheReference) {
    using namespace std::string_literals;
    const std::string stuecke[] = {
        "a", "Wort ", "\0"s, ";", "\"", "\r", "\n", "\t", "\x7F",
        "\xC2\x80", "\xC3\xA4", "\xDF\xBF", "\xE0\xA0\x80", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xEE\x80\x80",
        "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
        "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF", "\x80", "\xBF",
        "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xE2\x28\xA1", "\xF0\x9F\x28\x80",
        // White space and its neighbours.
        " ", "\x0B", "\xC2\x85", "\xC2\xA0", "\xC2\xA1", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x8A",
        "\xE2\x80\x8B", "\xE2\x80\xA8", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xE3\x80\x81",
    };
    std::mt19937 zufall(20261231);
    for (int fall = 0; fall < 40000; ++fall) {
        std::string text(zufall() % 17 + 1, 'x');
        const int anzahl = static_cast<int>(zufall() % 12);
        for (int k = 0; k < anzahl; ++k) {
            if (zufall() % 4 == 0) text.append(zufall() % 10, 'y');
            if (zufall() % 8 == 0)
                text += static_cast<char>(zufall() % 256);
            else
                text += stuecke[zufall() % std::size(stuecke)];
        }
        if (!pruefen(text, true)) return;
        // Without the leading letter, a sequence may also stand first.
        if (!pruefen(text.substr(text.find_first_not_of('x') == std::string::npos ? 0 : text.find_first_not_of('x')),
                     false))
            return;
    }
}

}  // namespace
}  // namespace core
