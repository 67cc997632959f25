/*
 * Finds the API token in a file or an environment variable, checks its shape and keeps it in a
 * list that text is later redacted against. Whichever place laden picks, the text ends up in the
 * Geheimnis constructor, which cleans it, refuses unsuitable texts and hands the rest to merken.
 * schwaerzen reads the same list under the same mutex, so it hides only secrets registered before
 * it is called.
 */
#include "nimbo/verbindung/token.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "core/betriebssystem.h"
#include "core/datei.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/umgebung.h"

namespace nimbo {

namespace {

// Longest first, so that a secret contained in another one never leaves a remainder of the longer.
struct LaengsteZuerst {
    // The text comparison on equal length is needed: the set treats elements that order neither
    // way as duplicates, so by length alone a second secret of the same length would not be
    // stored.
    bool operator()(const std::string& a, const std::string& b) const {
        if (a.size() != b.size()) return a.size() > b.size();
        return a < b;
    }
};

// The mutex is not recursive: code holding it must not call merken or schwaerzen or construct a
// Geheimnis.
std::mutex& _sperre() {
    static std::mutex sperre;
    return sperre;
}
std::set<std::string, LaengsteZuerst>& _bekannt() {
    static std::set<std::string, LaengsteZuerst> bekannt;
    return bekannt;
}

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Loops because several marks may stand in a row at either end.
std::string _ohne_bom_rand(std::string text) {
    while (core::beginnt_mit(text, BOM)) text.erase(0, BOM.size());
    while (core::endet_mit(text, BOM)) text.erase(text.size() - BOM.size());
    return text;
}

// Goes by code points, not bytes, so that white space outside ASCII can be recognised too.
bool _hat_leerraum(std::string_view text) {
    for (char32_t zeichen : core::code_points(text))
        if (core::ist_leerraum(zeichen)) return true;
    return false;
}

// Editors on every system write the file: lines end in LF, CR LF or a lone CR.
std::vector<std::string> _zeilen(std::string_view inhalt) {
    // Starts with one empty line, so "a\r\nb" gives "a" and "b", while a final line break leaves
    // an empty last entry that _datei_lesen skips.
    std::vector<std::string> zeilen(1);
    for (std::size_t i = 0; i < inhalt.size(); ++i) {
        char c = inhalt[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < inhalt.size() && inhalt[i + 1] == '\n') ++i;
            zeilen.emplace_back();
        } else {
            zeilen.back() += c;
        }
    }
    return zeilen;
}

Geheimnis _datei_lesen(const std::filesystem::path& pfad) {
    const std::string name = core::pfad_text(pfad);
    auto unlesbar = [&](const std::string& grund) {
        return TokenFehler("Token-Datei " + name + " ist nicht lesbar (" + grund + ").");
    };
    int fd = core::betriebssystem::lesedatei_oeffnen(pfad);
    if (fd < 0) throw unlesbar(std::strerror(errno));
    std::string inhalt;
    char puffer[4096];
    for (;;) {
        auto n = core::betriebssystem::datei_lesen(fd, puffer, sizeof puffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before closing, because closing the file may overwrite errno.
            int fehler = errno;
            core::betriebssystem::datei_schliessen(fd);
            throw unlesbar(std::strerror(fehler));
        }
        if (n == 0) break;
        inhalt.append(puffer, static_cast<std::size_t>(n));
        // A token is one line: a file named by mistake (an endless device, a large export) ends
        // the reading at once instead of filling the memory.
        if (inhalt.size() > core::GRENZE_HANDDATEI) {
            core::betriebssystem::datei_schliessen(fd);
            throw TokenFehler("Token-Datei " + name + " ist zu groß (" + core::zu_gross_grund(core::GRENZE_HANDDATEI) +
                              ").");
        }
    }
    core::betriebssystem::datei_schliessen(fd);
    if (core::beginnt_mit(inhalt, BOM)) inhalt.erase(0, BOM.size());
    if (!core::gueltiges_utf8(inhalt)) throw unlesbar("kein gueltiges UTF-8");

    std::vector<std::string> zeilen;
    for (const std::string& roh : _zeilen(inhalt)) {
        std::string zeile = core::strip(roh);
        // Tested after stripping, so an indented "#" also marks a remark; a token starting with
        // "#" therefore cannot come from a file.
        if (zeile.empty() || zeile[0] == '#') continue;
        zeilen.push_back(std::move(zeile));
    }
    // Two candidate lines are refused just like none, rather than guessing which one is the token.
    if (zeilen.size() != 1)
        throw TokenFehler("Token-Datei " + name + " muss genau eine Zeile mit dem Token enthalten.");
    return Geheimnis(zeilen.front());
}

bool _gesetzt(const std::optional<std::string>& wert) { return wert && !core::strip(*wert).empty(); }

}  // namespace

