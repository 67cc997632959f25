// The entry of the `sla` module: the launcher's child calls run_code with the process arguments
// (element 0 is the launcher's path) and the path of this module, beside which the `settings`
// folder lies.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/modul_eintritt.h"
#include "sla/cli.h"
#include "sla/settings.h"

extern "C" int run_code(int argc, char** argv, const char* module_path) {
    // The launcher's own variable describes how the launcher was started, not the tool.
    ::unsetenv("ORVANE_ORIGINAL_ARGV0");
    std::vector<std::string> argumente;
    for (int i = 1; i < argc; ++i) argumente.emplace_back(argv[i]);
    try {
        // Fixed once at start: later changes of the working folder do not move the settings.
        std::filesystem::path settings = std::filesystem::absolute(sla::default_settings(module_path));
        int code = sla::main(argumente, settings, {std::cout, std::cerr});
        std::cout.flush();
        std::cerr.flush();
        return code;
    } catch (const std::exception& e) {
        // An unexpected failure must not unwind into the launcher's C frame.
        std::cerr << "Fehler: " << e.what() << "\n";
        return 1;
    }
}
