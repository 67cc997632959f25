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
        if (ALTE_SEITE != 0 && ALTE_SEITE != CP_UTF8) seite_zurueck();
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
        return TRUE;
    default:
        return FALSE;
    }
}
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
    // Without the handler (the system refused it) Ctrl+C takes the system's way, as it always did.
    static const bool handler = ::SetConsoleCtrlHandler(konsolenereignis, TRUE) != 0;
    (void)handler;
}
#else
void konsole_einrichten() {}
#endif

}  // namespace core
