#include "nimbo/protokoll/archiv_dateien.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/zeit.h"
#include "nimbo/protokoll/archiv_zeile.h"

namespace nimbo {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

constexpr std::string_view ENDUNG = ".jsonl";

// A month line is whole when it is a JSON text of its own; an interrupted append leaves a
// first part of one, which never is.
bool ganze_zeile(std::string_view zeile) {
    if (nur_leerraum(zeile)) return false;
    try {
        (void)core::json_lesen(zeile);
        return true;
    } catch (const core::WertFehler&) {
        return false;
    }
}

// A key is whole when it ends in "|" (a row without its own time) or in "|" and a whole time.
// A cut key that happens to end in "|" stands for no row of a source with times; that row's
// own key is taken back from its month line, so nothing is lost either way.
bool ganzer_schluessel(std::string_view zeile) {
    const std::size_t strich = zeile.rfind('|');
    if (strich == std::string_view::npos) return false;
    const std::string_view zeit = zeile.substr(strich + 1);
    return zeit.empty() || (zeit.size() == 19 && core::iso_versuchen(zeit).has_value());
}

// A stream that failed to open sets errno; one that read short may leave an older value or
// none, and a stale reason would mislead more than none.
core::DateiFehler lesefehler(const fs::path& pfad, int fehlernummer) {
    std::string text = "Datei kann nicht gelesen werden: " + core::pfad_text(pfad);
    if (fehlernummer != 0) text += " (" + std::generic_category().message(fehlernummer) + ")";
    return core::DateiFehler(text);
}

// Calls `zeile` with the lines of a file from the last to the first, without their line breaks
// (a last line without one included, the empty rest after a final line break left out), until
// it returns false. Reads from the end in blocks, so a walk that stops early reads little.
template <typename F>
void rueckwaerts(const fs::path& pfad, F&& zeile) {
    errno = 0;
    std::ifstream ein(pfad, std::ios::binary | std::ios::ate);
    if (!ein) throw lesefehler(pfad, errno);
    std::uintmax_t vor = static_cast<std::uintmax_t>(ein.tellg());   // bytes before `rest`
    std::string rest;   // the end of the file not handed out yet, from a line's beginning or less
    bool letzte = true;
    for (;;) {
        for (std::size_t umbruch; (umbruch = rest.rfind('\n')) != std::string::npos; rest.resize(umbruch)) {
            const std::string_view z(rest.data() + umbruch + 1, rest.size() - umbruch - 1);
            const bool auslassen = letzte && z.empty();
            letzte = false;
            if (!auslassen && !zeile(z)) return;
        }
        if (vor == 0) {
            if (!(letzte && rest.empty())) zeile(std::string_view(rest));
            return;
        }
        const std::uintmax_t stueck = std::min<std::uintmax_t>(65536, vor);
        vor -= stueck;
        std::string block(static_cast<std::size_t>(stueck), '\0');
        errno = 0;
        ein.seekg(static_cast<std::streamoff>(vor));
        ein.read(block.data(), static_cast<std::streamsize>(stueck));
        if (!ein) throw lesefehler(pfad, errno);
        rest.insert(0, block);
    }
}

// Before text is appended: a last line without its line break gets one when it is whole, as an
// editor or a copy leaves a file, and is cut when it is not, as an interrupted append leaves it.
void zeilenende_sichern(const fs::path& pfad, bool (*ganz)(std::string_view), const Anhaenger& anhaengen) {
    std::error_code ec;
    const std::uintmax_t groesse = fs::file_size(pfad, ec);
    if (ec || groesse == 0) return;
    {
        errno = 0;
        std::ifstream ein(pfad, std::ios::binary);
        ein.seekg(static_cast<std::streamoff>(groesse - 1));
        const int letztes = ein.get();
        if (!ein) throw lesefehler(pfad, errno);
        if (letztes == '\n') return;
    }
    std::string offen;
    rueckwaerts(pfad, [&](std::string_view zeile) {
        offen = zeile;
        return false;
    });
    if (ganz(offen)) {
        anhaengen(pfad, "\n");
        return;
    }
    fs::resize_file(pfad, groesse - offen.size(), ec);
    if (ec) throw core::DateiFehler("Datei kann nicht gekürzt werden: " + core::pfad_text(pfad) + " (" + ec.message() + ")");
}

// The identity key of the row a month line holds; none for a blank, cut or foreign line.
std::optional<std::string> schluessel_der_zeile(std::string_view zeile) {
    if (nur_leerraum(zeile)) return std::nullopt;
    try {
        const json::value wert = core::json_lesen(zeile);
        const json::object* e = archiviertes_ereignis(wert);
        if (!e) return std::nullopt;
        return identitaet(ereignis_aus_json(*e));
    } catch (const core::WertFehler&) {
        return std::nullopt;
    }
}

}  // namespace

