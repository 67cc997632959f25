// breit — UTF-8 text and Windows' UTF-16 text, converted at the system call only (Windows only).
// Invalid UTF-8 and lone surrogates become U+FFFD, as Windows' converters make them; a text
// whose validity matters is checked before (core::gueltiges_utf8).
#pragma once
#ifdef _WIN32
#include <string>
#include <string_view>

namespace core {

std::wstring breit(std::string_view text);
std::string schmal(std::wstring_view text);

}  // namespace core
#endif
