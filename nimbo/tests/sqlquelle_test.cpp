// The SQL source with a stand-in "powershell" placed on PATH: it records the arguments it gets
// and writes the CSV result or fails as the query asks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/fehler.h"
#include "core/pfad.h"
#include "nimbo/tests/modus_ruecksetzen.h"
#include "nimbo/verbindung/modus.h"
#include "nimbo/verbindung/sqlquelle.h"
#include "testhilfe/testhilfe.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

#ifdef _WIN32
constexpr char PFAD_TRENNER = ';';
#else
constexpr char PFAD_TRENNER = ':';
#endif

// The object name is bracketed whether or not it came with brackets, ID leads the columns, and the
// order falls back to ID. For example, the columns "ID, [Id], Name,, " become "ID, Name": [Id]
// equals ID once brackets and case are ignored, and the empty entries are dropped.
TEST(AbfrageBauen, BuildsOneQuery) {
    const std::pair<std::pair<const char*, FragmentOptionen>, const char*> faelle[] = {
        {{"DWPLoginTracking", {}}, "SELECT ID FROM [DWPLoginTracking] ORDER BY ID"},
        {{"[DWPLoginTracking]", {.max_zeilen = 1}}, "SELECT TOP (1) ID FROM [DWPLoginTracking] ORDER BY ID"},
        {{"X", {.spalten = "ID, [Id], Name,, "}}, "SELECT ID, Name FROM [X] ORDER BY ID"},
        {{"SPSGlobalConfigurationClassBase", {.spalten = "[Expression-ObjectID] AS OID", .sort = "ID asc"}},
         "SELECT ID, [Expression-ObjectID] AS OID FROM [SPSGlobalConfigurationClassBase] ORDER BY ID asc"},
        {{"X", {.where = "DateTime >= '2026-01-01T00:00:00'", .sort = "DateTime desc, ID"}},
         "SELECT ID FROM [X] WHERE DateTime >= '2026-01-01T00:00:00' ORDER BY DateTime desc, ID"},
        {{"X", {.spalten = "COUNT(*) AS N", .sort = "N DESC"}}, "SELECT ID, COUNT(*) AS N FROM [X] ORDER BY N DESC"},
    };
    for (const auto& [eingabe, erwartet] : faelle) EXPECT_EQ(abfrage_bauen(eingabe.first, eingabe.second), erwartet);
}

TEST(AbfrageBauen, RefusesNamesThatCouldChangeTheQuery) {
    // The name goes into the query text itself, so a dot, a semicolon, a leading digit, a stray
    // bracket and an empty name are refused rather than escaped.
    for (const char* dd : {"dbo.Tabelle", "X;DROP TABLE Y", "1Tabelle", "[X]]", ""})
        EXPECT_THROW(abfrage_bauen(dd, {}), core::WertFehler) << dd;
    // This notation is valid for the other source, so the error is of a different kind and points
    // there.
    try {
        abfrage_bauen("X", {.spalten = "Name, T(SPSCommonClassBase).State"});
        FAIL();
    } catch (const NichtUnterstuetzt& f) {
        EXPECT_STREQ(f.what(), "A-SQL-Punktnotation 'T(SPSCommonClassBase).State' geht nur mit der Quelle 'api'.");
    }
}

// The file of the running test program.
fs::path diese_programmdatei() {
#ifdef _WIN32
    // The call returns the length without the closing NUL, and the second resize cuts the buffer
    // to it; otherwise the path would carry thousands of NUL characters.
    std::wstring puffer(32768, L'\0');
    puffer.resize(::GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size())));
    return puffer;
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

