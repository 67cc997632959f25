// pfadtext — pure text transforms of the launcher: no system calls, no allocation, usable and
// tested on every system. The Windows forms work on UTF-16 text (char16_t), the form the system
// calls there take; a Windows platform layer calls them, the POSIX one has no use for them.
// Every function that writes into a buffer reports overflow instead of writing past it.
#ifndef TARVIK_LAUNCHER_PFADTEXT_H
#define TARVIK_LAUNCHER_PFADTEXT_H

#include <cstddef>

namespace pfadtext {

// Turns the prefixed forms a final-path query reports into ordinary paths, in place:
// "\\?\C:\x" becomes "C:\x", "\\?\UNC\server\share" becomes "\\server\share"; every other form
// (a volume-GUID path, for example) stays as it is.
void praefix_entfernen(char16_t* text);

// Joins argument elements into one command line that the system's command-line splitting turns
// back into the same elements: elements without blank, tab, line feed, vertical tab or double
// quote are taken as they are, others are quoted with backslashes doubled where they precede a
// quote or the closing quote. An empty element is written as "", so that it arrives as an empty
// argument instead of vanishing. false when the line (with its terminating zero) does not fit
// into `kapazitaet` characters.
bool befehlszeile_verbinden(const char16_t* const* elemente, int anzahl, char16_t* ziel, size_t kapazitaet);

// Converts a payload entry name (UTF-16, `laenge` code units) to UTF-8 and maps its "\" to
// `trenner`. An unpaired surrogate becomes U+FFFD. Returns the UTF-8 length; a result >= the
// capacity means it did not fit (nothing useful is written then).
size_t eintragsname_utf8(const char16_t* name, size_t laenge, char trenner, char* ziel, size_t kapazitaet);

// Whether a converted entry name (UTF-8, zero-terminated, separators already `trenner`) stays
// below the extraction folder: no leading "/" or `trenner`, no ".." between separators ("/" and
// `trenner` both count), and on a system whose separator is "\" no ":" that names a drive or
// a stream. Our packer never writes other names; a damaged executable may.
bool eintragsname_sicher(const char* name, char trenner);

// The parts of an extraction folder's name, "onefile_{PID}_{TIME_US}_{RANDOM}".
struct Extraktionsname {
    long prozess;       // the parent's process id
    long mikrosekunden; // the microseconds within the second the name was made in, not a time
    char zufall[12];    // the 11 random characters
};

// Reads a folder name the launcher makes: "onefile_", a process id as "%ld" writes it (digits,
// no leading zero, at most 2^31 - 1), "_", six digits, "_" and 11 characters of the base64url
// alphabet, and nothing after them. false for every other name: such a folder is not ours to
// judge.
bool extraktionsname_lesen(const char* name, Extraktionsname* teile);

// Folds an absolute "/"-separated path in place: repeated separators, "." and ".." components
// are removed; ".." above the root stays at the root. Returns the new length.
size_t pfad_falten(char* pfad);

}  // namespace pfadtext

#endif
