// hinweise — the cloud notes: files "cloud-hinweis.json" and "tarvik-hinweis.json" in the
// sub-folders directly below an output folder tell which checks were limited or impossible in
// the cloud edition; each note becomes one grey row in the area "Cloud-Modus".
// Reads only; unreadable or invalid files throw like the add-on result files do.
#pragma once
#include <boost/json.hpp>
#include <filesystem>
#include <vector>

namespace befunde {

namespace json = boost::json;

// The rows of all notes below `ordner`: sub-folders in name order, within one sub-folder
// "cloud-hinweis.json" before "tarvik-hinweis.json". No notes: an empty list.
json::array cloud_hinweise(const std::filesystem::path& ordner);

// The note files below `ordner` that cloud_hinweise reads, in its order.
std::vector<std::filesystem::path> hinweis_dateien(const std::filesystem::path& ordner);
// Whether cloud_hinweise would read `datei` as a note of `ordner`, now or once it exists: one of
// the note names in a folder directly below `ordner`, or another spelling of or link to a note.
bool ist_hinweisdatei(const std::filesystem::path& ordner, const std::filesystem::path& datei);

// The rows of one note document: a note record, a list of them, or an object whose member
// "hinweise" lists note records. `addon_standard` names the add-on when a note has none.
json::array hinweis_zeilen(const json::value& dokument, const std::string& addon_standard);

}  // namespace befunde
