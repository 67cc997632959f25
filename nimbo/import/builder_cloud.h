// builder_cloud — portal dashboard layouts that show the imported findings (ZELTA_tarvikBefund
// objects) as pie charts through a data-definition query instead of SQL data sources, so they
// work in the cloud edition; and a read-only check of what the portal already has.
// The layouts are plain data: nothing here writes to the portal. Every node and data source gets
// a fresh random identifier from the system's secure random source (core::NichtVerfuegbar when
// it fails), so two exports differ in their ids only. The layout functions take their inputs as
// given, without validation. `pruefen` lets the source's errors pass unchanged.
#pragma once
#include <array>
#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "findings/ampel.h"
#include "nimbo/verbindung/quelle.h"

namespace nimbo::builder_cloud {

inline constexpr std::array<std::string_view, 11> ADDONS{
    "Orsa", "Kelmar", "Nivora", "Pandrix", "Solvane", "Trivel", "Quendra", "Zerrin", "Halvik", "SLA-Bericht",
    "Log-Auswertung"};
// The data-model class of the findings objects.
inline constexpr std::string_view T = "ZELTA_tarvikBefund";
// The data query that lists the findings.
inline constexpr std::string_view DETAILS_QUERY = "Tarvik Befund";
// The filter the check reads the data queries with: the suite's own ones and the details query.
inline constexpr std::string_view ABFRAGEN_FILTER = "Name LIKE 'tarvik %' OR Name = 'Tarvik Befund'";
// The traffic-light colours in the fixed order of the charts, which show them by their words.
inline constexpr std::array<befunde::Ampel, 4> AMPEL_FOLGE{befunde::Ampel::gruen, befunde::Ampel::gelb,
                                                          befunde::Ampel::rot, befunde::Ampel::grau};

// One chart: its title and the field it counts.
using Diagramm = std::pair<std::string, std::string>;
// Page name to its charts, in page order.
using Seitendefinitionen = std::vector<std::pair<std::string, std::vector<Diagramm>>>;

// The twelve entry pages: "tarvik Dashboard" first, then "tarvik " + each add-on.
Seitendefinitionen page_defs();

// The portal script that turns the findings query's rows (its parameter r) into chart points
// {Count, <feld>}: for the traffic light the four colours in fixed order, else by falling count.
std::string agg_ausdruck(const std::string& feld);

// Parts of a page, exposed for their tests.
namespace detail {

// A layout node {Name, ControlName, Type, Items, Id, Properties}; `props` in its order, then
// the property "name".
boost::json::object layout_knoten(const std::string& name, const std::string& control, int typ,
                                  const boost::json::object& props = {}, const boost::json::array& items = {});

// A fresh random (version 4) UUID, lower case with hyphens.
std::string neue_guid();

}  // namespace detail

// One page: {content, dme}, both compact JSON texts. `addon` absent for the overall page.
boost::json::object page(const std::vector<Diagramm>& charts, const std::optional<std::string>& addon,
                         const std::string& details_oid, const std::string& nav_alle);

// Page name to page(...) for every entry page, in page order.
boost::json::object alle_seiten(const std::string& details_oid, const std::string& nav_alle);

// The script's counting done locally: one {<feld>: key, Count: n} per key.
boost::json::array zaehlen(const Zeilen& rows, const std::string& feld);

// What the portal has: `details` ({id, oid, typ, dd} or null), `sql_quellen` (names),
// `seiten` (entry page name to {id, template}) and `fehlt` (texts).
struct Pruefung {
    boost::json::value details;
    std::vector<std::string> sql_quellen;
    boost::json::object seiten;
    std::vector<std::string> fehlt;
};
Pruefung pruefen(Quelle& quelle);

// The check as the command line reports it: the details query, the entry pages found of all,
// the SQL sources when there are any, then one line per missing object.
std::vector<std::string> bericht(const Pruefung& p);

// The "Name IN (...)" filter of the entry pages, every name quoted with inner quotes doubled.
std::string seiten_filter(const std::vector<std::string>& namen);

}  // namespace nimbo::builder_cloud
