// The launcher's entry stream as a damaged or altered executable may carry it: the input is
// the decompressed stream, packed here into the "KAY" block. The parent's whole extraction runs
// into a fresh folder; its refusals end the process with exit code 2, which the harness turns
// back into a return (exit is wrapped at link time). Nothing may land outside the folder.
#include <setjmp.h>
#include <zstd.h>

#include <cstring>

#include "fuzz_hilfe.h"
#include "nutzlast.h"
#include "vorlage.h"

namespace {

jmp_buf g_zurueck;
bool g_im_lauf = false;

// The launcher's names and paths fit fixed buffers and abort beyond them by design: inputs
// whose names come near those limits are left out.
bool namen_kurz(std::string_view strom) {
    std::size_t pos = 0;
    while (pos + 2 <= strom.size()) {
        std::size_t laenge = 0;
        while (pos + 2 <= strom.size() && (strom[pos] != 0 || strom[pos + 1] != 0)) {
            pos += 2;
            if (++laenge > 1000) return false;
        }
        pos += 2;
        if (laenge == 0 || pos + 8 > strom.size()) return true;
        std::uint64_t groesse = 0;
        for (int i = 7; i >= 0; --i) groesse = (groesse << 8) | static_cast<unsigned char>(strom[pos + i]);
        pos += 8;
        if (groesse > strom.size() - pos) return true;
        pos += static_cast<std::size_t>(groesse);
    }
    return true;
}

// Closes the descriptors of files below this harness's folder.
void dateien_schliessen() {
    const std::string ordner = fuzz::temp_ordner().string();
    for (const auto& eintrag : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code fehler;
        const std::filesystem::path ziel = std::filesystem::read_symlink(eintrag.path(), fehler);
        if (!fehler && ziel.string().rfind(ordner, 0) == 0) ::close(std::stoi(eintrag.path().filename().string()));
    }
}

}  // namespace

extern "C" void __real_exit(int code);
extern "C" void __wrap_exit(int code) {
    if (g_im_lauf) longjmp(g_zurueck, code == 0 ? 256 : code);
    __real_exit(code);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    launcher::vorlage_programm(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::string_view strom = fuzz::als_text(daten, groesse);
    if (!namen_kurz(strom)) return 0;
    static std::vector<unsigned char> block;
    block.assign({'K', 'A', 'Y'});
    block.resize(3 + ZSTD_compressBound(groesse));
    const std::size_t gepackt = ZSTD_compress(block.data() + 3, block.size() - 3, daten, groesse, 1);
    if (ZSTD_isError(gepackt)) fuzz::befund("zstd packt nicht");
    block.resize(3 + gepackt);

    static unsigned long zaehler = 0;
    const std::filesystem::path wurzel = fuzz::temp_ordner() / "nutzlast";
    const std::filesystem::path ordner = wurzel / ("x" + std::to_string(zaehler++)) / "onefile";
    std::filesystem::create_directories(ordner.parent_path());
    static char modulpfad[launcher::PFAD_KAPAZITAET];
    g_im_lauf = true;
    if (setjmp(g_zurueck) == 0) {
        launcher::strom_oeffnen(block.data(), block.size());
        launcher::erster_eintrag(ordner.c_str(), modulpfad);
        launcher::extraktionsordner_anlegen(ordner.c_str(), modulpfad);
        launcher::alle_eintraege_schreiben(ordner.c_str(), modulpfad);
    } else {
        launcher::strom_schliessen();
        // The process would end here and the system close the file being written.
        dateien_schliessen();
    }
    g_im_lauf = false;
    // Everything written lies below the extraction folder.
    for (const auto& eintrag : std::filesystem::recursive_directory_iterator(fuzz::temp_ordner())) {
        const std::filesystem::path& pfad = eintrag.path();
        if (pfad.string().rfind(ordner.string(), 0) != 0 && pfad != ordner.parent_path() && pfad != wurzel)
            fuzz::befund("Datei ausserhalb des Extraktionsordners", pfad.string());
    }
    std::filesystem::remove_all(wurzel);
    return 0;
}