bool ist_monatsdatei(const fs::path& pfad) {
    const std::string name = core::pfad_text(pfad.filename());
    const auto ziffer = [&](std::size_t i) { return core::ist_ziffer(name[i]); };
    if (name.size() != 7 + ENDUNG.size() || !name.ends_with(ENDUNG)) return false;
    if (!ziffer(0) || !ziffer(1) || !ziffer(2) || !ziffer(3) || name[4] != '-' || !ziffer(5) || !ziffer(6)) return false;
    const int monat = (name[5] - '0') * 10 + (name[6] - '0');
    return monat >= 1 && monat <= 12;
}

fs::path monatsdatei(const fs::path& unter, std::string_view monat) { return unter / (std::string(monat) + std::string(ENDUNG)); }

void monate_von(const fs::path& unter, std::vector<fs::path>& dateien) {
    for (const fs::directory_entry& datei : fs::directory_iterator(unter))
        if (datei.is_regular_file() && ist_monatsdatei(datei.path())) dateien.push_back(datei.path());
}

std::vector<fs::path> monatsdateien(const fs::path& ordner) {
    std::vector<fs::path> dateien;
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return dateien;
    for (const fs::directory_entry& unter : fs::directory_iterator(ordner)) {
        if (!unter.is_directory() || core::pfad_text(unter.path().filename()).starts_with('.')) continue;
        monate_von(unter.path(), dateien);
    }
    std::sort(dateien.begin(), dateien.end(),
              // UTF-8 with "/" on every system: the same order everywhere, and no code-page conversion
              // that a folder name outside the code page would make throw on Windows.
              [](const fs::path& a, const fs::path& b) { return a.generic_u8string() < b.generic_u8string(); });
    return dateien;
}

std::string identitaet(const Ereignis& e) {
    std::string k = e.id;
    k += '|';
    if (!e.zeit_geschaetzt) k += e.zeit_text();
    return k;
}

std::string archivzeile(Ereignis& e) {
    json::object zeile;
    zeile.reserve(2);
    zeile.emplace("e", to_json(e, RohForm::ohne));
    if (e.roh)
        zeile.emplace("roh", std::move(*e.roh));
    else
        zeile.emplace("roh", nullptr);
    e.roh.reset();
    return core::json_text(zeile);
}

std::unordered_set<std::string> bekannte_schluessel(const fs::path& pfad) {
    std::unordered_set<std::string> bekannt;
    std::error_code ec;
    if (!fs::exists(pfad, ec)) return bekannt;
    const std::string inhalt = core::datei_lesen(pfad);
    std::size_t von = 0;
    while (von <= inhalt.size()) {
        std::size_t bis = inhalt.find('\n', von);
        if (bis == std::string::npos) bis = inhalt.size();
        bekannt.emplace(inhalt, von, bis - von);
        von = bis + 1;
    }
    return bekannt;
}

void monatsende_sichern(const fs::path& pfad, const Anhaenger& anhaengen) { zeilenende_sichern(pfad, ganze_zeile, anhaengen); }

void schluesselende_sichern(const fs::path& pfad, const Anhaenger& anhaengen) {
    zeilenende_sichern(pfad, ganzer_schluessel, anhaengen);
}

// Takes back into the key file the keys of whole month lines an interruption left without one
// (a full disk, a killed run between the lines and their keys). Lines go before keys and each
// fetch appends at the ends of its month files, so such lines are the last of their files,
// after the last line whose key the file holds: each month file is walked from its end to that
// line, which normally is its last one.
void schluessel_nachtragen(const fs::path& unter, std::unordered_set<std::string>& bekannt,
                           const Anhaenger& anhaengen) {
    std::vector<fs::path> dateien;
    monate_von(unter, dateien);
    std::sort(dateien.begin(), dateien.end());   // the keys in one order whatever the folder's
    std::unordered_set<std::string> nachgetragen;
    std::string text;
    for (const fs::path& pfad : dateien) {
        rueckwaerts(pfad, [&](std::string_view zeile) {
            std::optional<std::string> k = schluessel_der_zeile(zeile);
            if (!k) return true;
            if (bekannt.contains(*k)) return false;
            if (nachgetragen.insert(*k).second) {
                text += *k;
                text += '\n';
            }
            return true;
        });
    }
    if (text.empty()) return;
    anhaengen(unter / SCHLUESSEL_DATEI, text);
    bekannt.merge(nachgetragen);
}

}  // namespace nimbo
