// report — writes an analysis result into the output folder: results.json (indented by 2),
// befunde-sla.json (the findings file for the Matrix42 import, one line), sla-tickets.csv,
// sla-gruppen.csv, sla-befunde.csv and the self-contained HTML report sla-report.html.
// It adds no evaluation of its own: every number and text comes from the result, which the
// writers read in the structure of Result::to_dict; this module only selects, formats, escapes
// and cuts. Each writer replaces its file atomically (core/datei.h); a failing write throws
// core::DateiFehler and leaves the files written before it in place.
#pragma once
#include <boost/json.hpp>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "sla/analyzer.h"

namespace sla {

// One finding row of the result (keys titel, objekt, ampel, bereich, begruendung, empfehlung)
// as a findings-file row through the shared row builder (befunde::row, which holds the field
// limits): the seven ZELTA_ keys in file order, every value text, trimmed and cut to its limit;
// the colour as German word, "Grau" for a value that is no colour key.
boost::json::object zelta_row(const boost::json::object& befund);

// The writers, in the order the command line calls them. `daten` is Result::to_dict(true); the
// overloads taking a Result convert it themselves, so a caller writing all files converts once.
void write_json(const boost::json::object& daten, const std::filesystem::path& datei);
void write_befunde(const boost::json::object& daten, const std::filesystem::path& datei);
void write_csv(const boost::json::object& daten, const std::filesystem::path& ordner);
void write_html(const boost::json::object& daten, const std::filesystem::path& datei,
                std::string_view kunde = "");

void write_json(const Result& ergebnis, const std::filesystem::path& datei);
void write_befunde(const Result& ergebnis, const std::filesystem::path& datei);
void write_csv(const Result& ergebnis, const std::filesystem::path& ordner);
void write_html(const Result& ergebnis, const std::filesystem::path& datei,
                std::string_view kunde = "");

// All six files of one result into `ordner`, in the order above and with the bytes the writers
// give for Result::to_dict(true). Each ticket is converted on its own and written at once, so the
// tickets are never held as one tree, which for a large inventory would cost more time and
// memory than the analysis.
void write_all(const Result& ergebnis, const std::filesystem::path& ordner, std::string_view kunde = "");

// The file contents themselves, as the writers store them.
std::string befunde_text(const boost::json::object& daten);
std::string tickets_csv_text(const boost::json::object& daten);
std::string gruppen_csv_text(const boost::json::object& daten);
std::string befunde_csv_text(const boost::json::object& daten);
std::string html_text(const boost::json::object& daten, std::string_view kunde = "");

}  // namespace sla
