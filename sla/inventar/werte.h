// werte — how the analysis reads the values of inventory rows and settings: texts, integers,
// numbers, lower-cased identifiers and timestamps. Pure functions; a value of the wrong form
// throws core::WertFehler naming it, a required member that is absent core::SchluesselFehlt.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/zeit.h"

namespace sla::werte {

// The value under a key of a row; null when the key is absent.
const core::json::value& wert(const core::json::object& zeile, std::string_view schluessel);
// The value under a key that a row must have.
const core::json::value& pflicht(const core::json::object& zeile, std::string_view schluessel);
// Text of a value; null is the empty text, other non-texts their text form.
std::string text(const core::json::value& v);
// The value's text when it is true, else the fallback.
std::string text_oder(const core::json::value& v, std::string_view sonst);
std::int64_t int_oder_0(const core::json::value& v);
// A number, or a text holding one.
double als_double(const core::json::value& v);
// Identifiers are compared without regard to case. Into `s`, whose memory is reused.
void id_klein_in(std::string& s, const core::json::value& v);
std::string id_klein(const core::json::value& v);
// A JSON object setting; an empty one for null.
const core::json::object& als_objekt(const core::json::value& v, std::string_view name);

}  // namespace sla::werte

namespace sla {

// Inventory timestamp: "Z" removed, first 19 characters, read as UTC. None for null or "";
// core::WertFehler for a text that does not parse.
std::optional<core::Zeitpunkt> parse_ts(const core::json::value& wert);

}  // namespace sla
