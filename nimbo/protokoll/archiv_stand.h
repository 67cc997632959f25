// archiv_stand — the archive's state file `stand.json` as one record: what the last fetch left
// per source and for the whole archive. A fetch reads and rewrites it; `nimbo logs --archiv`
// reads it for its account of the protocols. Both read it here, so both take the same file the
// same way and refuse a broken one with the same words.
// Reading is lenient where people edit by hand: a text member of another kind reads as its text
// form, a number that is no whole number as unset, a source state that is no object as an empty
// state. Writing puts the record back into the file as it was read: members the record does not
// know and the order of all members stay, and a member is rewritten only when its value differs
// from what the file's member reads as (a status written by hand as a number stays a number
// until a fetch gives the source a new status). A member left unset leaves the file's member.
// Failures: core::DateiFehlt (stand_lesen, no file), core::DateiFehler (too large, unreadable,
// not writable), core::WertFehler for a file that is no JSON object, whose `quellen` is no
// object, or in which a source's `letzte_zeit` is a text but no time. Plain values, no shared state.
#pragma once
#include <boost/json.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbo {

inline constexpr std::string_view STAND_DATEI = "stand.json";

// The state of one source after its last fetch. Members in the order a fetch writes them.
struct Quellenstand {
    std::optional<std::string> status;             // status of the last fetch
    std::optional<std::string> zuletzt_abgeholt;   // time of the last fetch
    std::optional<std::int64_t> neu;               // rows the last fetch archived
    // The newest time of a source's own that the archive holds; only sources with a time column.
    // Always a time ("%Y-%m-%dT%H:%M:%S" or another form core::iso_versuchen reads).
    std::optional<std::string> letzte_zeit;

    bool operator==(const Quellenstand&) const = default;
};

struct Archivstand {
    // Source id to its state, in the file's order; sources new to the archive come last.
    std::vector<std::pair<std::string, Quellenstand>> quellen;
    // The connection metadata of the run that last filled the archive, as that run gave it.
    std::optional<boost::json::value> installation;
    std::optional<std::string> quelle;   // description of that run's data source
    std::string installation_id;         // the installation the archive belongs to; empty: not known yet
    std::optional<std::string> zuletzt;  // time of the last fetch
    bool demo = false;                   // filled from sample data
    // The file as read; what stand_json writes the members into.
    boost::json::object datei;

    // The state of source `id`; none when the archive has none.
    const Quellenstand* finden(std::string_view id) const;
    // The state of source `id`, appended empty when the archive has none.
    Quellenstand& zu(std::string_view id);
};

// The state of an archive whose folder holds no state file yet.
Archivstand neuer_stand();

// Reads `datei` (at most core::GRENZE_HANDDATEI bytes). Messages name the file as given.
Archivstand stand_lesen(const std::filesystem::path& datei);
// The same, with neuer_stand() when the file does not exist.
Archivstand stand_lesen_oder_neu(const std::filesystem::path& datei);

// The file's JSON value: `datei` with the members set into it (see above). `quellen` first in a
// new state; members new to the file after the others, in the order of the record.
boost::json::object stand_json(const Archivstand& stand);
// Writes stand_json(stand) with an indentation of 1, replacing the file whole.
void stand_schreiben(const std::filesystem::path& datei, const Archivstand& stand);

}  // namespace nimbo
