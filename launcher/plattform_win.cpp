// The platform layer on Windows: kernel32 and shell32 in UTF-16, with UTF-8 at the seam. Each
// answer of the system lands in a UTF-16 buffer of the capacity the caller gave (so the launcher's
// fixed limits hold in the system's own units) and is then converted into the caller's buffer.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <psapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include "plattform.h"

#include "pfadtext.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace plattform {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

constexpr DWORD GROESSTER_WERT = 65536;
constexpr size_t NAME_KAPAZITAET = 40;
// The longest path any of the wide calls takes.
constexpr size_t BREIT = 32768;
constexpr size_t BEFEHLSZEILE = 0x8000;
// Dependencies from the module's own folder, the added folders and the system folder only.
constexpr DWORD LADE_ARTEN = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                             LOAD_LIBRARY_SEARCH_SYSTEM32;
static_assert(LADE_ARTEN == 0xd00);
constexpr FILEOP_FLAGS LOESCH_ARTEN = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
static_assert(LOESCH_ARTEN == 0x414);
constexpr DWORD ENGLISCH = 0x409;
// The local system account, which holds every right on a machine anyway; wine's synthesized
// access lists grant it, as Windows' own ones do.
constexpr const wchar_t* SYSTEM_SID = L"S-1-5-18";
// Rights that let someone else change what lies in a folder or who may.
constexpr ACCESS_MASK SCHREIBRECHTE = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL | MAXIMUM_ALLOWED;

using FinalerPfad = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
using DllOrdnerHinzu = void*(WINAPI*)(PCWSTR);

size_t begrenzt(size_t kapazitaet) { return kapazitaet < BREIT ? kapazitaet : BREIT; }

// UTF-8 to UTF-16 into `ziel` (capacity in units); false when it does not fit or is no UTF-8.
bool breit(const char* text, wchar_t* ziel, size_t kapazitaet) {
    if (kapazitaet == 0) return false;
    if (!*text) {
        ziel[0] = 0;
        return true;
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, ziel, static_cast<int>(kapazitaet));
    return n > 0;
}

// UTF-16 of `laenge` units into the caller's UTF-8 buffer, by the contract of plattform.h.
size_t schmal(const wchar_t* text, size_t laenge, char* ziel, size_t kapazitaet) {
    if (laenge == 0) {
        if (kapazitaet > 0) ziel[0] = 0;
        return 0;
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(laenge), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return 0;
    const size_t bytes = static_cast<size_t>(n);
    if (bytes < kapazitaet) {
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(laenge), ziel, n, nullptr, nullptr);
        ziel[bytes] = 0;
    }
    return bytes;
}

size_t schmal(const wchar_t* text, char* ziel, size_t kapazitaet) {
    return schmal(text, wcslen(text), ziel, kapazitaet);
}

// Variable names are ASCII, widened one character at a time.
void name_breit(const char* name, wchar_t* ziel) {
    size_t i = 0;
    for (; name[i]; ++i) {
        if (i + 1 >= NAME_KAPAZITAET) std::abort();
        ziel[i] = static_cast<unsigned char>(name[i]);
    }
    ziel[i] = 0;
}

// A path argument in UTF-16, on the heap: the console handler's thread calls in here as well.
struct BreiterPfad {
    wchar_t* text = static_cast<wchar_t*>(std::malloc(BREIT * sizeof(wchar_t)));
    bool gut = false;
    explicit BreiterPfad(const char* pfad) { gut = text && breit(pfad, text, BREIT); }
    ~BreiterPfad() { std::free(text); }
    BreiterPfad(const BreiterPfad&) = delete;
    BreiterPfad& operator=(const BreiterPfad&) = delete;
};

template <typename T>
T funktion_aus(const wchar_t* bibliothek, const char* name) {
    HMODULE modul = GetModuleHandleW(bibliothek);
    if (!modul) return nullptr;
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(modul, name)));
}

