// tarvik_packer — writes the data block a deliverable's launcher carries: the magic "KAY", one
// zstd frame holding the entry stream, and the 8-byte little-endian length of magic plus frame;
// beside it an assembler file that places the block in the launcher's read-only data and states
// its total length.
//
//   tarvik_packer [--stufe N] [--windows] BLOCK ASM QUELLE NAME [QUELLE NAME ...]
//   tarvik_packer [--windows] --rahmen FRAME BLOCK ASM
//
// The first form packs the files QUELLE under the entry names NAME (UTF-8, "/" or "\" as the
// separator; the stream carries UTF-16LE with "\"), in the order given. The second form wraps a
// zstd frame made elsewhere unchanged. --windows writes the assembler file for a Windows (COFF)
// target instead of an ELF one. A failure prints a message and exits with 1, so the build
// stops; a partly written block is removed.

#include <zstd.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct PackFehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int FENSTER_LOG = 27;
constexpr size_t STUECK = 1 << 20;

// Entry names are written as UTF-16LE; the launcher maps "\" back to the separator of the system
// it runs on, so a name never carries "/" in the stream.
std::u16string eintragsname(const std::string& name) {
    if (name.empty()) throw PackFehler("leerer Eintragsname");
    std::u16string aus;
    size_t i = 0;
    while (i < name.size()) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        uint32_t cp;
        size_t laenge;
        if (c < 0x80) { cp = c; laenge = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; laenge = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; laenge = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; laenge = 4; }
        else throw PackFehler("Eintragsname ist kein UTF-8: " + name);
        if (i + laenge > name.size()) throw PackFehler("Eintragsname ist kein UTF-8: " + name);
        for (size_t k = 1; k < laenge; ++k) {
            unsigned char f = static_cast<unsigned char>(name[i + k]);
            if ((f & 0xC0) != 0x80) throw PackFehler("Eintragsname ist kein UTF-8: " + name);
            cp = (cp << 6) | (f & 0x3F);
        }
        static constexpr uint32_t KLEINSTER[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < KLEINSTER[laenge] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0)
            throw PackFehler("Eintragsname ist kein UTF-8: " + name);
        i += laenge;
        if (cp == '/') cp = '\\';
        if (cp >= 0x10000) {
            cp -= 0x10000;
            aus.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            aus.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            aus.push_back(static_cast<char16_t>(cp));
        }
    }
    if (aus.front() == u'\\' || aus.back() == u'\\')
        throw PackFehler("Eintragsname beginnt oder endet mit einem Trenner: " + name);
    return aus;
}

class Ausgabe {
public:
    explicit Ausgabe(const std::string& pfad) : pfad_(pfad), datei_(std::fopen(pfad.c_str(), "wb")) {
        if (!datei_) throw PackFehler("kann " + pfad + " nicht anlegen: " + std::strerror(errno));
    }
    ~Ausgabe() {
        if (datei_) {
            std::fclose(datei_);
            std::remove(pfad_.c_str());
        }
    }
    void schreiben(const void* daten, size_t n) {
        if (n && std::fwrite(daten, 1, n, datei_) != n)
            throw PackFehler("Schreibfehler in " + pfad_ + ": " + std::strerror(errno));
        geschrieben_ += n;
    }
    uint64_t geschrieben() const { return geschrieben_; }
    void abschliessen() {
        FILE* d = datei_;
        datei_ = nullptr;
        if (std::fclose(d) != 0) {
            std::remove(pfad_.c_str());
            throw PackFehler("Schreibfehler in " + pfad_ + ": " + std::strerror(errno));
        }
    }

private:
    std::string pfad_;
    FILE* datei_;
    uint64_t geschrieben_ = 0;
};

void le64(unsigned char* ziel, uint64_t wert) {
    for (int i = 0; i < 8; ++i) ziel[i] = static_cast<unsigned char>(wert >> (8 * i));
}

