// abholen — reads the selected protocols of the catalogue through one data source and returns
// their rows as events, with one read status per protocol.
// A protocol that cannot be read never stops the read: it gets the status "keine Rechte" or
// "Fehler" with the source's text, and the next protocol follows. Only a selection naming an id
// outside the catalogue is refused (UnbekannteProtokolle) before anything is read; failures
// other than the source's own kinds travel up unchanged.
// Writes nothing and prints nothing: a caller that wants to show progress passes a callback.
// Uses the source from the calling thread only, as every source demands; a read side by side
// reads through side sources of it, one per thread, and is over before `sammeln` returns.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "core/zeit.h"
#include "nimbo/ereignis/ereignis.h"
#include "nimbo/protokoll/logquellen.h"
#include "nimbo/verbindung/quelle.h"

namespace nimbo {

// A selection names ids that are not in the catalogue. The message is
// "Unbekannte Protokolle: ['x', 'y'] - erlaubt: login, import, ...".
struct UnbekannteProtokolle : core::WertFehler {
    explicit UnbekannteProtokolle(const std::vector<std::string>& unbekannt);
    std::vector<std::string> unbekannt;
};

// Now in UTC, to the whole second.
core::Zeitpunkt jetzt();
// The instant as a quoted literal of a filter expression: '2026-10-17T12:00:00'.
std::string asql_datum(core::Zeitpunkt d);

// Lookup class to its map, shared by the sources of one read so each class is read once.
using PickupCache = std::map<std::string, PickupKarte, std::less<>>;

// The lookup maps of source q's pickup columns, each class read at most once per cache (at most
// 5000 rows). A class that cannot be read gives an empty map: its values then show unresolved.
Pickups pickups_laden(Quelle& quelle, const LogQuelle& q, PickupCache& cache);

// What a long read reports while it runs.
struct Fortschritt {
    const LogQuelle* quelle;    // the protocol being read
    std::size_t nummer;         // its place in the selection, from 1
    std::size_t anzahl;         // protocols in the selection
    std::int64_t zeilen;        // rows read of it so far
    bool fertig;                // the protocol is done (its status is final)
};
// Called on the reading thread: when a protocol starts, every FORTSCHRITT_ZEILEN rows, and when
// it is done. It must not throw.
using FortschrittMelder = std::function<void(const Fortschritt&)>;
inline constexpr std::int64_t FORTSCHRITT_ZEILEN = 500;

struct SammelOptionen {
    // Source ids in reading order; empty: every standard source of the catalogue.
    std::vector<std::string> ids{};
    int tage = 30;   // look-back from the reference time
    // Per source id a start that replaces the look-back. A time, not a text: it goes into a
    // filter expression, so it is always written by asql_datum.
    std::map<std::string, core::Zeitpunkt, std::less<>> seit{};
    std::int64_t max_zeilen = 50000;          // row cap per source; 0 or less: no cap
    std::optional<core::Zeitpunkt> bis{};     // the reference "now"; none: jetzt()
    FortschrittMelder fortschritt{};
    // Protocols read side by side, each through a source of its own from Quelle::nebenquelle
    // (so at most that many requests at once), each protocol's pages in order. 1, or a source
    // that has no side sources: one protocol after the other on the calling thread.
    std::size_t gleichzeitig = 1;
};

struct Gesammelt {
    std::vector<Ereignis> ereignisse;       // in source order, rows in the order read; `_roh` set
    std::vector<Protokollstatus> status;    // one per selected source, in selection order
};

// Reads the selection. Rows of a source without time column get the reference time as their
// first-fetched time. Read side by side, the result, the first failure that travels up, the
// order of the progress reports' protocols and the main source's call log (each protocol's
// calls together, in selection order) are those of the read one after the other, whatever
// order the answers arrive in.
Gesammelt sammeln(Quelle& quelle, const SammelOptionen& optionen = {});

// The selected catalogue entries: those of `ids` in their order, or every standard source when
// `ids` is empty. Throws UnbekannteProtokolle naming every id outside the catalogue.
std::vector<const LogQuelle*> auswahl(const std::vector<std::string>& ids);

}  // namespace nimbo
