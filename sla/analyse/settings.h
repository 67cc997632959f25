// settings — the settings file and the holidays file of the SLA report, and the checks of
// `sla validate`. Loading only checks that the required keys exist; every value is converted,
// and defaulted, where the analysis uses it. Failures throw core errors with the user's message:
// DateiFehlt for a missing file, WertFehler for bad UTF-8, JSON or dates and for a missing
// required settings key, SchluesselFehlt for item access to an absent key.
#pragma once
#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/zeit.h"
#include "sla/analyse/tagesspannen.h"

namespace sla {

// Keys a settings file must have, in the order they are checked.
inline constexpr std::string_view PFLICHT_SCHLUESSEL[] = {"ampel", "reaktion_aktionen", "pause_ende_aktionen",
                                                          "ticket_typen", "prioritaeten"};

// Defaults of the optional settings, for a file that does not name them.
inline constexpr std::int64_t STANDARD_PAUSE_AKTION = 5;
inline constexpr std::int64_t STANDARD_TOLERANZ_MINUTEN = 2;
inline constexpr std::int64_t STANDARD_AUSREISSER_FAKTOR = 3;
inline constexpr std::int64_t STANDARD_AUSREISSER_MAX = 25;
inline constexpr std::int64_t STANDARD_MIN_GEMESSEN = 3;   // in `ampel`
inline constexpr bool STANDARD_FEIERTAGE_AUS_DB = true;

// The parsed settings object, held unchanged.
class Settings {
public:
    explicit Settings(core::json::value daten) : _daten(std::move(daten)) {}

    // Reads the file (byte-order mark allowed); throws WertFehler "Einstellungen: '<key>' fehlt."
    // for the first required key that is absent (a top level that is no object lacks them all).
    static Settings load(const std::filesystem::path& pfad);

    // The value under key; throws core::SchluesselFehlt ('key') when absent.
    const core::json::value& operator[](std::string_view schluessel) const;
    // The value under key, or the default (null when omitted) when absent.
    core::json::value get(std::string_view schluessel, core::json::value standard = nullptr) const;
    bool enthaelt(std::string_view schluessel) const;

    // The optional values as the file gives them, else their default. They are converted where
    // the analysis uses them, so a value of the wrong kind fails there.
    core::json::value pause_aktion() const { return get("pause_aktion", STANDARD_PAUSE_AKTION); }
    core::json::value toleranz_minuten() const { return get("toleranz_minuten", STANDARD_TOLERANZ_MINUTEN); }
    core::json::value ausreisser_faktor() const { return get("ausreisser_faktor", STANDARD_AUSREISSER_FAKTOR); }
    core::json::value ausreisser_max() const { return get("ausreisser_max", STANDARD_AUSREISSER_MAX); }
    core::json::value feiertage_aus_db() const { return get("feiertage_aus_db", STANDARD_FEIERTAGE_AUS_DB); }

    const core::json::value& daten() const { return _daten; }

private:
    core::json::value _daten;
};

// Extra holidays: local dates for every profile and per profile name (matched exactly).
struct Feiertage {
    Tagesspannen alle;
    std::map<std::string, Tagesspannen> profile;
};

// Reads a holidays file; ranges with `bis` stay ranges, duplicates and overlaps collapse. Throws WertFehler
// for a bad date, a `bis` before `datum` or a malformed structure, SchluesselFehlt ('datum')
// for an entry without a date.
Feiertage lade_feiertage_json(const std::filesystem::path& pfad);

// The folder `settings` next to the application module, and its `default.json` as an absolute
// path; the caller fixes it once when the program starts.
std::filesystem::path settings_ordner(const std::filesystem::path& modul_pfad);
std::filesystem::path default_settings(const std::filesystem::path& modul_pfad);

// The checks of `sla validate`: loads the settings and, when given, the holidays file, and
// returns the lines to print, in order (not yet folded to ASCII). Throws like the loaders.
std::vector<std::string> validate(const std::filesystem::path& settings_pfad,
                                  const std::optional<std::filesystem::path>& feiertage_pfad);

}  // namespace sla