// Values read from the environment, each kept until its variable reads differently, so that a
// pointer handed out stays valid until the variable changes.
struct Gemerkt {
    char name[NAME_KAPAZITAET];
    char* wert;
    Gemerkt* naechster;
};
Gemerkt* g_gemerkt = nullptr;
SRWLOCK g_umgebung = SRWLOCK_INIT;
wchar_t g_wert[GROESSTER_WERT + 1];

void (*g_behandeln)(int) = nullptr;
std::atomic<bool> g_empfangen{false};

BOOL WINAPI konsolenereignis(DWORD art) {
    switch (art) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_empfangen.store(true);
        // The child shares the console and has had the same event.
        g_behandeln(0);
        break;
    default:
        break;
    }
    // Not handled: the system's next handler, the default one, ends the process.
    return FALSE;
}

// The user of this process as a string SID ("S-1-5-21-..."), or nullptr.
wchar_t* eigener_benutzer(PSID* sid_kopie) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD groesse = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &groesse);
    void* info = groesse ? std::malloc(groesse) : nullptr;
    wchar_t* text = nullptr;
    if (info && GetTokenInformation(token, TokenUser, info, groesse, &groesse)) {
        PSID sid = static_cast<TOKEN_USER*>(info)->User.Sid;
        if (ConvertSidToStringSidW(sid, &text) && sid_kopie) {
            DWORD n = GetLengthSid(sid);
            *sid_kopie = std::malloc(n);
            if (*sid_kopie) CopySid(n, *sid_kopie, sid);
        }
    }
    std::free(info);
    CloseHandle(token);
    return text;
}

struct Benutzer {
    PSID sid = nullptr;
    PSID system = nullptr;
    // Owner the user, one access entry for the user inherited by everything below, nothing
    // inherited from the folder above.
    PSECURITY_DESCRIPTOR privat = nullptr;
};

const Benutzer& benutzer() {
    static const Benutzer b = [] {
        Benutzer neu;
        wchar_t* text = eigener_benutzer(&neu.sid);
        if (!text || !neu.sid) return neu;
        if (!ConvertStringSidToSidW(SYSTEM_SID, &neu.system)) neu.system = nullptr;
        wchar_t sddl[512];
        if (_snwprintf(sddl, 512, L"O:%lsD:P(A;OICI;FA;;;%ls)", text, text) > 0) {
            sddl[511] = 0;
            if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &neu.privat, nullptr))
                neu.privat = nullptr;
        }
        LocalFree(text);
        return neu;
    }();
    return b;
}

}  // namespace

void start_absichern() { SetDllDirectoryW(L""); }

const char* umgebung(const char* name) {
    wchar_t breiter_name[NAME_KAPAZITAET];
    name_breit(name, breiter_name);
    AcquireSRWLockExclusive(&g_umgebung);
    const char* ergebnis = nullptr;
    // The size first, then the value into a buffer of that size: wine takes a buffer of more
    // than 32767 characters for a much smaller one.
    DWORD n = 0;
    const DWORD noetig = GetEnvironmentVariableW(breiter_name, nullptr, 0);
    if (noetig >= 2 && noetig <= GROESSTER_WERT + 1) n = GetEnvironmentVariableW(breiter_name, g_wert, noetig);
    if (n >= 1 && n < noetig) {
        Gemerkt* g = g_gemerkt;
        while (g && std::strcmp(g->name, name) != 0) g = g->naechster;
        if (!g) {
            g = static_cast<Gemerkt*>(std::calloc(1, sizeof(Gemerkt)));
            if (g) {
                std::memcpy(g->name, name, std::strlen(name) + 1);
                g->naechster = g_gemerkt;
                g_gemerkt = g;
            }
        }
        int bytes = g ? WideCharToMultiByte(CP_UTF8, 0, g_wert, static_cast<int>(n), nullptr, 0, nullptr, nullptr) : 0;
        char* neu = bytes > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(bytes) + 1)) : nullptr;
        if (neu) {
            WideCharToMultiByte(CP_UTF8, 0, g_wert, static_cast<int>(n), neu, bytes, nullptr, nullptr);
            neu[bytes] = 0;
            if (g->wert && std::strcmp(g->wert, neu) == 0) {
                std::free(neu);
            } else {
                std::free(g->wert);
                g->wert = neu;
            }
            ergebnis = g->wert;
        }
    }
    ReleaseSRWLockExclusive(&g_umgebung);
    return ergebnis;
}

