// archiv_zeile — one line of a month file back into its event. A line is {"e": event, "roh": raw
// row}; reading takes the event and leaves the raw row behind. Lines in the plain form the
// archive writes are read straight into the event without building the line's JSON value; any
// other line goes through the general JSON reader, which gives the same event or the error.
// One Zeilenleser serves one thread; it keeps its parser's memory from line to line.
// Failures: core::WertFehler for a line that is no valid JSON or holds no archived event.
#pragma once
#include <boost/json.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "nimbo/ereignis/ereignis.h"

namespace nimbo {

// A line that holds nothing but white space (or nothing) holds no event.
bool nur_leerraum(std::string_view zeile);

// The member `e` of a month line's JSON value; none when the line holds no archived event.
const boost::json::object* archiviertes_ereignis(const boost::json::value& zeile);

class Zeilenleser {
public:
    Zeilenleser();
    ~Zeilenleser();
    Zeilenleser(const Zeilenleser&) = delete;
    Zeilenleser& operator=(const Zeilenleser&) = delete;

    // One line that is not blank into `ziel`, a default-constructed event. True when the event is
    // kept: its `zeit` (empty when unset) is not before `grenze` (empty: no limit). A line that
    // is no JSON is left out when it is `offen` (the last of its file, without a line break: being
    // appended, or cut by an interrupted fetch that archives its row again). Error messages name
    // `datei` and the line number that `zeilennummer` gives. When false is returned, `ziel` holds
    // an unspecified event.
    bool lesen(std::string_view zeile, bool offen, std::string_view grenze, std::string_view datei,
               const std::function<std::size_t()>& zeilennummer, Ereignis& ziel);

private:
    class Parser;
    std::unique_ptr<Parser> parser_;
};

}  // namespace nimbo
