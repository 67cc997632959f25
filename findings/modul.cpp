// The entry the launcher calls in the application module of tarvik-befunde.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "findings/cli.h"

extern "C" int run_code(int argc, char** argv, const char* module_path) {
    (void)module_path;   // the merger needs no files beside the module
    // The launcher's own variable describes how the launcher was started, not the tool, and
    // would otherwise pass on to every program the tool starts.
    ::unsetenv("ORVANE_ORIGINAL_ARGV0");
    std::vector<std::string> argumente;
    for (int i = 1; i < argc; ++i) argumente.emplace_back(argv[i]);
    try {
        int code = befunde::main(argumente, std::cout, std::cerr);
        std::cout.flush();
        return code;
    } catch (const std::exception& e) {
        // An unexpected failure must not unwind into the launcher's C frame.
        std::cerr << "Fehler: " << e.what() << "\n";
        return 1;
    }
}
