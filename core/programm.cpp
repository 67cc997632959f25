#include "core/programm.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <ostream>
#include <stdexcept>

#include "core/betriebssystem.h"
#include "core/fehler.h"
#include "core/konsole.h"

namespace core {

namespace {

int fehler_melden(Konsole konsole, const char* meldung, int code) {
    konsole.aus.flush();
    konsole.fehler << "Fehler: " << meldung << '\n';
    konsole.fehler.flush();
    return code;
}

// Runs `schritt` and turns every exception into its line and exit code.
template <class Schritt>
int abgesichert(Konsole konsole, Schritt&& schritt) {
    try {
        int code = schritt();
        konsole.aus.flush();
        konsole.fehler.flush();
        return code;
    } catch (const ArgumentFehler& f) {
        konsole.aus.flush();
        konsole.fehler << f.ausgabe();
        konsole.fehler.flush();
        return FEHLER_ERWARTET;
    } catch (const Fehler& f) {
        return fehler_melden(konsole, f.what(), FEHLER_ERWARTET);
    } catch (const std::exception& f) {
        return fehler_melden(konsole, f.what(), FEHLER_UNERWARTET);
    } catch (...) {
        return fehler_melden(konsole, "unbekannter Fehler", FEHLER_UNERWARTET);
    }
}

}  // namespace

std::unique_ptr<Kommandozeile> kommandozeile(const Programm& programm) {
    auto kz = std::make_unique<Kommandozeile>(programm.name, programm.beschreibung);
    if (!programm.version.empty()) kz->version(programm.version);
    kz->abkuerzungen(programm.abkuerzungen);
    if (programm.eigen.optionen) programm.eigen.optionen(*kz);
    for (const Unterbefehl& u : programm.unterbefehle) {
        Befehl& befehl = kz->unterbefehl(u.name, u.hilfe);
        if (u.handlung.optionen) u.handlung.optionen(befehl);
    }
    return kz;
}

int ausfuehren(const Programm& programm, const std::vector<std::string>& argumente,
               Konsole konsole) {
    return abgesichert(konsole, [&] {
        const Argumente a = kommandozeile(programm)->lesen(argumente);
        if (a.beenden()) {
            konsole.aus << a.ausgabe();
            return ERFOLG;
        }
        if (programm.unterbefehle.empty()) {
            if (!programm.eigen.lauf) throw std::logic_error(programm.name + ": nichts auszufuehren");
            return programm.eigen.lauf(a, konsole);
        }
        // The parser accepts only declared names and requires one, so a miss here is a table
        // row without a run.
        for (const Unterbefehl& u : programm.unterbefehle)
            if (u.name == a.unterbefehl() && u.handlung.lauf) return u.handlung.lauf(a, konsole);
        throw std::logic_error(programm.name + ": Unterbefehl ohne Ausfuehrung: " + a.unterbefehl());
    });
}

int modul_starten(int argc, char** argv,
                  const std::function<int(const std::vector<std::string>&, Konsole)>& werkzeug) {
    konsole_einrichten();
    const Konsolenzeilen zeilen;
    Konsole konsole{std::cout, std::cerr};
    const int code = abgesichert(konsole, [&] {
        betriebssystem::umgebung_entfernen("ORVANE_ORIGINAL_ARGV0");
        std::vector<std::string> argumente;
        for (int i = 1; i < argc; ++i) argumente.emplace_back(argv[i]);
        return werkzeug(argumente, konsole);
    });
    // A full disk or a closed pipe behind standard output loses the run's lines (and with nimbo
    // its error lines): a script must not read that as success. The stream stays failed once a
    // write or the flush above failed, so one look after the last flush sees every loss.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "Fehler: " << STANDARDAUSGABE_FEHLT << '\n';
        std::cerr.flush();
        return FEHLER_UNERWARTET;
    }
    return code;
}

}  // namespace core
