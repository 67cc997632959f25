/*
 * Exercises the operating system layer against the real system: child processes, program lookup,
 * lock files and the file helpers. Process tests build their command with shell(), which picks the
 * platform's shell, and expected values differ by platform where the systems do. The lock test
 * needs a second process, so it starts this same test binary again with a filter for the holder
 * test and an environment variable that tells it which file to lock. Files are made inside a
 * TempOrdner that belongs to the single test.
 */
#include "core/betriebssystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

#include "testhilfe/testhilfe.h"

namespace core::betriebssystem {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A command line for the system's shell.
std::vector<std::string> shell(const std::string& zeile) {
#ifdef _WIN32
    // /d keeps AutoRun commands from the registry out of the captured output, and /s fixes how cmd
    // treats quotes around the line.
    return {"cmd.exe", "/d", "/s", "/c", zeile};
#else
    return {"/bin/sh", "-c", zeile};
#endif
}

TEST(Ausfuehren, ExitCodeAndBothStreamsCaptured) {
    struct Fall {
        const char* zeile;
        int code;
        const char* aus;
        const char* fehler;
    };
#ifdef _WIN32
    // echo prints everything up to the redirection, so the blank before 1>&2 is part of the
    // expected "fehler \r\n".
    const Fall faelle[] = {
        {"exit /b 0", 0, "", ""},
        {"(echo aus)& (echo fehler 1>&2)& exit /b 3", 3, "aus\r\n", "fehler \r\n"},
        {"exit /b 255", 255, "", ""},
    };
#else
    // The last row lets the shell kill itself with signal 9; such an end is expected as 128 plus
    // the signal number, here 137.
    const Fall faelle[] = {
        {"exit 0", 0, "", ""},
        {"printf aus; printf fehler >&2; exit 3", 3, "aus", "fehler"},
        {"exit 255", 255, "", ""},
        {"kill -9 $$", 128 + 9, "", ""},
    };
#endif
    for (const Fall& f : faelle) {
        KindOptionen o;
        o.argumente = shell(f.zeile);
        const Ausgang a = ausfuehren(o, 20s, 1s);
        EXPECT_FALSE(a.abgelaufen) << f.zeile;
        EXPECT_EQ(a.code, f.code) << f.zeile;
        EXPECT_EQ(a.aus, f.aus) << f.zeile;
        EXPECT_EQ(a.fehler, f.fehler) << f.zeile;
    }
}

TEST(Ausfuehren, TheDeadlineEndsTheWholeTree) {
    KindOptionen o;
    o.baum = true;
#ifdef _WIN32
    o.argumente = shell("ping -n 60 127.0.0.1 >nul");
#else
    // The grandchild names itself, then both sleep; the deadline must end the grandchild too.
    o.argumente = shell("sh -c 'echo $$; exec sleep 60' & sleep 60");
#endif
    const auto beginn = std::chrono::steady_clock::now();
    const Ausgang a = ausfuehren(o, 500ms, 1s);
    EXPECT_TRUE(a.abgelaufen);
    // The commands would run for 60 seconds, so returning within 10 shows that the 500 ms deadline
    // cut them short.
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 10s);
#ifndef _WIN32
    // The echoed number is the grandchild's, because exec puts sleep in the inner shell's place
    // under the same process ID. atol gives 0 for empty output, and the assertion must stop there:
    // kill with 0 would address the test's own process group.
    const long enkel = std::atol(a.aus.c_str());
    ASSERT_GT(enkel, 0) << a.aus;
    bool weg = false;
    // Signal 0 only asks whether the process exists. An ended process stays visible until it is
    // reaped, so the loop allows 200 rounds of 10 ms, about two seconds.
    for (int i = 0; i < 200 && !weg; ++i) {
        weg = ::kill(static_cast<pid_t>(enkel), 0) != 0;
        if (!weg) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(weg) << "the grandchild " << enkel << " still runs";
#endif
}

TEST(Ausfuehren, AProgramThatIsNotFoundIsNamed) {
    KindOptionen o;
    o.argumente = {"tarvik-gibt-es-nicht"};
    try {
        Kind kind(o);
        // The constructor itself has to throw; getting here means a missing program passed as
        // started.
        FAIL();
    } catch (const std::system_error& f) {
        // rfind from position 0 can match only at the start, so this checks the prefix and leaves
        // the system's reason after it open.
        EXPECT_EQ(std::string(f.what()).rfind("tarvik-gibt-es-nicht nicht startbar: ", 0), 0u) << f.what();
    }
}

// Sets PATH and the working folder for as long as it lives.
struct Umgebung {
    // Both old values are read by member initializers, before the constructor body changes
    // anything, so the destructor has the originals to put back.
    std::string alter_pfad = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::path alter_ordner = fs::current_path();
    Umgebung(const std::string& pfad, const fs::path& ordner) {
        ::setenv("PATH", pfad.c_str(), 1);
        fs::current_path(ordner);
    }
    ~Umgebung() {
        ::setenv("PATH", alter_pfad.c_str(), 1);
        fs::current_path(alter_ordner);
    }
};

// Writes a stub script. owner_all includes the execute bit; read and write alone make a file that
// the search has to pass over on POSIX systems.
void programm_anlegen(const fs::path& pfad, bool ausfuehrbar) {
    std::ofstream(pfad) << "#!/bin/sh\n";
    fs::permissions(pfad, ausfuehrbar ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ProgrammSuchen, OnlyTheFoldersOfPathNeverTheCurrentOne) {
    testhilfe::TempOrdner ordner;
    fs::create_directories(ordner / "bin");
    fs::create_directories(ordner / "hier");
#ifdef _WIN32
    const char T = ';';
    programm_anlegen(ordner / "bin" / "werkzeug.exe", true);
    programm_anlegen(ordner / "bin" / "nur.com", true);
    programm_anlegen(ordner / "hier" / "hier.exe", true);
#else
    const char T = ':';
    programm_anlegen(ordner / "bin" / "werkzeug", true);
    programm_anlegen(ordner / "bin" / "lesbar", false);
    programm_anlegen(ordner / "hier" / "hier", true);
#endif
    const std::string bin = (ordner / "bin").string();
    struct Fall {
        std::string pfad;
        const char* name;
        std::optional<fs::path> erwartet;
    };
    // A leading separator makes an empty entry: with ':' and /t/bin, PATH becomes ":/t/bin". POSIX
    // shells read that entry as the current folder. The search must not, so "hier" stays unfound
    // although the working folder holds it.
    std::vector<Fall> faelle = {
        {bin, "werkzeug", ordner / "bin" / "werkzeug"},
        {std::string(1, T) + bin, "werkzeug", ordner / "bin" / "werkzeug"},   // an empty entry is no folder
        {std::string(1, T) + bin, "hier", std::nullopt},                       // not the current folder
        {"", "hier", std::nullopt},
        {bin, "fehlt", std::nullopt},
    };
#ifdef _WIN32
    // On Windows the shared rows find the program by its bare name, but the result carries the
    // extension.
    for (Fall& f : faelle)
        if (f.erwartet) f.erwartet = ordner / "bin" / "werkzeug.exe";
    // Quotes around an entry must not hide its folder, .com is found from the bare name too, and a
    // name that already has its extension is matched as it is.
    faelle.push_back({"\"" + bin + "\"", "werkzeug", ordner / "bin" / "werkzeug.exe"});
    faelle.push_back({bin, "nur", ordner / "bin" / "nur.com"});
    faelle.push_back({bin, "werkzeug.exe", ordner / "bin" / "werkzeug.exe"});
#else
    faelle.push_back({bin, "lesbar", std::nullopt});   // not executable
#endif
    for (const Fall& f : faelle) {
        // Lives for one round, so the old PATH and working folder are back before the next case
        // and before ordner is destroyed.
        Umgebung umgebung(f.pfad, ordner / "hier");
        EXPECT_EQ(programm_suchen(f.name), f.erwartet) << f.pfad << " " << f.name;
    }
    // A name that contains a folder is not searched for: it comes back as given, even though no
    // file x was made there.
    const fs::path mit_ordner = ordner / "hier" / "x";
    EXPECT_EQ(programm_suchen(mit_ordner.string()), mit_ordner);
}

// Run by the test below as a process of its own: holds the lock until its time is up.
TEST(Sperrdatei, HalterImEigenenProzess) {
    const char* pfad = std::getenv("TARVIK_TEST_SPERRE");
    if (!pfad) GTEST_SKIP() << "only as the holder of the test below";
    Sperrdatei sperre;
    std::string grund;
    ASSERT_EQ(sperre.nehmen(pfad, grund), Sperrdatei::Stand::gehalten) << grund;
    std::printf("gehalten\n");
    // Output to a pipe is fully buffered, so without the flush the waiting parent would not see
    // the word during the sleep.
    std::fflush(stdout);
    std::this_thread::sleep_for(30s);
}

TEST(Sperrdatei, HeldByAnotherProcessFailsAtOnce) {
    testhilfe::TempOrdner ordner;
    const fs::path datei = ordner / ".sperre";
    std::error_code ec;
    KindOptionen o;
    o.programm = eigenes_programm(ec).string();
    o.argumente = {o.programm, "--gtest_filter=Sperrdatei.HalterImEigenenProzess"};
    o.umgebung = {{"TARVIK_TEST_SPERRE", datei.string()}};
    Kind halter(o);
    std::string aus, fehler;
    // Waiting for the word puts the two processes in order: the attempt below starts once the
    // holder has its lock. Getting zu first fails the test and shows what the holder printed.
    while (aus.find("gehalten") == std::string::npos)
        ASSERT_NE(halter.lesen(20000, aus, fehler), Kind::Gelesen::zu) << aus << fehler;

    const auto beginn = std::chrono::steady_clock::now();
    Sperrdatei sperre;
    std::string grund;
    EXPECT_EQ(sperre.nehmen(datei, grund), Sperrdatei::Stand::belegt);
    // The holder sleeps for 30 seconds, so an answer within 2 shows that nehmen does not wait for
    // the lock.
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 2s);
    halter.baum_beenden();

    Sperrdatei danach;
    // The holder was ended in the middle of its sleep, so success here shows that the lock goes
    // with its process and does not linger in the file.
    EXPECT_EQ(danach.nehmen(datei, grund), Sperrdatei::Stand::gehalten) << grund;
    Sperrdatei zweite;   // a second open file in the same process
    // danach still holds the lock. A lock that belonged to the process as a whole would let this
    // second attempt through.
    EXPECT_EQ(zweite.nehmen(datei, grund), Sperrdatei::Stand::belegt);
}

TEST(Sperrdatei, AFileThatCannotBeMadeGivesTheSystemsReason) {
    testhilfe::TempOrdner ordner;
    Sperrdatei sperre;
    std::string grund;
    EXPECT_EQ(sperre.nehmen(ordner / "fehlt" / ".sperre", grund), Sperrdatei::Stand::nicht_offen);
#ifdef _WIN32
    // The wording depends on the system's language, so the test asks only that there is some.
    EXPECT_FALSE(grund.empty());
#else
    EXPECT_EQ(grund, "No such file or directory");
#endif
}

TEST(IstVerknuepfung, LinksButNotWhatTheyName) {
    testhilfe::TempOrdner ordner;
    std::ofstream(ordner / "datei") << "x";
    fs::create_directories(ordner / "ordner");
    EXPECT_FALSE(ist_verknuepfung(ordner / "datei"));
    EXPECT_FALSE(ist_verknuepfung(ordner / "ordner"));
    EXPECT_FALSE(ist_verknuepfung(ordner / "fehlt"));
    std::error_code ec;
    fs::create_symlink(ordner / "datei", ordner / "zur-datei", ec);
    // Windows may refuse links to an ordinary user. The checks above need none and have run by
    // then.
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    fs::create_directory_symlink(ordner / "ordner", ordner / "zum-ordner", ec);
    fs::create_symlink(ordner / "fehlt", ordner / "ins-leere", ec);
    EXPECT_TRUE(ist_verknuepfung(ordner / "zur-datei"));
    EXPECT_TRUE(ist_verknuepfung(ordner / "zum-ordner"));
    // The link's target is missing, so this holds only if the entry itself is examined and not
    // followed.
    EXPECT_TRUE(ist_verknuepfung(ordner / "ins-leere"));
}

// What lies at a path, for the cases the file helpers tell apart: nothing (also below a file or a
// missing folder), a folder, a file.
TEST(PfadArt, NothingAFolderOrAFile) {
    testhilfe::TempOrdner ordner;
    std::ofstream(ordner / "datei") << "x";
    fs::create_directories(ordner / "ordner");
    const std::pair<fs::path, fs::file_type> faelle[] = {
        {ordner / "datei", fs::file_type::regular},
        {ordner / "ordner", fs::file_type::directory},
        {ordner / "fehlt", fs::file_type::not_found},
        {ordner / "fehlt" / "auch", fs::file_type::not_found},
        {ordner / "datei" / "darunter", fs::file_type::not_found},
    };
    // POSIX systems report a path below a file as ENOTDIR and one below a missing folder as
    // ENOENT; both must come out as not_found with ec clear.
    for (const auto& [pfad, art] : faelle) {
        std::error_code ec;
        EXPECT_EQ(pfad_art(pfad, ec), art) << pfad.string();
        EXPECT_FALSE(ec) << pfad.string() << ": " << ec.message();
        // None of the rows is a link, so both functions have to agree.
        EXPECT_EQ(eintrag_art(pfad, ec), art) << pfad.string();
        EXPECT_FALSE(ec) << pfad.string() << ": " << ec.message();
    }
}

// Folders are made with every missing one above them, a folder that is there is no failure, and
// a file in the way or an empty path is one.
TEST(OrdnerAnlegen, MakesTheMissingFoldersAndNamesWhatIsInTheWay) {
    testhilfe::TempOrdner ordner;
    std::error_code ec;
    ordner_anlegen(ordner / "a" / "b" / "c", ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(fs::is_directory(ordner / "a" / "b" / "c"));
    ordner_anlegen(ordner / "a" / "b", ec);
    EXPECT_FALSE(ec) << ec.message();
    std::ofstream(ordner / "datei") << "x";
    ordner_anlegen(ordner / "datei" / "darunter", ec);
    EXPECT_TRUE(ec);
    EXPECT_FALSE(fs::exists(ordner / "datei" / "darunter"));
    // ec still holds the failure from the file in the way, so comparing the exact code shows that
    // this call set its own.
    ordner_anlegen(fs::path(), ec);
    EXPECT_EQ(ec, std::make_error_code(std::errc::invalid_argument));
}

TEST(DateiErsetzen, TheFileTakesTheTargetsPlace) {
    testhilfe::TempOrdner ordner;
    std::ofstream(ordner / "neu") << "neu";
    std::ofstream(ordner / "ziel") << "alt";
    std::error_code ec;
    datei_ersetzen(ordner / "neu", ordner / "ziel", ec);
    EXPECT_FALSE(ec) << ec.message();
    // The old name must be gone: the file is moved, not copied.
    EXPECT_FALSE(fs::exists(ordner / "neu"));
    std::ifstream ein(ordner / "ziel");
    std::string inhalt;
    ein >> inhalt;
    EXPECT_EQ(inhalt, "neu");
    datei_ersetzen(ordner / "fehlt", ordner / "ziel", ec);
    EXPECT_TRUE(ec);
}

// A name's length in the system's units: bytes here, UTF-16 units on Windows, where only a
// character of four bytes (outside the basic plane) takes two.
TEST(NamenEinheiten, BytesOrUtf16Units) {
#ifdef _WIN32
    const std::size_t erwartet[] = {1, 1, 1, 2};
#else
    const std::size_t erwartet[] = {1, 2, 3, 4};
#endif
    // bytes is the UTF-8 length of one character. On Windows 3 bytes still make one unit, while 4
    // make a surrogate pair and so 2.
    for (std::size_t bytes = 1; bytes <= 4; ++bytes) EXPECT_EQ(namen_einheiten(bytes), erwartet[bytes - 1]) << bytes;
}

}  // namespace
}  // namespace core::betriebssystem
