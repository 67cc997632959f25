#include "core/datei.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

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

}  // namespace

void ordner_anlegen(const fs::path& ordner) {
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) throw DateiFehler("Ordner kann nicht angelegt werden: " + pfad_text(ordner) + " (" + ec.message() + ")");
}

bool vorhanden(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_status status = fs::status(pfad, ec);
    if (status.type() == fs::file_type::not_found) return false;
    if (ec) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + ec.message() + ")");
    return true;
}

bool datei_entfernen(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(pfad, ec);
    if (status.type() == fs::file_type::not_found) return false;
    if (status.type() == fs::file_type::directory)
        throw DateiFehler("Datei kann nicht entfernt werden: " + pfad_text(pfad) + " (ist ein Ordner)");
    const bool entfernt = fs::remove(pfad, ec);
    if (ec) throw DateiFehler("Datei kann nicht entfernt werden: " + pfad_text(pfad) + " (" + ec.message() + ")");
    return entfernt;
}

std::string datei_lesen(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_status status = fs::status(pfad, ec);
    if (status.type() == fs::file_type::not_found) throw DateiFehlt("Datei nicht gefunden: " + pfad_text(pfad));
    if (status.type() == fs::file_type::directory)
        throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (ist ein Ordner)");
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + grund(errno) + ")");
    std::string inhalt;
    // Big inventories are hundreds of megabytes: growing the text by doubling would copy it
    // several times. The size is only a hint; a file that changes while it is read is read whole.
    if (status.type() == fs::file_type::regular) {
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
