// zeit — instants and dates: naive UTC with microseconds, ISO 8601 reading, the suite's text forms.
// Reading failures throw core::WertFehler naming the text. Local wall-clock time is only used
// where a caller asks for it (lokal_jetzt).
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace core {

using Zeitpunkt = std::chrono::sys_time<std::chrono::microseconds>;   // naive UTC
using Dauer = std::chrono::microseconds;
using Datum = std::chrono::sys_days;

// Accepts "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DDTHH:MM:SS", with fractions of up to
// 9 digits (cut to microseconds), "T" or a blank between date and time, and a trailing "Z" or
// "±HH:MM"/"±HHMM" offset, which is applied so the result is UTC. Throws WertFehler otherwise.
Zeitpunkt iso_lesen(std::string_view text);
// nullopt instead of throwing.
std::optional<Zeitpunkt> iso_versuchen(std::string_view text);
// The forms other systems send besides: everything iso_versuchen reads, fractions of any length
// (.NET writes seven digits), a lower-case "t" and "z", and ISO 8601's basic form
// "YYYYMMDDTHHMMSS" or "YYYYMMDDTHHMM", with a fraction after the seconds and "Z"/"±HHMM"/
// "±HH:MM" as above. A basic date alone ("20240301") is refused: it reads as well as a number.
std::optional<Zeitpunkt> iso_weit_versuchen(std::string_view text);

// "YYYY-MM-DD" only; throws WertFehler otherwise.
Datum datum_lesen(std::string_view text);

std::string iso_text(Zeitpunkt t);        // "%Y-%m-%dT%H:%M:%S"
std::string minute_text(Zeitpunkt t);     // "YYYY-MM-DDTHH:MM"
std::string datum_text(Datum d);          // "YYYY-MM-DD"

Datum datum_von(Zeitpunkt t);             // the UTC date of an instant
Zeitpunkt jetzt_utc();
// The machine's local wall-clock time now, as a naive instant (for run times shown to people).
Zeitpunkt lokal_jetzt();

}  // namespace core
