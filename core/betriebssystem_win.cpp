// betriebssystem on Windows: CreateProcessW with the handles it may inherit listed, job objects
// for the tree, LockFileEx, CreateDirectoryW with a random name. Texts are UTF-8 here and
// UTF-16 only at the system calls.
#include "core/betriebssystem.h"

// Before windows.h, which would otherwise bring the old winsock.h along.
#include <winsock2.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <random>
#include <thread>
#include <vector>

#include "core/befehlszeile.h"
#include "core/breit.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/umgebung.h"

namespace core::betriebssystem {

namespace fs = std::filesystem;

namespace {

// The default argument is evaluated at the call, so it picks up the last error of the system call
// that just failed. Callers that clean up before throwing pass the number they saved, because the
// clean-up calls may overwrite it.
[[noreturn]] void systemfehler(const std::string& was, DWORD nummer = ::GetLastError()) {
    throw std::system_error(static_cast<int>(nummer), std::system_category(), was);
}

// Setting the handle to null makes a second call harmless and marks the end as closed; Kind::lesen
// relies on that mark to tell which pipes are still open.
void schliessen(HANDLE& h) {
    if (h) ::CloseHandle(h);
    h = nullptr;
}

std::wstring klein(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
}

}  // namespace

fs::path eigenes_programm(std::error_code& fehler) {
    // 32768 units is about the longest path Windows handles. A result that fills the whole buffer
    // was cut off and is reported as an error rather than returned as a shortened path.
    std::wstring puffer(32768, L'\0');
    DWORD n = ::GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (n == 0 || n >= puffer.size()) {
        fehler = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
        return {};
    }
    puffer.resize(n);
    return puffer;
}

// Looks through the folders of PATH in order and returns the first regular file that matches. A
// name that already has a folder part is returned unchecked, so a missing file shows up only when
// CreateProcessW fails. The current folder is not searched unless PATH names it.
std::optional<fs::path> programm_suchen(std::string_view programm) {
    if (programm.empty()) return std::nullopt;
    const fs::path name = core::pfad_aus_text(programm);
    if (name.has_parent_path()) return name;
    const std::wstring pfad = core::breit(core::umgebung("PATH").value_or(""));
    std::vector<std::wstring> endungen = {L""};
    // "git" is tried as git.exe and then git.com in each folder, never bare. A name with a dot
    // counts as having an extension: "python3.11" is looked for exactly as written.
    if (!name.has_extension()) endungen = {L".exe", L".com"};
    std::size_t anfang = 0;
    while (anfang <= pfad.size()) {
        std::size_t ende = pfad.find(L';', anfang);
        if (ende == std::wstring::npos) ende = pfad.size();
        std::wstring ordner = pfad.substr(anfang, ende - anfang);
        // After the last folder this is one past the end of the text, which ends the loop. An
        // empty PATH gives one empty folder, which is skipped, and the search finds nothing.
        anfang = ende + 1;
        if (ordner.size() >= 2 && ordner.front() == L'"' && ordner.back() == L'"') ordner = ordner.substr(1, ordner.size() - 2);
        if (ordner.empty()) continue;
        for (const std::wstring& endung : endungen) {
            fs::path kandidat = fs::path(ordner) / (name.wstring() + endung);
            std::error_code egal;
            if (fs::is_regular_file(kandidat, egal)) return kandidat;
        }
    }
    return std::nullopt;
}

// Owns every handle that outlives the constructor of Kind. When that constructor throws, z_ is
// already built and its destructor closes whatever had been opened by then. A null handle means
// not opened or already closed.
struct Kind::Zustand {
    HANDLE prozess = nullptr;
    HANDLE job = nullptr;
    HANDLE aus = nullptr, fehler = nullptr;
    DWORD id = 0;
    // The job is closed without ending it: what the child left running keeps running.
    ~Zustand() {
        schliessen(aus);
        schliessen(fehler);
        schliessen(job);
        schliessen(prozess);
    }
};

// Starts the child in this order: find the program, open pipes and NUL, build environment and
// command line, list the inheritable handles, create the job, start the process, put it into the
// job. Each failure throws std::system_error, and the local guards and z_ release what exists so
// far.
Kind::Kind(const KindOptionen& o) : z_(std::make_unique<Zustand>()) {
    // Without a program the first argument names it. With both empty the name is empty too,
    // programm_suchen finds nothing and the start fails as file not found.
    const std::string name = !o.programm.empty() || o.argumente.empty() ? o.programm : o.argumente.front();
    if (!o.terminal.empty()) systemfehler(name + " nicht startbar", ERROR_NOT_SUPPORTED);
    const std::optional<fs::path> datei = programm_suchen(name);
    if (!datei) systemfehler(name + " nicht startbar", ERROR_FILE_NOT_FOUND);

    // Handles named in the attribute list must be inheritable, so the pipes and NUL are created
    // that way. The reading ends then lose the flag again, since they belong to this process
    // alone.
    SECURITY_ATTRIBUTES erben{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE schreiben[2] = {nullptr, nullptr};
    // Closes this process's copies of the writing ends, on success as well as on an exception. As
    // long as one stayed open here, the pipes would never report their end and lesen would never
    // return Gelesen::zu.
    struct Aufraeumen {
        HANDLE* h;
        ~Aufraeumen() {
            schliessen(h[0]);
            schliessen(h[1]);
        }
    } schreibseiten{schreiben};
    if (!::CreatePipe(&z_->aus, &schreiben[0], &erben, 0)) systemfehler("CreatePipe");
    if (!::CreatePipe(&z_->fehler, &schreiben[1], &erben, 0)) systemfehler("CreatePipe");
    ::SetHandleInformation(z_->aus, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(z_->fehler, HANDLE_FLAG_INHERIT, 0);
    // The child reads its standard input from NUL and so meets the end of input at once instead of
    // waiting for a keyboard.
    HANDLE nichts =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &erben, OPEN_EXISTING, 0, nullptr);
    if (nichts == INVALID_HANDLE_VALUE) systemfehler("NUL");
    struct NichtsZu {
        HANDLE h;
        ~NichtsZu() { ::CloseHandle(h); }
    } nichts_zu{nichts};

    std::wstring block;
    // With nothing to remove or set, no block is built and the null pointer given to
    // CreateProcessW lets the child inherit this process's environment.
    const bool eigene_umgebung = !o.ohne_praefixe.empty() || !o.umgebung.empty();
    if (eigene_umgebung) {
        // Environment names are compared without letter case, as Windows does.
        std::map<std::wstring, std::pair<std::wstring, std::wstring>> werte;
        if (wchar_t* alt = ::GetEnvironmentStringsW()) {
            for (const wchar_t* e = alt; *e; e += std::wcslen(e) + 1) {
                const std::wstring s = e;
                // Searching from the second character splits "=C:=C:\dir" into the name "=C:" and
                // the value "C:\dir".
                const std::size_t gleich = s.find(L'=', 1);   // "=C:=C:\\..." entries start with "="
                if (gleich == std::wstring::npos) continue;
                const std::string name_teil = core::schmal(s.substr(0, gleich));
                bool weg = false;
                for (const std::string& praefix : o.ohne_praefixe) weg = weg || name_teil.starts_with(praefix);
                if (!weg) werte[klein(s.substr(0, gleich))] = {s.substr(0, gleich), s.substr(gleich + 1)};
            }
            ::FreeEnvironmentStringsW(alt);
        }
        // Set after the prefixes were filtered, so a variable given here reaches the child even
        // when its name starts with a prefix that was to be removed.
        for (const auto& [k, v] : o.umgebung) werte[klein(core::breit(k))] = {core::breit(k), core::breit(v)};
        for (const auto& [schluessel, paar] : werte) block += paar.first + L"=" + paar.second + L'\0';
        // Each entry ends in a null and one more null ends the block: A=1 and B=2 become "A=1",
        // null, "B=2", null, null.
        block += L'\0';
    }

    std::wstring zeile;
    // Windows hands a process one command line, not a list, so the arguments are joined into a
    // single text. CreateProcessW may write into that text, hence the non-const zeile.data()
    // below.
    for (const std::string& a : o.argumente) core::windows_argument_anhaengen(zeile, core::breit(a));
    const std::wstring ordner = o.arbeitsordner.wstring();

    // Only these three handles go to the child.
    HANDLE erbe[3] = {nichts, schreiben[0], schreiben[1]};
    // The first call is meant to fail: given no list, it only reports how many bytes one with a
    // single attribute needs. The second call sets up the list in that memory.
    SIZE_T groesse = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
    std::vector<char> speicher(groesse);
    auto liste = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(speicher.data());
    if (!::InitializeProcThreadAttributeList(liste, 1, 0, &groesse)) systemfehler("Prozessattribute");
    if (!::UpdateProcThreadAttribute(liste, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, erbe, sizeof erbe, nullptr, nullptr)) {
        // Saved before the list is deleted, which could change the last error.
        const DWORD nummer = ::GetLastError();
        ::DeleteProcThreadAttributeList(liste);
        systemfehler("Prozessattribute", nummer);
    }
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nichts;
    si.StartupInfo.hStdOutput = schreiben[0];
    si.StartupInfo.hStdError = schreiben[1];
    si.lpAttributeList = liste;

    // The job is created before the process, so a failure here leaves no child behind.
    if (o.baum) {
        z_->job = ::CreateJobObjectW(nullptr, nullptr);
        if (!z_->job) {
            const DWORD nummer = ::GetLastError();
            ::DeleteProcThreadAttributeList(liste);
            systemfehler("CreateJobObjectW", nummer);
        }
    }
    // With a job the child starts suspended. If it ran at once, it could start processes of its
    // own before it was assigned, and baum_beenden would not reach those.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | (o.baum ? CREATE_SUSPENDED : 0) |
                        (o.ohne_konsole ? CREATE_NO_WINDOW : 0) | (o.eigene_gruppe ? CREATE_NEW_PROCESS_GROUP : 0);
    PROCESS_INFORMATION pi{};
    // The found file is passed as the program, so Windows does no search of its own and the first
    // argument may differ from the file's name. Inheritance has to be TRUE for the handle list to
    // work; the list then narrows it to the three handles.
    const BOOL ok = ::CreateProcessW(datei->c_str(), zeile.data(), nullptr, nullptr, TRUE, flags,
                                     eigene_umgebung ? block.data() : nullptr, ordner.empty() ? nullptr : ordner.c_str(),
                                     &si.StartupInfo, &pi);
    const DWORD startfehler = ::GetLastError();
    ::DeleteProcThreadAttributeList(liste);
    if (!ok) systemfehler(name + " nicht startbar", startfehler);
    z_->prozess = pi.hProcess;
    z_->id = pi.dwProcessId;
    // A child that cannot join the job is ended while still suspended, so none of its code has run
    // by the time the exception leaves.
    if (z_->job && !::AssignProcessToJobObject(z_->job, z_->prozess)) {
        const DWORD nummer = ::GetLastError();
        ::TerminateProcess(z_->prozess, 1);
        ::CloseHandle(pi.hThread);
        systemfehler("AssignProcessToJobObject", nummer);
    }
    if (o.baum) ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
}

Kind::~Kind() = default;

long Kind::id() const { return static_cast<long>(z_->id); }

// Anonymous pipes cannot be waited on together: what either holds is taken as it comes, with a
// short pause while both are empty.
Kind::Gelesen Kind::lesen(int millisekunden, std::string& aus, std::string& fehler) {
    // Pointers to the members themselves, so that closing an end below also sets it to null in z_
    // for later calls.
    HANDLE* enden[2] = {&z_->aus, &z_->fehler};
    std::string* ziele[2] = {&aus, &fehler};
    const auto frist = std::chrono::steady_clock::now() + std::chrono::milliseconds(millisekunden);
    // The pause doubles from 50 microseconds to 100, 200 and on to 3200, then stays at 5000. Quick
    // answers are picked up quickly, and a silent child costs little processor time.
    for (auto pause = std::chrono::microseconds(50);; pause = std::min(pause * 2, std::chrono::microseconds(5000))) {
        if (!z_->aus && !z_->fehler) return Gelesen::zu;
        bool etwas = false;
        for (int i = 0; i < 2; ++i) {
            if (!*enden[i]) continue;
            DWORD bereit = 0;
            // Peeking never blocks. ReadFile below asks for no more than the bytes reported here,
            // so it does not wait either, and millisekunden stays the limit even when one pipe is
            // silent.
            if (!::PeekNamedPipe(*enden[i], nullptr, 0, nullptr, &bereit, nullptr)) {
                schliessen(*enden[i]);   // the child's end closed its side
                etwas = true;
                continue;
            }
            if (bereit == 0) continue;
            // One call takes at most 64 KiB from each pipe. The rest stays in the pipe for the
            // next call, so callers repeat until Gelesen::zu.
            char puffer[65536];
            DWORD n = 0;
            if (::ReadFile(*enden[i], puffer, std::min<DWORD>(bereit, sizeof puffer), &n, nullptr) && n > 0)
                ziele[i]->append(puffer, n);
            else
                schliessen(*enden[i]);
            etwas = true;
        }
        // A pipe that closed counts as news too, so Gelesen::daten can come back without new text.
        // Gelesen::zu comes once both ends are closed, and the call returning it has appended
        // nothing.
        if (etwas) return !z_->aus && !z_->fehler ? Gelesen::zu : Gelesen::daten;
        const auto jetzt = std::chrono::steady_clock::now();
        // Checked after a look at both pipes, so a time of 0 still takes what is already there.
        if (jetzt >= frist) return Gelesen::nichts;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, frist - jetzt));
    }
}

