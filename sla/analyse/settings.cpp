/*
 * Reads the two JSON files that steer the report and checks their shape. The settings stay one
 * parsed value: loading tests that the required keys are there, and later lookups either throw for
 * an absent key or fall back to a default. The holidays are turned at once into date ranges, one
 * set for all profiles and one per profile name. The check command loads the settings first and
 * then the optional holidays, so with two bad files the settings error is the one raised.
 */
#include "sla/analyse/settings.h"

#include <string>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/pfad.h"
#include "core/textform.h"

namespace sla {

namespace json = core::json;

namespace {

// Tests the kind before parsing, so that a number such as 20241224 is refused with the key's name
// and the value found.
core::Datum _datum_aus(const json::value& wert, std::string_view schluessel) {
    if (!wert.is_string())
        throw core::WertFehler("Feiertag: '" + std::string(schluessel) + "' muss ein Datum (JJJJ-MM-TT) sein, nicht " +
                               core::literal(wert) + ".");
    return core::datum_lesen(std::string_view(wert.get_string()));
}

// A null list gives an empty set, as if the key were absent. The parameter wo only names the place
// in messages, for instance "profile/Standard".
Tagesspannen _liste_lesen(const json::value& liste, std::string_view wo) {
    Tagesspannen daten;
    if (liste.is_null()) return daten;
    if (!liste.is_array())
        throw core::WertFehler("Feiertage: '" + std::string(wo) + "' muss eine Liste von Eintraegen sein.");
    for (const auto& eintrag : liste.get_array()) {
        if (!eintrag.is_object())
            throw core::WertFehler("Feiertage: Eintrag " + core::literal(eintrag) + " in '" + std::string(wo) +
                                   "' ist kein Objekt.");
        const auto& objekt = eintrag.get_object();
        const core::Datum von = _datum_aus(core::feld(objekt, "datum"), "datum");
        core::Datum bis = von;
        const json::value* bis_wert = core::feld_oder_null(objekt, "bis");
        // An absent, null or empty 'bis' leaves the single day set above.
        if (bis_wert && !bis_wert->is_null() && !(bis_wert->is_string() && bis_wert->get_string().empty()))
            bis = _datum_aus(*bis_wert, "bis");
        // Refused here because hinzufuegen() ignores a reversed range without a word, and the
        // holiday would be lost.
        if (bis < von) throw core::WertFehler("Feiertag " + core::literal(eintrag) + ": 'bis' liegt vor 'datum'.");
        daten.hinzufuegen(von, bis);
    }
    return daten;
}

}  // namespace

Settings Settings::load(const std::filesystem::path& pfad) {
    Settings settings(core::json_datei_lesen(pfad, core::GRENZE_HANDDATEI));
    for (std::string_view schluessel : PFLICHT_SCHLUESSEL)
        if (!settings.enthaelt(schluessel))
            throw core::WertFehler("Einstellungen: '" + std::string(schluessel) + "' fehlt.");
    return settings;
}

// False for each key when the top level is no object. A key whose value is null counts as present.
bool Settings::enthaelt(std::string_view schluessel) const {
    return _daten.is_object() && _daten.get_object().contains(schluessel);
}

// The reference points into _daten and lives as long as this object; a stored null is returned
// like any other value.
const json::value& Settings::operator[](std::string_view schluessel) const {
    if (_daten.is_object())
        if (const json::value* wert = _daten.get_object().if_contains(schluessel)) return *wert;
    throw core::SchluesselFehlt(std::string(schluessel));
}

// The default replaces an absent key, not a null value. The result is a copy, so callers that need
// a reference into it must keep it.
json::value Settings::get(std::string_view schluessel, json::value standard) const {
    if (_daten.is_object())
        if (const json::value* wert = _daten.get_object().if_contains(schluessel)) return *wert;
    return standard;
}

Feiertage lade_feiertage_json(const std::filesystem::path& pfad) {
    const json::value daten = core::json_datei_lesen(pfad, core::GRENZE_HANDDATEI);
    if (!daten.is_object())
        throw core::WertFehler("Feiertagsdatei " + core::pfad_text(pfad) + ": oberste Ebene muss ein JSON-Objekt sein.");
    const auto& objekt = daten.get_object();
    Feiertage feiertage;
    if (const json::value* alle = core::feld_oder_null(objekt, "alle")) feiertage.alle = _liste_lesen(*alle, "alle");
    if (const json::value* profile = core::feld_oder_null(objekt, "profile"); profile && !profile->is_null()) {
        if (!profile->is_object())
            throw core::WertFehler("Feiertage: 'profile' muss ein Objekt (Profilname -> Liste) sein.");
        for (const auto& paar : profile->get_object()) {
            const std::string name(paar.key());
            feiertage.profile[name] = _liste_lesen(paar.value(), "profile/" + name);
        }
    }
    return feiertage;
}

// Made absolute first, so the result no longer depends on the working directory: /opt/sla/app
// gives /opt/sla/settings.
std::filesystem::path settings_ordner(const std::filesystem::path& modul_pfad) {
    return std::filesystem::absolute(modul_pfad).parent_path() / "settings";
}

std::filesystem::path default_settings(const std::filesystem::path& modul_pfad) {
    return settings_ordner(modul_pfad) / "default.json";
}

std::vector<std::string> validate(const std::filesystem::path& settings_pfad,
                                  const std::optional<std::filesystem::path>& feiertage_pfad) {
    const Settings settings = Settings::load(settings_pfad);
    std::vector<std::string> zeilen;
    if (feiertage_pfad) {
        const Feiertage feiertage = lade_feiertage_json(*feiertage_pfad);
        std::int64_t profilbezogen = 0;
        // size() counts dates, not ranges: 24 to 26 December adds 3, and a date listed for two
        // profiles adds 2.
        for (const auto& [name, daten] : feiertage.profile) profilbezogen += daten.size();
        zeilen.push_back("Feiertage: " + std::to_string(feiertage.alle.size()) + " fuer alle Profile, " +
                         std::to_string(profilbezogen) + " profilbezogen");
    }
    const json::value version = settings.get("version");
    std::string version_text;
    // A string is printed without quotes, another kind as JSON text; an absent or null version
    // leaves the text empty.
    if (version.is_string())
        version_text = std::string(version.get_string());
    else if (!version.is_null())
        version_text = core::json_text(version);
    zeilen.push_back("Einstellungen " + version_text + " gueltig");
    return zeilen;
}

}  // namespace sla
