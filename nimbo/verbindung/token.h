// token — finding and validating the Matrix42 API token, a wrapper that never shows a secret, and
// the redaction of every known secret from text the program prints or writes.
// The program only reads tokens; it never writes or changes a token file. Every secret of at
// least 8 characters that is wrapped joins a process-wide registry that never shrinks; the
// registry is guarded by a mutex, so wrapping and redacting are safe from any thread.
// Errors are TokenFehler; their texts name paths and variables, never the token.
#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/fehler.h"

namespace nimbo {

inline constexpr const char* ENV_TOKEN = "TARVIK_M42_TOKEN";
inline constexpr const char* ENV_DATEI = "TARVIK_M42_TOKEN_DATEI";
// <home>/.tarvik/m42-token.txt, fixed when the program loads.
extern const std::filesystem::path STANDARD_DATEI;

struct TokenFehler : core::Fehler {
    using core::Fehler::Fehler;
};

// A secret text. Its text form is "Geheimnis(***)"; the value only through wert().
class Geheimnis {
public:
    // Strips white space and byte-order marks, refuses empty texts and texts that look like an
    // address or a sentence (TokenFehler), and registers the value for redaction.
    explicit Geheimnis(std::string_view wert);
    const std::string& wert() const { return wert_; }
    std::string text() const { return "Geheimnis(***)"; }
    friend std::ostream& operator<<(std::ostream& aus, const Geheimnis&) { return aus << "Geheimnis(***)"; }

private:
    std::string wert_;
};

// Registers a secret for redaction when it has at least 8 characters.
void merken(std::string_view wert);
// The text with every registered secret, the longest first, replaced by "***".
std::string schwaerzen(std::string_view text);

// Finds the API token: the given file, then TARVIK_M42_TOKEN, then TARVIK_M42_TOKEN_DATEI, then
// the default file. Throws TokenFehler when none is found or a file is unusable.
Geheimnis laden(const std::optional<std::filesystem::path>& datei = std::nullopt);

}  // namespace nimbo
