#include "core/befehlszeile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The reading rules of the Microsoft C runtime, written out independently of the joining code:
// blanks and tabs split outside quotes, 2n backslashes before a quote are n and the quote
// toggles quoting, 2n+1 are n and a literal quote, backslashes elsewhere are literal.
std::vector<std::wstring> zurueckgelesen(const std::wstring& zeile) {
    std::vector<std::wstring> argumente;
    std::size_t i = 0;
    while (i < zeile.size()) {
        while (i < zeile.size() && (zeile[i] == L' ' || zeile[i] == L'\t')) ++i;
        if (i == zeile.size()) break;
        std::wstring arg;
        bool in_quotes = false;
        while (i < zeile.size() && (in_quotes || (zeile[i] != L' ' && zeile[i] != L'\t'))) {
            std::size_t schraege = 0;
            while (i < zeile.size() && zeile[i] == L'\\') ++schraege, ++i;
            if (i < zeile.size() && zeile[i] == L'"') {
                arg.append(schraege / 2, L'\\');
                if (schraege % 2) arg += L'"';
                else in_quotes = !in_quotes;
                ++i;
            } else {
                arg.append(schraege, L'\\');
                if (i < zeile.size() && (in_quotes || (zeile[i] != L' ' && zeile[i] != L'\t'))) arg += zeile[i++];
            }
        }
        argumente.push_back(arg);
    }
    return argumente;
}

TEST(WindowsArgument, JoinedArgumentsAreReadBackUnchanged) {
    // Each row: arguments a caller may pass to a script or a test program, and why it is here.
    const std::vector<std::vector<std::wstring>> faelle = {
        {L"-File", L"C:\\Skripte\\Abfrage.ps1"},          // plain, backslashes without quotes stay
        {L"Datei mit Leerzeichen.csv", L"a\tb"},           // blank and tab force quoting
        {L"", L"x", L""},                                   // empty arguments survive as ""
        {L"ein \"Zitat\" darin"},                           // quotes inside are escaped
        {L"C:\\Ordner mit Blank\\"},                        // trailing backslashes before the closing quote
        {L"a\\\\\"b", L"\\\"", L"\\\\"},                    // runs of backslashes before a quote
        {L"Gr\u00fc\u00dfe \u20ac", L"\u65e5\u672c"},       // non-ASCII passes as it is
    };
    for (const auto& argumente : faelle) {
        std::wstring zeile;
        for (const auto& a : argumente) core::windows_argument_anhaengen(zeile, a);
        EXPECT_EQ(zurueckgelesen(zeile), argumente) << std::string(zeile.begin(), zeile.end());
    }
}

TEST(WindowsArgument, PlainArgumentsStayUnquoted) {
    std::wstring zeile;
    core::windows_argument_anhaengen(zeile, L"powershell");
    core::windows_argument_anhaengen(zeile, L"-NoProfile");
    core::windows_argument_anhaengen(zeile, L"a\\b");
    EXPECT_EQ(zeile, L"powershell -NoProfile a\\b");
}

}  // namespace