bool Kind::beendet() { return ::WaitForSingleObject(z_->prozess, 0) == WAIT_OBJECT_0; }

bool Kind::warten(int millisekunden) {
    // Negative times count as 0. Without the limit, -1 would turn into INFINITE in the cast and
    // wait forever.
    return ::WaitForSingleObject(z_->prozess, static_cast<DWORD>(std::max(millisekunden, 0))) == WAIT_OBJECT_0;
}

// Waits without a time limit. A child that fills a pipe stops until someone reads it, so its
// output has to be taken with lesen first or this may never return.
KindEnde Kind::abwarten() {
    if (::WaitForSingleObject(z_->prozess, INFINITE) == WAIT_FAILED) systemfehler("WaitForSingleObject");
    DWORD code = 1;
    if (!::GetExitCodeProcess(z_->prozess, &code)) systemfehler("GetExitCodeProcess");
    // Codes above 0x7FFFFFFF become negative: 0xC000013A, the code for Ctrl+C, is -1073741510
    // here.
    return {static_cast<int>(code), 0};
}

// With a job everything in it ends, without one just the child itself, each with exit code 1.
// Termination only starts with the call, so the child gets up to 5 seconds to be really gone.
void Kind::baum_beenden() {
    if (z_->job)
        ::TerminateJobObject(z_->job, 1);
    else
        ::TerminateProcess(z_->prozess, 1);
    ::WaitForSingleObject(z_->prozess, 5000);
}

