// testhilfe on Windows: exit codes as statuses, cmd.exe as the shell, the network shares of wine.
// Texts are UTF-8 here and UTF-16 only at the system calls.
#include "testhilfe/testhilfe.h"

#include "core/betriebssystem.h"
#include "core/breit.h"
#include "core/text.h"
#include "core/umgebung.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>

namespace testhilfe {

namespace fs = std::filesystem;

namespace {

// The tests' own texts must be UTF-8: a wrong one is the test's fault, not something to replace.
std::wstring breit(const std::string& text) {
    if (!core::gueltiges_utf8(text)) throw std::runtime_error("kein UTF-8: " + text);
    return core::breit(text);
}

using core::schmal;

[[noreturn]] void systemfehler(const std::string& was) {
    throw std::runtime_error(was + ": Fehler " + std::to_string(::GetLastError()));
}

}  // namespace

namespace detail {

// The tests' own texts must be UTF-8: a wrong one is the test's fault, not something to replace.
void lauf_pruefen(const Lauf::Optionen& o) {
    if (!o.terminal.empty()) throw std::runtime_error("ein Terminal als Eingabe gibt es nur unter POSIX");
    breit(o.programm);
    breit(o.arbeitsordner);
    for (const auto& a : o.argumente) breit(a);
    for (const auto& [k, v] : o.umgebung) breit(k), breit(v);
}

int status(const core::betriebssystem::KindEnde& ende) { return ende.code; }

}  // namespace detail

Freigabe::Freigabe() {
    const std::optional<std::string> prefix = core::umgebung("WINEPREFIX");
    if (!prefix || prefix->empty() || prefix->front() != '/') return;
    // Wine's drive Z: is the root of the Unix file system.
    std::string basis = "Z:" + *prefix + "/dosdevices/unc/tarvik";
    std::replace(basis.begin(), basis.end(), '/', '\\');
    std::error_code ec;
    fs::create_directories(fs::path(breit(basis)), ec);
    if (ec) throw std::runtime_error("Ordner fuer Freigaben: " + basis + ": " + ec.message());
    std::random_device zufall;
    for (int versuch = 0; versuch < 100; ++versuch) {
        char name[32];
        std::snprintf(name, sizeof name, "freigabe-%08x", static_cast<unsigned>(zufall()));
        const fs::path kandidat = fs::path(breit(basis)) / breit(name);
        if (::CreateDirectoryW(kandidat.c_str(), nullptr)) {
            ordner_ = kandidat;
            unc_ = std::string("\\\\tarvik\\") + name;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) systemfehler("CreateDirectoryW " + schmal(kandidat.wstring()));
    }
    throw std::runtime_error("kein freier Name fuer eine Freigabe unter " + basis);
}

Freigabe::~Freigabe() {
    std::error_code egal;
    if (!ordner_.empty()) fs::remove_all(ordner_, egal);
}

// On Windows the status is the exit code itself; no signal ends a program.
bool Ergebnis::beendet_mit(int code) const { return status == code; }

bool Ergebnis::getoetet_durch(int) const { return false; }

int Ergebnis::code() const { return status; }

Ergebnis befehl(const std::string& zeile) { return ausfuehren("cmd.exe", {"/d", "/s", "/c", zeile}); }

}  // namespace testhilfe
