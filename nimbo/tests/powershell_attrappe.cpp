// Stand-in for PowerShell running the query script in the Windows build, as
// daten/quelle/powershell is on POSIX systems: records its arguments (NUL-separated, UTF-8) and
// the output folder, then behaves as the query text asks. Built with PORTAL it is
// daten/builder/powershell instead: the answers of a portal database to the builder's check.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/breit.h"

namespace {

using core::breit;
using core::schmal;

// Binary mode writes the bytes as given; text mode would turn each "\r\n" into "\r\r\n".
void schreiben(const std::string& pfad, const std::string& inhalt) {
    if (FILE* f = ::_wfopen(breit(pfad).c_str(), L"wb")) {
        std::fwrite(inhalt.data(), 1, inhalt.size(), f);
        std::fclose(f);
    }
}

void ausgeben(DWORD welcher, const std::string& text) {
    DWORD n = 0;
    ::WriteFile(::GetStdHandle(welcher), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

bool enthaelt(const std::string& text, const char* teil) { return text.find(teil) != std::string::npos; }

}  // namespace

int main() {
    int anzahl = 0;
    wchar_t** roh = ::CommandLineToArgvW(::GetCommandLineW(), &anzahl);
    std::vector<std::string> args;
    for (int i = 1; i < anzahl; ++i) args.push_back(schmal(roh[i]));
    // The background child started under HINTERGRUND arrives here. It must leave before anything
    // is recorded, or it would overwrite the argument list of the call that started it.
    if (args.size() == 1 && args[0] == "--schlafen") {
        ::Sleep(30000);
        return 0;
    }
    const std::string protokoll = std::getenv("NIMBO_TEST_PROTOKOLL") ? std::getenv("NIMBO_TEST_PROTOKOLL") : ".";
#ifndef PORTAL
    // Each argument is closed by a NUL, so spaces, quotes and line ends inside one stay part of it
    // and an empty argument still shows.
    std::string alle;
    for (const std::string& a : args) alle += a + '\0';
    schreiben(protokoll + "/argumente", alle);
#endif
    std::string out, csv, sql;
    // A value is read with ++i and thereby skipped, so a query that looks like "-OutDir" is not
    // taken for a name. The bound i + 1 < size keeps args[++i] inside the list.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-OutDir") out = args[++i];
        else if (args[i] == "-CsvName") csv = args[++i];
        else if (args[i] == "-Sql") sql = args[++i];
    }
    const std::string ziel = out + "/" + csv;
#ifdef PORTAL
    if (enthaelt(sql, "PDRDataQueryClassBase")) {
        schreiben(ziel, "ID;Name;ImplementationType;SchemaClassName;OID\r\nq1;tarvik befund;D;ZELTA_tarvikBefund;oid-1\r\n"
                        "q2;tarvik Alt;Q;SPSActivityClassBase;oid-2\r\n");
        return 0;
    }
    if (enthaelt(sql, "PDRContentWidgetClassBase")) {
        schreiben(ziel, "ID;Name;Template\r\nw1;tarvik Dashboard;a\r\nw2;tarvik Orsa;b\r\n");
        return 0;
    }
    ausgeben(STD_ERROR_HANDLE, "unerwartete Abfrage: " + sql + "\n");
    return 1;
#endif
    // Recorded before the branches below, so a test can look for the folder after a failure or a
    // time-out as well.
    schreiben(protokoll + "/ordner", out);
    // Both streams carry text here, so a test can tell which one the error message is taken from;
    // the outer blanks show whether it is trimmed.
    if (enthaelt(sql, "FEHLER_STDERR")) {
        ausgeben(STD_OUTPUT_HANDLE, "nebenbei\n");
        ausgeben(STD_ERROR_HANDLE, "  Login failed for user  \n");
        return 1;
    }
    if (enthaelt(sql, "FEHLER_STDOUT")) {
        ausgeben(STD_OUTPUT_HANDLE, "  nur auf stdout  \n");
        return 1;
    }
    if (enthaelt(sql, "OHNE_CSV")) return 0;
    if (enthaelt(sql, "SCHLAFEN")) {
        ::Sleep(30000);
        return 0;
    }
    // Unlike SCHLAFEN, the reader sees the end of both streams while the process still runs.
    if (enthaelt(sql, "STUMM_HAENGEN")) {
        ::CloseHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
        ::CloseHandle(::GetStdHandle(STD_ERROR_HANDLE));
        ::Sleep(30000);
        return 0;
    }
    if (enthaelt(sql, "HINTERGRUND")) {
        schreiben(ziel, "ID;Name\r\n7;Bleibt\r\n");
        // A child that inherits the output streams and outlives this process.
        wchar_t selbst[MAX_PATH];
        ::GetModuleFileNameW(nullptr, selbst, MAX_PATH);
        std::wstring zeile = L"\"" + std::wstring(selbst) + L"\" --schlafen";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // Together with TRUE for handle inheritance below, this gives the child the same output
        // streams, which therefore stay open after this process has returned.
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        if (::CreateProcessW(selbst, zeile.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            // The test reads this process id to end the child early.
            schreiben(protokoll + "/hintergrund", std::to_string(pi.dwProcessId));
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
        return 0;
    }
    if (enthaelt(sql, "SERVERPROPERTY")) {
        const char* m42 = std::getenv("NIMBO_TEST_M42");
        schreiben(ziel, std::string("\xEF\xBB\xBFserver;database;m42\r\nSRV01;M42Production;") + (m42 ? m42 : "") + "\r\n");
        return 0;
    }
    // One row per reading rule: an empty last field, a quoted semicolon, and a row with two fields
    // under three columns.
    schreiben(ziel, "\xEF\xBB\xBFID;Name;Leer\r\n1;Erster;\r\n2;\"Zwei;te\";x\r\n3;Kurz\r\n");
    return 0;
}