TEST(StandardSkript, LiesBesideTheProgramsFolderWhereverTheSourcesAre) {
    // This machine holds the build's source tree; the script is still the one the program's
    // own place names, as on a machine without it, unless the environment gives one.
    if (const char* gesetzt = std::getenv(ENV_SKRIPT); gesetzt && *gesetzt) {
        // With the variable set, the rule about the program's folder does not apply, so this is
        // the whole check.
        EXPECT_EQ(ORSA_SKRIPT, core::pfad_aus_text(gesetzt));
        return;
    }
    // The first parent_path gives the program's folder, the second the one above it: /x/bin/test
    // leads to /x/scanner/orsa.
    EXPECT_EQ(ORSA_SKRIPT, diese_programmdatei().parent_path().parent_path() / "scanner" / "orsa" / "Invoke-OrsaQuery.ps1");
    // A source that runs its queries through a given function still names the default script.
    EXPECT_EQ(SqlQuelle({.ausfuehren = [](const std::string&) { return Zeilen{}; }}).skript(), ORSA_SKRIPT);
}

class SqlSkript : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(wurzel / "bin");
        fs::create_directories(wurzel / "protokoll");
#ifdef _WIN32
        fs::copy_file(POWERSHELL_ATTRAPPE, wurzel / "bin/powershell.exe", fs::copy_options::overwrite_existing);
#else
        const fs::path vorlage = testhilfe::quelltext() / "nimbo/tests/daten/quelle/powershell";
        fs::copy_file(vorlage, wurzel / "bin/powershell", fs::copy_options::overwrite_existing);
        // The copy must be executable, or the search along PATH would not start it.
        fs::permissions(wurzel / "bin/powershell", fs::perms::owner_all);
#endif
        alter_pfad = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((wurzel / "bin").string() + PFAD_TRENNER + alter_pfad).c_str(), 1);
        ::setenv("NIMBO_TEST_PROTOKOLL", (wurzel / "protokoll").string().c_str(), 1);
        ::setenv("NIMBO_TEST_M42", "1a2b3c4d-0000-4000-8000-000000000042", 1);
    }
    void TearDown() override {
        ::setenv("PATH", alter_pfad.c_str(), 1);
        cloud_zuruecksetzen();
    }
    SqlQuelle quelle(std::optional<std::string> server = std::nullopt, std::optional<std::string> db = std::nullopt,
                     double timeout = 600) {
        return SqlQuelle({.sql_server = server, .datenbank = db, .skript = fs::path("/opt/orsa/Invoke-OrsaQuery.ps1"),
                          .sql_timeout = timeout});
    }
    // Splits the record at the NULs. Since the last argument is closed by one too, no empty
    // element follows it; a missing file gives an empty list.
    std::vector<std::string> argumente() const {
        std::ifstream ein(wurzel / "protokoll/argumente", std::ios::binary);
        std::vector<std::string> aus;
        std::string teil;
        while (std::getline(ein, teil, '\0')) aus.push_back(teil);
        return aus;
    }
    // The record lies outside the output folder, so the name can still be read once that folder is
    // gone.
    fs::path ausgabeordner() const {
        std::ifstream ein(wurzel / "protokoll/ordner");
        std::string text;
        std::getline(ein, text);
        return text;
    }
    // Returns "" when the query succeeds, which no expected text equals. An exception that is not
    // a QuelleFehler passes through and fails the test.
    std::string fehler(SqlQuelle& q, const std::string& abfrage) {
        try {
            q.sql(abfrage);
        } catch (const QuelleFehler& f) {
            return f.what();
        }
        return "";
    }
    testhilfe::TempOrdner temp{"nimbo-sqltest"};
    // Initialised from temp, so it must stay declared after it.
    const fs::path wurzel = temp.pfad();
    std::string alter_pfad;
};

