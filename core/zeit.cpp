#include "core/zeit.h"

#include <charconv>
#include <ctime>

#include "core/betriebssystem.h"
#include "core/fehler.h"
#include "core/text.h"

namespace core {

namespace {

using namespace std::chrono;

// Reads exactly n decimal digits at `pos` and advances; false when they are not all digits.
bool ziffern(std::string_view text, std::size_t& pos, std::size_t n, int& wert) {
    if (pos + n > text.size()) return false;
    wert = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        wert = wert * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool zeichen(std::string_view text, std::size_t& pos, char erwartet) {
    if (pos >= text.size() || text[pos] != erwartet) return false;
    ++pos;
    return true;
}

std::optional<Datum> datum_an(std::string_view text, std::size_t& pos) {
    int j, m, t;
    if (!ziffern(text, pos, 4, j) || !zeichen(text, pos, '-') || !ziffern(text, pos, 2, m) ||
        !zeichen(text, pos, '-') || !ziffern(text, pos, 2, t))
        return std::nullopt;
    const year_month_day tag{year{j}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(t)}};
    if (!tag.ok()) return std::nullopt;
    return sys_days(tag);
}

// "YYYYMMDD", ISO 8601's basic form of a date.
std::optional<Datum> grunddatum_an(std::string_view text, std::size_t& pos) {
    int j, m, t;
    if (!ziffern(text, pos, 4, j) || !ziffern(text, pos, 2, m) || !ziffern(text, pos, 2, t)) return std::nullopt;
    const year_month_day tag{year{j}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(t)}};
    if (!tag.ok()) return std::nullopt;
    return sys_days(tag);
}

// With `weit` also the forms of iso_weit_versuchen.
std::optional<Zeitpunkt> lesen(std::string_view text, bool weit) {
    std::size_t pos = 0;
    std::optional<Datum> tag = datum_an(text, pos);
    bool grundform = false;
    if (!tag && weit) {
        pos = 0;
        tag = grunddatum_an(text, pos);
        grundform = tag.has_value();
    }
    if (!tag) return std::nullopt;
    Zeitpunkt ergebnis = *tag;
    // Eight digits alone are more often a number than a date.
    if (pos == text.size()) return grundform ? std::nullopt : std::optional(ergebnis);

    const char trenner = text[pos];
    if (!(trenner == 'T' || (weit && trenner == 't') || (trenner == ' ' && !grundform))) return std::nullopt;
    ++pos;
    // The basic form's time has no colons, the extended form's has them: the two are not mixed.
    const auto doppelpunkt = [&] { return grundform || zeichen(text, pos, ':'); };
    int h, min, s = 0;
    if (!ziffern(text, pos, 2, h) || !doppelpunkt() || !ziffern(text, pos, 2, min)) return std::nullopt;
    const bool mit_sekunden =
        grundform ? pos < text.size() && ist_ziffer(text[pos]) : zeichen(text, pos, ':');
    if (mit_sekunden) {
        if (!ziffern(text, pos, 2, s)) return std::nullopt;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            std::size_t anzahl = 0;
            long long mikro = 0;
            while (pos < text.size() && ist_ziffer(text[pos])) {
                // Digits beyond the sixth are cut, not rounded.
                if (anzahl < 6) mikro = mikro * 10 + (text[pos] - '0');
                ++anzahl;
                ++pos;
            }
            if (anzahl == 0 || (anzahl > 9 && !weit)) return std::nullopt;
            for (std::size_t i = anzahl; i < 6; ++i) mikro *= 10;
            ergebnis += microseconds(mikro);
        }
    }
    if (h > 23 || min > 59 || s > 59) return std::nullopt;
    ergebnis += hours(h) + minutes(min) + seconds(s);

    if (pos == text.size()) return ergebnis;
    if (text[pos] == 'Z' || (weit && text[pos] == 'z')) return pos + 1 == text.size() ? std::optional(ergebnis) : std::nullopt;
    if (text[pos] != '+' && text[pos] != '-') return std::nullopt;
    const int vorzeichen = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh, om;
    if (!ziffern(text, pos, 2, oh)) return std::nullopt;
    zeichen(text, pos, ':');
    if (!ziffern(text, pos, 2, om) || pos != text.size() || oh > 23 || om > 59) return std::nullopt;
    // 10:00+02:00 is 08:00 UTC.
    return ergebnis - vorzeichen * (hours(oh) + minutes(om));
}

