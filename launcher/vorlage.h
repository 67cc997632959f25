// vorlage — expands path templates such as the extraction directory's
// "{TEMP}/onefile_{PID}_{TIME_US}_{RANDOM}". Tokens are names in braces, compared without
// regard to case; the time- and chance-dependent values are stored in the environment the first
// time they are computed, so a child that inherits the environment expands the same text.
// The only memory is the process environment and the argument vector given once by
// vorlage_programm(); one thread at a time.
#ifndef TARVIK_LAUNCHER_VORLAGE_H
#define TARVIK_LAUNCHER_VORLAGE_H

#include <cstddef>

namespace launcher {

// The argument vector {PROGRAM} takes its first element from (the process's own).
void vorlage_programm(int argc, char** argv);

// Writes the expansion of `vorlage` into `ziel` (capacity in bytes, zero included). false for an
// unknown token, a literal character without room, or a folder lookup that fails. Aborts when a
// token value does not fit, when {PROGRAM} has no argument vector, and when {PID} meets an
// ORVANE_ONEFILE_PARENT that is not all digits.
bool vorlage_expandieren(char* ziel, const char* vorlage, size_t kapazitaet);

// Reports a failed expansion on standard error and aborts.
[[noreturn]] void vorlage_fehlgeschlagen(const char* vorlage);

// The 11 random characters of {RANDOM}: 8 bytes of a xorshift generator seeded from `zaehler`,
// `adresse` and `prozess`, in base64url without padding. Exposed for its tests.
void zufallstext(unsigned long long zaehler, unsigned long long adresse, unsigned long prozess, char* ziel12);

}  // namespace launcher

#endif