TEST_F(SqlSkript, PassesTheArgumentsAndReadsTheCsv) {
    SqlQuelle q = quelle("SRV-SQL\\M42", "M42Production");
    EXPECT_EQ(q.beschreibung(), "sql SRV-SQL\\M42 / M42Production");
    Zeilen z = q.alle("DWPLoginTracking", {.spalten = "Name", .max_zeilen = 5});
    fs::path ordner = ausgabeordner();
    // The whole list in order: "-File" must come after PowerShell's own switches, because
    // PowerShell hands whatever follows the script path to the script.
    EXPECT_THAT(argumente(),
                ElementsAre("-NoProfile", "-ExecutionPolicy", "Bypass", "-File", "/opt/orsa/Invoke-OrsaQuery.ps1", "-Sql",
                            "SELECT TOP (5) ID, Name FROM [DWPLoginTracking] ORDER BY ID", "-OutDir", ordner.string(),
                            "-CsvName", "ergebnis.csv", "-SqlServer", "SRV-SQL\\M42", "-Database", "M42Production"));
    // rfind with position 0 finds the text at the very start or not at all, so this tests the
    // prefix.
    EXPECT_EQ(ordner.filename().string().rfind("nimbo-sql-", 0), 0u);
    // The rows are already in memory here; the folder is gone before the caller sees them.
    EXPECT_FALSE(fs::exists(ordner));
    ASSERT_EQ(z.size(), 3u);
    // Values stay text, also the number, and the keys keep the column order. The byte order mark
    // of the file has not stuck to "ID".
    EXPECT_EQ(boost::json::serialize(z[0]), R"({"ID":"1","Name":"Erster","Leer":""})");
    EXPECT_EQ(z[1].at("Name").as_string(), "Zwei;te");
    // The third row ends after two fields; the missing one reads as empty text.
    EXPECT_EQ(z[2].at("Leer").as_string(), "");
}

TEST_F(SqlSkript, DefaultsGetNoServerOrDatabaseArgument) {
    // Empty or blank names mean the default as much as no name does.
    const std::pair<std::optional<std::string>, std::optional<std::string>> faelle[] = {
        {std::nullopt, std::nullopt}, {"", ""}, {"  ", std::nullopt}, {std::nullopt, ""}};
    for (const auto& [server, db] : faelle) {
        SqlQuelle q = quelle(server, db);
        EXPECT_EQ(q.beschreibung(), "sql (Standard) / (Standard)") << server.value_or("-") << db.value_or("-");
        // Quotes and shell syntax travel as one argument, untouched.
        const std::string abfrage = "SELECT 'a''b' AS x; $(touch /tmp/nie) `id` | more";
        q.sql(abfrage);
        auto a = argumente();
        // Eleven is the full list of the test above without the two name and value pairs for
        // server and database; the query then stands at index 6.
        ASSERT_EQ(a.size(), 11u) << server.value_or("-") << db.value_or("-");
        EXPECT_EQ(a[6], abfrage);
    }
    // Calling the script directly follows the same rule.
    skript_ausfuehren("SELECT 1", {.skript = "x.ps1", .sql_server = "", .datenbank = "M42Production"});
    EXPECT_THAT(argumente(), ::testing::Not(::testing::Contains("-SqlServer")));
    EXPECT_THAT(argumente(), ::testing::Contains("-Database"));
}

TEST_F(SqlSkript, FailuresCarryTheScriptsText) {
    SqlQuelle q = quelle();
    // The text on stdout is passed over when stderr has some, and the outer blanks are gone.
    EXPECT_EQ(fehler(q, "FEHLER_STDERR"), "SQL-Abfrage fehlgeschlagen: Login failed for user");
    EXPECT_FALSE(fs::exists(ausgabeordner()));
    EXPECT_EQ(fehler(q, "FEHLER_STDOUT"), "SQL-Abfrage fehlgeschlagen: nur auf stdout");
    // The script ended with exit code 0, yet a missing result file counts as a failure; there is
    // no text to add after the colon.
    EXPECT_EQ(fehler(q, "OHNE_CSV"), "SQL-Abfrage fehlgeschlagen: ");
    EXPECT_FALSE(fs::exists(ausgabeordner()));
}

TEST_F(SqlSkript, TimeOutStopsTheScript) {
    // Still writing, or with its streams closed and still running: one deadline for both.
    for (const char* abfrage : {"SCHLAFEN", "STUMM_HAENGEN"}) {
        SqlQuelle q = quelle(std::nullopt, std::nullopt, 0.3);
        EXPECT_THROW(q.sql(abfrage), SkriptAbgebrochen) << abfrage;
        EXPECT_FALSE(fs::exists(ausgabeordner())) << abfrage;
    }
}

