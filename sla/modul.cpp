// The entry of the `sla` module: the launcher's child calls run_code with the process arguments
// (element 0 is the launcher's path) and the path of this module, beside which the `settings`
// folder lies.
#include <filesystem>

#include "core/pfad.h"
#include "core/programm.h"
#include "launcher/modul_eintritt.h"
#include "sla/analyse/settings.h"
#include "sla/befehle/cli.h"

extern "C" int run_code(int argc, char** argv, const char* module_path) {
    return core::modul_starten(argc, argv, [module_path](const std::vector<std::string>& argumente,
                                                         core::Konsole konsole) {
        // Fixed once at start: later changes of the working folder do not move the settings.
        const std::filesystem::path settings = std::filesystem::absolute(sla::default_settings(core::pfad_aus_text(module_path)));
        return sla::main(argumente, settings, konsole);
    });
}
