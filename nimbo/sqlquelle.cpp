#include "nimbo/sqlquelle.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "core/befehlszeile.h"
#include "core/breit.h"
#include "core/csv.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/umgebung.h"
#include "nimbo/modus.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace nimbo {

namespace {

bool _buchstabe(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool _ziffer(char c) { return c >= '0' && c <= '9'; }

// The bare name rule without the optional brackets.
bool _bezeichner(std::string_view name) {
    if (name.empty() || !(_buchstabe(name[0]) || name[0] == '_')) return false;
    for (char c : name.substr(1))
        if (!(_buchstabe(c) || _ziffer(c) || c == '_' || c == '-')) return false;
    return true;
}

std::string _ohne_klammern(std::string_view text) {
    std::string aus;
    for (char c : text)
        if (c != '[' && c != ']') aus += c;
    return aus;
}

// The running program's file: the launcher's, when the module runs inside a deliverable.
std::filesystem::path _programmdatei(std::error_code& fehler) {
#ifdef _WIN32
    std::wstring puffer(32768, L'\0');
    DWORD n = ::GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (n == 0 || n >= puffer.size()) {
        fehler = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
        return {};
    }
    puffer.resize(n);
    return puffer;
#else
    return std::filesystem::read_symlink("/proc/self/exe", fehler);
#endif
}

// The script lies in the folder `scanner\orsa` beside the program's own folder, as the suite is
// unpacked at a customer's. The build's source tree is never looked for: a program that found it
// would run another script on a developer's machine than anywhere else, and name that one in its
// errors; tests give the script they need explicitly.
std::filesystem::path _standard_skript() {
    if (auto pfad = core::umgebung(ENV_SKRIPT); pfad && !pfad->empty()) return core::pfad_aus_text(*pfad);
    std::error_code fehler;
    const std::filesystem::path programm = _programmdatei(fehler);
    return programm.parent_path().parent_path() / "scanner" / "orsa" / "Invoke-OrsaQuery.ps1";
}

// Removes its folder with all content when the query is over, whatever happened.
struct TempOrdner {
    std::filesystem::path pfad;
#ifdef _WIN32
    // A random name, taken only when CreateDirectoryW makes the folder anew.
    TempOrdner() {
        std::random_device zufall;
        const std::filesystem::path basis = std::filesystem::temp_directory_path();
        for (int versuch = 0; versuch < 100; ++versuch) {
            wchar_t name[32];
            std::swprintf(name, 32, L"nimbo-sql-%08x", static_cast<unsigned>(zufall()));
            std::filesystem::path kandidat = basis / name;
            if (::CreateDirectoryW(kandidat.c_str(), nullptr)) {
                pfad = kandidat;
                return;
            }
            if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "Temporaerer Ordner nicht anlegbar");
    }
#else
    TempOrdner() {
        std::string muster = (std::filesystem::temp_directory_path() / "nimbo-sql-").string() + std::string(6, 'X');   // mkdtemp template
        std::vector<char> puffer(muster.begin(), muster.end());
        puffer.push_back('\0');
        if (!::mkdtemp(puffer.data()))
            throw std::system_error(errno, std::generic_category(), "Temporaerer Ordner nicht anlegbar");
        pfad = puffer.data();
    }
#endif
    ~TempOrdner() {
        std::error_code fehler;
        std::filesystem::remove_all(pfad, fehler);
    }
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
};

struct Ergebnis {
    int code = -1;
    std::string aus, fehler;
};

// Once the script itself has ended, a child it left in the background may still hold its output
// streams open; whatever that child writes later is no part of the result.
constexpr auto NACHLAUF = std::chrono::seconds(1);
// How often the end of the script is checked while no output arrives.
constexpr auto TAKT = std::chrono::milliseconds(20);

std::string _abbruchtext(double timeout) {
    return "SQL-Abfrage nach " + std::to_string(static_cast<long long>(timeout)) +
           " Sekunden abgebrochen (Zeitueberschreitung).";
}

#ifdef _WIN32
[[noreturn]] void _systemfehler(const std::string& was, DWORD nr = ::GetLastError()) {
    throw std::system_error(static_cast<int>(nr), std::system_category(), was);
}

// The program in the folders of PATH only, never in the current folder (where CreateProcessW
// would look first): a stray powershell.exe beside the user's files is not started.
std::filesystem::path _im_pfad(const std::string& programm) {
    std::filesystem::path name = core::pfad_aus_text(programm);
    if (name.has_parent_path()) return name;
    const std::wstring pfad = core::breit(core::umgebung("PATH").value_or(""));
    std::vector<std::wstring> endungen = {L""};
    if (!name.has_extension()) endungen = {L".exe", L".com"};
    std::size_t anfang = 0;
    while (anfang <= pfad.size()) {
        std::size_t ende = pfad.find(L';', anfang);
        if (ende == std::wstring::npos) ende = pfad.size();
        std::wstring ordner = pfad.substr(anfang, ende - anfang);
        anfang = ende + 1;
        if (ordner.size() >= 2 && ordner.front() == L'"' && ordner.back() == L'"') ordner = ordner.substr(1, ordner.size() - 2);
        if (ordner.empty()) continue;
        for (const std::wstring& endung : endungen) {
            std::filesystem::path kandidat = std::filesystem::path(ordner) / (name.wstring() + endung);
            std::error_code egal;
            if (std::filesystem::is_regular_file(kandidat, egal)) return kandidat;
        }
    }
    _systemfehler(programm + " nicht startbar", ERROR_FILE_NOT_FOUND);
}

struct Griff {
    HANDLE h = nullptr;
    Griff() = default;
    explicit Griff(HANDLE wert) : h(wert == INVALID_HANDLE_VALUE ? nullptr : wert) {}
    ~Griff() { schliessen(); }
    Griff(const Griff&) = delete;
    Griff& operator=(const Griff&) = delete;
    void schliessen() {
        if (h) ::CloseHandle(h);
        h = nullptr;
    }
};

// Starts the program in a job object of its own and reads both output streams until it has
// ended. One deadline covers the whole run: a time-out ends the job, so the script's children go
// with it. A script that ended with a child still holding its streams is done after NACHLAUF;
// that child is left alone (the job is closed without ending it).
Ergebnis _starten(const std::vector<std::string>& argumente, double timeout) {
    SECURITY_ATTRIBUTES erben{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Griff lesen[2], schreiben[2];
    for (int i = 0; i < 2; ++i) {
        if (!::CreatePipe(&lesen[i].h, &schreiben[i].h, &erben, 0)) _systemfehler("CreatePipe");
        ::SetHandleInformation(lesen[i].h, HANDLE_FLAG_INHERIT, 0);
    }
    Griff nichts(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &erben, OPEN_EXISTING, 0, nullptr));
    if (!nichts.h) _systemfehler("NUL");

    const std::filesystem::path programm = _im_pfad(argumente[0]);
    std::wstring zeile;
    for (const std::string& a : argumente) core::windows_argument_anhaengen(zeile, core::breit(a));

    // Only these three handles go to the script.
    HANDLE erbe[3] = {nichts.h, schreiben[0].h, schreiben[1].h};
    SIZE_T groesse = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
    std::vector<char> speicher(groesse);
    auto liste = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(speicher.data());
    if (!::InitializeProcThreadAttributeList(liste, 1, 0, &groesse) ||
        !::UpdateProcThreadAttribute(liste, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, erbe, sizeof erbe, nullptr, nullptr))
        _systemfehler("Prozessattribute");
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nichts.h;
    si.StartupInfo.hStdOutput = schreiben[0].h;
    si.StartupInfo.hStdError = schreiben[1].h;
    si.lpAttributeList = liste;

    Griff job(::CreateJobObjectW(nullptr, nullptr));
    if (!job.h) _systemfehler("CreateJobObjectW");
    PROCESS_INFORMATION pi{};
    BOOL ok = ::CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                                   CREATE_NO_WINDOW,
                               nullptr, nullptr, &si.StartupInfo, &pi);
    DWORD startfehler = ::GetLastError();
    ::DeleteProcThreadAttributeList(liste);
    if (!ok) _systemfehler(argumente[0] + " nicht startbar", startfehler);
    Griff prozess(pi.hProcess), faden(pi.hThread);
    if (!::AssignProcessToJobObject(job.h, prozess.h)) {
        DWORD nr = ::GetLastError();
        ::TerminateProcess(prozess.h, 1);
        _systemfehler("AssignProcessToJobObject", nr);
    }
    ::ResumeThread(faden.h);
    nichts.schliessen();
    schreiben[0].schliessen();
    schreiben[1].schliessen();

    using Uhr = std::chrono::steady_clock;
    Ergebnis ergebnis;
    const auto frist = Uhr::now() + std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(timeout));
    std::string* ziele[2] = {&ergebnis.aus, &ergebnis.fehler};
    bool beendet = false;
    std::optional<Uhr::time_point> leseschluss;
    auto abbrechen = [&] {
        ::TerminateJobObject(job.h, 1);
        ::WaitForSingleObject(prozess.h, 5000);
        throw SkriptAbgebrochen(_abbruchtext(timeout));
    };
    // Anonymous pipes cannot be waited on: what they hold is taken as it comes, the process's
    // end is checked between, with a pause of up to TAKT while nothing arrives.
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const auto jetzt = Uhr::now();
        if (leseschluss && jetzt >= *leseschluss) break;
        if (!beendet && jetzt >= frist) abbrechen();
        bool etwas = false;
        for (int i = 0; i < 2; ++i) {
            if (!lesen[i].h) continue;
            DWORD bereit = 0;
            if (!::PeekNamedPipe(lesen[i].h, nullptr, 0, nullptr, &bereit, nullptr)) {
                lesen[i].schliessen();
                continue;
            }
            if (bereit == 0) continue;
            char puffer[65536];
            DWORD n = 0;
            if (::ReadFile(lesen[i].h, puffer, std::min<DWORD>(bereit, sizeof puffer), &n, nullptr) && n > 0) {
                ziele[i]->append(puffer, n);
                etwas = true;
            } else {
                lesen[i].schliessen();
            }
        }
        if (!beendet && ::WaitForSingleObject(prozess.h, 0) == WAIT_OBJECT_0) {
            beendet = true;
            leseschluss = Uhr::now() + NACHLAUF;
        }
        if (!lesen[0].h && !lesen[1].h) {
            if (beendet) break;
            DWORD rest = static_cast<DWORD>(std::max<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(frist - Uhr::now()).count(), 0));
            if (::WaitForSingleObject(prozess.h, rest) != WAIT_OBJECT_0) abbrechen();
            beendet = true;
            break;
        }
        if (etwas) {
            pause = std::chrono::milliseconds(1);
        } else {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::duration_cast<std::chrono::milliseconds>(TAKT));
        }
    }
    DWORD code = 0;
    ::GetExitCodeProcess(prozess.h, &code);
    ergebnis.code = static_cast<int>(code);
    return ergebnis;
}
#else
struct Rohr {
    int fd[2] = {-1, -1};
    Rohr() {
        if (::pipe2(fd, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    }
    ~Rohr() { schliessen(); }
    void schliessen() {
        for (int& f : fd)
            if (f >= 0) {
                ::close(f);
                f = -1;
            }
    }
    void schreibseite_schliessen() {
        if (fd[1] >= 0) ::close(fd[1]);
        fd[1] = -1;
    }
};

void _gruppe_stoppen(pid_t pid, bool beendet) {
    ::kill(-pid, SIGKILL);
    if (beendet) return;
    ::kill(pid, SIGKILL);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Starts the program with its own process group and reads both output streams until it has
// ended. One deadline covers the whole run: a script that closes its streams and keeps running is
// stopped like one that keeps writing. A script that ended with a child still holding its streams
// is done after NACHLAUF; that child is left alone, as it would be by a shell.
Ergebnis _starten(const std::vector<std::string>& argumente, double timeout) {
    Rohr aus, fehler;
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&aktionen, aus.fd[1], 1);
    posix_spawn_file_actions_adddup2(&aktionen, fehler.fd[1], 2);
    posix_spawnattr_t attribute;
    posix_spawnattr_init(&attribute);
    // Its own process group, so that a time-out stops the script together with its children.
    posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attribute, 0);

    std::vector<char*> argv;
    for (const std::string& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &aktionen, &attribute, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    posix_spawnattr_destroy(&attribute);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), argumente[0] + " nicht startbar");
    aus.schreibseite_schliessen();
    fehler.schreibseite_schliessen();

