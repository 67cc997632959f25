// The entry the launcher calls in the application module of tarvik-befunde; the merger needs no
// files beside the module, so its path is not used.
#include "core/programm.h"
#include "findings/cli.h"
#include "launcher/modul_eintritt.h"

extern "C" int run_code(int argc, char** argv, const char* /*module_path*/) {
    return core::modul_starten(argc, argv, befunde::main);
}