bool umgebung_setzen(const char* name, const char* wert) {
    wchar_t breiter_name[NAME_KAPAZITAET];
    name_breit(name, breiter_name);
    int n = MultiByteToWideChar(CP_UTF8, 0, wert, -1, nullptr, 0);
    if (n <= 0) return false;
    wchar_t* breiter_wert = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(n) * sizeof(wchar_t)));
    if (!breiter_wert) return false;
    MultiByteToWideChar(CP_UTF8, 0, wert, -1, breiter_wert, n);
    const bool gut = SetEnvironmentVariableW(breiter_name, breiter_wert) != 0;
    std::free(breiter_wert);
    return gut;
}

void umgebung_entfernen(const char* name) {
    wchar_t breiter_name[NAME_KAPAZITAET];
    name_breit(name, breiter_name);
    SetEnvironmentVariableW(breiter_name, nullptr);
}

long prozess_id() { return static_cast<long>(GetCurrentProcessId()); }

size_t prozess_programm(long id, char* ziel, size_t kapazitaet) {
    if (id <= 0) return 0;
    HANDLE prozess = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(id));
    if (!prozess) return 0;
    const size_t k = begrenzt(kapazitaet);
    wchar_t* name = static_cast<wchar_t*>(std::malloc(k * sizeof(wchar_t)));
    size_t ergebnis = 0;
    if (name) {
        DWORD n = K32GetModuleFileNameExW(prozess, nullptr, name, static_cast<DWORD>(k));
        // A cut name fills the buffer; it must not be taken for the whole.
        if (n > 0 && n + 1 >= k) ergebnis = kapazitaet;
        else if (n > 0) ergebnis = schmal(name, n, ziel, kapazitaet);
    }
    std::free(name);
    CloseHandle(prozess);
    return ergebnis;
}

size_t eigenes_programm(char* ziel, size_t kapazitaet) {
    const size_t k = begrenzt(kapazitaet);
    wchar_t* name = static_cast<wchar_t*>(std::malloc(k * sizeof(wchar_t)));
    if (!name) return 0;
    DWORD n = GetModuleFileNameW(nullptr, name, static_cast<DWORD>(k));
    size_t ergebnis = 0;
    if (n > 0 && n >= k) ergebnis = kapazitaet;
    else if (n > 0) ergebnis = schmal(name, n, ziel, kapazitaet);
    std::free(name);
    return ergebnis;
}

