#include "pfadtext.h"

#include <cstring>

namespace pfadtext {

namespace {

size_t laenge16(const char16_t* t) {
    size_t n = 0;
    while (t[n]) ++n;
    return n;
}

bool beginnt_mit(const char16_t* t, const char16_t* anfang) {
    for (; *anfang; ++t, ++anfang)
        if (*t != *anfang) return false;
    return true;
}

bool braucht_anfuehrung(const char16_t* e) {
    if (!*e) return true;
    for (; *e; ++e)
        if (*e == u' ' || *e == u'\t' || *e == u'\n' || *e == u'\v' || *e == u'"') return true;
    return false;
}

struct Zeile {
    char16_t* text;
    size_t kapazitaet;
    size_t laenge;
    bool passt = true;

    void zeichen(char16_t c, size_t anzahl = 1) {
        if (!passt || anzahl >= kapazitaet - laenge) {
            passt = false;
            return;
        }
        for (size_t i = 0; i < anzahl; ++i) text[laenge++] = c;
        text[laenge] = 0;
    }
};

}  // namespace

void praefix_entfernen(char16_t* text) {
    size_t n = laenge16(text);
    if (beginnt_mit(text, u"\\\\?\\") && n >= 6 && text[5] == u':') {
        std::memmove(text, text + 4, (n - 4 + 1) * sizeof(char16_t));
        n -= 4;
    }
    if (beginnt_mit(text, u"\\\\?\\UNC\\")) {
        std::memmove(text, text + 6, (n - 6 + 1) * sizeof(char16_t));
        text[0] = u'\\';
    }
}

bool befehlszeile_verbinden(const char16_t* const* elemente, int anzahl, char16_t* ziel, size_t kapazitaet) {
    if (kapazitaet == 0) return false;
    Zeile z{ziel, kapazitaet, 0};
    ziel[0] = 0;
    for (int i = 0; i < anzahl && z.passt; ++i) {
        if (i > 0) z.zeichen(u' ');
        const char16_t* e = elemente[i];
        if (!braucht_anfuehrung(e)) {
            for (; *e; ++e) z.zeichen(*e);
            continue;
        }
        z.zeichen(u'"');
        while (*e) {
            size_t striche = 0;
            while (e[striche] == u'\\') ++striche;
            if (e[striche] == 0) {
                z.zeichen(u'\\', 2 * striche);
                e += striche;
            } else if (e[striche] == u'"') {
                z.zeichen(u'\\', 2 * striche + 1);
                z.zeichen(u'"');
                e += striche + 1;
            } else {
                z.zeichen(u'\\', striche);
                z.zeichen(e[striche]);
                e += striche + 1;
            }
        }
        z.zeichen(u'"');
    }
    return z.passt;
}

size_t eintragsname_utf8(const char16_t* name, size_t laenge, char trenner, char* ziel, size_t kapazitaet) {
    size_t n = 0;
    auto schreiben = [&](unsigned char b) {
        if (n + 1 < kapazitaet) ziel[n] = static_cast<char>(b);
        ++n;
    };
    for (size_t i = 0; i < laenge; ++i) {
        char32_t cp = name[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < laenge && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp == u'\\') cp = static_cast<unsigned char>(trenner);
        if (cp < 0x80) {
            schreiben(static_cast<unsigned char>(cp));
        } else if (cp < 0x800) {
            schreiben(0xC0 | (cp >> 6));
            schreiben(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            schreiben(0xE0 | (cp >> 12));
            schreiben(0x80 | ((cp >> 6) & 0x3F));
            schreiben(0x80 | (cp & 0x3F));
        } else {
            schreiben(0xF0 | (cp >> 18));
            schreiben(0x80 | ((cp >> 12) & 0x3F));
            schreiben(0x80 | ((cp >> 6) & 0x3F));
            schreiben(0x80 | (cp & 0x3F));
        }
    }
    if (n < kapazitaet) ziel[n] = 0;
    return n;
}

bool extraktionsname_lesen(const char* name, Extraktionsname* teile) {
    static constexpr char VORN[] = "onefile_";
    static constexpr size_t ZUFALL = 11;
    if (std::strncmp(name, VORN, sizeof VORN - 1) != 0) return false;
    const char* z = name + sizeof VORN - 1;
    auto ziffer = [](char c) { return c >= '0' && c <= '9'; };

    if (!ziffer(*z) || *z == '0') return false;
    long long prozess = 0;
    for (; ziffer(*z); ++z) {
        prozess = prozess * 10 + (*z - '0');
        if (prozess > 0x7fffffffLL) return false;
    }
    if (*z++ != '_') return false;

    long mikrosekunden = 0;
    for (int i = 0; i < 6; ++i, ++z) {
        if (!ziffer(*z)) return false;
        mikrosekunden = mikrosekunden * 10 + (*z - '0');
    }
    if (*z++ != '_') return false;

    for (size_t i = 0; i < ZUFALL; ++i) {
        const char c = z[i];
        const bool base64url = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || ziffer(c) || c == '-' || c == '_';
        if (!base64url) return false;
    }
    // Eight bytes in 11 characters: the last one carries four bits and two zero bits.
    if (!std::strchr("AEIMQUYcgkosw048", z[ZUFALL - 1]) || z[ZUFALL] != 0) return false;

    teile->prozess = static_cast<long>(prozess);
    teile->mikrosekunden = mikrosekunden;
    std::memcpy(teile->zufall, z, ZUFALL);
    teile->zufall[ZUFALL] = 0;
    return true;
}

size_t pfad_falten(char* pfad) {
    // Components are copied forward; `aus` never overtakes `ein`, so one buffer suffices.
    size_t ein = 0, aus = 0;
    const bool absolut = pfad[0] == '/';
    if (absolut) {
        aus = 1;
        ein = 1;
    }
    while (pfad[ein]) {
        while (pfad[ein] == '/') ++ein;
        size_t anfang = ein;
        while (pfad[ein] && pfad[ein] != '/') ++ein;
        size_t n = ein - anfang;
        if (n == 0 || (n == 1 && pfad[anfang] == '.')) continue;
        if (n == 2 && pfad[anfang] == '.' && pfad[anfang + 1] == '.') {
            size_t boden = absolut ? 1 : 0;
            if (aus > boden) {
                --aus;
                while (aus > boden && pfad[aus - 1] != '/') --aus;
                if (aus > boden) --aus;
            }
            continue;
        }
        if (aus > (absolut ? 1u : 0u)) pfad[aus++] = '/';
        std::memmove(pfad + aus, pfad + anfang, n);
        aus += n;
    }
    pfad[aus] = 0;
    return aus;
}

bool eintragsname_sicher(const char* name, char trenner) {
    const auto ist_trenner = [trenner](char c) { return c == '/' || c == trenner; };
    if (name[0] == 0 || ist_trenner(name[0])) return false;
    size_t anfang = 0;
    for (size_t i = 0;; ++i) {
        const char c = name[i];
        if (trenner == '\\' && c == ':') return false;
        if (c != 0 && !ist_trenner(c)) continue;
        if (i - anfang == 2 && name[anfang] == '.' && name[anfang + 1] == '.') return false;
        if (c == 0) return true;
        anfang = i + 1;
    }
}

}  // namespace pfadtext
