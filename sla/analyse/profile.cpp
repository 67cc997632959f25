// The service-time profiles of an inventory: weekly hours, stored and extra holidays, zones.
#include "sla/analyse/analyzer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "sla/analyse/analyse_intern.h"
#include "sla/inventar/werte.h"

namespace sla {

namespace {
// Bound in both directions for an offset_minuten from the settings: 1440 and -1440 are accepted,
// 1441 is refused.
constexpr long long MINUTEN_JE_TAG = 24 * 60;
}

namespace json = boost::json;
using namespace werte;
using namespace analyse;
using core::wahr;

// Returns nullptr for an unknown id. The pointer leads to a heap object owned by _liste, so adding
// profiles leaves it valid, while setting the same id again destroys the object behind it.
const Profil* Profile::finden(const std::string& id) const {
    auto it = _index.find(id);
    return it == _index.end() ? nullptr : _liste[it->second].second.get();
}

// The place counts insertion order in _liste. Nothing here removes or moves entries, so a place
// once returned keeps naming the same id.
std::optional<std::size_t> Profile::stelle(const std::string& id) const {
    auto it = _index.find(id);
    return it == _index.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

// Builds new Profil objects through setzen() in list order, so every id keeps the place it has in
// the source.
Profile Profile::kopie() const {
    Profile p;
    for (const auto& [id, profil] : _liste) p.setzen(id, *profil);
    return p;
}

// A known id gets its profile replaced in place, which leaves its position and the index
// untouched.
void Profile::setzen(const std::string& id, Profil profil) {
    auto it = _index.find(id);
    if (it != _index.end()) {
        _liste[it->second].second = std::make_unique<Profil>(std::move(profil));
        return;
    }
    // The size before the append is the place the new entry takes, so this line has to run before
    // emplace_back.
    _index.emplace(id, _liste.size());
    _liste.emplace_back(id, std::make_unique<Profil>(std::move(profil)));
}

Profile baue_profile(const json::object& inv, const Settings& settings, const Feiertage* extra) {
    std::unordered_map<std::string, Woche> wochen;
    for (const auto& v : tabelle(inv, "service_times")) {
        const auto& st = als_zeile(v, "service_times");
        const json::value& start = wert(st, "StartTime");
        const json::value& ende = wert(st, "EndTime");
        // Tested before the weekday is read, so a row without times is passed over whatever its
        // WeekDayNumber holds.
        if (start.is_null() || ende.is_null()) continue;
        const int tag = wochentag_aus_matrix42(core::als_int(pflicht(st, "WeekDayNumber")));
        wochen[id_klein(wert(st, "ProfileId"))][tag].emplace_back(tagesminute(core::als_int(start)),
                                                                  tagesminute(core::als_int(ende)));
    }

    // Stored holidays per country; rows without a country share the set under the empty key
    // marked as absent.
    std::map<std::optional<std::string>, Tagesspannen> db_feiertage;
    // When switched off, the map stays empty and the lookup by country further down adds nothing.
    if (wahr(settings.feiertage_aus_db())) {
        for (const auto& v : tabelle(inv, "holidays")) {
            const auto& h = als_zeile(v, "holidays");
            const auto von = parse_ts(wert(h, "DateFrom"));
            if (!von) continue;
            auto it = h.find("UseInEscalation");
            if (it != h.end()) {
                const json::value& f = it->value();
                // Only false or a numeric zero takes the row out; a missing field, null or a
                // string leaves it in.
                if ((f.is_bool() && !f.get_bool()) || (f.is_int64() && f.get_int64() == 0) ||
                    (f.is_uint64() && f.get_uint64() == 0) || (f.is_double() && f.get_double() == 0.0))
                    continue;
            }
            // A missing DateTo gives a single day. The max() below does the same for an end before
            // the start, since hinzufuegen() would drop a reversed range altogether.
            const auto bis = parse_ts(wert(h, "DateTo")).value_or(*von);
            const json::value& land = wert(h, "Country");
            auto& menge = db_feiertage[land.is_null() ? std::nullopt : std::optional(text(land))];
            menge.hinzufuegen(core::datum_von(*von), core::datum_von(std::max(bis, *von)));
        }
    }

    // get() returns by value; the named local keeps the object alive that zeitzonen refers to.
    const json::value zonen_wert = settings.get("zeitzonen", json::object());
    const json::object& zeitzonen = als_objekt(zonen_wert, "zeitzonen");

    Profile profile;
    for (const auto& v : tabelle(inv, "profiles")) {
        const auto& p = als_zeile(v, "profiles");
        const std::string pid = id_klein(wert(p, "Id"));
        auto w = wochen.find(pid);
        // A profile without weekly hours is left out of the result, so finden() returns nullptr
        // for its id.
        if (w == wochen.end()) continue;
        const std::string name = text(wert(p, "Name"));
        Zeitzone zone;
        // An entry under the profile's exact name takes precedence over the TimeZoneName of the
        // inventory.
        auto eintrag = zeitzonen.find(name);
        if (eintrag != zeitzonen.end()) {
            const auto& e = als_objekt(eintrag->value(), name);
            // No zone lies more than a day from UTC; a larger value would also wrap silently
            // into a plausible offset when the calendar takes it as an int.
            const long long offset = core::als_int(pflicht(e, "offset_minuten"));
            if (offset < -MINUTEN_JE_TAG || offset > MINUTEN_JE_TAG)
                throw core::WertFehler("zeitzonen: offset_minuten von " + name +
                                       " liegt ausserhalb eines Tages (-1440 bis 1440): " +
                                       std::to_string(offset));
            zone.offset = static_cast<int>(offset);
            zone.sommerzeit = text_oder(wert(e, "sommerzeit"), "keine");
        } else {
            zone = Zeitzone::from_matrix42(text(wert(p, "TimeZoneName")));
        }
        Tagesspannen feiertage;
        // The sets are united: a date that is both in the shared list and in the profile's own
        // counts once.
        if (extra) {
            feiertage = extra->alle;
            auto eigene = extra->profile.find(name);
            if (eigene != extra->profile.end()) feiertage.hinzufuegen(eigene->second);
        }
        if (wahr(wert(p, "ApplyRegionalHolidays"))) {
            const json::value& land = wert(p, "Country");
            // The key is built as it was when storing, so a profile without a country gets the
            // holidays stored without one.
            auto db = db_feiertage.find(land.is_null() ? std::nullopt : std::optional(text(land)));
            if (db != db_feiertage.end()) feiertage.hinzufuegen(db->second);
        }
        profile.setzen(pid, Profil(name, w->second, zone, std::move(feiertage)));
    }
    return profile;
}

}  // namespace sla
