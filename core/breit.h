// breit — UTF-8 text and Windows' UTF-16 text, converted at the system call only (Windows only).
// Invalid UTF-8 and lone surrogates become U+FFFD, as Windows' converters make them; a text
// whose validity matters is checked before (core::gueltiges_utf8). The system's own text for an
// error number comes from here too, in UTF-8 like every other reason a message names.
#pragma once
#ifdef _WIN32
#include <string>
#include <string_view>

namespace core {

std::wstring breit(std::string_view text);
std::string schmal(std::wstring_view text);

// The system's reason for an error number of GetLastError, in the user's language, without the
// line break and full stop it ends in ("Zugriff verweigert"); "Fehler " + the number when the
// system has no text for it. Never fails.
std::string systemtext(unsigned long fehlernummer);

}  // namespace core
#endif
