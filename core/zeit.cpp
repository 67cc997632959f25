#include "core/zeit.h"

#include <ctime>

#include "core/fehler.h"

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

std::optional<Zeitpunkt> lesen(std::string_view text) {
    std::size_t pos = 0;
    const std::optional<Datum> tag = datum_an(text, pos);
    if (!tag) return std::nullopt;
    Zeitpunkt ergebnis = *tag;
    if (pos == text.size()) return ergebnis;

    if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
    ++pos;
    int h, min, s = 0;
    if (!ziffern(text, pos, 2, h) || !zeichen(text, pos, ':') || !ziffern(text, pos, 2, min))
        return std::nullopt;
    if (zeichen(text, pos, ':')) {
        if (!ziffern(text, pos, 2, s)) return std::nullopt;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            std::size_t anzahl = 0;
            long long mikro = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // Digits beyond the sixth are cut, not rounded.
                if (anzahl < 6) mikro = mikro * 10 + (text[pos] - '0');
                ++anzahl;
                ++pos;
            }
            if (anzahl == 0 || anzahl > 9) return std::nullopt;
            for (std::size_t i = anzahl; i < 6; ++i) mikro *= 10;
            ergebnis += microseconds(mikro);
        }
    }
    if (h > 23 || min > 59 || s > 59) return std::nullopt;
    ergebnis += hours(h) + minutes(min) + seconds(s);

    if (pos == text.size()) return ergebnis;
    if (text[pos] == 'Z') return pos + 1 == text.size() ? std::optional(ergebnis) : std::nullopt;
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

std::string zweistellig(unsigned wert) {
    return std::string{static_cast<char>('0' + wert / 10 % 10), static_cast<char>('0' + wert % 10)};
}

std::string jahr_text(int jahr) {
    std::string ziffern = std::to_string(jahr < 0 ? -jahr : jahr);
    if (ziffern.size() < 4) ziffern.insert(0, 4 - ziffern.size(), '0');
    return (jahr < 0 ? "-" : "") + ziffern;
}

}  // namespace

Zeitpunkt iso_lesen(std::string_view text) {
    const std::optional<Zeitpunkt> t = lesen(text);
    if (!t) throw WertFehler("ungültige Zeitangabe: '" + std::string(text) + "'");
    return *t;
}

std::optional<Zeitpunkt> iso_versuchen(std::string_view text) { return lesen(text); }

Datum datum_lesen(std::string_view text) {
    std::size_t pos = 0;
    const std::optional<Datum> tag = datum_an(text, pos);
    if (!tag || pos != text.size()) throw WertFehler("ungültiges Datum: '" + std::string(text) + "'");
    return *tag;
}

std::string iso_text(Zeitpunkt t) {
    const Datum tag = floor<days>(t);
    const hh_mm_ss<seconds> uhr{floor<seconds>(t - tag)};
    return datum_text(tag) + "T" + zweistellig(static_cast<unsigned>(uhr.hours().count())) + ":" +
           zweistellig(static_cast<unsigned>(uhr.minutes().count())) + ":" +
           zweistellig(static_cast<unsigned>(uhr.seconds().count()));
}

std::string minute_text(Zeitpunkt t) {
    const std::string text = iso_text(t);
    return text.substr(0, text.size() - 3);
}

std::string datum_text(Datum d) {
    const year_month_day tag{d};
    return jahr_text(static_cast<int>(tag.year())) + "-" + zweistellig(static_cast<unsigned>(tag.month())) +
           "-" + zweistellig(static_cast<unsigned>(tag.day()));
}

Datum datum_von(Zeitpunkt t) { return floor<days>(t); }

Zeitpunkt jetzt_utc() { return floor<microseconds>(system_clock::now()); }

Zeitpunkt lokal_jetzt() {
    const Zeitpunkt jetzt = jetzt_utc();
    const std::time_t sekunden = system_clock::to_time_t(floor<seconds>(jetzt));
    std::tm lokal{};
#ifdef _WIN32
    localtime_s(&lokal, &sekunden);
#else
    localtime_r(&sekunden, &lokal);
#endif
    const year_month_day tag{year{lokal.tm_year + 1900}, month{static_cast<unsigned>(lokal.tm_mon + 1)},
                             day{static_cast<unsigned>(lokal.tm_mday)}};
    return Zeitpunkt(sys_days(tag)) + hours(lokal.tm_hour) + minutes(lokal.tm_min) +
           seconds(lokal.tm_sec) + (jetzt - floor<seconds>(jetzt));
}

}  // namespace core
