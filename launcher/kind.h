// kind — both sides of the hand-over from the launcher to the tool. The parent starts its own
// executable again with the user's arguments and waits for it; the child loads the tool module
// from the extraction directory and enters its run_code. Failures print their message and exit
// with 2 without the clean-up, so the extraction directory stays.
#ifndef TARVIK_LAUNCHER_KIND_H
#define TARVIK_LAUNCHER_KIND_H

namespace launcher {

// Child: loads the module at `modulpfad` and returns what its run_code returns.
int modul_betreten(int argc, char** argv, const char* modulpfad);

// Parent: sets ORVANE_ONEFILE_DIRECTORY and ORVANE_ORIGINAL_ARGV0, starts the child with the
// parent's arguments (element 0 replaced by the executable's path; argv is changed in place),
// removes the folders killed runs left beside `eigener_ordner` while the child runs (verwaist.h;
// it stops once the child has ended), waits for it, runs the clean-up and returns the child's
// exit code.
int kind_ausfuehren(int argc, char** argv, const char* eigener_ordner);

}  // namespace launcher

#endif
