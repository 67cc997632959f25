// fuzz_hilfe — what every harness shares. A reader may refuse an input with one of the
// project's input errors (core::Fehler and its kinds); every other exception escapes the
// harness and is a finding, as is a crash, a sanitizer report or a written text that its own
// reader refuses (befund). Readers that take a path get a file of this process, rewritten for
// every input. One thread; libFuzzer calls the harness from one thread.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "core/json.h"

namespace fuzz {

inline std::string_view als_text(const std::uint8_t* daten, std::size_t groesse) {
    return {reinterpret_cast<const char*>(daten), groesse};
}

// Runs the reader; an input error is an answer, not a finding.
template <typename F>
void nur_eingabefehler(F&& f) {
    try {
        f();
    } catch (const core::Fehler&) {
    }
}

[[noreturn]] inline void befund(std::string_view was, std::string_view text = {}) {
    std::fprintf(stderr, "BEFUND: %.*s\n%.*s\n", static_cast<int>(was.size()), was.data(),
                 static_cast<int>(text.size() > 2000 ? 2000 : text.size()), text.data());
    std::abort();
}

// A JSON text one of our writers produced must read back.
inline core::json::value muss_json_sein(std::string_view text, std::string_view wer) {
    try {
        return core::json_lesen(text, wer);
    } catch (const core::Fehler& f) {
        befund(std::string(wer) + " schreibt JSON, das sein Leser ablehnt: " + f.what(), text);
    }
}

// This process's own folder below the temporary folder, created on first use.
inline const std::filesystem::path& temp_ordner() {
    static const std::filesystem::path ordner = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("tarvik_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return ordner;
}

inline std::filesystem::path temp_datei(std::string_view name, std::string_view inhalt) {
    const std::filesystem::path pfad = temp_ordner() / std::string(name);
    std::filesystem::create_directories(pfad.parent_path());
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    return pfad;
}

// The input cut at every occurrence of `trenner`: several files or answers from one input.
inline std::vector<std::string_view> teile(std::string_view text, std::string_view trenner) {
    std::vector<std::string_view> aus;
    for (;;) {
        const std::size_t stelle = text.find(trenner);
        if (stelle == std::string_view::npos) {
            aus.push_back(text);
            return aus;
        }
        aus.push_back(text.substr(0, stelle));
        text.remove_prefix(stelle + trenner.size());
    }
}

// Separator between the parts of an input that stands for several files or answers.
inline constexpr std::string_view TRENNER = "\n#####\n";

}  // namespace fuzz