// CreateDirectoryW refuses a name that exists, so the returned folder was created by this very
// call. Only a name already taken leads to another try, at most 100 in all; other errors, such as
// a missing right, end the loop at once and are thrown with fehlertext.
fs::path privater_ordner(std::string_view praefix, const std::string& fehlertext) {
    std::random_device zufall;
    const fs::path basis = fs::temp_directory_path();
    for (int versuch = 0; versuch < 100; ++versuch) {
        char endung[16];
        std::snprintf(endung, sizeof endung, "%08x", static_cast<unsigned>(zufall()));
        fs::path kandidat = basis / core::breit(std::string(praefix) + endung);
        if (::CreateDirectoryW(kandidat.c_str(), nullptr)) return kandidat;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    systemfehler(fehlertext);
}

bool ist_verknuepfung(const fs::path& pfad) {
    WIN32_FIND_DATAW daten;
    const HANDLE suche = ::FindFirstFileW(pfad.c_str(), &daten);
    if (suche == INVALID_HANDLE_VALUE) return false;
    ::FindClose(suche);
    // FindFirstFileW describes the link and not its target. dwReserved0 holds the tag only when
    // the reparse attribute is set, so that is tested first. Symbolic links and junctions count;
    // other reparse points do not.
    return (daten.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (daten.dwReserved0 == IO_REPARSE_TAG_SYMLINK || daten.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

namespace {

bool pfadtrenner(wchar_t c) { return c == L'\\' || c == L'/'; }

// One spelling for the comparison: \\?\C:\x is C:\x and \\?\UNC\server\x is \\server\x; letter case
// does not count.
std::string vergleichsform(const fs::path& absolut) {
    // The bit 0x20 turns an ASCII capital into its small letter, so "unc" matches in either case.
    // For \\?\UNC\server\x the first 8 characters go and two backslashes come in front; for
    // \\?\C:\x the first 4 go.
    std::wstring w = absolut.native();
    if (w.size() >= 8 && w.compare(0, 4, L"\\\\?\\") == 0 && (w[4] | 0x20) == L'u' && (w[5] | 0x20) == L'n' &&
        (w[6] | 0x20) == L'c' && w[7] == L'\\')
        w = L"\\\\" + w.substr(8);
    else if (w.size() >= 6 && w.compare(0, 4, L"\\\\?\\") == 0 && w[5] == L':')
        w = w.substr(4);
    return core::klein(schmal(w));
}

}  // namespace

// Works on the text and the current folder alone: the path need not exist and links are not
// resolved. An empty path means the current folder. On failure grund gets the system's reason.
std::optional<fs::path> voller_pfad(const fs::path& pfad, std::string& grund) {
    const std::wstring eingabe = pfad.empty() ? std::wstring(L".") : pfad.native();
    std::wstring voll(MAX_PATH, L'\0');
    for (;;) {
        // A path of 300 characters does not fit into MAX_PATH, 260, and the call returns 301. The
        // buffer grows to that, the second call returns 300, and 300 < 301 ends the loop.
        const DWORD n = ::GetFullPathNameW(eingabe.c_str(), static_cast<DWORD>(voll.size()), voll.data(), nullptr);
        if (n == 0) {
            grund = systemtext(::GetLastError());
            return std::nullopt;
        }
        const bool passt = n < voll.size();
        voll.resize(n);   // the length without the terminator, or the room it needs with it
        if (passt) break;
    }
    // Trailing separators go, but never into the length wurzel_laenge gives for the root.
    const std::size_t wurzel = wurzel_laenge(voll);
    while (voll.size() > wurzel && pfadtrenner(voll.back())) voll.pop_back();
    return fs::path(std::move(voll));
}

// Compares spellings without asking the file system: two different paths to the same file count as
// different.
bool gleich_geschrieben(const fs::path& a, const fs::path& b) { return vergleichsform(a) == vergleichsform(b); }

// A missing path is an answer, not an error: not_found leaves fehler empty, and only other
// failures, such as denied access, return none with fehler set. Everything that exists and is no
// folder counts as regular.
fs::file_type pfad_art(const fs::path& pfad, std::error_code& fehler) {
    fehler.clear();
    const DWORD attribute = ::GetFileAttributesW(pfad.c_str());
    if (attribute != INVALID_FILE_ATTRIBUTES)
        return attribute & FILE_ATTRIBUTE_DIRECTORY ? fs::file_type::directory : fs::file_type::regular;
    const DWORD nummer = ::GetLastError();
    switch (nummer) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
            return fs::file_type::not_found;
        default:
            fehler = std::error_code(static_cast<int>(nummer), std::system_category());
            return fs::file_type::none;
    }
}

// GetFileAttributesW describes the entry itself even when it is a link, so the same query serves
// here.
fs::file_type eintrag_art(const fs::path& pfad, std::error_code& fehler) { return pfad_art(pfad, fehler); }

// Goes up from the full path to the first folder that exists, then creates the missing ones
// downwards. With only C:\a present, C:\a\b\c collects C:\a\b\c and C:\a\b and creates them in
// reverse. After a failure, the folders already made stay.
void ordner_anlegen(const fs::path& ordner, std::error_code& fehler) {
    fehler.clear();
    if (ordner.empty()) {
        fehler = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    const std::wstring& p = ordner.native();
    auto trenner = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const std::size_t wurzel = wurzel_laenge(p);
    std::size_t ende = p.size();
    while (ende > wurzel && trenner(p[ende - 1])) --ende;
    std::vector<std::wstring> fehlend;
    while (ende > wurzel) {
        const std::wstring teil = p.substr(0, ende);
        const fs::file_type gefunden = pfad_art(fs::path(teil), fehler);
        if (fehler) return;
        if (gefunden == fs::file_type::directory) break;
        // Something that is no folder stands in the way, so nothing below it can be created.
        if (gefunden != fs::file_type::not_found) {
            fehler = std::error_code(ERROR_DIRECTORY, std::system_category());
            return;
        }
        fehlend.push_back(teil);
        while (ende > wurzel && !trenner(p[ende - 1])) --ende;
        while (ende > wurzel && trenner(p[ende - 1])) --ende;
    }
    for (auto it = fehlend.rbegin(); it != fehlend.rend(); ++it) {
        if (::CreateDirectoryW(it->c_str(), nullptr)) continue;
        const DWORD nummer = ::GetLastError();
        std::error_code art_fehler;
        // Another process may have created the folder since the check above; that is as good as
        // having created it here.
        if (nummer == ERROR_ALREADY_EXISTS && pfad_art(fs::path(*it), art_fehler) == fs::file_type::directory) continue;
        fehler = std::error_code(static_cast<int>(nummer), std::system_category());
        return;
    }
}

void datei_ersetzen(const fs::path& von, const fs::path& nach, std::error_code& fehler) {
    fs::rename(von, nach, fehler);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Windows refuses the rename while another program holds the target open without sharing it
    // for deletion, often just for a moment. So that one error is retried every 5 milliseconds for
    // about 2 seconds; others return at once, and fehler holds the last result.
    while (fehler == std::errc::permission_denied && std::chrono::steady_clock::now() < ende) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fs::rename(von, nach, fehler);
    }
}

// Takes the UTF-8 length of one character and gives its UTF-16 units: "ä" has 2 bytes and 1 unit,
// an emoji of 4 bytes needs a surrogate pair, 2 units.
std::size_t namen_einheiten(std::size_t bytes) { return bytes == 4 ? 2 : 1; }

std::optional<std::string> umgebungswert(const std::string& name) {
    std::wstring breit(name.begin(), name.end());   // variable names are ASCII
    const wchar_t* wert = ::_wgetenv(breit.c_str());
    if (!wert) return std::nullopt;
    return schmal(wert);
}

// An empty value makes _putenv_s remove the variable instead of setting it empty.
void umgebung_entfernen(const char* name) { ::_putenv_s(name, ""); }

std::tm ortszeit(std::time_t sekunden) {
    std::tm lokal{};
    localtime_s(&lokal, &sekunden);
    return lokal;
}

namespace {
// Stays 0 until konsole_einrichten finds a console, so 0 also means there is nothing to set back.
UINT ALTE_SEITE = 0;
void seite_zurueck() { ::SetConsoleOutputCP(ALTE_SEITE); }

// An old console refuses a long text in one piece; the pieces end between two characters.
constexpr std::size_t KONSOLE_HOECHSTENS = 8192;

// The system's own answer to Ctrl+C, ExitProcess, first stops every other thread wherever it
// is and then runs the clean-up of the runtime and of every module; a thread stopped while it
// held a lock that clean-up needs (the C runtime's heap is one) leaves the exit waiting until
// the launcher ends the child after 5 seconds, and a run on many threads often has one. The
// run is abandoned either way, and its files only ever replace their targets once complete:
// the process ends at once, with the system's code for it, after what the clean-up would have
// done for the user (the lines printed so far, the console's code page).
BOOL WINAPI konsolenereignis(DWORD ereignis) {
    switch (ereignis) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        std::fflush(stdout);
        std::fflush(stderr);
        // TerminateProcess runs no atexit functions, so the code page has to be set back here.
        if (ALTE_SEITE != 0 && ALTE_SEITE != CP_UTF8) seite_zurueck();
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
        return TRUE;
    default:
        return FALSE;
    }
}
}  // namespace

void konsole_einrichten() {
    // Text still buffered leaves under the old mode before the streams turn binary. From then on
    // "\n" is written as it is, not as "\r\n".
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // Only a real console has a code page; output into a pipe or file is bytes already.
    if (ALTE_SEITE == 0) {
        // Gives 0 without a console, in which case a later call asks again.
        ALTE_SEITE = ::GetConsoleOutputCP();
        if (ALTE_SEITE != 0 && ALTE_SEITE != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(seite_zurueck);
    }
    // Without the handler (the system refused it) Ctrl+C takes the system's way, as it always did.
    static const bool handler = ::SetConsoleCtrlHandler(konsolenereignis, TRUE) != 0;
    (void)handler;
}

// Writes past the buffers of stdout and stderr, so text printed through those must be flushed
// first to keep its order. False can also come after part of the text was written.
bool standardstrom_schreiben(bool fehlerstrom, std::string_view text) {
    const HANDLE griff = ::GetStdHandle(fehlerstrom ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (griff == nullptr || griff == INVALID_HANDLE_VALUE) return false;
    DWORD modus = 0;
    // Succeeds for a console only. A console gets UTF-16, so the text does not depend on its code
    // page; a file or pipe gets the UTF-8 bytes unchanged.
    if (::GetConsoleMode(griff, &modus)) {
        const std::wstring breit_text = breit(text);
        std::wstring_view rest = breit_text;
        while (!rest.empty()) {
            // If unit 8192 is the first half of a surrogate pair, 8191 units are written and the
            // pair starts the next piece.
            std::size_t n = std::min(rest.size(), KONSOLE_HOECHSTENS);
            if (n < rest.size() && n > 1 && rest[n - 1] >= 0xD800 && rest[n - 1] <= 0xDBFF) --n;   // a pair stays whole
            DWORD geschrieben = 0;
            if (!::WriteConsoleW(griff, rest.data(), static_cast<DWORD>(n), &geschrieben, nullptr) || geschrieben == 0)
                return false;
            rest.remove_prefix(geschrieben);
        }
        return true;
    }
    while (!text.empty()) {
        DWORD geschrieben = 0;
        // WriteFile takes a 32-bit length, so longer texts go out in pieces of at most 1 GiB.
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!::WriteFile(griff, text.data(), n, &geschrieben, nullptr)) return false;
        text.remove_prefix(geschrieben);
    }
    return true;
}

Sperrdatei::~Sperrdatei() {
    // Closing the handle releases the lock; the file itself stays. -1 stands for no handle held.
    if (griff_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(griff_));
}

Sperrdatei::Stand Sperrdatei::nehmen(const fs::path& pfad, std::string& grund) {
    // Opened with full sharing, so a second process gets as far as the lock and learns
    // Stand::belegt instead of failing to open. A link at this path is opened itself, not
    // followed.
    HANDLE griff = ::CreateFileW(pfad.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (griff == INVALID_HANDLE_VALUE) {
        grund = core::systemtext(::GetLastError());
        return Stand::nicht_offen;
    }
    // The zeroed structure puts the lock at offset 0, and one byte is enough. Windows allows locks
    // past the end of a file, so an empty file works too.
    OVERLAPPED bereich{};
    if (!::LockFileEx(griff, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &bereich)) {
        const DWORD nummer = ::GetLastError();
        ::CloseHandle(griff);
        // Held by someone else is an expected outcome, so grund stays untouched.
        if (nummer == ERROR_LOCK_VIOLATION || nummer == ERROR_IO_PENDING) return Stand::belegt;
        grund = core::systemtext(nummer);
        return Stand::nicht_sperrbar;
    }
    griff_ = reinterpret_cast<std::intptr_t>(griff);
    return Stand::gehalten;
}

// The user's profile folder, as the launcher finds it.
std::optional<fs::path> heimatordner() {
    wchar_t profil[MAX_PATH];
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profil))) return fs::path(profil);
    // Used when the system call names no folder; an empty variable counts as unset.
    if (auto heim = core::umgebung("USERPROFILE"); heim && !heim->empty()) return core::pfad_aus_text(*heim);
    return std::nullopt;
}

std::FILE* datei_oeffnen(const fs::path& pfad, const char* modus) {
    return ::_wfopen(pfad.c_str(), core::breit(modus).c_str());
}

// Binary, so bytes and offsets match the file, and not inherited, so child processes do not keep
// it open.
int lesedatei_oeffnen(const fs::path& pfad) { return ::_wopen(pfad.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

long long datei_lesen(int datei, char* puffer, std::size_t groesse) {
    // _read takes a 32-bit count, so one call returns at most 1 GiB and callers loop: 0 is the end
    // of the file, -1 an error.
    return ::_read(datei, puffer, static_cast<unsigned>(std::min<std::size_t>(groesse, 1u << 30)));
}

void datei_schliessen(int datei) { ::_close(datei); }

// A write to a socket the peer closed fails with an error code, which reaches the request as a
// failed write or read.
struct OhneSigpipe::Zustand {};
OhneSigpipe::OhneSigpipe() {}
OhneSigpipe::~OhneSigpipe() {}

bool sockel_lesbar(std::uintptr_t sockel) {
    fd_set lesen;
    FD_ZERO(&lesen);
    FD_SET(static_cast<SOCKET>(sockel), &lesen);
    timeval sofort{0, 0};
    // With a time of zero select only looks and does not wait. An error, -1, counts as readable as
    // well, so the caller's next read meets it. Windows ignores the first argument.
    return ::select(0, &lesen, nullptr, nullptr, &sofort) != 0;
}

// Answers no, and the two functions below do nothing, so callers need no case of their own for
// Windows.
bool kann_vorbelegen() { return false; }
void seiten_vorbelegen(void*, std::size_t) {}
void grosse_seiten(void*, std::size_t) {}
// mimalloc keeps pages per thread without a lock of the process's memory map in the way.
void zuteiler_vorbereiten(std::size_t) noexcept {}

}  // namespace core::betriebssystem
