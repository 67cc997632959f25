// puffer — bounded copies into the launcher's fixed text buffers. A copy that would not fit,
// terminating zero included, ends the process abnormally: the launcher's buffers are sized for
// every path it meets in practice, and a cut path must never be used.
#ifndef TARVIK_LAUNCHER_PUFFER_H
#define TARVIK_LAUNCHER_PUFFER_H

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace launcher {

inline void kopieren(char* ziel, size_t kapazitaet, const char* quelle) {
    size_t n = std::strlen(quelle);
    if (n >= kapazitaet) std::abort();
    std::memcpy(ziel, quelle, n + 1);
}

inline void anhaengen(char* ziel, size_t kapazitaet, const char* quelle) {
    size_t da = std::strlen(ziel);
    size_t n = std::strlen(quelle);
    if (da + n >= kapazitaet) std::abort();
    std::memcpy(ziel + da, quelle, n + 1);
}

inline void anhaengen(char* ziel, size_t kapazitaet, char zeichen) {
    const char text[2] = {zeichen, 0};
    anhaengen(ziel, kapazitaet, text);
}

}  // namespace launcher

#endif