    using Uhr = std::chrono::steady_clock;
    Ergebnis ergebnis;
    const auto frist = Uhr::now() + std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(timeout));
    pollfd felder[2] = {{aus.fd[0], POLLIN, 0}, {fehler.fd[0], POLLIN, 0}};
    std::string* ziele[2] = {&ergebnis.aus, &ergebnis.fehler};
    int offen = 2;
    bool beendet = false;
    int status = 0;
    std::optional<Uhr::time_point> leseschluss;

    auto pruefen = [&] {
        if (beendet) return;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            beendet = true;
            leseschluss = Uhr::now() + NACHLAUF;
        } else if (r < 0 && errno != EINTR) {
            int nr = errno;
            _gruppe_stoppen(pid, true);
            throw std::system_error(nr, std::generic_category(), "waitpid");
        }
    };
    auto abbrechen = [&] {
        _gruppe_stoppen(pid, beendet);
        throw SkriptAbgebrochen(_abbruchtext(timeout));
    };

    while (offen > 0) {
        const auto jetzt = Uhr::now();
        if (leseschluss && jetzt >= *leseschluss) break;
        if (!beendet && jetzt >= frist) abbrechen();
        auto bis = beendet ? *leseschluss : std::min(frist, jetzt + TAKT);
        auto warten = std::chrono::ceil<std::chrono::milliseconds>(bis - jetzt);
        int n = ::poll(felder, 2, static_cast<int>(std::max<long long>(warten.count(), 0)));
        if (n < 0 && errno != EINTR) {
            int nr = errno;
            _gruppe_stoppen(pid, beendet);
            throw std::system_error(nr, std::generic_category(), "poll");
        }
        for (int i = 0; i < 2 && n > 0; ++i) {
            if (felder[i].fd < 0 || !(felder[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char puffer[65536];
            ssize_t gelesen = ::read(felder[i].fd, puffer, sizeof puffer);
            if (gelesen > 0) {
                ziele[i]->append(puffer, static_cast<std::size_t>(gelesen));
            } else if (gelesen == 0 || errno != EINTR) {
                felder[i].fd = -1;
                --offen;
            }
        }
        pruefen();
    }
    while (!beendet) {
        if (Uhr::now() >= frist) abbrechen();
        std::this_thread::sleep_for(std::min<Uhr::duration>(TAKT, frist - Uhr::now()));
        pruefen();
    }
    ergebnis.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return ergebnis;
}
#endif

// An empty or blank server or database name (an empty option, an empty setting) means the
// script's default, exactly like no name at all.
std::optional<std::string> _gesetzt(const std::optional<std::string>& wert) {
    if (!wert || core::strip(*wert).empty()) return std::nullopt;
    return wert;
}

Zeilen _csv_zeilen(const std::filesystem::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    core::CsvTabelle tabelle = core::csv_lesen(inhalt.str());
    Zeilen zeilen;
    for (const core::CsvZeile& zelle : tabelle.zeilen) {
        Zeile zeile;
        for (std::size_t i = 0; i < tabelle.kopf.size(); ++i)
            zeile[tabelle.kopf[i]] = i < zelle.size() ? zelle[i] : std::string();
        zeilen.push_back(std::move(zeile));
    }
    return zeilen;
}

}  // namespace

const std::filesystem::path ORSA_SKRIPT = _standard_skript();

bool name_gueltig(std::string_view name) {
    if (!name.empty() && name.front() == '[') name.remove_prefix(1);
    if (!name.empty() && name.back() == ']') name.remove_suffix(1);
    return _bezeichner(name);
}

std::string abfrage_bauen(const std::string& dd, const FragmentOptionen& o) {
    if (!name_gueltig(dd)) throw core::WertFehler("Ungueltiger Datendefinitionsname: " + dd);
    std::vector<std::string> spalten = {"ID"};
    for (const std::string& roh : core::teilen(o.spalten, ",")) {
        std::string teil = core::strip(roh);
        if (teil.empty()) continue;
        std::string ausdruck = teil.substr(0, teil.find(" AS "));
        ausdruck = ausdruck.substr(0, ausdruck.find(" as "));
        if (ausdruck.find('.') != std::string::npos)
            throw NichtUnterstuetzt("A-SQL-Punktnotation '" + teil + "' geht nur mit der Quelle 'api'.");
        if (core::klein_ascii(_ohne_klammern(teil)) != "id") spalten.push_back(teil);
    }
    std::string abfrage = "SELECT ";
    if (o.max_zeilen) abfrage += "TOP (" + std::to_string(std::max<std::int64_t>(*o.max_zeilen, 0)) + ") ";
    abfrage += core::verbinden(spalten, ", ") + " FROM [" + _ohne_klammern(dd) + "]";
    if (!o.where.empty()) abfrage += " WHERE " + o.where;
    abfrage += " ORDER BY " + (o.sort.empty() ? std::string("ID") : o.sort);
    return abfrage;
}

Zeilen skript_ausfuehren(const std::string& abfrage, const SkriptAufruf& aufruf) {
    sql_erlaubt();
    TempOrdner ordner;
    std::vector<std::string> argumente = {aufruf.programm, "-NoProfile", "-ExecutionPolicy", "Bypass",
                                          "-File", core::pfad_text(aufruf.skript), "-Sql", abfrage,
                                          "-OutDir", core::pfad_text(ordner.pfad), "-CsvName", "ergebnis.csv"};
    if (auto server = _gesetzt(aufruf.sql_server)) argumente.insert(argumente.end(), {"-SqlServer", *server});
    if (auto datenbank = _gesetzt(aufruf.datenbank)) argumente.insert(argumente.end(), {"-Database", *datenbank});
    Ergebnis ergebnis = _starten(argumente, aufruf.timeout);
    const std::filesystem::path csv = ordner.pfad / "ergebnis.csv";
    std::error_code fehler;
    if (ergebnis.code != 0 || !std::filesystem::is_regular_file(csv, fehler)) {
        std::string grund = core::strip(core::utf8_ersetzt(ergebnis.fehler));
        if (grund.empty()) grund = core::strip(core::utf8_ersetzt(ergebnis.aus));
        throw QuelleFehler("SQL-Abfrage fehlgeschlagen: " + core::anfang(grund, 300));
    }
    return _csv_zeilen(csv);
}

SqlQuelle::SqlQuelle(const QuellOptionen& o) {
    sql_erlaubt();
    aufruf_.skript = o.skript ? *o.skript : ORSA_SKRIPT;
    aufruf_.sql_server = _gesetzt(o.sql_server);
    aufruf_.datenbank = _gesetzt(o.datenbank);
    aufruf_.timeout = o.sql_timeout;
    ausfuehren_ = o.ausfuehren;
    if (!ausfuehren_) {
        SkriptAufruf aufruf = aufruf_;
        ausfuehren_ = [aufruf](const std::string& abfrage) { return skript_ausfuehren(abfrage, aufruf); };
    }
}

const std::set<std::string>& SqlQuelle::faehigkeiten() const {
    static const std::set<std::string> FAEHIGKEITEN = {"fragmente", "sql", "sql_server_statistik"};
    return FAEHIGKEITEN;
}

std::string SqlQuelle::beschreibung() const {
    return "sql " + aufruf_.sql_server.value_or("(Standard)") + " / " + aufruf_.datenbank.value_or("(Standard)");
}

Zeilen SqlQuelle::sql(const std::string& abfrage) {
    sql_erlaubt();
    return ausfuehren_(abfrage);
}

Fragmente SqlQuelle::fragmente(const std::string& dd, const FragmentOptionen& optionen) {
    std::string abfrage = abfrage_bauen(dd, optionen);
    auto zeilen = std::make_shared<std::optional<Fragmente>>();
    return Fragmente([this, abfrage, zeilen]() -> std::optional<Zeile> {
        if (!*zeilen) *zeilen = Fragmente::aus(sql(abfrage));
        return (*zeilen)->naechste();
    });
}

Installationsangaben SqlQuelle::installation() {
    static const std::string ABFRAGE =
        "SELECT CAST(SERVERPROPERTY('ServerName') AS nvarchar(256)) AS [server], "
        "DB_NAME() AS [database], "
        "(SELECT TOP (1) CAST([Expression-ObjectID] AS nvarchar(36)) FROM [SPSGlobalConfigurationClassBase] "
        "ORDER BY ID) AS [m42]";
    Zeilen zeilen = sql(ABFRAGE);
    auto text = [](const Zeile& zeile, const char* name) -> std::string {
        const boost::json::value* wert = zeile.if_contains(name);
        return wert && wert->is_string() ? std::string(wert->as_string()) : std::string();
    };
    if (zeilen.empty() || text(zeilen.front(), "m42").empty())
        throw QuelleFehler("Matrix42-Globalkonfiguration nicht gefunden - ist das die Matrix42-Datenbank?");
    const Zeile& z = zeilen.front();
    return {{"server", text(z, "server")}, {"database", text(z, "database")}, {"m42", text(z, "m42")}, {"art", "sql"}};
}

}  // namespace nimbo
