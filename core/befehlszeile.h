// befehlszeile — the command line a Windows child reads back as the argument vector it was
// given. CreateProcessW takes one text, and the child's C runtime (and PowerShell) split it
// again by the Microsoft rules; this is the one place that joins arguments for those rules.
// Pure text over wide characters, so it is tested on every system.
#pragma once
#include <string>
#include <string_view>

namespace core {

// Appends one argument to `zeile`, after a blank when `zeile` is not empty. An argument without
// blanks, tabs, line breaks or quotes stays as it is; any other, and the empty one, is quoted,
// with the backslashes before a quote or before the closing quote doubled and each quote escaped.
void windows_argument_anhaengen(std::wstring& zeile, std::wstring_view argument);

}  // namespace core
