/*
 * Reads a file in one pass into a buffer that outlives the call and returns a view of it. The
 * file's size sets the first capacity, the read loop enlarges the buffer when the file holds more,
 * and capacity and pointer change together, as the growth check trusts the capacity alone.
 */
#include "core/dateipuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "core/fehler.h"
#include "core/pfad.h"

namespace core {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void lesefehler(const fs::path& pfad, const std::string& ursache) {
    throw DateiFehler("Datei kann nicht gelesen werden: " + pfad_text(pfad) + " (" + ursache + ")");
}

}  // namespace

// The source's capacity drops to 0 with its pointer, so its next read allocates again instead of
// writing through null.
Dateipuffer::Dateipuffer(Dateipuffer&& anderer) noexcept
    : _daten(std::move(anderer._daten)), _kapazitaet(std::exchange(anderer._kapazitaet, 0)) {}

Dateipuffer& Dateipuffer::operator=(Dateipuffer&& anderer) noexcept {
    _daten = std::move(anderer._daten);
    _kapazitaet = std::exchange(anderer._kapazitaet, 0);
    return *this;
}

// Never shrinks; growing by at least half spares repeated allocations for slowly rising sizes:
// from 100, a need of 101 gives 150. Growing invalidates earlier views.
void Dateipuffer::wachsen(std::size_t mindestens, std::size_t behalten) {
    if (mindestens <= _kapazitaet) return;
    const std::size_t neu = std::max(mindestens, _kapazitaet + _kapazitaet / 2);
    std::unique_ptr<char[]> daten(new char[neu]);
    if (behalten > 0) std::memcpy(daten.get(), _daten.get(), behalten);
    _daten = std::move(daten);
    _kapazitaet = neu;
}

std::string_view Dateipuffer::lesen(const fs::path& pfad) {
    std::error_code ec;
    const fs::file_status status = fs::status(pfad, ec);
    if (status.type() == fs::file_type::not_found) throw DateiFehlt("Datei nicht gefunden: " + pfad_text(pfad));
    if (status.type() == fs::file_type::directory) lesefehler(pfad, "ist ein Ordner");
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) lesefehler(pfad, std::generic_category().message(errno));
    std::size_t erwartet = 0;
    if (status.type() == fs::file_type::regular) {
        const auto groesse = fs::file_size(pfad, ec);
        if (!ec) erwartet = static_cast<std::size_t>(groesse);
    }
    // One byte beyond the expected size: a read that fills the buffer is then one that found
    // more than expected, and only such a file takes a second round.
    wachsen(erwartet + 1, 0);
    // A 100-byte file in 101 bytes ends the first read short, which sets the fail state and leaves
    // the loop.
    std::size_t gelesen = 0;
    for (;;) {
        // Requests larger than the stream's own buffer go straight to the system.
        ein.read(_daten.get() + gelesen, static_cast<std::streamsize>(_kapazitaet - gelesen));
        gelesen += static_cast<std::size_t>(ein.gcount());
        if (!ein) break;
        wachsen(_kapazitaet * 2, gelesen);
    }
    // End of file also fails the stream; only bad() marks a real read error.
    if (ein.bad()) lesefehler(pfad, std::generic_category().message(errno));
    return {_daten.get(), gelesen};
}

}  // namespace core
