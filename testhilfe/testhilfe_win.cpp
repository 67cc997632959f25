// testhilfe on Windows: temporary folders with a random name made with CreateDirectoryW's
// refusal of an existing one, programs started with CreateProcessW, their output read through
// pipes. Texts are UTF-8 here and UTF-16 only at the system calls.
#include "testhilfe/testhilfe.h"

#include "core/befehlszeile.h"
#include "core/breit.h"
#include "core/text.h"
#include "core/umgebung.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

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

std::wstring klein(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
}

// The program file: a name without a folder is looked up in PATH (with ".exe" where it has no
// extension), as CreateProcessW alone would also look into the test's own folder first.
std::wstring programmdatei(const std::string& programm) {
    std::wstring p = breit(programm);
    if (p.find_first_of(L"/\\:") != std::wstring::npos) return p;
    wchar_t gefunden[MAX_PATH];
    DWORD n = ::SearchPathW(nullptr, p.c_str(), L".exe", MAX_PATH, gefunden, nullptr);
    if (n == 0 || n >= MAX_PATH) throw std::runtime_error("nicht im PATH: " + programm);
    return gefunden;
}

void schliessen(void*& h) {
    if (h) ::CloseHandle(h);
    h = nullptr;
}

}  // namespace

TempOrdner::TempOrdner(std::string_view name) {
    std::random_device zufall;
    const fs::path basis = fs::temp_directory_path();
    for (int versuch = 0; versuch < 100; ++versuch) {
        char endung[16];
        std::snprintf(endung, sizeof endung, "-%08x", static_cast<unsigned>(zufall()));
        fs::path kandidat = basis / breit(std::string(name) + endung);
        if (::CreateDirectoryW(kandidat.c_str(), nullptr)) {
            pfad_ = kandidat;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) systemfehler("CreateDirectoryW " + schmal(kandidat.wstring()));
    }
    throw std::runtime_error("kein freier Name fuer einen Ordner unter " + schmal(basis.wstring()));
}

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

Lauf::Lauf(const Optionen& o) {
    if (!o.terminal.empty()) throw std::runtime_error("ein Terminal als Eingabe gibt es nur unter POSIX");
    SECURITY_ATTRIBUTES erben{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE aus_lesen, aus_schreiben, err_lesen, err_schreiben;
    if (!::CreatePipe(&aus_lesen, &aus_schreiben, &erben, 0)) systemfehler("CreatePipe");
    if (!::CreatePipe(&err_lesen, &err_schreiben, &erben, 0)) {
        ::CloseHandle(aus_lesen);
        ::CloseHandle(aus_schreiben);
        systemfehler("CreatePipe");
    }
    ::SetHandleInformation(aus_lesen, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_lesen, HANDLE_FLAG_INHERIT, 0);
    aus_ = aus_lesen;
    fehler_ = err_lesen;
    HANDLE nichts = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &erben, OPEN_EXISTING, 0, nullptr);

    // Environment names are compared without letter case, as Windows does.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> umg;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
            std::wstring s = e;
            size_t gl = s.find(L'=', 1);   // "=C:=C:\\..." entries start with "="
            if (gl == std::wstring::npos) continue;
            std::string name = schmal(s.substr(0, gl));
            bool weg = false;
            for (const auto& praefix : o.ohne_praefixe) weg = weg || name.rfind(praefix, 0) == 0;
            if (!weg) umg[klein(s.substr(0, gl))] = {s.substr(0, gl), s.substr(gl + 1)};
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [k, v] : o.umgebung) umg[klein(breit(k))] = {breit(k), breit(v)};
    std::wstring block;
    for (const auto& [schluessel, paar] : umg) block += paar.first + L"=" + paar.second + L'\0';
    block += L'\0';

    std::wstring zeile;
    for (const auto& a : o.argumente) core::windows_argument_anhaengen(zeile, breit(a));
    std::wstring datei = programmdatei(o.programm);
    std::wstring ordner = breit(o.arbeitsordner);

    // Only the three handles of this run are inherited, so a run started meanwhile elsewhere
    // never holds a pipe of this one open.
    HANDLE erbe[3] = {nichts, aus_schreiben, err_schreiben};
    SIZE_T groesse = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
    std::vector<char> liste_speicher(groesse);
    auto liste = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(liste_speicher.data());
    ::InitializeProcThreadAttributeList(liste, 1, 0, &groesse);
    ::UpdateProcThreadAttribute(liste, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, erbe, sizeof erbe, nullptr, nullptr);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nichts;
    si.StartupInfo.hStdOutput = aus_schreiben;
    si.StartupInfo.hStdError = err_schreiben;
    si.lpAttributeList = liste;
    PROCESS_INFORMATION pi{};
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                  (o.eigene_gruppe ? CREATE_NEW_PROCESS_GROUP : 0);
    beginn_ = std::chrono::steady_clock::now();
    BOOL ok = ::CreateProcessW(datei.c_str(), zeile.data(), nullptr, nullptr, TRUE, flags, block.data(),
                               ordner.empty() ? nullptr : ordner.c_str(), &si.StartupInfo, &pi);
    DWORD fehler = ::GetLastError();
    ::DeleteProcThreadAttributeList(liste);
    ::CloseHandle(nichts);
    ::CloseHandle(aus_schreiben);
    ::CloseHandle(err_schreiben);
    if (!ok) {
        ::SetLastError(fehler);
        systemfehler("CreateProcessW " + o.programm);
    }
    ::CloseHandle(pi.hThread);
    prozess_ = pi.hProcess;
    pid_ = static_cast<pid_t>(pi.dwProcessId);
}

Lauf::~Lauf() {
    schliessen(aus_);
    schliessen(fehler_);
    schliessen(prozess_);
}

Ergebnis Lauf::ende() {
    while (lesen()) {
    }
    ::WaitForSingleObject(prozess_, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(prozess_, &code);
    ergebnis_.status = static_cast<int>(code);
    ergebnis_.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn_).count();
    return ergebnis_;
}

// Anonymous pipes cannot be waited on together; what either holds is taken as it comes, with a
// short pause while both are empty.
bool Lauf::lesen() {
    if (!aus_ && !fehler_) return false;
    void** enden[2] = {&aus_, &fehler_};
    std::string* ziele[2] = {&ergebnis_.aus, &ergebnis_.fehler};
    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto pause = std::chrono::microseconds(50);; pause = std::min(pause * 2, std::chrono::microseconds(5000))) {
        bool etwas = false;
        for (int i = 0; i < 2; ++i) {
            if (!*enden[i]) continue;
            DWORD bereit = 0;
            if (!::PeekNamedPipe(*enden[i], nullptr, 0, nullptr, &bereit, nullptr)) {
                schliessen(*enden[i]);   // the program's end closed its side
                etwas = true;
                continue;
            }
            if (bereit == 0) continue;
            char puffer[65536];
            DWORD n = 0;
            if (::ReadFile(*enden[i], puffer, std::min<DWORD>(bereit, sizeof puffer), &n, nullptr) && n > 0)
                ziele[i]->append(puffer, n);
            else
                schliessen(*enden[i]);
            etwas = true;
        }
        if (etwas) return true;
        if (std::chrono::steady_clock::now() >= frist) return false;
        std::this_thread::sleep_for(pause);
    }
}

Ergebnis befehl(const std::string& zeile) { return ausfuehren("cmd.exe", {"/d", "/s", "/c", zeile}); }

}  // namespace testhilfe
