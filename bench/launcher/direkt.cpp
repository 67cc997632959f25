// The comparison point of the start-up benchmark: loads a tool module from where it lies and
// calls its run_code, as the launcher's child does, without any unpacking.
//   launcher_direkt MODUL [ARGUMENTE...]

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: launcher_direkt MODUL [ARGUMENTE...]\n");
        return 2;
    }
    void* modul = dlopen(argv[1], RTLD_NOW);
    if (!modul) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto eintritt = reinterpret_cast<int (*)(int, char**, const char*)>(dlsym(modul, "run_code"));
    if (!eintritt) return 2;
    argv[1] = argv[0];
    return eintritt(argc - 1, argv + 1, argv[1]);
}
