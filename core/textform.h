// textform — the text form of a value, as texts built from data show it to people.
// true -> True, false -> False, null -> None, integers in decimal, doubles as zahl_text,
// texts as they are at the top level; lists and maps as literals with texts in single quotes:
// {'datum': '2025-12-26', 'bis': '2025-12-25'}, [1, 'a', None]. Inside literals a text holding a
// single quote and no double quote is written in double quotes; otherwise ' and \ are escaped.
// text_von is the form of a record's member, where absent and null show nothing. Pure functions.
#pragma once
#include <boost/json.hpp>
#include <string>
#include <string_view>

namespace core {

std::string textform(const boost::json::value& wert);
// The same for a value that may be absent (nullptr), which has the form of null: None.
std::string textform(const boost::json::value* wert);
// The literal form also for a top-level text: 'abc'.
std::string literal(const boost::json::value& wert);

// The text a record's member shows to people, where absent and null both mean nothing to show:
// the empty text for those, else the textform ("abc" as it is, 42, True, [1, 'a']).
std::string text_von(const boost::json::value& wert);
std::string text_von(const boost::json::value* wert);   // nullptr: absent
std::string text_von(const boost::json::object& objekt, std::string_view schluessel);

}  // namespace core