class Verdichter {
public:
    Verdichter(Ausgabe& aus, int stufe) : aus_(aus), ctx_(ZSTD_createCCtx()), puffer_(ZSTD_CStreamOutSize()) {
        if (!ctx_) throw PackFehler("zstd-Kontext nicht verfuegbar");
        pruefen(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_compressionLevel, stufe));
        pruefen(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_windowLog, FENSTER_LOG));
        pruefen(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_contentSizeFlag, 0));
        pruefen(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_checksumFlag, 0));
        // Workers only split the work; the result is still one frame.
        unsigned kerne = std::thread::hardware_concurrency();
        if (kerne > 1) ZSTD_CCtx_setParameter(ctx_, ZSTD_c_nbWorkers, static_cast<int>(kerne < 8 ? kerne : 8));
    }
    ~Verdichter() { ZSTD_freeCCtx(ctx_); }

    void hinzu(const void* daten, size_t n) { laufen(daten, n, ZSTD_e_continue); }
    void ende() { laufen(nullptr, 0, ZSTD_e_end); }

private:
    static void pruefen(size_t code) {
        if (ZSTD_isError(code)) throw PackFehler(std::string("zstd: ") + ZSTD_getErrorName(code));
    }
    void laufen(const void* daten, size_t n, ZSTD_EndDirective art) {
        ZSTD_inBuffer ein{daten, n, 0};
        for (;;) {
            ZSTD_outBuffer aus{puffer_.data(), puffer_.size(), 0};
            size_t rest = ZSTD_compressStream2(ctx_, &aus, &ein, art);
            pruefen(rest);
            aus_.schreiben(puffer_.data(), aus.pos);
            if (art == ZSTD_e_end ? rest == 0 : ein.pos == ein.size) break;
        }
    }

    Ausgabe& aus_;
    ZSTD_CCtx* ctx_;
    std::vector<char> puffer_;
};

void eintrag_packen(Verdichter& z, const std::string& quelle, const std::string& name) {
    std::u16string breit = eintragsname(name);
    std::string kopf;
    for (char16_t c : breit) {
        kopf.push_back(static_cast<char>(c & 0xFF));
        kopf.push_back(static_cast<char>(c >> 8));
    }
    kopf.append(2, '\0');

    std::ifstream ein(quelle, std::ios::binary | std::ios::ate);
    if (!ein) throw PackFehler("kann " + quelle + " nicht lesen");
    uint64_t groesse = static_cast<uint64_t>(ein.tellg());
    ein.seekg(0);
    unsigned char laenge[8];
    le64(laenge, groesse);
    kopf.append(reinterpret_cast<char*>(laenge), 8);
    z.hinzu(kopf.data(), kopf.size());

    std::vector<char> stueck(STUECK);
    uint64_t gelesen = 0;
    while (gelesen < groesse) {
        ein.read(stueck.data(), static_cast<std::streamsize>(std::min<uint64_t>(STUECK, groesse - gelesen)));
        std::streamsize n = ein.gcount();
        if (n <= 0) throw PackFehler(quelle + " wurde waehrend des Packens kuerzer");
        z.hinzu(stueck.data(), static_cast<size_t>(n));
        gelesen += static_cast<uint64_t>(n);
    }
}

void rahmen_kopieren(Ausgabe& aus, const std::string& quelle) {
    std::ifstream ein(quelle, std::ios::binary);
    if (!ein) throw PackFehler("kann " + quelle + " nicht lesen");
    std::vector<char> stueck(STUECK);
    while (ein) {
        ein.read(stueck.data(), static_cast<std::streamsize>(stueck.size()));
        aus.schreiben(stueck.data(), static_cast<size_t>(ein.gcount()));
    }
    if (aus.geschrieben() <= 3) throw PackFehler(quelle + " ist leer");
}

std::string als_asm_text(const std::string& pfad) {
    std::string text;
    for (char c : pfad) {
        if (c == '"' || c == '\\') text.push_back('\\');
        text.push_back(c);
    }
    return text;
}

// ELF: the block sits in a section of its own so that nothing else is interleaved with it; the
// note section keeps the linker from asking for an executable stack.
std::string asm_elf(const std::string& pfad, uint64_t gesamt) {
    return "\t.section .rodata.tarvik_nutzlast,\"a\",@progbits\n"
           "\t.globl tarvik_nutzlast\n"
           "\t.type tarvik_nutzlast, @object\n"
           "\t.balign 64\n"
           "tarvik_nutzlast:\n"
           "\t.incbin \"" + pfad + "\"\n"
           "\t.size tarvik_nutzlast, " + std::to_string(gesamt) + "\n"
           "\t.globl tarvik_nutzlast_laenge\n"
           "\t.type tarvik_nutzlast_laenge, @object\n"
           "\t.balign 8\n"
           "tarvik_nutzlast_laenge:\n"
           "\t.quad " + std::to_string(gesamt) + "\n"
           "\t.size tarvik_nutzlast_laenge, 8\n"
           "\t.section .note.GNU-stack,\"\",@progbits\n";
}

