// bericht — writes the outputs of one log evaluation into an output folder: ergebnis.json (the
// whole result with the run data), befunde-nimbo.json (the findings for the merger and the
// import), ereignisse.csv (every entry, for spreadsheets) and log-bericht.html (the self-contained
// page for people, naming the program version of nimbo/version.h). It adds no evaluation of its own: every
// number and text comes from the result and the entries; this module only selects, orders,
// formats and escapes, through the core writers. The event table is made in pieces on up to
// eight threads and written while it is made, and the other three files are made on one more
// thread meanwhile; the threads only read the result and the entries, and the bytes are the same
// for any number of threads. Every file replaces its predecessor atomically; a failing write
// throws core::DateiFehler and leaves the files written before it in place.
#pragma once
#include <boost/json.hpp>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "findings/ampel.h"
#include "nimbo/auswertung/auswertung.h"
#include "nimbo/ereignis/ereignis.h"

namespace nimbo {

struct Berichtsdateien {
    std::filesystem::path html;      // log-bericht.html
    std::filesystem::path csv;       // ereignisse.csv
    std::filesystem::path json;      // ergebnis.json
    std::filesystem::path befunde;   // befunde-nimbo.json
};

namespace bericht {

// The page colour of each traffic-light colour; its label is befunde::wort.
struct Ampelfarbe {
    befunde::Ampel ampel;
    std::string_view farbe;
};
inline constexpr Ampelfarbe AMPELFARBEN[] = {{befunde::Ampel::rot, "#c5221f"},
                                             {befunde::Ampel::gelb, "#e37400"},
                                             {befunde::Ampel::grau, "#5f6368"},
                                             {befunde::Ampel::gruen, "#188038"}};

struct Stufenfarbe {
    std::string_view stufe;
    std::string_view farbe;
};
inline constexpr Stufenfarbe STUFENFARBEN[] = {
    {STUFE_FEHLER, "#c5221f"}, {STUFE_WARNUNG, "#e37400"}, {STUFE_INFO, "#9aa0a6"}};

inline constexpr std::string_view CSV_SPALTEN[] = {"zeit", "zeit_geschaetzt", "stufe", "quelle", "art",
                                                   "text", "objekt", "wer", "ip", "id"};

// `meta`: the run metadata; the page shows its `kunde` (may be missing or empty), `quelle` and
// `erstellt`, and ergebnis.json holds it unchanged. The folder is created with its parents.
// Files are written in the order ergebnis.json, befunde-nimbo.json, ereignisse.csv, log-bericht.html.
Berichtsdateien schreiben(const Auswertungsergebnis& erg, const std::vector<Ereignis>& ereignisse,
                          const boost::json::object& meta, const std::filesystem::path& ordner);
// The same with the entries already in time order (auswertung::nach_zeit), which the caller
// made once for the evaluation as well.
Berichtsdateien schreiben_nach_zeit(const Auswertungsergebnis& erg, const std::vector<const Ereignis*>& nach_zeit,
                          const boost::json::object& meta, const std::filesystem::path& ordner);

// The contents of the four files as `schreiben` stores them.
std::string ergebnis_text(const Auswertungsergebnis& erg, const boost::json::object& meta);
std::string befunde_text(const Auswertungsergebnis& erg);
std::string ereignisse_csv(const std::vector<Ereignis>& ereignisse);
std::string html(const Auswertungsergebnis& erg, const boost::json::object& meta);

}  // namespace bericht
}  // namespace nimbo
