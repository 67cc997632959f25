#include "core/datei.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>

#include "core/betriebssystem.h"
#include "core/fehler.h"
#include "core/pfad.h"
#include "core/text.h"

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

// Temporary names of at most this many bytes and units are never shortened: any file system
// takes them.
constexpr std::size_t KURZER_NAME = 128;

// The longest start of a UTF-8 name that ends on a whole character and has at most `bytes` bytes
// and `einheiten` units of the system's names: bytes here, UTF-16 units on Windows.
std::string_view anfang(std::string_view name, std::size_t bytes, std::size_t einheiten) {
    std::size_t n = 0, e = 0;
    while (n < name.size()) {
        const auto b = static_cast<unsigned char>(name[n]);
        std::size_t laenge = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        laenge = std::min(laenge, name.size() - n);
        const std::size_t einheit = betriebssystem::namen_einheiten(laenge);
        if (n + laenge > bytes || e + einheit > einheiten) break;
        n += laenge;
        e += einheit;
    }
    return name.substr(0, n);
}

// A name no other writer uses at the same time: process-wide counter plus random bits, so two
// threads or two processes writing the same file never share a temporary file. It carries the
// target's name for whoever finds it, cut where the whole would be longer than the target's name
// (and than KURZER_NAME), in bytes as well as in the system's own units: a name the file system
// takes then has a temporary one it takes too, also a Windows name on a share whose server counts
// UTF-8 bytes. The additions are ASCII, one byte and one unit each.
fs::path temp_pfad(const fs::path& ziel) {
    static std::atomic<unsigned long long> zaehler{0};
    static const unsigned long long zufall = [] {
        std::random_device quelle;
        return (static_cast<unsigned long long>(quelle()) << 32) ^ quelle() ^
               static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    const unsigned long long nummer = zaehler.fetch_add(1) ^ zufall;
    std::string zusatz = ".";
    hex_anhaengen(zusatz, nummer, 16);
    zusatz += ".tmp";
    // As UTF-8 and built back into a path, so that a name outside the narrow code page (Windows)
    // stays whole.
    const std::string name = pfad_text(ziel.filename());
    const std::size_t name_einheiten = ziel.filename().native().size();
    const std::size_t rand = 1 + zusatz.size();
    const std::string_view traeger =
        anfang(name, std::max(name.size(), KURZER_NAME) - rand, std::max(name_einheiten, KURZER_NAME) - rand);
    fs::path temp = ziel;
    temp.replace_filename(pfad_aus_text("." + std::string(traeger) + zusatz));
    return temp;
}

}  // namespace

void ordner_anlegen(const fs::path& ordner) {
    std::error_code ec;
    betriebssystem::ordner_anlegen(ordner, ec);
    if (ec) throw DateiFehler("Ordner kann nicht angelegt werden: " + pfad_text(ordner) + " (" + ec.message() + ")");
}

bool vorhanden(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_type gefunden = betriebssystem::pfad_art(pfad, ec);
    if (gefunden == fs::file_type::not_found) return false;
    if (ec) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + ec.message() + ")");
    return true;
}

bool datei_entfernen(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_type gefunden = betriebssystem::eintrag_art(pfad, ec);
    if (gefunden == fs::file_type::not_found) return false;
    if (gefunden == fs::file_type::directory)
        throw DateiFehler("Datei kann nicht entfernt werden: " + pfad_text(pfad) + " (ist ein Ordner)");
    const bool entfernt = fs::remove(pfad, ec);
    if (ec) throw DateiFehler("Datei kann nicht entfernt werden: " + pfad_text(pfad) + " (" + ec.message() + ")");
    return entfernt;
}

namespace {

// The whole file, or with `hoechstens` at most that many bytes and one more to tell a longer one.
std::string lesen(const fs::path& pfad, std::optional<std::size_t> hoechstens) {
    std::error_code ec;
    const fs::file_type gefunden = betriebssystem::pfad_art(pfad, ec);
    if (gefunden == fs::file_type::not_found) throw DateiFehlt("Datei nicht gefunden: " + pfad_text(pfad));
    if (gefunden == fs::file_type::directory)
        throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (ist ein Ordner)");
    const auto zu_gross = [&] {
        return WertFehler("Datei ist zu groß: " + pfad_text(pfad) + " (" + zu_gross_grund(*hoechstens) + ")");
    };
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + grund(errno) + ")");
    std::string inhalt;
    // Big inventories are hundreds of megabytes: growing the text by doubling would copy it
    // several times. The size is only a hint; a file that changes while it is read is read whole.
    if (gefunden == fs::file_type::regular) {
        const auto groesse = fs::file_size(pfad, ec);
        if (!ec && hoechstens && groesse > *hoechstens) throw zu_gross();
        if (!ec) inhalt.reserve(static_cast<std::size_t>(groesse));
    }
    char puffer[65536];
    const auto naechste = [&] {
        return hoechstens ? std::min(sizeof puffer, *hoechstens + 1 - inhalt.size()) : sizeof puffer;
    };
    while (ein.read(puffer, static_cast<std::streamsize>(naechste())) || ein.gcount() > 0) {
        const auto n = static_cast<std::size_t>(ein.gcount());
        // Grown in steps, the last one straight to the byte that refuses the file: a step that
        // ended at the limit would copy the whole text once more for that byte.
        if (hoechstens && inhalt.size() + n > inhalt.capacity()) {
            const std::size_t doppelt = std::max(2 * inhalt.capacity(), inhalt.size() + n);
            inhalt.reserve(doppelt >= *hoechstens ? *hoechstens + 1 : doppelt);
        }
        inhalt.append(puffer, n);
        if (hoechstens && inhalt.size() > *hoechstens) throw zu_gross();
    }
    if (ein.bad()) throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + grund(errno) + ")");
    return inhalt;
}

}  // namespace

std::string datei_lesen(const fs::path& pfad) { return lesen(pfad, std::nullopt); }

std::string datei_lesen(const fs::path& pfad, std::size_t hoechstens) { return lesen(pfad, hoechstens); }

std::string zu_gross_grund(std::size_t hoechstens) {
    return "mehr als " +
           (hoechstens % MB == 0 ? std::to_string(hoechstens / MB) + " MB" : std::to_string(hoechstens) + " Bytes");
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
    betriebssystem::datei_ersetzen(temp, pfad, ec);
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
    betriebssystem::datei_ersetzen(_temp, _ziel, ec);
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
