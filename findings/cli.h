// cli — the command line of tarvik-befunde: options, the collection of all add-on results of an
// output folder into befunde.json, the count line and the exit codes (0 written, 2 for argument
// errors, broken result files and an empty folder). Nothing is written unless every file read.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace befunde {

inline constexpr const char* VERSION = "0.10.0";

// `argumente` without the program name; output and errors go to the given streams.
int main(const std::vector<std::string>& argumente, std::ostream& aus, std::ostream& fehler);

}  // namespace befunde
