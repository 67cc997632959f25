// The program entry on Windows: the C runtime's wide argument vector, as UTF-8 texts, since
// everything behind it works in UTF-8. The texts live until the process ends.
#include "start.h"

#include <windows.h>

#include <cstdlib>

int wmain(int argc, wchar_t** wargv) {
    char** argv = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
    if (!argv) std::abort();
    for (int i = 0; i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        if (n <= 0) std::abort();
        argv[i] = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
        if (!argv[i] || WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, argv[i], n, nullptr, nullptr) != n)
            std::abort();
    }
    return launcher::starten(argc, argv);
}
