// karte — which Matrix42 data definition and which of its fields each table and column of an SLA
// inventory is read from over the API. One table in the code (STANDARD_KARTE, in the order of the
// inventory's tables); a tenant whose names differ is read with the settings entry `api_karte`,
// which replaces a table's data definition or single columns' fields without a rebuild:
//   "api_karte": {"tickets": {"dd": "SPSActivityClassBase", "spalten": {"Team": "Abteilung"}}}
// The map in use is written into the fetched inventory's `meta`, so a kept inventory says where
// every column came from. Pure data and its checks; failures are core::WertFehler.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace sla {

// One column: the inventory's field, read from the data definition's field `quelle`.
struct Spalte {
    std::string feld;
    std::string quelle;
};

struct Tabellenquelle {
    std::string tabelle;   // "profiles", "tickets", ...
    std::string dd;        // the data definition
    std::vector<Spalte> spalten;
};

using Karte = std::vector<Tabellenquelle>;

// The map for a Matrix42 tenant with the standard data model.
const Karte& standard_karte();

// The standard map with the settings entry laid over it: null keeps the standard. An entry that
// is no object, an unknown table, a data definition or field that is no text, throws WertFehler
// naming `api_karte` and the place.
Karte karte_aus(const core::json::value& eintrag);

// The table's entry; throws WertFehler when the map has none.
const Tabellenquelle& tabelle(const Karte& karte, std::string_view name);
// The field a column is read from, empty when the table has no such column.
std::string quelle_von(const Tabellenquelle& t, std::string_view feld);

// The `columns` text of a request: "<quelle> AS <feld>, ...", names with a "-" in brackets.
std::string spaltenliste(const Tabellenquelle& t);
// A field name as a filter names it (in brackets when it holds a "-").
std::string feldname(std::string_view quelle);

// {table: {"dd": ..., "spalten": {feld: quelle, ...}}, ...} in the map's order.
core::json::object karte_json(const Karte& karte);

}  // namespace sla
