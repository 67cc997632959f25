// nutzlast — the data block attached to the launcher and the entry stream inside it: the magic
// "KAY", one zstd frame, and after it the 8-byte length trailer, which reading never needs
// because the stream ends with an empty entry name. The stream is decoded piece by piece into a
// 128 KiB buffer and never held whole. One reader per process, used by the main thread only.
// Every failure prints its message and exits with 2 (no clean-up: files written so far stay);
// a path that does not fit its buffer aborts.
#ifndef TARVIK_LAUNCHER_NUTZLAST_H
#define TARVIK_LAUNCHER_NUTZLAST_H

#include <cstddef>
#include <cstdint>

namespace launcher {

constexpr size_t PFAD_KAPAZITAET = 4096;

// Checks the magic, creates the decoder and points it at the bytes after the magic, up to the
// block's length.
void strom_oeffnen(const unsigned char* block, uint64_t laenge);

// Reads the first entry name and forms its target path below `ordner` into `modulpfad`
// (PFAD_KAPAZITAET bytes). This is all the child needs.
void erster_eintrag(const char* ordner, char* modulpfad);

// Parent only, after erster_eintrag(): creates the extraction directory private to the user, or
// accepts an existing one only if it is a folder of this user that no one else may write to
// (otherwise exit 2), and then marks the extraction as begun, so that the clean-up removes it.
// A directory that cannot be created at all ends the run as the failure to open the first
// entry's file `modulpfad` for writing (exit 2).
void extraktionsordner_anlegen(const char* ordner, const char* modulpfad);

// Parent only, after erster_eintrag(): writes the first entry's data and every further entry
// into `ordner`, then releases the decoder.
void alle_eintraege_schreiben(const char* ordner, const char* modulpfad);

// Releases the decoder and its buffer; the reader cannot be used afterwards.
void strom_schliessen();

}  // namespace launcher

#endif
