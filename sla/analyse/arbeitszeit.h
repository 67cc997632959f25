// arbeitszeit — the clock of a service-time profile: when it is in service, deadlines in
// working time, service minutes between two instants. Pure computation, no I/O.
// Every instant is naive UTC (core::Zeitpunkt, microseconds); local wall times are naive instants
// in the profile's zone. Failures throw core::WertFehler with the German message for the user.
// Service time over a long interval costs in proportion to the holidays and summer-time
// switches inside it, not to its days: between them every week holds the same service time.
// A Profil does not change after construction; its per-date caches fill on demand and are never
// cleared, so one Profil must not be used from two threads at once. A Zeitzone is immutable.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/zeit.h"
#include "sla/analyse/tagesspannen.h"

namespace sla {

using core::Datum;
using core::Dauer;
using core::Zeitpunkt;

// A span of UTC instants [first, second): a service window, a pause, a piece of either.
using Intervall = std::pair<Zeitpunkt, Zeitpunkt>;
using Pausen = std::vector<Intervall>;

// Search horizon in days for searches without a known end.
inline constexpr int MAX_DAYS = 3660;
inline constexpr Dauer MINUTE = std::chrono::minutes(1);

// Matrix42 time-unit codes of reaction and solution times and their German names.
inline const std::map<int, std::string> EINHEIT = {{10, "Minuten"}, {20, "Stunden"}, {30, "Tage"}};

// City names in a Matrix42 zone display name that select the European summer-time rule.
inline constexpr std::array<std::string_view, 31> EU_WORDS = {
    "Amsterdam", "Berlin",   "Brussels",  "Copenhagen", "Madrid",     "Paris",   "Vienna",
    "Rome",      "Stockholm", "Bern",     "Prague",     "Warsaw",     "Belgrade", "Sarajevo",
    "Zagreb",    "Budapest", "Ljubljana", "Bratislava", "London",     "Dublin",  "Lisbon",
    "Edinburgh", "Helsinki", "Kyiv",      "Riga",       "Sofia",      "Tallinn", "Vilnius",
    "Athens",    "Bucharest", "Chisinau"};
// Words that select the North American rule.
inline constexpr std::array<std::string_view, 2> US_WORDS = {"US & Canada", "Canada"};

// Calendar helpers, weekdays Monday = 0 … Sunday = 6; exposed for their tests.
namespace detail {
int wochentag_von(Datum d);
Datum letzter_sonntag(int jahr, unsigned monat);
Datum nter_sonntag(int jahr, unsigned monat, int n);
}  // namespace detail
// The calendar's weekday of a Matrix42 WeekDayNumber (0 = Sunday … 6 = Saturday), for every
// integer: the number is taken modulo 7 exactly, so 9223372036854775807 is a Sunday (6).
int wochentag_aus_matrix42(std::int64_t nummer);
// A minute after local midnight from an inventory integer: values beyond the range of int
// become the nearest int, so that they keep their order and fail the profile's range check
// instead of wrapping around into a plausible minute.
int tagesminute(std::int64_t minute);

// A fixed standard-time offset with an optional summer-time rule ("EU", "US", anything else: none).
struct Zeitzone {
    int offset = 0;                      // minutes east of UTC outside summer time
    std::string sommerzeit = "keine";

    // Offset from the "(UTC±hh:mm)" part of the name, rule from the city words in it.
    static Zeitzone from_matrix42(std::string_view name);

    bool ist_sommerzeit(Zeitpunkt t) const;
    int offset_at(Zeitpunkt t) const;       // minutes
    Zeitpunkt to_local(Zeitpunkt t) const;
    // A wall time in the spring gap is read as standard time, one that occurs twice in autumn
    // as summer time (the earlier instant).
    Zeitpunkt to_utc(Zeitpunkt wand) const;
};

// Weekly service times: weekday (0 = Monday … 6 = Sunday) → (start, end) in minutes after local
// midnight, 0 … 1440. Pairs whose end is not after their start give no service; a pair with
// service that leaves the day is refused by the Profil.
using Woche = std::map<int, std::vector<std::pair<int, int>>>;

class Profil;

// The service windows of a profile from a start instant on, date by date (the lazy sequence of
// `Profil::fenster_ab`). Windows that end before the start are included; callers filter.
class FensterFolge {
public:
    // The next window, or nullopt when a known end is reached. Without an end, running out of
    // the MAX_DAYS horizon throws core::WertFehler with the horizon message.
    std::optional<Intervall> naechstes();

private:
    friend class Profil;
    FensterFolge(const Profil& profil, Datum erster, int tage, bool offen);
    const Profil* _profil;
    Datum _datum;
    int _rest_tage;
    bool _offen;
    const std::vector<Intervall>* _fenster = nullptr;
    std::size_t _index = 0;
};

class Profil {
public:
    // Throws core::WertFehler "Servicezeitprofil '<name>' hat keine Servicezeiten." when no
    // weekday 0 … 6 has a non-empty list, and one naming the window when a window with service
    // starts before 0 or ends after 1440.
    Profil(std::string name, Woche woche, Zeitzone zeitzone = {}, Tagesspannen feiertage = {});
    // A copy starts with empty caches; a move keeps them.
    Profil(const Profil& anderes);
    Profil& operator=(const Profil& anderes);
    Profil(Profil&&) noexcept = default;
    Profil& operator=(Profil&&) noexcept = default;

