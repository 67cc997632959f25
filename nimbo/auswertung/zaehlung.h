// zaehlung — the one pass over a run's entries in time order that collects every figure the
// evaluation needs: counts per level, per source, per day and per hour, the period, the error
// groups, the failed sign-ins per account and address, deletions per account; and from the day
// counts the day axis and its spikes. Used by the evaluation's steps (schritte.h) and by
// auswerten; not meant for callers outside this room. The pass only reads the entries; many
// entries are counted in consecutive ranges on threads of their own and the counts joined in
// range order, so the result is the same for any number of ranges. A count holds views into the
// entries, which must outlive it. A time that does not parse where an hour or a sign-in window
// needs it throws core::WertFehler; of several ranges' failures the earliest range's is thrown.
#pragma once
#include <array>
#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/zeit.h"
#include "nimbo/auswertung/auswertung.h"
#include "nimbo/ereignis/ereignis.h"

namespace nimbo::auswertung {

// Values counted in order of first appearance.
template <typename Wert>
class Zaehlung {
public:
    Wert& an(std::string_view schluessel) {
        auto [it, neu] = _index.try_emplace(schluessel, _eintraege.size());
        if (neu) _eintraege.emplace_back(schluessel, Wert{});
        return _eintraege[it->second].second;
    }
    // nullptr when the value was never counted.
    const Wert* finden(std::string_view schluessel) const {
        const auto it = _index.find(schluessel);
        return it == _index.end() ? nullptr : &_eintraege[it->second].second;
    }
    // The views point into the counted values' own storage, which must outlive the count.
    std::vector<std::pair<std::string_view, Wert>>& eintraege() { return _eintraege; }
    const std::vector<std::pair<std::string_view, Wert>>& eintraege() const { return _eintraege; }

private:
    std::unordered_map<std::string_view, std::size_t> _index;
    std::vector<std::pair<std::string_view, Wert>> _eintraege;
};

// The errors and warnings of one key.
struct Gruppe {
    const Ereignis* erstes = nullptr;
    const Ereignis* letztes = nullptr;
    std::int64_t anzahl = 0;
    bool fehler = false;
    std::string_view erstmals, zuletzt;   // empty without an own time
};

// One day of the axis while the entries are counted: its levels and, for the spike reasons,
// the errors and warnings per source title in order of first appearance.
struct Tag {
    Stufenzahlen zahlen;
    std::vector<std::pair<std::string_view, std::int64_t>> quellen;
};

struct Konto {
    std::int64_t fehlgeschlagen = 0;
    std::vector<core::Zeitpunkt> zeiten;
    std::vector<std::string_view> ips;
};

// What one pass over a range of the entries in time order collects (all per-entry work of steps
// 2, 3, 5, 6, 7, 9, 10 and 13); the views point into the entries.
struct Teilzaehlung {
    std::int64_t anzahl = 0;
    Stufenzahlen stufen;
    std::int64_t workflow_abbrueche = 0;
    std::int64_t anmeldungen = 0, fehlgeschlagen = 0;
    std::array<Stufenzahlen, 24> stunden{};
    std::string_view von, bis;   // earliest and latest own time; empty without one
    Zaehlung<Stufenzahlen> je_quelle;
    Zaehlung<Tag> tage;
    Zaehlung<Gruppe> gruppen;
    Zaehlung<Konto> konten;
    Zaehlung<std::int64_t> ips;
    Zaehlung<std::vector<core::Zeitpunkt>> loeschungen;
};

// The count of all entries in time order, in `faeden` consecutive ranges (1: on the calling thread).
Teilzaehlung alle_zaehlen(const std::vector<const Ereignis*>& ev, std::size_t faeden);

// The figures of the count that the result holds as they are: the number of entries, the
// levels, per source, per hour, workflow aborts, sign-ins and the period.
void zahlen_eintragen(const Teilzaehlung& t, Auswertungsergebnis& erg);

// The day axis: one entry per day from the earliest to the latest counted day, reaching back
// `tage` days before the latest when that is longer (0: the counted days' own span).
std::vector<Tageszahlen> tagesachse(const Zaehlung<Tag>& tage_zahlen, std::int64_t tage);

// The days of the axis with at least SPITZE_MIN errors and warnings and at least three times the
// axis' median (a median under one counts as one), in axis order.
std::vector<Spitze> spitzen(const std::vector<Tageszahlen>& verlauf);

// A median is half of a sum of two counts: whole (its JSON form an integer, 3), or a whole and
// a half (2.5).
boost::json::value median_json(double median);

}  // namespace nimbo::auswertung
