// archiv — the local log archive: a folder filled incrementally from the protocols, so classes
// that keep only their latest state (connector runs, scans) or store no time get a history.
// Layout: `stand.json` (the state), and per source a folder with `schluessel.txt` (the identity
// keys already archived, one a line) and one `YYYY-MM.jsonl` per calendar month of event time
// (one {"e": event, "roh": raw row} a line). Month files and key files only grow by appends; the
// state file is replaced whole through a temporary file and a rename, so an interrupted run
// never leaves it half written.
// A fetch holds an exclusive lock on the folder (the file `.sperre` inside it) from its first
// read to its last write; a second fetch or clean-up of the same folder meanwhile ends at once
// with ArchivGesperrt and changes nothing. Reading takes no lock: a month line still being
// appended at the end of a file is left out.
// Every row is archived once, whatever interrupted a fetch (a full disk, a killed process):
// lines go before their keys, and a fetch first takes back into `schluessel.txt` the keys of
// whole month lines that an interruption left without one. A last line without its line break
// gets it when it is whole (JSON for a month line, a key's form for a key) and is cut otherwise.
// Reading keeps the first line of a row that a folder holds twice (an archive doubled before).
// Nothing is written, cut or deleted through a link: a fetch or clean-up refuses an archive in
// which the state file, the lock file, a source folder, a key file or a month file is a link
// (ArchivVerknuepfung) before it changes anything. Reading follows links; it changes nothing.
// This header is the archive's front, with the lock and the link checks; its parts are the state
// file (archiv_stand.h), the month and key files (archiv_dateien.h), one month line back into its
// event (archiv_zeile.h) and the reading of the month files on many threads (archiv_lesen.h).
// Failures: FremdesArchiv, ArchivGesperrt, ArchivVerknuepfung, core::DateiFehler for files that
// cannot be written, core::WertFehler for a month line that is no valid JSON and for a state
// file that archiv_stand.h refuses.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fehler.h"
#include "core/zeit.h"
#include "nimbo/ereignis/ereignis.h"
#include "nimbo/protokoll/abholen.h"
#include "nimbo/protokoll/archiv_dateien.h"
#include "nimbo/protokoll/archiv_lesen.h"
#include "nimbo/verbindung/quelle.h"

namespace nimbo {

// Lines of a month file are at most this many minutes older than the newest archived time of
// their source when they are read again; the keys keep them from being archived twice.
inline constexpr int UEBERLAPPUNG_MIN = 10;

// The archive was filled from another Matrix42 installation. Message:
// "Archiv {ordner} gehoert zu Installation {id of the archive}, nicht zu {id of this run}."
struct FremdesArchiv : core::WertFehler {
    using core::WertFehler::WertFehler;
};

// Another run holds the archive's lock. The command line ends with exit code 1 on it.
struct ArchivGesperrt : core::Fehler {
    explicit ArchivGesperrt(const std::filesystem::path& ordner);
};

// A file or folder of the archive is a link (on Windows also a junction). Message:
// "Archiv {ordner}: {pfad} ist eine Verknüpfung. Das Archiv schreibt, kürzt und löscht nur eigene
// Dateien - bitte die Verknüpfung durch die Datei oder den Ordner selbst ersetzen."
struct ArchivVerknuepfung : core::DateiFehler {
    ArchivVerknuepfung(const std::filesystem::path& ordner, const std::filesystem::path& pfad);
};

struct ArchivOptionen {
    std::vector<std::string> ids{};   // selection as for sammeln; empty: the standard sources
    int erst_tage = 30;               // look-back of a source without a newest archived time
    // Run metadata; only its members `installation` (map) and `quelle` (text) are used.
    std::optional<boost::json::object> meta{};
    std::optional<core::Zeitpunkt> jetzt{};   // the fetch's "now"; none: jetzt()
    // The archive is filled from sample data: the state records `demo` = true in the same write,
    // under the same lock, as the rest of the fetch.
    bool demo = false;
    FortschrittMelder fortschritt{};
    // Protocols read side by side (SammelOptionen::gleichzeitig); the archive's files are the
    // same for any number.
    std::size_t gleichzeitig = 1;
    // None: core::datei_anhaengen. Tests put a writer here that fails part-way, as a full disk does.
    Anhaenger anhaengen{};
};

struct ArchivErgebnis {
    // Source id to its number of new rows, for every source that delivered rows, in order of
    // their first event.
    std::vector<std::pair<std::string, std::int64_t>> neu;
    std::vector<Protokollstatus> status;   // the read status of every selected source
    boost::json::object stand;             // the state as written to stand.json
};

// The identity of an installation from its record (`server`, `database`, `m42`); empty when
// the record has none of them.
std::string installations_id(const boost::json::object* installation);

// One incremental fetch into `ordner` (created with its parents when missing).
ArchivErgebnis abholen_ins_archiv(Quelle& quelle, const std::filesystem::path& ordner,
                                  const ArchivOptionen& optionen = {});

// The archived events, month files in path order, lines in file order, each row of a source
// folder once (its first line; same id and own time). With `tage` (not 0) only events from
// (`bis` or now) minus that many days on; events without time then fall out.
std::vector<Ereignis> lesen(const std::filesystem::path& ordner, std::optional<int> tage = std::nullopt,
                            std::optional<core::Zeitpunkt> bis = std::nullopt);

// With the portions of Leseportionen (archiv_lesen.h).
std::vector<Ereignis> lesen(const std::filesystem::path& ordner, std::optional<int> tage,
                            std::optional<core::Zeitpunkt> bis, const Leseportionen& portionen);

// Removes the month files older than `monate` months before the month of `heute` (or now);
// key files and the state stay, so removed rows are not fetched again. Returns the removed
// paths in path order. Throws core::WertFehler for a negative number of months, ArchivGesperrt
// while a fetch holds the folder, ArchivVerknuepfung (nothing removed) for a link in it.
std::vector<std::filesystem::path> aufraeumen(const std::filesystem::path& ordner, int monate,
                                              std::optional<core::Zeitpunkt> heute = std::nullopt);

}  // namespace nimbo
