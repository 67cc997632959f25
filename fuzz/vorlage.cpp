// The launcher's path template, as a damaged or altered executable may carry it: an expansion
// either fails cleanly or gives a zero-terminated text inside its buffer.
#include <cstring>

#include "fuzz_hilfe.h"
#include "vorlage.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    launcher::vorlage_programm(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    // A template is short; long ones could only repeat tokens until their values no longer fit,
    // which aborts by design.
    if (groesse > 200) return 0;
    std::string vorlage(fuzz::als_text(daten, groesse));
    vorlage.resize(std::strlen(vorlage.c_str()));
    static char ziel[16384];
    std::memset(ziel, 'x', sizeof ziel);
    if (launcher::vorlage_expandieren(ziel, vorlage.c_str(), sizeof ziel) &&
        std::memchr(ziel, 0, sizeof ziel) == nullptr)
        fuzz::befund("Ausdehnung ohne abschliessende Null", vorlage);
    return 0;
}
