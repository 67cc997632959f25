// The parts of testhilfe that are the same on every system; the processes and the temporary
// folders are in testhilfe_posix.cpp and testhilfe_win.cpp.
#include "testhilfe/testhilfe.h"

#include <cstdint>

#include "core/kommandozeile.h"

#include <fstream>
#include <sstream>

namespace testhilfe {

namespace fs = std::filesystem;

fs::path quelltext() { return TARVIK_QUELLTEXT; }

fs::path absolut(std::string_view posix_text) {
#ifdef _WIN32
    return fs::absolute(fs::path(posix_text)).lexically_normal();
#else
    return fs::path(posix_text);
#endif
}

void grosse_datei(const fs::path& pfad, std::uintmax_t bytes) {
    { std::ofstream(pfad, std::ios::binary | std::ios::trunc); }
    fs::resize_file(pfad, bytes);
}

std::optional<fs::path> endlose_quelle() {
#ifdef _WIN32
    return std::nullopt;
#else
    return fs::path("/dev/zero");
#endif
}

TempOrdner::~TempOrdner() {
    std::error_code egal;
    fs::remove_all(pfad_, egal);
}

std::string Ergebnis::wert(const std::string& name) const {
    std::istringstream zeilen(aus);
    for (std::string z; std::getline(zeilen, z);)
        if (z.rfind(name + "=", 0) == 0) return z.substr(name.size() + 1);
    return "(keine Zeile)";
}

bool Ergebnis::hat_zeile(const std::string& zeile) const {
    return ("\n" + aus).find("\n" + zeile + "\n") != std::string::npos;
}

bool Lauf::warten_auf(const std::string& zeile) {
    while (!ergebnis_.hat_zeile(zeile))
        if (!lesen()) return false;
    return true;
}

Ergebnis ausfuehren(const fs::path& programm, const std::vector<std::string>& argumente,
                    const std::map<std::string, std::string>& umgebung) {
    Lauf::Optionen o;
    o.programm = programm.string();
    o.argumente = {programm.string()};
    o.argumente.insert(o.argumente.end(), argumente.begin(), argumente.end());
    o.umgebung = umgebung;
    return Lauf(o).ende();
}

std::vector<std::string> zahlen_ohne_grenzen(const core::Kommandozeile& kommandozeile) {
    std::vector<const core::Befehl*> befehle = kommandozeile.unterbefehle();
    befehle.push_back(&kommandozeile);
    std::vector<std::string> ohne;
    for (const core::Befehl* b : befehle)
        for (const core::Option* o : b->optionen())
            if (o->ist_ganzzahl() && (o->minimum() == INT64_MIN || o->maximum() == INT64_MAX))
                ohne.push_back(b->name() + " " + o->lang());
    return ohne;
}

}  // namespace testhilfe
