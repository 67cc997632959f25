#include "findings/cli.h"

#include <filesystem>
#include <map>

#include "core/fehler.h"
#include "core/kommandozeile.h"
#include "findings/befund.h"
#include "findings/zusammenfuehren.h"

namespace befunde {

namespace {

namespace fs = std::filesystem;

void optionen(core::Kommandozeile& kz) {
    kz.version(std::string("tarvik-befunde ") + VERSION);
    // Long options may be abbreviated, as the operators' scripts have always done.
    kz.abkuerzungen(true);
    kz.option("--ordner", "-d").standard(".").hilfe("Ausgabeordner von tarvik-Analyse.ps1");
    kz.option("--out", "-o").hilfe("Zieldatei (Standard: <ordner>/befunde.json)");
    for (const AddOnDatei& a : FILES)
        kz.option("--" + std::string(a.code))
            .hilfe("Ergebnisdatei " + std::string(a.code) + " (Standard: <ordner>/" + std::string(a.pfad) + ")");
}

// Arguments and printed paths are UTF-8 on every system, whatever the narrow code page says.
fs::path pfad(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string text_von(const fs::path& p) {
    const std::u8string t = p.u8string();
    return std::string(t.begin(), t.end());
}

fs::path absolut(const fs::path& pfad) {
    fs::path p = fs::absolute(pfad).lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

}  // namespace

int main(const std::vector<std::string>& argumente, std::ostream& aus, std::ostream& fehler) {
    core::Kommandozeile kz("tarvik-befunde",
                           "Ergebnisse der tarvik-Add-ons zu befunde.json (Import nach Matrix42) zusammenfassen");
    optionen(kz);
    try {
        const core::Argumente a = kz.lesen(argumente);
        if (a.beenden()) {
            aus << a.ausgabe();
            return 0;
        }
        const fs::path ordner = pfad(a.text("--ordner"));
        std::map<std::string, fs::path, std::less<>> dateien;
        for (const AddOnDatei& datei : FILES)
            if (auto w = a.wert("--" + std::string(datei.code))) dateien.emplace(datei.code, pfad(*w));

        Sammlung s = sammeln(ordner, dateien);
        if (s.zeilen.empty()) {
            fehler << "Fehler: keine Ergebnisse der Add-ons in " << text_von(absolut(ordner))
                   << " gefunden.\n";
            return 2;
        }
        const fs::path ziel = absolut(a.wert("--out") ? pfad(*a.wert("--out")) : ordner / "befunde.json");
        befunde_schreiben(ziel, s.zeilen);

        std::string paare;
        for (const auto& [code, anzahl] : s.anzahlen)
            paare += (paare.empty() ? "" : ", ") + code + " " + std::to_string(anzahl);
        aus << s.zeilen.size() << " Befunde (" << paare << ") -> " << text_von(ziel) << "\n";
        return 0;
    } catch (const core::ArgumentFehler& f) {
        fehler << f.ausgabe();
        return 2;
    } catch (const core::Fehler& f) {
        fehler << "Fehler: " << f.what() << "\n";
        return 2;
    }
}

}  // namespace befunde
