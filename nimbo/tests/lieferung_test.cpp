// The payload of the `nimbo` deliverable, unpacked as the launcher lays it out: the module and
// the libraries it loads must resolve from that folder alone, apart from the C library's own,
// so the program starts on a machine that has none of the project's libraries installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>

#include "nimbo/tests/lieferung_lauf.h"

namespace nimbo::testlauf {
namespace {

namespace fs = std::filesystem;

// The entries of a payload block ("KAY", one zstd frame, the block's length) written into
// `ziel`, in the order of the stream; names use "\" between folders.
std::vector<std::string> auspacken(const fs::path& block_datei, const Ordner& ordner, const fs::path& ziel) {
    const std::string block = lesen(block_datei);
    EXPECT_EQ(block.substr(0, 3), "KAY");
    const fs::path rahmen = ordner / "rahmen.zst", strom = ordner / "strom";
    std::ofstream(rahmen, std::ios::binary) << block.substr(3, block.size() - 11);
    EXPECT_TRUE(testhilfe::ausfuehren("zstd", {"-q", "-d", rahmen.string(), "-o", strom.string()}).beendet_mit(0));
    const std::string inhalt = lesen(strom);
    std::vector<std::string> namen;
    std::size_t pos = 0;
    for (;;) {
        std::string name;
        for (;;) {
            if (pos + 2 > inhalt.size()) throw std::runtime_error("Strom endet im Namen");
            unsigned c = static_cast<unsigned char>(inhalt[pos]) | (static_cast<unsigned char>(inhalt[pos + 1]) << 8);
            pos += 2;
            if (!c) break;
            if (c >= 0x80) throw std::runtime_error("nur ASCII-Namen erwartet");
            name.push_back(c == '\\' ? '/' : static_cast<char>(c));
        }
        if (name.empty()) break;
        std::uint64_t groesse = 0;
        for (int i = 7; i >= 0; --i) groesse = (groesse << 8) | static_cast<unsigned char>(inhalt[pos + i]);
        pos += 8;
        fs::create_directories((ziel / name).parent_path());
        std::ofstream(ziel / name, std::ios::binary) << inhalt.substr(pos, groesse);
        fs::permissions(ziel / name, fs::perms::owner_all);
        pos += groesse;
        namen.push_back(name);
    }
    return namen;
}

// ldd of a file with an environment that points nowhere: the loader's own search alone.
std::string ldd(const fs::path& datei) {
    const testhilfe::Ergebnis e = testhilfe::ausfuehren("env", {"-i", "PATH=/usr/bin:/bin", "ldd", datei.string()});
    EXPECT_TRUE(e.beendet_mit(0)) << e.aus << e.fehler;
    return e.aus + e.fehler;
}

const std::regex GRUNDSYSTEM(R"(^(linux-vdso|ld-linux-x86-64|libc|libm|libpthread|libdl|librt)\.so)");

TEST(NimboLieferung, EveryLibraryResolvesFromThePayloadOrTheCLibrary) {
    Ordner ordner;
    const fs::path ziel = ordner / "ausgepackt";
    std::vector<std::string> namen = auspacken(NIMBO_NUTZLAST, ordner, ziel);
    ASSERT_FALSE(namen.empty());
    EXPECT_EQ(namen.front(), "start_nimbo.so");
    const std::set<std::string> getragen(namen.begin(), namen.end());
    for (const char* noetig : {"libssl.so.3", "libcrypto.so.3", "libcpp-httplib.so.0.11", "libz.so.1", "libbrotlidec.so.1",
                               "libbrotlienc.so.1", "libbrotlicommon.so.1"})
        EXPECT_TRUE(getragen.count(noetig)) << noetig;

    const std::regex zeile(R"(^\s*(\S+) => (\S+))");
    for (const std::string& name : namen) {
        const std::string text = ldd(ziel / name);
        EXPECT_EQ(text.find("not found"), std::string::npos) << name << ":\n" << text;
        for (const std::string& z : zeilen(text)) {
            std::smatch m;
            if (!std::regex_search(z, m, zeile)) continue;
            const std::string bib = m[1], pfad = m[2];
            if (std::regex_search(bib, GRUNDSYSTEM)) continue;
            EXPECT_EQ(fs::path(pfad).parent_path(), ziel) << name << " loads " << bib << " from " << pfad;
        }
    }
}

// The module exports nothing but its entry and carries its C++ runtime inside; the run path
// makes it look beside itself first.
TEST(NimboLieferung, TheModuleExportsOnlyRunCode) {
    Ordner ordner;
    const fs::path ziel = ordner / "ausgepackt";
    auspacken(NIMBO_NUTZLAST, ordner, ziel);
    const testhilfe::Ergebnis nm = testhilfe::ausfuehren("nm", {"-D", "--defined-only", (ziel / "start_nimbo.so").string()});
    ASSERT_TRUE(nm.beendet_mit(0)) << nm.fehler;
    EXPECT_EQ(nm.aus.find(" T run_code\n") != std::string::npos, true) << nm.aus;
    EXPECT_EQ(zeilen(nm.aus).size(), 1u) << nm.aus;
    const testhilfe::Ergebnis readelf = testhilfe::ausfuehren("readelf", {"-d", (ziel / "start_nimbo.so").string()});
    ASSERT_TRUE(readelf.beendet_mit(0)) << readelf.fehler;
    EXPECT_NE(readelf.aus.find("Library runpath: [$ORIGIN]"), std::string::npos) << readelf.aus;
}

#ifdef __linux__
// Standard output on /dev/full (a full disk): every line the user was meant to read is lost, so
// no run may end as done, and the loss is said on standard error. A run that writes only to
// standard error keeps its code. /dev/full exists on Linux only.
TEST(NimboLieferung, OutputThatCannotBeWrittenEndsWithOne) {
    Ordner ordner;
    const std::string tage = std::to_string(tage_bis_beispiel(31));
    struct Fall {
        std::vector<std::string> argumente;
        int code;
        const char* fehler_beginn;
    };
    const Fall faelle[] = {
        {{"logs", "--demo", "--tage", tage, "--out", (ordner / "logs").string()}, 1, "Fehler: Standardausgabe"},
        {{"--version"}, 1, "Fehler: Standardausgabe"},
        {{"inventar", "pandrix", "--demo", "-o", (ordner / "inv" / "pandrix.json").string()}, 1, "Fehler: Standardausgabe"},
        // nimbo prints its expected errors on standard output: lost too, and said.
        {{"verbinden", "--url", "https://kunde.example", "--token-datei", (ordner / "fehlt").string()}, 1,
         "Fehler: Standardausgabe"},
        {{"logs", "--tage", "viele"}, 2, "Aufruf: nimbo logs"},
    };
    for (const Fall& f : faelle) {
        std::string zeile = "'" NIMBO_LIEFERUNG "'";
        for (const std::string& a : f.argumente) zeile += " '" + a + "'";
        const testhilfe::Ergebnis e = testhilfe::befehl(zeile + " > /dev/full");
        EXPECT_EQ(e.code(), f.code) << zeile << "\n" << e.fehler;
        EXPECT_EQ(e.fehler.rfind(f.fehler_beginn, 0), 0u) << zeile << "\n" << e.fehler;
    }
    // The files were written all the same; only the console lines are lost.
    EXPECT_TRUE(fs::exists(ordner / "logs" / "log-bericht.html"));
    EXPECT_TRUE(fs::exists(ordner / "inv" / "cloud-hinweis.json"));
}
#endif

}  // namespace
}  // namespace nimbo::testlauf
