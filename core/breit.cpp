/*
 * Converts between UTF-8 and UTF-16 in two passes: the first asks Windows for the length, the
 * second fills a string of exactly that size. If the first pass reports no length, the result is
 * an empty text and no error is raised. The system's error messages are fetched as UTF-16 and take
 * the same way back to UTF-8.
 */
#include "core/breit.h"

#ifdef _WIN32
#include <windows.h>

namespace core {

std::wstring breit(std::string_view text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

std::string schmal(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string systemtext(unsigned long fehlernummer) {
    wchar_t* puffer = nullptr;
    const DWORD laenge = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        fehlernummer, 0, reinterpret_cast<wchar_t*>(&puffer), 0, nullptr);
    std::wstring text;
    // FormatMessageW allocates this buffer itself, so it is released with LocalFree; null means it
    // found no text.
    if (puffer) {
        text.assign(puffer, laenge);
        ::LocalFree(puffer);
    }
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) return "Fehler " + std::to_string(fehlernummer);
    return schmal(text);
}

}  // namespace core
#endif
