#include "core/befehlszeile.h"

namespace core {

void windows_argument_anhaengen(std::wstring& zeile, std::wstring_view argument) {
    if (!zeile.empty()) zeile += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        zeile += argument;
        return;
    }
    zeile += L'"';
    // Backslashes count only before a quote: there the reader halves them, elsewhere it keeps them.
    std::size_t schraege = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++schraege;
            continue;
        }
        zeile.append(c == L'"' ? 2 * schraege + 1 : schraege, L'\\');
        schraege = 0;
        zeile += c;
    }
    zeile.append(2 * schraege, L'\\');
    zeile += L'"';
}

}  // namespace core
