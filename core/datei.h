// datei — whole-file reading and writing. datei_schreiben goes to a temporary file in the same
// folder and is renamed into place, so an interrupted write never leaves a half-written file;
// datei_anhaengen extends the file in place, so an interrupted append can leave the first part of
// its text at the end. Missing parent folders are created. Failures throw DateiFehlt (missing
// file on read) or DateiFehler.
#pragma once
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace core {

std::string datei_lesen(const std::filesystem::path& pfad);
void datei_schreiben(const std::filesystem::path& pfad, std::string_view inhalt);
// The parts one after the other as one file, written as above: a large text made in parts is
// stored without joining it first.
void datei_schreiben(const std::filesystem::path& pfad, std::span<const std::string_view> teile);
void datei_anhaengen(const std::filesystem::path& pfad, std::string_view inhalt);
// The folder and its missing parents; an existing folder is left as it is.
void ordner_anlegen(const std::filesystem::path& ordner);

}  // namespace core
