// importer — findings files into Matrix42: every finding not stored yet becomes one object of the
// custom configuration item ZELTA_tarvik, created through the API source. A finding counts as
// stored when its add-on, object, area and reason match a stored one or one met earlier in the
// same input (case and surrounding white space ignored), so running an import twice creates
// nothing the second time.
// Reading a file or the stored findings fails with the error of the file (core kinds) or of the
// source (QuelleFehler) before anything is created. Creation errors are collected per row; only
// five failures before any success stop the run early. Nothing else is caught.
#pragma once
#include <array>
#include <boost/json.hpp>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimbo/verbindung/quelle.h"

namespace nimbo::importer {

inline constexpr std::string_view CI = "ZELTA_tarvik";
inline constexpr std::string_view F_KLASSE = "ZELTA_tarvikClass";
inline constexpr std::string_view F_BEFUND = "ZELTA_tarvikBefund";

// The seven fields of a finding (ZELTA_Titel ... ZELTA_Empfehlung), every value a text, in the
// order of the findings row.
using Importzeile = boost::json::object;
// Add-on, object, area and reason, trimmed and in lower case.
using Schluessel = std::array<std::string, 4>;

struct Ergebnis {
    std::size_t gesamt = 0;
    std::size_t vorhanden = 0;
    std::size_t neu = 0;
    std::size_t angelegt = 0;
    std::vector<std::string> fehler;
    bool geschrieben = false;
};

using ImportFortschritt = std::function<void(const std::string& text)>;

// The rows of the files in file and row order. A file holds a list of rows or an object whose
// member `befunde` lists them. Unreadable or malformed files throw (DateiFehlt, WertFehler).
std::vector<Importzeile> laden(const std::vector<std::filesystem::path>& dateien);

// One file row normalised: full name before short key, traffic-light words translated (any
// letter case), texts trimmed and clipped to the field's limit.
Importzeile zeile(const boost::json::object& r);

// The object body: the title under ZELTA_tarvikClass, the other six under ZELTA_tarvikBefund.
boost::json::object koerper(const Importzeile& r);

// The duplicate key of a row (stored object or import row).
Schluessel schluessel(const boost::json::object& r);

// The "ZELTA_AddOn IN (...)" filter for the names (sorted, deduplicated, quotes doubled);
// empty for no names.
std::string addon_filter(const std::vector<std::string>& addons);

// Duplicate keys of the findings stored for these add-ons. Source errors pass through.
std::set<Schluessel> vorhandene(Quelle& quelle, const std::vector<std::string>& addons);

// Counts the rows against the stored findings and, with `schreiben`, creates the new ones.
// `fortschritt` hears "<n> / <new rows>" after every 50th new row. Once one object is created,
// the rest go out `gleichzeitig` at once, through side sources of `quelle` (Quelle::nebenquelle),
// when it has them; the counts, the errors (in row order) and the progress texts (in order) are
// those of one after the other.
Ergebnis importieren(Quelle& quelle, const std::vector<Importzeile>& rows, bool schreiben = false,
                     const ImportFortschritt& fortschritt = {}, std::size_t gleichzeitig = 1);

}  // namespace nimbo::importer
