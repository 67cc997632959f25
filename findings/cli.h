// cli — the command line of tarvik-befunde: options, the collection of all add-on results of an
// output folder into befunde.json, and the count line. The program frame, exit codes and error
// lines are those of core/programm.h; an empty collection is an expected failure (exit code 2).
// Nothing is written unless every file read. A target that is one of the files the collection
// reads (an add-on's result file or a note, under any spelling or through a link) is an
// argument error, found before anything is read.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/programm.h"

namespace befunde {

inline constexpr std::string_view VERSION = "0.10.0";

// The run's request, read once from the command line. Empty paths name the current folder.
struct Auftrag {
    std::filesystem::path ordner;
    // Add-on code -> file given instead of <ordner>/<relative path>.
    std::map<std::string, std::filesystem::path, std::less<>> dateien;
    std::filesystem::path ziel;   // absolute
};

core::Programm programm();
Auftrag auftrag_lesen(const core::Argumente& args);
int ausfuehren(const Auftrag& auftrag, core::Konsole konsole);

// `argumente` without the program name; returns the exit code.
int main(const std::vector<std::string>& argumente, core::Konsole konsole);

}  // namespace befunde
