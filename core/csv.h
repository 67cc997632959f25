// csv — the suite's CSV form: UTF-8 with byte-order mark, ";" separator, CR LF line ends;
// only cells holding ";", a quote, CR or LF are quoted, inner quotes doubled.
// Every cell is written safe for spreadsheet programs: its text is made valid UTF-8 without NUL
// (core::ausgabe_text), and a cell that would begin a formula ("=", "+", "-", "@", tab, CR)
// gets a leading apostrophe, so that outside texts (ticket subjects, team names, journal texts)
// show as the text they are. A cell that is a plain decimal number ("-45,0", "-3", "-1.5e-05")
// is a value and stays as it is: writers pass numbers and times as their text and mark nothing;
// they must not write a number with a leading "+". Writers that trim texts trim before passing
// the cell, so the rule sees what the file holds.
// The reader takes ";"-separated UTF-8 with optional byte-order mark and a header line, quoted
// cells with doubled quotes and line breaks inside quotes; malformed quoting throws WertFehler.
#pragma once
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

using CsvZeile = std::vector<std::string>;

std::string csv_zelle(std::string_view zelle);
// The byte-order mark every file of this form starts with.
inline constexpr std::string_view CSV_BOM = "\xEF\xBB\xBF";
// Appends one row to `aus` exactly as csv_text writes it (cells joined by ";", then CR LF), for
// tables too large to hold as rows of strings first.
void csv_zeile_anhaengen(std::string& aus, std::span<const std::string_view> zellen);
// The whole file content: byte-order mark, then every row followed by CR LF.
std::string csv_text(const std::vector<CsvZeile>& zeilen);
void csv_schreiben(const std::filesystem::path& pfad, const std::vector<CsvZeile>& zeilen);

struct CsvTabelle {
    CsvZeile kopf;
    std::vector<CsvZeile> zeilen;   // as read, not padded to the header's width
};
CsvTabelle csv_lesen(std::string_view text);

}  // namespace core
