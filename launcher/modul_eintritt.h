// modul_eintritt — the one entry a tool module exports to the launcher. The child calls it once
// with its own argument count and vector (element 0 is the launcher's full path, then the user's
// arguments, all UTF-8) and the module's own path; the result is the process exit code.
// tarvik_modul() includes this header into every source of a module target, so the definition
// keeps default visibility while everything else in the module is hidden.
#ifndef TARVIK_LAUNCHER_MODUL_EINTRITT_H
#define TARVIK_LAUNCHER_MODUL_EINTRITT_H

#ifdef _WIN32
#define TARVIK_MODUL_EXPORT __declspec(dllexport)
#else
#define TARVIK_MODUL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C"
#endif
TARVIK_MODUL_EXPORT int run_code(int argc, char** argv, const char* module_path);

#endif
