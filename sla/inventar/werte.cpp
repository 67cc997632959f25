/*
 * Converts single JSON values of rows and settings into texts, numbers, lower-cased identifiers
 * and points in time. The general rules come from core; identifiers and timestamps first try a
 * cheap path for their usual form and fall back to core when it does not fit, so the fast path may
 * decline a value but must not read it differently. The functions keep no state between calls
 * apart from one constant empty object.
 */
#include "sla/inventar/werte.h"

#include <chrono>
#include <cstdlib>

#include "core/fehler.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zeit.h"
#include "core/zahlen.h"

namespace sla::werte {

namespace json = boost::json;

const json::value& wert(const json::object& zeile, std::string_view schluessel) {
    return core::wert_oder_null(zeile, schluessel);
}

const json::value& pflicht(const json::object& zeile, std::string_view schluessel) {
    auto it = zeile.find(schluessel);
    // Only an absent key throws; a member that is null is returned as null.
    if (it == zeile.end()) throw core::SchluesselFehlt(std::string(schluessel));
    return it->value();
}

std::string text(const json::value& v) { return core::text_von(v); }

std::string text_oder(const json::value& v, std::string_view sonst) {
    return core::wahr(v) ? text(v) : std::string(sonst);
}

// als_int is not asked about a value that core::wahr denies, so such a value gives 0 and no
// conversion error.
std::int64_t int_oder_0(const json::value& v) { return core::wahr(v) ? core::als_int(v) : 0; }

double als_double(const json::value& v) {
    if (v.is_double()) return v.get_double();
    if (v.is_int64()) return static_cast<double>(v.get_int64());
    if (v.is_uint64()) return static_cast<double>(v.get_uint64());
    if (v.is_bool()) return v.get_bool() ? 1.0 : 0.0;
    if (v.is_string()) {
        const std::string s = core::strip(v.get_string());
        char* ende = nullptr;
        const double d = std::strtod(s.c_str(), &ende);
        // The number must fill the whole stripped text: " 2.5 " gives 2.5, while "12abc" stops
        // after 12 and is refused. The test for empty is needed because strtod then leaves ende at
        // the start, which is also the end.
        if (!s.empty() && ende == s.c_str() + s.size()) return d;
    }
    throw core::WertFehler("Keine Zahl: " + core::literal(v));
}

// Identifiers are nearly always ASCII (GUIDs), so the Unicode path is taken only when needed.
void id_klein_in(std::string& s, const json::value& v) {
    if (v.is_string()) {
        const std::string_view quelle(v.get_string().data(), v.get_string().size());
        // Sets the length up front, so the loop writes through a plain pointer and the capacity of
        // s is reused.
        s.resize(quelle.size());
        char* ziel = s.data();
        unsigned char oder = 0;
        for (const char z : quelle) {
            const unsigned char c = static_cast<unsigned char>(z);
            // Collects the bits of all bytes, so one test after the loop shows whether any byte
            // was outside ASCII.
            oder |= c;
            *ziel++ = core::klein_ascii(z);
        }
        // Starts again from the source and replaces the bytes lowered so far, since a letter such
        // as "Ä" (0xC3 0x84) needs the Unicode rules.
        if (oder >= 0x80) s = core::klein(quelle);
        return;
    }
    s = text(v);
    for (unsigned char c : s)
        if (c >= 0x80) {
            s = core::klein(s);
            // Must leave at once: s has just been replaced while the loop was walking over it.
            return;
        }
    for (char& c : s) c = core::klein_ascii(c);
}

std::string id_klein(const json::value& v) {
    std::string s;
    id_klein_in(s, v);
    return s;
}

const json::object& als_objekt(const json::value& v, std::string_view name) {
    // Static, because a reference to it is returned and has to outlive the call.
    static const json::object LEER;
    if (v.is_null()) return LEER;
    if (!v.is_object()) throw core::WertFehler("Einstellungen: '" + std::string(name) + "' ist kein Objekt.");
    return v.get_object();
}

}  // namespace sla::werte

namespace sla {

namespace {

// Reads exactly n digits from position von; signs and blanks fail. The caller ensures that von + n
// lies within s, as no bounds are checked here.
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
std::optional<core::Zeitpunkt> schnell_lesen(std::string_view s) {
    // Lengths of "2024-05-01" and "2024-05-01T08:30:00". An empty result means only that the text
    // has neither form, and parse_ts then asks the general parser.
    if (s.size() != 10 && s.size() != 19) return std::nullopt;
    int j, mo, t;
    if (!ziffern(s, 0, 4, j) || s[4] != '-' || !ziffern(s, 5, 2, mo) || s[7] != '-' ||
        !ziffern(s, 8, 2, t))
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(j), std::chrono::month(mo),
                                          std::chrono::day(t)};
    // Turns away dates that do not exist, such as 2023-02-29, before they are converted to days.
    if (!ymd.ok()) return std::nullopt;
    core::Zeitpunkt z = std::chrono::sys_days(ymd);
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

std::optional<core::Zeitpunkt> parse_ts(const core::json::value& wert) {
    if (wert.is_null()) return std::nullopt;
    // Only the first 19 characters other than "Z" count; they are gathered on the stack, since
    // every ticket and journal row has several timestamps.
    char puffer[19];
    std::size_t n = 0;
    // Skipped "Z" characters take no place in the buffer. "2024-05-01T08:30:00.123Z" fills it up
    // to the seconds, so the fraction is dropped.
    const auto sammeln = [&](std::string_view s) {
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
    // Whatever the fast path declines goes to iso_lesen, which has the last word on it.
    if (auto z = schnell_lesen(text)) return z;
    return core::iso_lesen(text);
}

}  // namespace sla
