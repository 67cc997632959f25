#include "core/pfad.h"

#include <system_error>

#include "core/fehler.h"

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

}  // namespace core