TEST_F(SqlSkript, ChildLeftHoldingTheStreamsDoesNotHoldTheResult) {
    // The child keeps the streams open for longer than these 5 seconds. Waiting for their end
    // instead of the script's would run into the deadline and throw.
    SqlQuelle q = quelle(std::nullopt, std::nullopt, 5);
    Zeilen z;
    EXPECT_NO_THROW(z = q.sql("HINTERGRUND"));
    std::ifstream ein(wurzel / "protokoll/hintergrund");
#ifdef _WIN32
    DWORD kind = 0;
    // The child is ended before the ASSERT below, which would leave the test at once on failure.
    if (ein >> kind && kind > 0) {
        if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, kind)) {
            ::TerminateProcess(h, 1);
            ::CloseHandle(h);
        }
    }
#else
    pid_t kind = 0;
    // The check for a positive number matters: kill with 0 would hit the test's own process group.
    if (ein >> kind && kind > 0) ::kill(kind, SIGKILL);
#endif
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(boost::json::serialize(z[0]), R"({"ID":"7","Name":"Bleibt"})");
}

TEST_F(SqlSkript, MissingPowershellIsNoSourceError) {
    ::setenv("PATH", (wurzel / "protokoll").string().c_str(), 1);
    SqlQuelle q = quelle();
    // Not a QuelleFehler: PowerShell could not be started, so no query has failed.
    EXPECT_THROW(q.sql("SELECT 1"), std::system_error);
}

TEST_F(SqlSkript, AStrayPowershellInTheCurrentFolderIsNotStarted) {
    // An empty entry of PATH names no folder, so the stand-in beside the user's files stays unused.
    ::setenv("PATH", (std::string(1, PFAD_TRENNER) + (wurzel / "protokoll").string()).c_str(), 1);
    // The current folder belongs to the whole process. It is set back before the last check, and
    // EXPECT_THROW does not leave the test, so that line is reached.
    const fs::path vorher = fs::current_path();
    fs::current_path(wurzel / "bin");
    SqlQuelle q = quelle();
    EXPECT_THROW(q.sql("SELECT 1"), std::system_error);
    fs::current_path(vorher);
    EXPECT_FALSE(fs::exists(wurzel / "protokoll/argumente"));
}

TEST_F(SqlSkript, InstallationRecord) {
    SqlQuelle q = quelle();
    Installationsangaben i = q.installation();
    // The first three members come from the script's row; "art" is added by the source.
    EXPECT_EQ(boost::json::serialize(i),
              R"({"server":"SRV01","database":"M42Production","m42":"1a2b3c4d-0000-4000-8000-000000000042","art":"sql"})");
    ::setenv("NIMBO_TEST_M42", "", 1);
    // An empty m42 field means that the row was read but the global configuration was not found,
    // which is an error of its own.
    try {
        q.installation();
        FAIL();
    } catch (const QuelleFehler& f) {
        EXPECT_STREQ(f.what(), "Matrix42-Globalkonfiguration nicht gefunden - ist das die Matrix42-Datenbank?");
    }
}

TEST_F(SqlSkript, CloudLockStopsEveryQueryBeforeAProcessStarts) {
    // Both sources are made before the lock, because the constructor itself throws afterwards, as
    // the check on quelle() shows.
    SqlQuelle q = quelle();
    int aufrufe = 0;
    SqlQuelle eigene({.ausfuehren = [&](const std::string&) {
        ++aufrufe;
        return Zeilen{};
    }});
    setze_cloud();
    EXPECT_THROW(q.sql("SELECT 1"), CloudModusFehler);
    EXPECT_THROW(q.alle("DWPLoginTracking"), CloudModusFehler);
    EXPECT_THROW(eigene.sql("SELECT 1"), CloudModusFehler);
    EXPECT_THROW(skript_ausfuehren("SELECT 1", {.skript = "x.ps1"}), CloudModusFehler);
    EXPECT_THROW(quelle(), CloudModusFehler);
    // The given function was not called either, so the lock lies ahead of the choice of how a
    // query is run.
    EXPECT_EQ(aufrufe, 0);
    EXPECT_FALSE(fs::exists(wurzel / "protokoll/argumente"));
}

}  // namespace
}  // namespace nimbo
