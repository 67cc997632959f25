// POSIX's setenv and unsetenv for the tests of the Windows build, which tarvik_test includes
// into every test source there; they change the C runtime's environment, which getenv and the
// started programs see. Windows keeps no variable with an empty value in that environment:
// setting "" removes the variable.
#pragma once
#ifdef _WIN32
#include <cstdlib>

inline int setenv(const char* name, const char* wert, int ersetzen) {
    if (!ersetzen && std::getenv(name)) return 0;
    return _putenv_s(name, wert) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif
