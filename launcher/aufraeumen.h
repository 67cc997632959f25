// aufraeumen — the parent's end of a run: the child slot, the extraction-started mark and the
// removal of the extraction directory, shared by the main thread and the interrupt thread.
// Whichever thread takes the child out of the slot is the only one that waits for it, ends it
// and releases it; the clean-up runs on one thread at a time, and a second caller waits for the
// first, so no caller goes on to end the process while the other still removes the directory.
// Once an interrupt is being handled, the interrupt thread owns the end of the process: the
// main thread stops at its next check instead of writing more files or exiting on its own.
// Creating a name in the extraction directory or starting the child, and the start of an
// interrupt's handling exclude each other, so nothing the main thread creates can outlive the
// removal.
#ifndef TARVIK_LAUNCHER_AUFRAEUMEN_H
#define TARVIK_LAUNCHER_AUFRAEUMEN_H

#include "plattform.h"

namespace launcher {

// The directory the clean-up removes; the pointer must stay valid for the whole run.
void aufraeumen_ordner(const char* ordner);
void extraktion_begonnen();

// Main thread, around creating a folder or file for the extraction and around starting the
// child up to kind_merken(): the first never returns once an interrupt is being handled.
void anlegen_beginnen();
void anlegen_beendet();

void kind_merken(plattform::Kind kind);
// Main thread, with the child it put in the slot: whether that child still runs after waiting
// up to `millisekunden` for its end (0: asked without waiting). Never returns once an interrupt
// is being handled: the interrupt thread then owns the child and may already have released it,
// so its handle must not be used any more. The exclusion, held while asking, keeps that thread
// from taking the child in the meantime; a longer wait goes in steps of 10 ms, so that an
// interrupt's handling waits for one step at most.
bool kind_laeuft(plattform::Kind kind, int millisekunden = 0);
// Takes the child out of the slot; 0 when the slot is already empty.
plattform::Kind kind_nehmen();

// Registers the interrupt handling; false when it cannot be set up. An interrupt the child has
// not received itself is passed on to it before it is given its 5 seconds.
bool unterbrechung_einrichten();

// Waits for the child (at most 5 s, then ends it) if it is still in the slot, and removes the
// extraction directory if extraction began, retrying for about 2 s. No messages.
void aufraeumen();

// Main thread: returns at once unless an interrupt is being handled; then never returns,
// because the interrupt thread ends the process.
void anhalten_bei_unterbrechung();
// Stops the calling thread for good: an interrupt has arrived and its clean-up ends the process.
void anhalten_fuer_unterbrechung();

}  // namespace launcher

#endif
