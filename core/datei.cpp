#include "core/datei.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/fehler.h"
#include "core/pfad.h"

namespace core {

namespace fs = std::filesystem;

namespace {

std::string grund(int fehlernummer) { return std::generic_category().message(fehlernummer); }

[[noreturn]] void schreibfehler(const fs::path& pfad, const std::string& ursache) {
    throw DateiFehler("Datei kann nicht geschrieben werden: " + pfad_text(pfad) + " (" + ursache + ")");
}

void eltern_anlegen(const fs::path& pfad) {
    const fs::path ordner = pfad.parent_path();
    if (!ordner.empty()) ordner_anlegen(ordner);
}

// A name no other writer uses at the same time: process-wide counter plus random bits, so two
// threads or two processes writing the same file never share a temporary file.
fs::path temp_pfad(const fs::path& ziel) {
    static std::atomic<unsigned long long> zaehler{0};
    static const unsigned long long zufall = [] {
        std::random_device quelle;
        return (static_cast<unsigned long long>(quelle()) << 32) ^ quelle() ^
               static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    const unsigned long long nummer = zaehler.fetch_add(1) ^ zufall;
    fs::path temp = ziel;
    // Built as a path, so that a name outside the narrow code page (Windows) stays whole.
    fs::path name(".");
    name += ziel.filename();
    name += ".";
    name += std::to_string(nummer);
    name += ".tmp";
    temp.replace_filename(name);
    return temp;
}

// The finished temporary file takes the target's place. Windows refuses the replacement for
// a moment while another writer replaces the same target or a reader still has it open; the
// replacement is tried again for up to two seconds before that counts as a failure.
void ersetzen(const fs::path& temp, const fs::path& ziel, std::error_code& ec) {
    fs::rename(temp, ziel, ec);
#ifdef _WIN32
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (ec == std::errc::permission_denied && std::chrono::steady_clock::now() < ende) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fs::rename(temp, ziel, ec);
    }
#endif
}

#ifdef _WIN32
// What lies at the path, asked of the system itself: under mingw-w64 std::filesystem asks the C
// runtime's stat, which takes the "?" of a \\?\ path for a wildcard and finds nothing there. A
// link counts as what it is itself.
fs::file_type art(const fs::path& pfad, std::error_code& ec) {
    ec.clear();
    const DWORD attribute = ::GetFileAttributesW(pfad.c_str());
    if (attribute != INVALID_FILE_ATTRIBUTES)
        return attribute & FILE_ATTRIBUTE_DIRECTORY ? fs::file_type::directory : fs::file_type::regular;
    const DWORD fehler = ::GetLastError();
    switch (fehler) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
            return fs::file_type::not_found;
        default:
            ec = std::error_code(static_cast<int>(fehler), std::system_category());
            return fs::file_type::none;
    }
}

// From the first folder that is there downwards, one folder at a time; the root of a drive or
// a share is never made.
void ordner_anlegen_win(const fs::path& ordner) {
    const std::wstring& p = ordner.native();
    auto trenner = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    auto scheitern = [&](std::error_code ec) {
        throw DateiFehler("Ordner kann nicht angelegt werden: " + pfad_text(ordner) + " (" + ec.message() + ")");
    };
    const std::size_t wurzel = wurzel_laenge(p);
    std::size_t ende = p.size();
    while (ende > wurzel && trenner(p[ende - 1])) --ende;
    std::vector<std::wstring> fehlend;
    while (ende > wurzel) {
        const std::wstring teil = p.substr(0, ende);
        std::error_code ec;
        const fs::file_type gefunden = art(fs::path(teil), ec);
        if (ec) scheitern(ec);
        if (gefunden == fs::file_type::directory) break;
        if (gefunden != fs::file_type::not_found)
            scheitern(std::error_code(ERROR_DIRECTORY, std::system_category()));
        fehlend.push_back(teil);
        while (ende > wurzel && !trenner(p[ende - 1])) --ende;
        while (ende > wurzel && trenner(p[ende - 1])) --ende;
    }
    for (auto it = fehlend.rbegin(); it != fehlend.rend(); ++it) {
        if (::CreateDirectoryW(it->c_str(), nullptr)) continue;
        const DWORD fehler = ::GetLastError();
        std::error_code ec;
        if (fehler == ERROR_ALREADY_EXISTS && art(fs::path(*it), ec) == fs::file_type::directory) continue;
        scheitern(std::error_code(static_cast<int>(fehler), std::system_category()));
    }
}
#else
fs::file_type art(const fs::path& pfad, std::error_code& ec) { return fs::status(pfad, ec).type(); }
#endif

}  // namespace

void ordner_anlegen(const fs::path& ordner) {
#ifdef _WIN32
    if (ordner.empty())
        throw DateiFehler("Ordner kann nicht angelegt werden:  (" +
                          std::make_error_code(std::errc::invalid_argument).message() + ")");
    ordner_anlegen_win(ordner);
#else
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) throw DateiFehler("Ordner kann nicht angelegt werden: " + pfad_text(ordner) + " (" + ec.message() + ")");
#endif
}

bool vorhanden(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_type gefunden = art(pfad, ec);
    if (gefunden == fs::file_type::not_found) return false;
    if (ec) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + ec.message() + ")");
    return true;
}

