// Display texts of the analysis: durations, factors, unit texts, pseudonyms and inventory
// timestamps.
#include <openssl/evp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/text.h"
#include "core/fehler.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "sla/analyzer.h"

namespace sla {

// Rounding to whole minutes comes first and every limit tests the rounded value, so 59.6 minutes
// become 60 and read "1 h", not "60 min". A missing value gives a dash, which keeps it apart from
// a measured "0 min".
std::string fmt_dauer(std::optional<double> minuten) {
    if (!minuten) return "–";
    const std::int64_t m = core::runden_int(*minuten);
    if (m < 60) return std::to_string(m) + " min";
    const std::int64_t stunden = m / 60, rest = m % 60;
    if (m < 1440) {
        if (rest == 0) return std::to_string(stunden) + " h";
        // The minutes are padded to two digits by hand: 65 minutes leave rest 5 and read "1 h 05".
        // The final 0 ends the C string that the concatenation reads.
        const char ziffern[3] = {char('0' + rest / 10), char('0' + rest % 10), 0};
        return std::to_string(stunden) + " h " + ziffern;
    }
    // From one day to under 100 hours a decimal replaces the minutes: 1470 minutes are 24.5 hours.
    if (m < 6000) {
        if (rest == 0) return std::to_string(stunden) + " h";
        return core::komma_text(static_cast<double>(m) / 60.0, 1) + " h";
    }
    // From 100 hours on only whole hours remain: 6050 minutes are 100.83 hours and read as 101.
    return core::tausender_text(core::runden_int(static_cast<double>(m) / 60.0)) + " h";
}

std::string fmt_faktor(double f) {
    if (f < 100) return core::komma_text(f, 1) + "x";
    return core::tausender_text(core::runden_int(f)) + "x";
}

std::string standard_salz() {
    const char* eigenes = std::getenv("TARVIK_SLA_SALZ");
    // A variable that is set but empty counts as unset, so the built-in salt applies.
    if (eigenes && *eigenes) return eigenes;
    return std::string(STANDARD_SALZ);
}

// Hashes salt, "|" and id, and keeps the first three digest bytes as six hex digits. The same id
// and salt give the same code in every run; another salt renames everybody.
std::string pseudonym(std::string_view id, std::string_view salz) {
    std::string eingabe;
    eingabe.reserve(salz.size() + 1 + id.size());
    eingabe.append(salz).append("|").append(id);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    if (EVP_Digest(eingabe.data(), eingabe.size(), digest, &laenge, EVP_sha256(), nullptr) != 1)
        throw core::Fehler("SHA-256 nicht verfügbar");
    std::string code = "P-";
    for (int i = 0; i < 3; ++i) core::hex_anhaengen(code, digest[i], 2, core::Hex::gross);
    return code;
}

std::string einheit_text(const boost::json::value& wert, const boost::json::value& einheit) {
    std::string wort = core::textform(einheit);
    // Null, booleans, arrays and objects skip the lookup and keep their own text, as does a number
    // that EINHEIT does not list.
    if (einheit.is_int64() || einheit.is_uint64() || einheit.is_double() || einheit.is_string()) {
        // A unit that is no number has no word; its own text stands.
        if (const auto nummer = core::int_versuchen(einheit)) {
            auto it = EINHEIT.find(static_cast<int>(*nummer));
            if (it != EINHEIT.end()) wort = it->second;
        }
    }
    return core::textform(wert) + " " + wort;
}

namespace {

// The caller must have checked that `s` reaches `von + n`, as nothing here does. After false,
// `zahl` may hold the digits read so far.
bool ziffern(std::string_view s, std::size_t von, std::size_t n, int& zahl) {
    zahl = 0;
    for (std::size_t i = von; i < von + n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return false;
        zahl = zahl * 10 + (c - '0');
    }
    return true;
}

// The two forms the scanner writes, read without the general ISO parser: 1M journal rows
// make this the hottest text work of a run.
std::optional<Zeitpunkt> schnell_lesen(std::string_view s) {
    // The length alone selects the form: 10 for a date, 19 for date and time. Nullopt means only
    // "not one of these forms"; parse_ts then asks the general parser.
    if (s.size() != 10 && s.size() != 19) return std::nullopt;
    int j, mo, t;
    if (!ziffern(s, 0, 4, j) || s[4] != '-' || !ziffern(s, 5, 2, mo) || s[7] != '-' ||
        !ziffern(s, 8, 2, t))
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(j), std::chrono::month(mo),
                                          std::chrono::day(t)};
    // Digits alone do not make a date: 2023-02-30 gets this far and is turned away here.
    if (!ymd.ok()) return std::nullopt;
    Zeitpunkt z = std::chrono::sys_days(ymd);
    if (s.size() == 19) {
        int h, mi, se;
        if ((s[10] != 'T' && s[10] != ' ') || !ziffern(s, 11, 2, h) || s[13] != ':' ||
            !ziffern(s, 14, 2, mi) || s[16] != ':' || !ziffern(s, 17, 2, se) || h > 23 ||
            mi > 59 || se > 59)
            return std::nullopt;
        z += std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(se);
    }
    return z;
}

}  // namespace

std::optional<Zeitpunkt> parse_ts(const boost::json::value& wert) {
    if (wert.is_null()) return std::nullopt;
    // Only the first 19 characters other than "Z" count; they are gathered on the stack, since
    // every ticket and journal row has several timestamps.
    char puffer[19];
    std::size_t n = 0;
    const auto sammeln = [&](std::string_view s) {
        // Stopping at 19 characters cuts fractions of a second: "2024-05-01T08:30:00.123Z" becomes
        // "2024-05-01T08:30:00", which the fast reader accepts.
        for (std::size_t i = 0; i < s.size() && n < sizeof puffer; ++i)
            if (s[i] != 'Z') puffer[n++] = s[i];
    };
    if (wert.is_string()) {
        const auto& s = wert.get_string();
        if (s.empty()) return std::nullopt;
        sammeln(std::string_view(s.data(), s.size()));
    } else {
        sammeln(core::textform(wert));
        if (n == 0) return std::nullopt;
    }
    const std::string_view text(puffer, n);
    if (auto z = schnell_lesen(text)) return z;
    return core::iso_lesen(text);
}

}  // namespace sla
