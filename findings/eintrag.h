// eintrag — typed access to the members of add-on result files for the adapters. A mandatory
// member that is missing throws core::SchluesselFehlt (message: the key in single quotes); a
// member of the wrong kind throws core::WertFehler naming the add-on and the key. Optional
// members that are missing or null read as empty. Nothing here writes or keeps state.
#pragma once
#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace befunde {

namespace json = boost::json;

// The value as an object; `wo` names it in the error ("Orsa: Eintrag von 'artifacts'").
const json::object& als_objekt(const json::value& wert, std::string_view wo);

// A mandatory list member.
const json::array& pflicht_liste(const json::object& objekt, std::string_view schluessel,
                                 std::string_view addon);
// An optional list member: empty when missing or null.
const json::array& liste(const json::object& objekt, std::string_view schluessel,
                         std::string_view addon);

// The member, or null when it is missing.
inline constexpr auto& wert = core::wert_oder_null;
// The member's text form, stripped; empty when missing or null.
std::string text(const json::object& objekt, std::string_view schluessel);
// A mandatory member's text form, stripped.
std::string pflicht_text(const json::object& objekt, std::string_view schluessel);
// A number (or a text holding a decimal number); `standard` when missing or null.
double zahl(const json::object& objekt, std::string_view schluessel, std::string_view addon,
            double standard = 0);
// A list of texts (each in its text form, empty ones dropped) or a single text as a list of one.
std::vector<std::string> texte(const json::object& objekt, std::string_view schluessel);
// true for true, non-zero numbers and non-empty texts other than "false"/"nein"/"0".
bool wahr(const json::object& objekt, std::string_view schluessel);

// Short German number text for people: whole values with thousands dots ("1.234"), others
// with one decimal and a decimal comma ("4,5").
std::string zahl_text_kurz(double zahl);
// The first code point in upper case, the rest unchanged ("archivieren" -> "Archivieren").
std::string gross_anfang(std::string_view text);
// "1 Befund", "3 Befunde", "kein Befund".
std::string anzahl_befunde(std::size_t anzahl);

}  // namespace befunde
