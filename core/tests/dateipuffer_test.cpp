#include "core/dateipuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/datei.h"
#include "core/fehler.h"
#include "testhilfe/testhilfe.h"

namespace core {
namespace {

namespace fs = std::filesystem;

// The same bytes as datei_lesen, whatever the buffer held before.
TEST(Dateipuffer, ReadsEachFileWholeWhateverItReadBefore) {
    testhilfe::TempOrdner ordner("dateipuffer_test");
    const std::string binaer("\0\xFF\r\n\xC3\xA4", 6);
    const std::pair<const char*, std::string> faelle[] = {
        {"leer", ""},
        {"ein-byte", "x"},
        {"binaer", binaer},
        // Larger than any buffer so far: the buffer grows.
        {"gross", std::string(3 << 20, 'g') + "ende"},
        // Smaller after larger: nothing of the larger file may show.
        {"klein", "kurz\n"},
        {"leer-danach", ""},
        // Just above the previous size, and the stream's own buffer size around it.
        {"groesser", std::string((3 << 20) + 7, 'h')},
        {"puffergrenze", std::string(65536, 'p')},
    };
    Dateipuffer puffer;
    for (const auto& [name, inhalt] : faelle) {
        SCOPED_TRACE(name);
        datei_schreiben(ordner / name, inhalt);
        EXPECT_EQ(puffer.lesen(ordner / name), datei_lesen(ordner / name));
    }
}

// A buffer moved away from is empty, and reads again like a new one.
TEST(Dateipuffer, AMovedBufferLeavesAnEmptyOneThatStillReads) {
    testhilfe::TempOrdner ordner("dateipuffer_test");
    datei_schreiben(ordner / "a", std::string(100000, 'a'));
    datei_schreiben(ordner / "b", std::string(200000, 'b'));
    Dateipuffer erster;
    EXPECT_EQ(erster.lesen(ordner / "a").size(), 100000u);
    Dateipuffer zweiter = std::move(erster);
    EXPECT_EQ(erster.kapazitaet(), 0u);
    EXPECT_EQ(erster.lesen(ordner / "b"), datei_lesen(ordner / "b"));
    EXPECT_EQ(zweiter.lesen(ordner / "a"), datei_lesen(ordner / "a"));
    erster = std::move(zweiter);
    EXPECT_EQ(zweiter.kapazitaet(), 0u);
    EXPECT_EQ(zweiter.lesen(ordner / "b"), datei_lesen(ordner / "b"));
}

// Failures of the same kind and wording as datei_lesen's.
TEST(Dateipuffer, FailsAsDateiLesenDoes) {
    testhilfe::TempOrdner ordner("dateipuffer_test");
    fs::create_directories(ordner / "ordner");
    for (const fs::path& pfad : {ordner / "fehlt", ordner / "ordner"}) {
        SCOPED_TRACE(pfad.string());
        const std::string erwartet = testhilfe::fehlertext([&] { datei_lesen(pfad); });
        Dateipuffer puffer;
        EXPECT_EQ(testhilfe::fehlertext([&] { puffer.lesen(pfad); }), erwartet);
    }
    Dateipuffer puffer;
    EXPECT_THROW(puffer.lesen(ordner / "fehlt"), DateiFehlt);
    EXPECT_THROW(puffer.lesen(ordner / "ordner"), DateiFehler);
}

}  // namespace
}  // namespace core
