// archiv_lesen — the month files of an archive read back into one list of events, on the
// threads of one core::Werkstatt of its own: files are read in batches while the batches before
// them are parsed, and each file's lines are parsed in pieces, every event going straight to
// its place in the list. The events are those of the files in the given order, lines in file
// order, each row of a source folder once (its first line: the same id and the same own time),
// whatever the thread count or the portions. The first failing file or line in that order is
// the one whose error is thrown (core::DateiFehler, core::WertFehler); a last line without its
// line break that is no JSON is left out, as it may still be being appended.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "nimbo/ereignis/ereignis.h"

namespace nimbo {

// How reading portions the month files: batches of files read while the batches before them
// are parsed, and pieces of lines that one thread parses at a time. The events are the same
// for any portions; tests choose small ones to meet many boundaries with a small archive.
struct Leseportionen {
    std::size_t stapel_bytes = std::size_t{24} << 20;
    std::size_t stueck_bytes = std::size_t{1} << 20;
};

// The events of the month files `dateien`, which are in path order (the files of one source
// folder together). With `grenze` not empty only events whose `zeit` is not before it.
std::vector<Ereignis> monatsdateien_lesen(std::vector<std::filesystem::path> dateien, const std::string& grenze,
                                          const Leseportionen& portionen);

}  // namespace nimbo
