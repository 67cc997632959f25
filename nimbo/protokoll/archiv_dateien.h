// archiv_dateien — the files of one source folder of the archive: the month files
// `YYYY-MM.jsonl` (one {"e": event, "roh": raw row} a line, the month of the event's time) and
// the key file `schluessel.txt` (the identity key of every row archived, one a line). Both only
// grow by appends, made through an Anhaenger; nothing here takes the archive's lock or looks
// for links: the archive's front does that before it calls in.
// A last line without its line break is whole (JSON for a month line, a key's form for a key)
// or the rest of an interrupted append; before more is appended the first kind gets its line
// break and the second is cut. Whole month lines whose keys an interruption kept out of the key
// file are taken back from the month files.
// Failures: core::DateiFehler for a file that cannot be read, cut or written (the Anhaenger's
// own failures pass through).
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "nimbo/ereignis/ereignis.h"

namespace nimbo {

inline constexpr std::string_view SCHLUESSEL_DATEI = "schluessel.txt";

// How a fetch appends text to a month file or key file of the archive.
using Anhaenger = std::function<void(const std::filesystem::path&, std::string_view)>;

// Whether a file is one of the archive's month files, named "YYYY-MM.jsonl" as a fetch names
// them. Anything else in a source folder (notes, a copy "2026-10 kopie.jsonl", a backup
// "2026-10.jsonl.bak.jsonl") belongs to whoever put it there: it is neither read, nor taken as
// a source of keys, nor removed by the retention.
bool ist_monatsdatei(const std::filesystem::path& pfad);
// The month file of `monat` ("YYYY-MM") in source folder `unter`.
std::filesystem::path monatsdatei(const std::filesystem::path& unter, std::string_view monat);
// The month files of one source folder, appended to `dateien` in no particular order.
void monate_von(const std::filesystem::path& unter, std::vector<std::filesystem::path>& dateien);
// Month files of the archive ("*/YYYY-MM.jsonl", folders starting with a dot left out), in
// path order; none when `ordner` is no folder.
std::vector<std::filesystem::path> monatsdateien(const std::filesystem::path& ordner);

// The identity of one archived row: a row without its own time is archived once; a row with a
// time again whenever that time changes (a connector's next run).
std::string identitaet(const Ereignis& e);

// The month line of `e`, without its line break; `e.roh` moves into it.
std::string archivzeile(Ereignis& e);

// The keys of a key file; none when it does not exist.
std::unordered_set<std::string> bekannte_schluessel(const std::filesystem::path& pfad);

// Before text is appended to a month file or a key file: its last line gets its line break or
// is cut (see above).
void monatsende_sichern(const std::filesystem::path& pfad, const Anhaenger& anhaengen);
void schluesselende_sichern(const std::filesystem::path& pfad, const Anhaenger& anhaengen);

// Appends to the key file of source folder `unter` the keys of whole month lines that are not
// in `bekannt`, and adds them to it.
void schluessel_nachtragen(const std::filesystem::path& unter, std::unordered_set<std::string>& bekannt,
                           const Anhaenger& anhaengen);

}  // namespace nimbo