bool datei_entfernen(const fs::path& pfad) {
    std::error_code ec;
#ifdef _WIN32
    const fs::file_type gefunden = art(pfad, ec);
#else
    const fs::file_type gefunden = fs::symlink_status(pfad, ec).type();
#endif
    if (gefunden == fs::file_type::not_found) return false;
    if (gefunden == fs::file_type::directory)
        throw DateiFehler("Datei kann nicht entfernt werden: " + pfad_text(pfad) + " (ist ein Ordner)");
    const bool entfernt = fs::remove(pfad, ec);
    if (ec) throw DateiFehler("Datei kann nicht entfernt werden: " + pfad_text(pfad) + " (" + ec.message() + ")");
    return entfernt;
}

std::string datei_lesen(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_type gefunden = art(pfad, ec);
    if (gefunden == fs::file_type::not_found) throw DateiFehlt("Datei nicht gefunden: " + pfad_text(pfad));
    if (gefunden == fs::file_type::directory)
        throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (ist ein Ordner)");
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + grund(errno) + ")");
    std::string inhalt;
    // Big inventories are hundreds of megabytes: growing the text by doubling would copy it
    // several times. The size is only a hint; a file that changes while it is read is read whole.
    if (gefunden == fs::file_type::regular) {
        const auto groesse = fs::file_size(pfad, ec);
        if (!ec) inhalt.reserve(static_cast<std::size_t>(groesse));
    }
    char puffer[65536];
    while (ein.read(puffer, sizeof puffer) || ein.gcount() > 0)
        inhalt.append(puffer, static_cast<std::size_t>(ein.gcount()));
    if (ein.bad()) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + grund(errno) + ")");
    return inhalt;
}

std::string mit_crlf(std::string_view text, char davor) {
    std::string aus;
    aus.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n' && davor != '\r') aus += '\r';
        aus += c;
        davor = c;
    }
    return aus;
}

void datei_schreiben(const fs::path& pfad, std::string_view inhalt) {
    datei_schreiben(pfad, std::span<const std::string_view>(&inhalt, 1));
}

void datei_schreiben(const fs::path& pfad, std::string_view inhalt, Zeilenende zeilenende) {
    if (zeilenende == Zeilenende::plattform && PLATTFORM_CRLF) {
        datei_schreiben(pfad, std::string_view(mit_crlf(inhalt)));
        return;
    }
    datei_schreiben(pfad, inhalt);
}

void datei_schreiben(const fs::path& pfad, std::span<const std::string_view> teile) {
    if (pfad.filename().empty()) schreibfehler(pfad, "kein Dateiname");
    eltern_anlegen(pfad);
    const fs::path temp = temp_pfad(pfad);
    {
        std::ofstream aus(temp, std::ios::binary | std::ios::trunc);
        if (!aus) schreibfehler(pfad, grund(errno));
        for (std::string_view teil : teile) aus.write(teil.data(), static_cast<std::streamsize>(teil.size()));
        aus.flush();
        if (!aus) {
            const int nummer = errno;
            aus.close();
            std::error_code ignoriert;
            fs::remove(temp, ignoriert);
            schreibfehler(pfad, grund(nummer));
        }
    }
    std::error_code ec;
    ersetzen(temp, pfad, ec);
    if (ec) {
        std::error_code ignoriert;
        fs::remove(temp, ignoriert);   // the failure that matters is reported below
        schreibfehler(pfad, ec.message());
    }
}

struct DateiInTeilen::Zustand {
    std::ofstream aus;
    bool fertig = false;
    bool crlf = false;
    char letztes = '\0';   // of the part before, for a "\r\n" split between two parts
};

DateiInTeilen::DateiInTeilen(const fs::path& ziel, Zeilenende zeilenende)
    : _ziel(ziel), _zustand(std::make_unique<Zustand>()) {
    _zustand->crlf = zeilenende == Zeilenende::plattform && PLATTFORM_CRLF;
    if (ziel.filename().empty()) schreibfehler(ziel, "kein Dateiname");
    eltern_anlegen(ziel);
    _temp = temp_pfad(ziel);
    _zustand->aus.open(_temp, std::ios::binary | std::ios::trunc);
    if (!_zustand->aus) schreibfehler(ziel, grund(errno));
}

DateiInTeilen::~DateiInTeilen() {
    if (!_zustand->fertig) {
        _zustand->aus.close();
        std::error_code ignoriert;
        fs::remove(_temp, ignoriert);   // nothing of an unfinished file stays behind
    }
}

void DateiInTeilen::anhaengen(std::string_view text) {
    if (_zustand->fertig) schreibfehler(_ziel, "schon abgeschlossen");
    if (_zustand->crlf && !text.empty()) {
        const std::string umgesetzt = mit_crlf(text, _zustand->letztes);
        _zustand->letztes = text.back();
        _zustand->aus.write(umgesetzt.data(), static_cast<std::streamsize>(umgesetzt.size()));
        if (!_zustand->aus) schreibfehler(_ziel, grund(errno));
        return;
    }
    _zustand->aus.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!_zustand->aus) schreibfehler(_ziel, grund(errno));
}

void DateiInTeilen::abschliessen() {
    if (_zustand->fertig) return;
    _zustand->aus.flush();
    if (!_zustand->aus) schreibfehler(_ziel, grund(errno));
    _zustand->aus.close();
    if (!_zustand->aus) schreibfehler(_ziel, grund(errno));
    std::error_code ec;
    ersetzen(_temp, _ziel, ec);
    if (ec) schreibfehler(_ziel, ec.message());
    _zustand->fertig = true;
}

void datei_anhaengen(const fs::path& pfad, std::string_view inhalt) {
    eltern_anlegen(pfad);
    std::ofstream aus(pfad, std::ios::binary | std::ios::app);
    if (!aus) schreibfehler(pfad, grund(errno));
    aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    aus.flush();
    if (!aus) schreibfehler(pfad, grund(errno));
}

}  // namespace core