// COFF knows neither symbol types nor sizes nor the stack note; the block goes into the
// read-only data section ("d": data, "r": read-only).
std::string asm_coff(const std::string& pfad, uint64_t gesamt) {
    return "\t.section .rdata,\"dr\"\n"
           "\t.globl tarvik_nutzlast\n"
           "\t.balign 64\n"
           "tarvik_nutzlast:\n"
           "\t.incbin \"" + pfad + "\"\n"
           "\t.globl tarvik_nutzlast_laenge\n"
           "\t.balign 8\n"
           "tarvik_nutzlast_laenge:\n"
           "\t.quad " + std::to_string(gesamt) + "\n";
}

void asm_schreiben(const std::string& asm_pfad, const std::string& block_pfad, uint64_t gesamt, bool windows) {
    const std::string pfad = als_asm_text(block_pfad);
    std::ofstream a(asm_pfad, std::ios::binary | std::ios::trunc);
    if (!a) throw PackFehler("kann " + asm_pfad + " nicht anlegen");
    a << (windows ? asm_coff(pfad, gesamt) : asm_elf(pfad, gesamt));
    a.close();
    if (!a) throw PackFehler("Schreibfehler in " + asm_pfad);
}

[[noreturn]] void gebrauch() {
    std::cerr << "Aufruf: tarvik_packer [--stufe N] [--windows] BLOCK ASM QUELLE NAME [QUELLE NAME ...]\n"
                 "        tarvik_packer [--windows] --rahmen FRAME BLOCK ASM\n";
    std::exit(1);
}

int packen(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    int stufe = 19;
    std::string rahmen;
    bool windows = false;
    size_t i = 0;
    while (i < a.size() && a[i].starts_with("--")) {
        if (a[i] == "--windows") {
            windows = true;
            ++i;
            continue;
        }
        if (i + 1 >= a.size()) gebrauch();
        if (a[i] == "--stufe") stufe = std::stoi(a[i + 1]);
        else if (a[i] == "--rahmen") rahmen = a[i + 1];
        else gebrauch();
        i += 2;
    }
    if (a.size() - i < 2) gebrauch();
    const std::string block = a[i], asm_pfad = a[i + 1];
    i += 2;
    if (rahmen.empty() ? (a.size() - i < 2 || (a.size() - i) % 2 != 0) : a.size() != i) gebrauch();

    Ausgabe aus(block);
    aus.schreiben("KAY", 3);
    if (!rahmen.empty()) {
        rahmen_kopieren(aus, rahmen);
    } else {
        Verdichter z(aus, stufe);
        for (; i < a.size(); i += 2) eintrag_packen(z, a[i], a[i + 1]);
        const char16_t ende = 0;
        z.hinzu(&ende, 2);
        z.ende();
    }
    unsigned char schluss[8];
    le64(schluss, aus.geschrieben());
    aus.schreiben(schluss, 8);
    uint64_t gesamt = aus.geschrieben();
    aus.abschliessen();
    asm_schreiben(asm_pfad, block, gesamt, windows);
    return 0;
}

}  // namespace

namespace {

int ausfuehren(int argc, char** argv) {
    try {
        return packen(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "tarvik_packer: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

#ifdef _WIN32
// The entry names are UTF-8 for the packer; Windows hands over the arguments in UTF-16 (the
// narrow ones would be in the ANSI code page).
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> texte;
    for (int i = 0; i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string t(n > 0 ? static_cast<size_t>(n) : 1, '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, t.data(), n, nullptr, nullptr);
        t.resize(t.size() - 1);
        texte.push_back(t);
    }
    std::vector<char*> argv;
    for (auto& t : texte) argv.push_back(t.data());
    argv.push_back(nullptr);
    return ausfuehren(argc, argv.data());
}
#else
int main(int argc, char** argv) { return ausfuehren(argc, argv); }
#endif