// Without a home folder the path becomes relative to the current directory.
const std::filesystem::path STANDARD_DATEI =
    core::betriebssystem::heimatordner().value_or(std::filesystem::path(".")) / ".tarvik" / "m42-token.txt";

Geheimnis::Geheimnis(std::string_view wert) {
    // The inner strip exposes marks hidden behind outer white space, the outer one removes white
    // space that stood between a mark and the token.
    std::string text = core::strip(_ohne_bom_rand(core::strip(wert)));
    if (text.empty()) throw TokenFehler("Das API-Token ist leer.");
    if (text.find("://") != std::string::npos || _hat_leerraum(text))
        throw TokenFehler(
            "Das API-Token sieht aus wie eine Web-Adresse oder ein Text, nicht wie ein "
            "Matrix42-API-Token. Bitte den beim Anlegen angezeigten Token-Text kopieren "
            "(docs/TOKEN-ANLEGEN.md).");
    wert_ = std::move(text);
    // Must follow the move and use wert_, since text no longer holds the value.
    merken(wert_);
}

void merken(std::string_view wert) {
    // A very short value would otherwise be blanked out wherever it occurs in ordinary text.
    if (wert.empty() || core::laenge(wert) < 8) return;
    std::lock_guard<std::mutex> halten(_sperre());
    _bekannt().emplace(wert);
}

std::string schwaerzen(std::string_view text) {
    std::string ergebnis(text);
    std::lock_guard<std::mutex> halten(_sperre());
    for (const std::string& geheim : _bekannt()) {
        std::size_t pos = 0;
        while ((pos = ergebnis.find(geheim, pos)) != std::string::npos) {
            ergebnis.replace(pos, geheim.size(), "***");
            // Skips the three asterisks just inserted: a secret found at position 2 is replaced
            // there and the search goes on at 5.
            pos += 3;
        }
    }
    return ergebnis;
}

// The first place that is set decides: if its file or token is unusable, the error is thrown and
// later places are not tried. A blank variable counts as not set.
Geheimnis laden(const std::optional<std::filesystem::path>& datei) {
    if (datei && !datei->empty()) return _datei_lesen(*datei);
    if (auto wert = core::umgebung(ENV_TOKEN); _gesetzt(wert)) return Geheimnis(*wert);
    if (auto pfad = core::umgebung(ENV_DATEI); _gesetzt(pfad)) return _datei_lesen(core::pfad_aus_text(core::strip(*pfad)));
    std::error_code fehler;
    // With the error code, a failing check does not throw but counts as no file and leads to the
    // message below.
    if (std::filesystem::exists(STANDARD_DATEI, fehler)) return _datei_lesen(STANDARD_DATEI);
    throw TokenFehler("Kein API-Token gefunden. Bitte in Matrix42 ein API-Token anlegen "
                      "(docs/TOKEN-ANLEGEN.md) und als Datei " + core::pfad_text(STANDARD_DATEI) +
                      " ablegen oder die Umgebungsvariable " + std::string(ENV_TOKEN) + " setzen.");
}

}  // namespace nimbo
