#include "core/konsole.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace core {

#ifdef _WIN32
namespace {
UINT ALTE_SEITE = 0;
void seite_zurueck() { ::SetConsoleOutputCP(ALTE_SEITE); }
}  // namespace

void konsole_einrichten() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // Only a real console has a code page; output into a pipe or file is bytes already.
    if (ALTE_SEITE == 0) {
        ALTE_SEITE = ::GetConsoleOutputCP();
        if (ALTE_SEITE != 0 && ALTE_SEITE != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(seite_zurueck);
    }
}
#else
void konsole_einrichten() {}
#endif

}  // namespace core
