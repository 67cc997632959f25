// The entry of the `nimbo` module: the launcher's child calls run_code with the process arguments
// (element 0 is the launcher's path) and the path of this module.
#include <unistd.h>

#include <iostream>

#include "core/programm.h"
#include "launcher/modul_eintritt.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/ereignis/ereignis.h"

extern "C" int run_code(int argc, char** argv, const char* module_path) {
    (void)module_path;   // the libraries beside the module are found through its run path
    // One command, then the process ends: its last lists of events go with the process.
    nimbo::prozessende_erlauben();
    return core::modul_starten(argc, argv, [](const std::vector<std::string>& argumente, core::Konsole konsole) {
        // Progress only where a person watches: a redirected or logged standard error stays clean.
        std::ostream* fortschritt = ::isatty(STDERR_FILENO) ? &konsole.fehler : nullptr;
        return nimbo::main(argumente, konsole, fortschritt);
    });
}