size_t pfad_normalisieren(char* pfad, size_t kapazitaet) {
    const size_t k = begrenzt(kapazitaet);
    BreiterPfad w(pfad);
    if (!w.gut) return std::strlen(pfad);
    wchar_t* text = w.text;
    if (wcslen(text) >= k) return kapazitaet;

    HANDLE datei = CreateFileW(text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (datei != INVALID_HANDLE_VALUE) {
        auto finaler_pfad = funktion_aus<FinalerPfad>(L"Kernel32.dll", "GetFinalPathNameByHandleW");
        if (finaler_pfad) {
            BreiterPfad endgueltig("");
            DWORD n = endgueltig.gut ? finaler_pfad(datei, endgueltig.text, static_cast<DWORD>(k), 0) : 0;
            CloseHandle(datei);
            if (n >= k) return kapazitaet;
            if (n > 0) std::memcpy(text, endgueltig.text, (n + 1) * sizeof(wchar_t));
        } else {
            CloseHandle(datei);
        }
        pfadtext::praefix_entfernen(reinterpret_cast<char16_t*>(text));
    }

    // The folders above the file in their short form; the file's own name stays long.
    wchar_t* letzter = wcsrchr(text, L'\\');
    if (letzter) *letzter = 0;
    DWORD groesse = GetShortPathNameW(text, nullptr, 0);
    if (groesse > 0 && groesse < BREIT) {
        BreiterPfad kurz("");
        if (!kurz.gut) return kapazitaet;
        DWORD n = GetShortPathNameW(text, kurz.text, groesse + 1);
        if (n > groesse) return kapazitaet;
        if (n > 0) {
            size_t laenge = n;
            if (letzter) {
                const size_t name = wcslen(letzter + 1);
                if (laenge + 1 + name >= k) return kapazitaet;
                kurz.text[laenge++] = L'\\';
                std::memcpy(kurz.text + laenge, letzter + 1, (name + 1) * sizeof(wchar_t));
                laenge += name;
            }
            if (laenge >= k) return kapazitaet;
            return schmal(kurz.text, laenge, pfad, kapazitaet);
        }
    }
    if (letzter) *letzter = L'\\';
    return schmal(text, pfad, kapazitaet);
}

size_t voller_pfad(const char* pfad, char* ziel, size_t kapazitaet) {
    const size_t k = begrenzt(kapazitaet);
    BreiterPfad w(pfad);
    BreiterPfad voll("");
    if (!w.gut || !voll.gut) return 0;
    DWORD n = GetFullPathNameW(w.text, static_cast<DWORD>(k), voll.text, nullptr);
    if (n == 0) return 0;
    if (n >= k) return kapazitaet;
    return schmal(voll.text, n, ziel, kapazitaet);
}

size_t temp_ordner(char* ziel, size_t kapazitaet) {
    const size_t k = begrenzt(kapazitaet);
    BreiterPfad w("");
    if (!w.gut) return 0;
    DWORD n = GetTempPathW(static_cast<DWORD>(k), w.text);
    if (n == 0) return 0;
    if (n >= k) return kapazitaet;
    return schmal(w.text, n, ziel, kapazitaet);
}

namespace {

size_t bekannter_ordner(int art, char* ziel, size_t kapazitaet) {
    wchar_t ordner[MAX_PATH];
    if (SHGetFolderPathW(nullptr, art, nullptr, SHGFP_TYPE_CURRENT, ordner) != S_OK) return 0;
    return schmal(ordner, ziel, kapazitaet);
}

}  // namespace

size_t heim_ordner(char* ziel, size_t kapazitaet) { return bekannter_ordner(CSIDL_PROFILE, ziel, kapazitaet); }

size_t cache_ordner(char* ziel, size_t kapazitaet) { return bekannter_ordner(CSIDL_LOCAL_APPDATA, ziel, kapazitaet); }

int64_t systemzeit() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

uint64_t zaehler() {
    LARGE_INTEGER q;
    QueryPerformanceCounter(&q);
    return static_cast<uint64_t>(q.QuadPart);
}

void schlafen(int millisekunden) { Sleep(static_cast<DWORD>(millisekunden)); }

Ordner ordner_anlegen(const char* pfad) {
    if (std::strlen(pfad) == 2 && pfad[1] == ':') return Ordner::vorhanden;
    const Benutzer& b = benutzer();
    // Without the private descriptor no folder is made: one with the inherited access list of
    // the folder above could be open to others.
    if (!b.privat) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return Ordner::fehlt;
    }
    BreiterPfad w(pfad);
    if (!w.gut) return Ordner::fehlt;
    SECURITY_ATTRIBUTES sicherheit{sizeof sicherheit, b.privat, FALSE};
    if (CreateDirectoryW(w.text, &sicherheit)) return Ordner::angelegt;
    return GetLastError() == ERROR_ALREADY_EXISTS ? Ordner::vorhanden : Ordner::fehlt;
}