    const std::string& name() const { return _name; }
    const Woche& woche() const { return _woche; }
    const Zeitzone& zeitzone() const { return _zeitzone; }
    const Tagesspannen& feiertage() const { return _feiertage; }

    // A local date whose weekday has service times and that is no holiday.
    bool ist_servicetag(Datum d) const;
    // The service windows of a local date as UTC spans, ordered by start. The reference stays
    // valid as long as the profile lives.
    const std::vector<Intervall>& tag_fenster(Datum d) const;
    FensterFolge fenster_ab(Zeitpunkt start, std::optional<Zeitpunkt> ende = std::nullopt) const;
    // Service time between a and b; windows that share minutes each count in full.
    Dauer servicezeit(Zeitpunkt a, Zeitpunkt b) const;

    // Service minutes between a and b less the service time inside the pauses; 0.0 when b <= a.
    double minuten(Zeitpunkt a, Zeitpunkt b, const Pausen& pausen = {}) const;
    // The earliest instant by which the given service minutes have passed after start, pauses
    // skipped; start itself for 0 or fewer minutes. More minutes than the MAX_DAYS horizon can
    // hold give the horizon error at once.
    Zeitpunkt plus_minuten(Zeitpunkt start, double minuten, const Pausen& pausen = {}) const;
    // First instant of service time at or after t.
    Zeitpunkt naechste_servicezeit(Zeitpunkt t) const;
    // (deadline, target in service minutes) for a target of whole service days.
    std::pair<Zeitpunkt, double> plus_tage(Zeitpunkt start, long long tage, const Pausen& pausen = {}) const;

private:
    friend class FensterFolge;

    struct Tag {
        bool gefuellt = false;
        std::vector<Intervall> fenster;
        Zeitpunkt frueheste{}, spaeteste{};   // earliest start, latest end of the windows
        Dauer summe{0};
    };
    static constexpr int BLOCK = 64;
    struct Block {
        std::array<Tag, BLOCK> tage;
    };
    Tag& _tag(Datum d) const;
    void _tag_fuellen(Tag& tag, Datum d) const;
    // Calls fenster(von, bis) for each service window of date d in UTC, in the order of the
    // weekday's list; none on a date without service.
    template <typename F>
    void _fenster_in_utc(Datum d, F&& fenster) const;
    // The same as if d were no holiday.
    template <typename F>
    void _regelfenster_in_utc(Datum d, F&& fenster) const;
    Datum _lokales_datum(Zeitpunkt t) const;
    Dauer _tage_summe(Datum von, Datum bis) const;
    Dauer _tagessumme_ungemerkt(Datum d) const;
    Dauer _regeltage_summe(Datum von, Datum bis) const;
    Dauer _freie_tage_summe(Datum von, Datum bis) const;
    Dauer _sommerzeit_tage_summe(Datum von, Datum bis) const;
    Dauer _jahre_bis(int jahr) const;

    std::string _name;
    Woche _woche;
    Zeitzone _zeitzone;
    Tagesspannen _feiertage;
    std::array<std::vector<std::pair<int, int>>, 7> _tagesliste;   // sorted per weekday
    // Service time of each weekday on a date that no switch and no holiday touches, their sum
    // over a week, and the most service minutes any date can hold (a window gains an hour at
    // most in the autumn).
    std::array<Dauer, 7> _regeltag{};
    Dauer _regelwoche{0};
    double _hoechstens_pro_tag = 0;

    // Per-date windows and whole-day totals, in blocks of 64 dates so references stay valid.
    mutable std::unordered_map<std::int64_t, std::unique_ptr<Block>> _cache;
    mutable std::int64_t _letzter_block_nr = INT64_MIN;
    mutable Block* _letzter_block = nullptr;
    // Service time of the holiday-free years of one 400-year cycle, summed up: entry k holds
    // the years 2000 to 1999 + k. Filled on the first long span.
    mutable std::vector<Dauer> _jahressummen;
};

// Deadline for a service-level target: unit 10 minutes, 20 hours, 30 days. Gives (deadline,
// target in service minutes). Another unit throws core::WertFehler "Unbekannte Zeiteinheit <code>".
std::pair<Zeitpunkt, double> frist(const Profil& profil, Zeitpunkt start, long long wert, int einheit,
                                   const Pausen& pausen = {});

}  // namespace sla
