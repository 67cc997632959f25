// dateipuffer — whole files read into one buffer that is kept for the next file: a reader of
// many large files (an archive's month files) then copies each file once, from the system
// straight into memory it already holds, instead of through a small buffer into a text that
// grows. Failures are those of core::datei_lesen, worded the same: DateiFehlt for a missing
// file, DateiFehler "Datei kann nicht gelesen werden: " + path + the reason in parentheses.
// A Dateipuffer belongs to one thread at a time; the text it returns is valid until its next
// read, its move or its end.
#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace core {

class Dateipuffer {
public:
    Dateipuffer() = default;
    Dateipuffer(Dateipuffer&& anderer) noexcept;
    Dateipuffer& operator=(Dateipuffer&& anderer) noexcept;

    // The whole file as it is when read; a file that grows meanwhile is read to its end.
    std::string_view lesen(const std::filesystem::path& pfad);
    // The bytes a file may have without the buffer growing.
    std::size_t kapazitaet() const { return _kapazitaet == 0 ? 0 : _kapazitaet - 1; }

private:
    // Room for at least `mindestens` bytes, of which the first `behalten` keep their value.
    void wachsen(std::size_t mindestens, std::size_t behalten);

    std::unique_ptr<char[]> _daten;   // not initialised: every byte used is read first
    std::size_t _kapazitaet = 0;
};

}  // namespace core
