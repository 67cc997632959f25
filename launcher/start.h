// start — the launcher's whole run behind the program entry of each system.
#ifndef TARVIK_LAUNCHER_START_H
#define TARVIK_LAUNCHER_START_H

namespace launcher {

// argv holds UTF-8 texts and is changed in place; the result is the process exit code.
int starten(int argc, char** argv);

}  // namespace launcher

#endif
