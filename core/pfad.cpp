#include "core/pfad.h"

#include <system_error>

#include "core/fehler.h"
#include "core/text.h"

#ifdef _WIN32
#include <windows.h>

#include "core/breit.h"
#endif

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

#ifdef _WIN32
namespace {

bool trenner(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::size_t wurzel_laenge(std::wstring_view p) {
    if (p.size() >= 3 && p[1] == L':' && trenner(p[2])) return 3;
    if (p.size() < 2 || !trenner(p[0]) || !trenner(p[1])) return 0;
    std::size_t pos = 2, teile = 2;   // server and share
    if (p.size() >= 4 && (p[2] == L'?' || p[2] == L'.') && trenner(p[3])) {
        pos = 4;
        const bool unc = p.size() >= 8 && (p[4] | 0x20) == L'u' && (p[5] | 0x20) == L'n' && (p[6] | 0x20) == L'c' &&
                         trenner(p[7]);
        if (unc) pos = 8;
        else teile = 1;   // a drive or a volume
    }
    for (; teile > 0 && pos < p.size(); --teile) {
        while (pos < p.size() && !trenner(p[pos])) ++pos;
        if (pos < p.size()) ++pos;
    }
    return pos;
}

namespace {

// One spelling for the comparison: \\?\C:\x is C:\x and \\?\UNC\server\x is \\server\x; letter case
// does not count.
std::string vergleichsform(const fs::path& absolut) {
    std::wstring w = absolut.native();
    if (w.size() >= 8 && w.compare(0, 4, L"\\\\?\\") == 0 && (w[4] | 0x20) == L'u' && (w[5] | 0x20) == L'n' &&
        (w[6] | 0x20) == L'c' && w[7] == L'\\')
        w = L"\\\\" + w.substr(8);
    else if (w.size() >= 6 && w.compare(0, 4, L"\\\\?\\") == 0 && w[5] == L':')
        w = w.substr(4);
    return klein(schmal(w));
}

}  // namespace

// The system's own full path: std::filesystem under mingw-w64 knows no root of a share and
// would make \\server\share C:\server\share, and \\?\C:\x C:\?\C:\x. The system keeps both, folds
// "." and ".." of ordinary paths and leaves a path after \\?\ as it is written.
fs::path absoluter_pfad(const fs::path& pfad) {
    const std::wstring eingabe = pfad.empty() ? std::wstring(L".") : pfad.native();
    std::wstring voll(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(eingabe.c_str(), static_cast<DWORD>(voll.size()), voll.data(), nullptr);
        if (n == 0)
            throw DateiFehler("Pfad kann nicht bestimmt werden: " + pfad_text(pfad) + " (" +
                              systemtext(::GetLastError()) + ")");
        const bool passt = n < voll.size();
        voll.resize(n);   // the length without the terminator, or the room it needs with it
        if (passt) break;
    }
    const std::size_t wurzel = wurzel_laenge(voll);
    while (voll.size() > wurzel && trenner(voll.back())) voll.pop_back();
    return fs::path(std::move(voll));
}

bool gleiche_datei(const fs::path& a, const fs::path& b) {
    const fs::path x = absoluter_pfad(a), y = absoluter_pfad(b);
    if (vergleichsform(x) == vergleichsform(y)) return true;
    std::error_code ec;
    return fs::equivalent(x, y, ec) && !ec;
}
#else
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
    if (x == y) return true;
    std::error_code ec;
    return fs::equivalent(x, y, ec) && !ec;
}
#endif

}  // namespace core
