#include "core/umgebung.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "core/breit.h"
#endif

namespace core {

#ifdef _WIN32
std::optional<std::string> umgebung(const std::string& name) {
    std::wstring breit(name.begin(), name.end());   // variable names are ASCII
    const wchar_t* wert = ::_wgetenv(breit.c_str());
    if (!wert) return std::nullopt;
    return schmal(wert);
}
#else
std::optional<std::string> umgebung(const std::string& name) {
    const char* wert = std::getenv(name.c_str());
    if (!wert) return std::nullopt;
    return std::string(wert);
}
#endif

}  // namespace core
