// quelle — where the SLA inventory comes from, and its structural check. An inventory is one JSON
// object of tables (lists of row objects); the check makes sure every required table and every
// required field of each row is present (values may be null) and turns a table given as a single
// object into a list of that one row. A file is read in one pass (sla/inventar/inventar_leser.h) into the
// records of sla/inventar/inventar.h; their conversion errors wait for the analysis.
// The api source fetches the inventory of a Matrix42 tenant (sla/cloud/abruf.h) through a fetch
// the command line builds, keeps it in the file that `ziel` names, written whole, and reads that
// file back like the datei source: evaluating the kept file later gives the same result.
// Failures: core::DateiFehlt (missing file), core::WertFehler (bad UTF-8 or JSON, structural
// faults, unknown source, api without a fetch), core::DateiFehler (the kept file not writable),
// and whatever the fetch throws.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "sla/inventar/inventar.h"

namespace sla {

struct Tabelle {
    std::string_view name;
    std::vector<std::string_view> felder;   // required in every row, in the order they are named
};

// Required tables in the order they are checked.
extern const std::vector<Tabelle> TABELLEN;
// Optional tables, normalised like the required ones when present.
extern const std::vector<std::string_view> OPTIONAL;
// Which Matrix42 classes and fields each table comes from (documentation, takes part in no check).
extern const std::vector<std::pair<std::string_view, std::string_view>> FELDER;

// Where an inventory comes from: the file the scanner wrote, or a Matrix42 tenant's API.
enum class Quellart { datei, api };
// Source name → kind, in the order of the `--quelle` choices.
extern const std::vector<std::pair<std::string_view, Quellart>> QUELLEN;
// The kind's name: "datei" or "api".
std::string_view quellart_text(Quellart art);
// The kind a name stands for, exactly as written; any other name throws WertFehler
// "Unbekannte Quelle '<name>' (moeglich: datei, api).".
Quellart quellart_lesen(std::string_view name);

// The fetch of the api source: the tenant's inventory as one JSON object of tables.
using Abruf = std::function<core::json::object()>;

// Loads through the source of that kind: datei reads the file `ziel` names (UTF-8), api fetches
// through `abruf` and keeps the inventory in that file (aus_api).
Inventar laden(Quellart quelle, const std::string& ziel, const Abruf& abruf = {});
// The same for a source given by its name, read by quellart_lesen.
Inventar laden(std::string_view quelle, const std::string& ziel, const Abruf& abruf = {});
// Reads an inventory file (byte-order mark allowed) and checks it.
Inventar aus_datei(const std::filesystem::path& pfad);
// Fetches, checks the fetched inventory, writes it to `ziel` (temporary file and rename, so an
// earlier file stays whole until the new one is complete) and returns aus_datei of it. Nothing is
// written when the fetch or the check fails. Without a fetch: WertFehler.
Inventar aus_api(const std::string& ziel, const Abruf& abruf);
// Checks the structure of an inventory given as a JSON value and normalises single-object
// tables; stops at the first fault.
core::json::object pruefen(core::json::value inventar);

}  // namespace sla
