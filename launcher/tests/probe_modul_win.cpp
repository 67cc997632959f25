// The Windows form of the probe module (probe_modul.cpp): it reports what a real tool would see
// and does what a test asks of it, one command per argument after element 0:
//   zeigen        prints its arguments (as hex too), module path, ORVANE_ variables, the
//                 temporary folder, its own process id and the files beside it
//   ssl           prints whether an OpenSSL context can be made and where the DLLs were loaded from
//   exit=N        ends with exit code N
//   beende=N      is ended by the system with status N (decimal or 0x hex)
//   ignoriere     ignores Ctrl+C and Ctrl+Break from now on
//   bereit        prints "bereit" (after everything before it), for tests that wait for it
//   schlafe=S     sleeps S seconds
// Without exit=N it ends with 0. Output is UTF-8 with bare line feeds. Built with PROBE_OHNE_SSL
// it imports no OpenSSL DLL and knows no "ssl".

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#ifndef PROBE_OHNE_SSL
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string aus(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, aus.data(), n, nullptr, nullptr);
    aus.resize(aus.size() - 1);
    return aus;
}

std::wstring breit(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring aus(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, aus.data(), n);
    aus.resize(aus.size() - 1);
    return aus;
}

void variable(const char* name) {
    wchar_t wert[32768];
    DWORD n = GetEnvironmentVariableW(breit(name).c_str(), wert, 32768);
    std::printf("%s=%s\n", name, n ? utf8(wert).c_str() : "(fehlt)");
}

void dateien(const std::wstring& ordner, const std::string& vor) {
    WIN32_FIND_DATAW eintrag;
    HANDLE suche = FindFirstFileW((ordner + L"\\*").c_str(), &eintrag);
    if (suche == INVALID_HANDLE_VALUE) return;
    std::vector<std::pair<std::string, WIN32_FIND_DATAW>> namen;
    do {
        std::string name = utf8(eintrag.cFileName);
        if (name != "." && name != "..") namen.push_back({name, eintrag});
    } while (FindNextFileW(suche, &eintrag));
    FindClose(suche);
    std::sort(namen.begin(), namen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, daten] : namen) {
        if (daten.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            dateien(ordner + L"\\" + daten.cFileName, vor + name + "\\");
            continue;
        }
        unsigned long long groesse = (static_cast<unsigned long long>(daten.nFileSizeHigh) << 32) | daten.nFileSizeLow;
        std::printf("datei %s%s %llu\n", vor.c_str(), name.c_str(), groesse);
    }
}

[[maybe_unused]] void geladen(const wchar_t* name) {
    HMODULE modul = GetModuleHandleW(name);
    wchar_t pfad[32768];
    if (modul && GetModuleFileNameW(modul, pfad, 32768)) std::printf("geladen %s\n", utf8(pfad).c_str());
}

}  // namespace

extern "C" int run_code(int argc, char** argv, const char* module_path) {
    _setmode(_fileno(stdout), _O_BINARY);
    int code = 0;
    std::printf("argc=%d\n", argc);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "zeigen") {
            for (int k = 0; k < argc; ++k) {
                std::printf("argv[%d]=<%s>\n", k, argv[k]);
                std::printf("hex[%d]=", k);
                for (const char* z = argv[k]; *z; ++z) std::printf("%02x", static_cast<unsigned char>(*z));
                std::printf("\n");
            }
            std::printf("modul=%s\n", module_path);
            variable("ORVANE_ONEFILE_DIRECTORY");
            variable("ORVANE_ORIGINAL_ARGV0");
            variable("ORVANE_ONEFILE_PARENT");
            variable("ORVANE_ONEFILE_TIME_US");
            variable("ORVANE_ONEFILE_RANDOM");
            wchar_t temp[MAX_PATH + 1];
            if (GetTempPathW(MAX_PATH + 1, temp)) std::printf("temp=%s\n", utf8(temp).c_str());
            std::printf("prozess=%lu\n", GetCurrentProcessId());
            std::string ordner = module_path;
            dateien(breit(ordner.substr(0, ordner.rfind('\\'))), "");
#ifndef PROBE_OHNE_SSL
        } else if (a == "ssl") {
            std::printf("openssl=%s\n", OpenSSL_version(OPENSSL_VERSION));
            SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
            std::printf("ssl_ctx=%s\n", ctx ? "ja" : "nein");
            SSL_CTX_free(ctx);
            geladen(L"libssl-3.dll");
            geladen(L"libcrypto-3.dll");
#endif
        } else if (a.rfind("exit=", 0) == 0) {
            code = std::atoi(a.c_str() + 5);
        } else if (a.rfind("beende=", 0) == 0) {
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), static_cast<UINT>(std::strtoul(a.c_str() + 7, nullptr, 0)));
        } else if (a == "ignoriere") {
            SetConsoleCtrlHandler(nullptr, TRUE);
        } else if (a == "bereit") {
            std::printf("bereit\n");
        } else if (a.rfind("schlafe=", 0) == 0) {
            std::fflush(stdout);
            Sleep(static_cast<DWORD>(std::atol(a.c_str() + 8)) * 1000);
        }
        std::fflush(stdout);
    }
    std::fflush(stdout);
    std::exit(code);
}
