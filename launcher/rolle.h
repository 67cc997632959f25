// rolle — decides whether this process is the parent a user started or the child its parent
// started. The child role needs ORVANE_ONEFILE_PARENT to name, in decimal, a live process that
// runs the same executable as this one, compared after normalisation; everything else, a
// failure included, makes this process the parent. No error path.
#ifndef TARVIK_LAUNCHER_ROLLE_H
#define TARVIK_LAUNCHER_ROLLE_H

namespace launcher {

bool ist_kind();

// This process's executable after normalisation, computed on first use and then kept.
const char* eigener_aufgeloester_pfad();

}  // namespace launcher

#endif
