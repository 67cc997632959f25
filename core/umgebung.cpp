#include "core/umgebung.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace core {

#ifdef _WIN32
std::optional<std::string> umgebung(const std::string& name) {
    std::wstring breit(name.begin(), name.end());   // variable names are ASCII
    const wchar_t* wert = ::_wgetenv(breit.c_str());
    if (!wert) return std::nullopt;
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wert, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wert, -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}
#else
std::optional<std::string> umgebung(const std::string& name) {
    const char* wert = std::getenv(name.c_str());
    if (!wert) return std::nullopt;
    return std::string(wert);
}
#endif

}  // namespace core
