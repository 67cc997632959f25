#include "core/datei.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "core/fehler.h"

namespace core {

namespace fs = std::filesystem;

namespace {

std::string grund(int fehlernummer) { return std::generic_category().message(fehlernummer); }

[[noreturn]] void schreibfehler(const fs::path& pfad, const std::string& ursache) {
    throw DateiFehler("Datei kann nicht geschrieben werden: " + pfad.string() + " (" + ursache + ")");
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
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    std::string name(1, '.');
    name += ziel.filename().string();
    name += '.';
    name += std::to_string(nummer);
    name += ".tmp";
    temp.replace_filename(name);
    return temp;
}

}  // namespace

void ordner_anlegen(const fs::path& ordner) {
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) throw DateiFehler("Ordner kann nicht angelegt werden: " + ordner.string() + " (" + ec.message() + ")");
}

std::string datei_lesen(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_status status = fs::status(pfad, ec);
    if (status.type() == fs::file_type::not_found) throw DateiFehlt("Datei nicht gefunden: " + pfad.string());
    if (status.type() == fs::file_type::directory)
        throw DateiFehler("Datei kann nicht gelesen werden: " + pfad.string() + " (ist ein Ordner)");
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad.string() + " (" + grund(errno) + ")");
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
    if (ein.bad()) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad.string() + " (" + grund(errno) + ")");
    return inhalt;
}

void datei_schreiben(const fs::path& pfad, std::string_view inhalt) {
    datei_schreiben(pfad, std::span<const std::string_view>(&inhalt, 1));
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
    fs::rename(temp, pfad, ec);
    if (ec) {
        std::error_code ignoriert;
        fs::remove(temp, ignoriert);   // the failure that matters is reported below
        schreibfehler(pfad, ec.message());
    }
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
