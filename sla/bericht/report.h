// report — writes an analysis result into the output folder: results.json (indented by 2),
// befunde-sla.json (the findings file for the Matrix42 import, one line), sla-tickets.csv,
// sla-gruppen.csv, sla-befunde.csv and the self-contained HTML report sla-report.html.
// It adds no evaluation of its own: every number and text comes from the result's records;
// this module only selects, formats, escapes and cuts. Each file is replaced atomically once it
// is complete (core/datei.h); a failing write throws core::DateiFehler and leaves the files
// written before it in place. The writers use the threads of sla/parallel.h; their bytes do not
// depend on the number of threads.
#pragma once
#include <boost/json.hpp>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "sla/analyse/analyzer.h"

namespace sla {

// One finding row of the result (keys titel, objekt, ampel, bereich, begruendung, empfehlung)
// as a findings-file row through the shared row builder (befunde::row, which holds the field
// limits): the seven ZELTA_ keys in file order, every value text, trimmed and cut to its limit;
// the colour as German word, "Grau" for a value that is no colour key.
boost::json::object zelta_row(const boost::json::object& befund);

// The same from a finding record.
boost::json::object zelta_row(const Befund& befund);

// The writers, in the order of the files above.
void write_json(const Result& ergebnis, const std::filesystem::path& datei);
void write_befunde(const Result& ergebnis, const std::filesystem::path& datei);
void write_csv(const Result& ergebnis, const std::filesystem::path& ordner);
void write_html(const Result& ergebnis, const std::filesystem::path& datei,
                std::string_view kunde = "");

// All six files of one result into `ordner`, written side by side, each in one pass; the bytes
// are those of the single writers. The tickets' texts are made and written block by block, so
// neither results.json nor the ticket table is ever held whole.
void write_all(const Result& ergebnis, const std::filesystem::path& ordner, std::string_view kunde = "");

// The file contents themselves, as the writers store them.
std::string befunde_text(const Result& ergebnis);
std::string tickets_csv_text(const Result& ergebnis);
std::string gruppen_csv_text(const Result& ergebnis);
std::string befunde_csv_text(const Result& ergebnis);
std::string html_text(const Result& ergebnis, std::string_view kunde = "");

}  // namespace sla
