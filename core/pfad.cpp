#include "core/pfad.h"

#include <system_error>

#include "core/fehler.h"
#include "core/text.h"

namespace core {

namespace fs = std::filesystem;

fs::path pfad_aus_text(std::string_view text) {
    if (text.empty()) return fs::path(".");
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string pfad_text(const fs::path& pfad) {
    const std::u8string t = pfad.u8string();
    return std::string(t.begin(), t.end());
}

fs::path absoluter_pfad(const fs::path& pfad) {
    std::error_code ec;
    fs::path p = fs::absolute(pfad.empty() ? fs::path(".") : pfad, ec);
    if (ec) throw DateiFehler("Pfad kann nicht bestimmt werden: " + pfad_text(pfad) + " (" + ec.message() + ")");
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

bool gleiche_datei(const fs::path& a, const fs::path& b) {
    const fs::path x = absoluter_pfad(a), y = absoluter_pfad(b);
#ifdef _WIN32
    if (klein(pfad_text(x)) == klein(pfad_text(y))) return true;
#else
    if (x == y) return true;
#endif
    std::error_code ec;
    return fs::equivalent(x, y, ec) && !ec;
}

}  // namespace core