// The text forms are written into a fixed buffer and become one string at the end: they are made
// for every instant a report shows, so each costs one allocation at most.
// Room for a sign, a year of up to ten digits and "-MM-DDTHH:MM:SS".
constexpr std::size_t TEXT_PLATZ = 32;

// `stellen` decimal digits of `wert`, leading zeros included.
char* ziffern_schreiben(char* aus, unsigned wert, int stellen) {
    for (int i = stellen - 1; i >= 0; --i) {
        aus[i] = static_cast<char>('0' + wert % 10);
        wert /= 10;
    }
    return aus + stellen;
}

// "YYYY-MM-DD": the year with at least four digits, a minus sign before a negative one.
char* datum_schreiben(char* aus, Datum d) {
    const year_month_day tag{d};
    const int jahr = static_cast<int>(tag.year());
    if (jahr < 0) *aus++ = '-';
    const unsigned betrag = jahr < 0 ? 0u - static_cast<unsigned>(jahr) : static_cast<unsigned>(jahr);
    aus = betrag < 10000 ? ziffern_schreiben(aus, betrag, 4) : std::to_chars(aus, aus + 10, betrag).ptr;
    *aus++ = '-';
    aus = ziffern_schreiben(aus, static_cast<unsigned>(tag.month()), 2);
    *aus++ = '-';
    return ziffern_schreiben(aus, static_cast<unsigned>(tag.day()), 2);
}

// The date, "T" and the time of day to the minute, with the seconds when asked for.
char* iso_schreiben(char* aus, Zeitpunkt t, bool mit_sekunden) {
    const Datum tag = floor<days>(t);
    const hh_mm_ss<seconds> uhr{floor<seconds>(t - tag)};
    aus = datum_schreiben(aus, tag);
    *aus++ = 'T';
    aus = ziffern_schreiben(aus, static_cast<unsigned>(uhr.hours().count()), 2);
    *aus++ = ':';
    aus = ziffern_schreiben(aus, static_cast<unsigned>(uhr.minutes().count()), 2);
    if (!mit_sekunden) return aus;
    *aus++ = ':';
    return ziffern_schreiben(aus, static_cast<unsigned>(uhr.seconds().count()), 2);
}

}  // namespace

Zeitpunkt iso_lesen(std::string_view text) {
    const std::optional<Zeitpunkt> t = lesen(text, false);
    if (!t) throw WertFehler("ungültige Zeitangabe: '" + std::string(text) + "'");
    return *t;
}

std::optional<Zeitpunkt> iso_versuchen(std::string_view text) { return lesen(text, false); }

std::optional<Zeitpunkt> iso_weit_versuchen(std::string_view text) { return lesen(text, true); }

Datum datum_lesen(std::string_view text) {
    std::size_t pos = 0;
    const std::optional<Datum> tag = datum_an(text, pos);
    if (!tag || pos != text.size()) throw WertFehler("ungültiges Datum: '" + std::string(text) + "'");
    return *tag;
}

std::string iso_text(Zeitpunkt t) {
    char puffer[TEXT_PLATZ];
    return std::string(puffer, iso_schreiben(puffer, t, true));
}

std::string minute_text(Zeitpunkt t) {
    char puffer[TEXT_PLATZ];
    return std::string(puffer, iso_schreiben(puffer, t, false));
}

std::string datum_text(Datum d) {
    char puffer[TEXT_PLATZ];
    return std::string(puffer, datum_schreiben(puffer, d));
}

Datum datum_von(Zeitpunkt t) { return floor<days>(t); }

Zeitpunkt jetzt_utc() { return floor<microseconds>(system_clock::now()); }

Zeitpunkt lokal_jetzt() {
    const Zeitpunkt jetzt = jetzt_utc();
    const std::time_t sekunden = system_clock::to_time_t(floor<seconds>(jetzt));
    const std::tm lokal = betriebssystem::ortszeit(sekunden);
    const year_month_day tag{year{lokal.tm_year + 1900}, month{static_cast<unsigned>(lokal.tm_mon + 1)},
                             day{static_cast<unsigned>(lokal.tm_mday)}};
    return Zeitpunkt(sys_days(tag)) + hours(lokal.tm_hour) + minutes(lokal.tm_min) +
           seconds(lokal.tm_sec) + (jetzt - floor<seconds>(jetzt));
}

}  // namespace core