bool ordner_privat(const char* pfad) {
    BreiterPfad w(pfad);
    if (!w.gut) return false;
    DWORD attribute = GetFileAttributesW(w.text);
    if (attribute == INVALID_FILE_ATTRIBUTES || !(attribute & FILE_ATTRIBUTE_DIRECTORY) ||
        (attribute & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    const Benutzer& b = benutzer();
    if (!b.sid) return false;
    PSID besitzer = nullptr;
    PACL liste = nullptr;
    PSECURITY_DESCRIPTOR beschreibung = nullptr;
    if (GetNamedSecurityInfoW(w.text, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &besitzer, nullptr, &liste, nullptr, &beschreibung) != ERROR_SUCCESS)
        return false;
    // No access list at all lets everyone in.
    bool privat = besitzer && EqualSid(besitzer, b.sid) && liste;
    for (DWORD i = 0; privat && i < liste->AceCount; ++i) {
        void* eintrag = nullptr;
        if (!GetAce(liste, i, &eintrag)) {
            privat = false;
            break;
        }
        const ACE_HEADER* kopf = static_cast<const ACE_HEADER*>(eintrag);
        if (kopf->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (kopf->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            privat = false;
            break;
        }
        const ACCESS_ALLOWED_ACE* erlaubt = static_cast<const ACCESS_ALLOWED_ACE*>(eintrag);
        PSID wem = reinterpret_cast<PSID>(const_cast<DWORD*>(&erlaubt->SidStart));
        if ((erlaubt->Mask & SCHREIBRECHTE) && !EqualSid(wem, b.sid) && !(b.system && EqualSid(wem, b.system)))
            privat = false;
    }
    LocalFree(beschreibung);
    return privat;
}

bool ist_ordner(const char* pfad) {
    BreiterPfad w(pfad);
    if (!w.gut) return false;
    DWORD attribute = GetFileAttributesW(w.text);
    return attribute != INVALID_FILE_ATTRIBUTES && (attribute & FILE_ATTRIBUTE_DIRECTORY);
}

void ordner_entfernen(const char* pfad) {
    BreiterPfad w(pfad);
    if (!w.gut) return;
    const size_t n = wcslen(w.text);
    if (n + 2 > BREIT) return;
    // A list of one path, ended by two zeros.
    w.text[n + 1] = 0;
    SHFILEOPSTRUCTW auftrag{};
    auftrag.hwnd = nullptr;
    auftrag.wFunc = FO_DELETE;
    auftrag.pFrom = w.text;
    auftrag.pTo = L"";
    auftrag.fFlags = LOESCH_ARTEN;
    auftrag.lpszProgressTitle = L"";
    SHFileOperationW(&auftrag);
}

namespace {

constexpr int ABRAEUMEN_TIEFE = 64;

// `pfad` holds the folder in its first `laenge` characters and has room for BREIT.
void abraeumen(wchar_t* pfad, size_t laenge, int tiefe) {
    if (tiefe > ABRAEUMEN_TIEFE || laenge + 3 > BREIT) return;
    std::memcpy(pfad + laenge, L"\\*", 3 * sizeof(wchar_t));
    WIN32_FIND_DATAW eintrag;
    HANDLE suche = FindFirstFileW(pfad, &eintrag);
    pfad[laenge] = 0;
    if (suche != INVALID_HANDLE_VALUE) {
        do {
            const wchar_t* name = eintrag.cFileName;
            if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
            const size_t n = wcslen(name);
            if (laenge + 1 + n + 1 > BREIT) continue;
            pfad[laenge] = L'\\';
            std::memcpy(pfad + laenge + 1, name, (n + 1) * sizeof(wchar_t));
            const DWORD art = eintrag.dwFileAttributes;
            if ((art & FILE_ATTRIBUTE_DIRECTORY) && !(art & FILE_ATTRIBUTE_REPARSE_POINT)) {
                abraeumen(pfad, laenge + 1 + n, tiefe + 1);
            } else if (art & FILE_ATTRIBUTE_DIRECTORY) {
                // A junction or a link to a folder: the link goes, what it points at stays.
                RemoveDirectoryW(pfad);
            } else {
                if (art & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(pfad, FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(pfad);
            }
            pfad[laenge] = 0;
        } while (FindNextFileW(suche, &eintrag));
        FindClose(suche);
    }
    RemoveDirectoryW(pfad);
}

}  // namespace

void ordner_abraeumen(const char* pfad) {
    BreiterPfad w(pfad);
    if (!w.gut) return;
    DWORD art = GetFileAttributesW(w.text);
    if (art == INVALID_FILE_ATTRIBUTES || !(art & FILE_ATTRIBUTE_DIRECTORY) || (art & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    abraeumen(w.text, wcslen(w.text), 0);
}

bool eintraege_lesen(const char* ordner, bool (*besuchen)(const char* name, void* kontext), void* kontext) {
    BreiterPfad muster(ordner);
    if (!muster.gut) return false;
    const size_t n = wcslen(muster.text);
    if (n + 3 > BREIT) return false;
    size_t ende = n;
    if (ende > 0 && muster.text[ende - 1] != L'\\') muster.text[ende++] = L'\\';
    muster.text[ende++] = L'*';
    muster.text[ende] = 0;
    WIN32_FIND_DATAW eintrag;
    HANDLE suche = FindFirstFileW(muster.text, &eintrag);
    if (suche == INVALID_HANDLE_VALUE) return false;
    char name[MAX_PATH * 3 + 1];
    do {
        if (wcscmp(eintrag.cFileName, L".") == 0 || wcscmp(eintrag.cFileName, L"..") == 0) continue;
        const size_t laenge = schmal(eintrag.cFileName, name, sizeof name);
        if (laenge > 0 && laenge < sizeof name && !besuchen(name, kontext)) break;
    } while (FindNextFileW(suche, &eintrag));
    FindClose(suche);
    return true;
}

uint64_t freier_platz(const char* ordner) {
    BreiterPfad w(ordner);
    ULARGE_INTEGER frei;
    if (!w.gut || !GetDiskFreeSpaceExW(w.text, &frei, nullptr, nullptr)) return UINT64_MAX;
    return static_cast<uint64_t>(frei.QuadPart);
}

namespace {

int64_t als_zahl(const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

}  // namespace

int64_t ordner_angelegt(const char* pfad) {
    BreiterPfad w(pfad);
    WIN32_FILE_ATTRIBUTE_DATA daten;
    if (!w.gut || !GetFileAttributesExW(w.text, GetFileExInfoStandard, &daten)) return 0;
    return als_zahl(daten.ftCreationTime);
}

Datei datei_anlegen(const char* pfad) {
    BreiterPfad w(pfad);
    if (!w.gut) {
        SetLastError(ERROR_INVALID_NAME);
        return KEINE_DATEI;
    }
    HANDLE datei = CreateFileW(w.text, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (datei == INVALID_HANDLE_VALUE) return KEINE_DATEI;
    return reinterpret_cast<Datei>(datei);
}

bool datei_schreiben(Datei datei, const void* daten, size_t laenge) {
    const char* d = static_cast<const char*>(daten);
    while (laenge > 0) {
        DWORD stueck = laenge > 0x40000000u ? 0x40000000u : static_cast<DWORD>(laenge);
        DWORD geschrieben = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(datei), d, stueck, &geschrieben, nullptr)) return false;
        if (geschrieben == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        d += geschrieben;
        laenge -= geschrieben;
    }
    return true;
}

void datei_schliessen(Datei datei) { CloseHandle(reinterpret_cast<HANDLE>(datei)); }

long letzter_fehler() { return static_cast<long>(GetLastError()); }

void fehlertext(long code, char* ziel, size_t kapazitaet) {
    if (kapazitaet == 0) return;
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(code), ENGLISCH, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    const char* quelle = text;
    if (n == 0) {
        quelle = "no system text for this code";
        n = static_cast<DWORD>(std::strlen(quelle));
    }
    size_t m = n < kapazitaet ? n : kapazitaet - 1;
    std::memcpy(ziel, quelle, m);
    ziel[m] = 0;
    if (text) LocalFree(text);
}

namespace {

void schreiben_nach(DWORD welcher, const char* text) {
    HANDLE ziel = GetStdHandle(welcher);
    if (!ziel || ziel == INVALID_HANDLE_VALUE) return;
    const size_t laenge = std::strlen(text);
    if (laenge == 0) return;
    DWORD art = 0;
    if (GetConsoleMode(ziel, &art)) {
        int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(laenge), nullptr, 0);
        wchar_t* breiter_text = n > 0 ? static_cast<wchar_t*>(std::malloc(static_cast<size_t>(n) * sizeof(wchar_t))) : nullptr;
        if (breiter_text) {
            MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(laenge), breiter_text, n);
            DWORD geschrieben = 0;
            WriteConsoleW(ziel, breiter_text, static_cast<DWORD>(n), &geschrieben, nullptr);
            std::free(breiter_text);
            return;
        }
    }
    const char* rest = text;
    size_t offen = laenge;
    while (offen > 0) {
        DWORD geschrieben = 0;
        if (!WriteFile(ziel, rest, static_cast<DWORD>(offen), &geschrieben, nullptr) || geschrieben == 0) return;
        rest += geschrieben;
        offen -= geschrieben;
    }
}

}  // namespace

void ausgabe(const char* text) { schreiben_nach(STD_OUTPUT_HANDLE, text); }

void fehlerausgabe(const char* text) { schreiben_nach(STD_ERROR_HANDLE, text); }

int64_t prozess_beginn(long id) {
    if (id <= 0) return 0;
    HANDLE prozess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!prozess) return GetLastError() == ERROR_INVALID_PARAMETER ? 0 : -1;
    int64_t beginn = -1;
    DWORD code = 0;
    FILETIME angelegt, beendet, kern, benutzer;
    // Someone's handle keeps an ended process known; its exit code then is no longer
    // STILL_ACTIVE (a process that ended with that very code passes for a running one).
    if (GetExitCodeProcess(prozess, &code) && code != STILL_ACTIVE) beginn = 0;
    else if (GetProcessTimes(prozess, &angelegt, &beendet, &kern, &benutzer)) beginn = als_zahl(angelegt);
    CloseHandle(prozess);
    return beginn;
}

bool nachfahren_lesen(const char*, const char*, Nachfahre* ziel, size_t kapazitaet, size_t* anzahl) {
    *anzahl = 0;
    HANDLE liste = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (liste == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W eintrag;
    eintrag.dwSize = sizeof eintrag;
    bool vollstaendig = true;
    for (BOOL da = Process32FirstW(liste, &eintrag); da; da = Process32NextW(liste, &eintrag)) {
        if (*anzahl >= kapazitaet) {
            vollstaendig = false;
            break;
        }
        Nachfahre& f = ziel[(*anzahl)++];
        f.eltern = static_cast<long>(eintrag.th32ParentProcessID);
        f.id = static_cast<long>(eintrag.th32ProcessID);
        f.zufall[0] = 0;
    }
    CloseHandle(liste);
    return vollstaendig;
}

bool kind_starten(const char* programm, char* const* argumente, Kind* kind, long* fehler) {
    static wchar_t befehlszeile[BEFEHLSZEILE];
    BreiterPfad breites_programm(programm);
    if (!breites_programm.gut) {
        *fehler = ERROR_INVALID_NAME;
        return false;
    }
    int anzahl = 0;
    while (argumente[anzahl]) ++anzahl;
    char16_t** elemente = static_cast<char16_t**>(std::calloc(static_cast<size_t>(anzahl) + 1, sizeof(char16_t*)));
    if (!elemente) std::abort();
    for (int i = 0; i < anzahl; ++i) {
        int n = MultiByteToWideChar(CP_UTF8, 0, argumente[i], -1, nullptr, 0);
        if (n <= 0) std::abort();
        elemente[i] = static_cast<char16_t*>(std::malloc(static_cast<size_t>(n) * sizeof(char16_t)));
        if (!elemente[i]) std::abort();
        MultiByteToWideChar(CP_UTF8, 0, argumente[i], -1, reinterpret_cast<wchar_t*>(elemente[i]), n);
    }
    // A line longer than the system takes ends the process, like every other launcher text that
    // does not fit its buffer: a shortened line would run the tool with other arguments.
    if (!pfadtext::befehlszeile_verbinden(elemente, anzahl, reinterpret_cast<char16_t*>(befehlszeile), BEFEHLSZEILE))
        std::abort();
    for (int i = 0; i < anzahl; ++i) std::free(elemente[i]);
    std::free(elemente);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION prozess{};
    if (!CreateProcessW(breites_programm.text, befehlszeile, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &start, &prozess)) {
        *fehler = static_cast<long>(GetLastError());
        return false;
    }
    CloseHandle(prozess.hThread);
    *kind = reinterpret_cast<Kind>(prozess.hProcess);
    return true;
}

void kind_abwarten(Kind kind) { WaitForSingleObject(reinterpret_cast<HANDLE>(kind), INFINITE); }

bool kind_warten(Kind kind, int millisekunden) {
    return WaitForSingleObject(reinterpret_cast<HANDLE>(kind), static_cast<DWORD>(millisekunden)) == WAIT_OBJECT_0;
}

void kind_beenden(Kind kind) { TerminateProcess(reinterpret_cast<HANDLE>(kind), 0); }

void kind_unterbrechen(Kind, int) {}

int kind_freigeben(Kind kind) {
    HANDLE prozess = reinterpret_cast<HANDLE>(kind);
    WaitForSingleObject(prozess, INFINITE);
    DWORD code = 1;
    if (!GetExitCodeProcess(prozess, &code)) code = 1;
    CloseHandle(prozess);
    return static_cast<int>(code);
}

bool unterbrechung_anmelden(void (*behandeln)(int)) {
    g_behandeln = behandeln;
    return SetConsoleCtrlHandler(konsolenereignis, TRUE) != 0;
}

bool unterbrechung_anstehend() { return g_empfangen.load(); }

void* modul_laden(const char* pfad, long* code, char* fehler, size_t kapazitaet) {
    BreiterPfad w(pfad);
    if (!w.gut) {
        *code = ERROR_INVALID_NAME;
        fehlertext(*code, fehler, kapazitaet);
        return nullptr;
    }
    // Looked up here, so that the launcher itself still starts where the system lacks it.
    auto ordner_hinzu = funktion_aus<DllOrdnerHinzu>(L"Kernel32.dll", "AddDllDirectory");
    if (!ordner_hinzu) {
        *code = ERROR_PROC_NOT_FOUND;
        fehlertext(*code, fehler, kapazitaet);
        return nullptr;
    }
    if (wchar_t* letzter = wcsrchr(w.text, L'\\')) {
        *letzter = 0;
        ordner_hinzu(w.text);
        *letzter = L'\\';
    }
    HMODULE modul = LoadLibraryExW(w.text, nullptr, LADE_ARTEN);
    if (!modul) {
        *code = static_cast<long>(GetLastError());
        fehlertext(*code, fehler, kapazitaet);
        return nullptr;
    }
    return reinterpret_cast<void*>(modul);
}

Eintritt eintritt_suchen(void* modul, const char* name) {
    return reinterpret_cast<Eintritt>(
        reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(modul), name)));
}

}  // namespace plattform
