// The parts of testhilfe that are the same on every system: the runs are the core's child
// processes; what the statuses mean, the shell and the shares are in testhilfe_posix.cpp and
// testhilfe_win.cpp.
#include "testhilfe/testhilfe.h"

#include <cstdint>

#include "core/betriebssystem.h"
#include "core/kommandozeile.h"
#include "core/pfad.h"

#include <fstream>
#include <sstream>

namespace testhilfe {

namespace fs = std::filesystem;

namespace detail {
// In the file of each system: refuses what a run there cannot have (throws std::runtime_error).
void lauf_pruefen(const Lauf::Optionen& optionen);
// The status of an ended run, as Ergebnis::status holds it.
int status(const core::betriebssystem::KindEnde& ende);
}  // namespace detail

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

TempOrdner::TempOrdner(std::string_view name)
    : pfad_(core::betriebssystem::privater_ordner(std::string(name) + "-",
                                                  "kein Ordner fuer " + std::string(name) + " unter " +
                                                      fs::temp_directory_path().string())) {}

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

Lauf::Lauf(const Optionen& o) {
    detail::lauf_pruefen(o);
    core::betriebssystem::KindOptionen k;
    k.programm = o.programm;
    k.argumente = o.argumente;
    k.ohne_praefixe = o.ohne_praefixe;
    k.umgebung = o.umgebung;
    k.arbeitsordner = core::pfad_aus_text(o.arbeitsordner);
    k.eigene_gruppe = o.eigene_gruppe;
    k.terminal = o.terminal;
    beginn_ = std::chrono::steady_clock::now();
    kind_ = std::make_unique<core::betriebssystem::Kind>(k);
}

Lauf::~Lauf() = default;

pid_t Lauf::pid() const { return static_cast<pid_t>(kind_->id()); }

Ergebnis Lauf::ende() {
    while (lesen()) {
    }
    ergebnis_.status = detail::status(kind_->abwarten());
    ergebnis_.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn_).count();
    return ergebnis_;
}

// false at the end of the output or after 20 seconds without any; what the last read brought
// counts even when it closed both streams.
bool Lauf::lesen() {
    const std::size_t vorher = ergebnis_.aus.size() + ergebnis_.fehler.size();
    const auto gelesen = kind_->lesen(20000, ergebnis_.aus, ergebnis_.fehler);
    return gelesen == core::betriebssystem::Kind::Gelesen::daten ||
           ergebnis_.aus.size() + ergebnis_.fehler.size() > vorher;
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
