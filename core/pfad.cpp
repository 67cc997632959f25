/*
 * Converts between UTF-8 text and filesystem paths, makes paths absolute and decides whether two
 * of them name one file. Text passes through char8_t in both directions, so the narrow code page
 * plays no part. The comparison works on the absolute forms and asks the file system when their
 * spellings differ.
 */
#include "core/pfad.h"

#include <optional>
#include <system_error>
#include <utility>

#include "core/betriebssystem.h"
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

namespace {

bool trenner(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::size_t wurzel_laenge(std::wstring_view p) {
    if (p.size() >= 3 && p[1] == L':' && trenner(p[2])) return 3;
    if (p.size() < 2 || !trenner(p[0]) || !trenner(p[1])) return 0;
    std::size_t pos = 2, teile = 2;   // server and share
    if (p.size() >= 4 && (p[2] == L'?' || p[2] == L'.') && trenner(p[3])) {
        pos = 4;
        // Setting bit 0x20 folds ASCII capitals to small letters, so UNC and unc both match.
        const bool unc = p.size() >= 8 && (p[4] | 0x20) == L'u' && (p[5] | 0x20) == L'n' && (p[6] | 0x20) == L'c' &&
                         trenner(p[7]);
        if (unc) pos = 8;
        else teile = 1;   // a drive or a volume
    }
    // Each round skips one name and the separator after it: \\server\share\x starts at 2, reaches
    // 9, then 15.
    for (; teile > 0 && pos < p.size(); --teile) {
        while (pos < p.size() && !trenner(p[pos])) ++pos;
        if (pos < p.size()) ++pos;
    }
    return pos;
}

fs::path absoluter_pfad(const fs::path& pfad) {
    std::string grund;
    std::optional<fs::path> voll = betriebssystem::voller_pfad(pfad, grund);
    if (!voll) throw DateiFehler("Pfad kann nicht bestimmt werden: " + pfad_text(pfad) + " (" + grund + ")");
    return std::move(*voll);
}

bool gleiche_datei(const fs::path& a, const fs::path& b) {
    const fs::path x = absoluter_pfad(a), y = absoluter_pfad(b);
    if (betriebssystem::gleich_geschrieben(x, y)) return true;
    std::error_code ec;
    // Two missing files set ec, which gives false instead of an exception.
    return fs::equivalent(x, y, ec) && !ec;
}

}  // namespace core
