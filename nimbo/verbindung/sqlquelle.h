// sqlquelle — the on-premises Matrix42 database as a data source. The program never talks to SQL
// Server itself: each query goes to the suite's outside query script, started as "powershell"
// with an argument vector (never through a shell), which writes the result as a CSV file into a
// fresh private temporary folder that is removed afterwards, also on failure.
// The source refuses to exist, to run `sql` and to start a script while cloud mode is on
// (CloudModusFehler). The data-definition name is checked against a strict name rule before it
// enters a query; column expressions, filter and sort texts are taken as the work modules build
// them from the program's own catalogues (their literals already quoted), so expressions such as
// "COUNT(*) AS N" work. They must never carry raw user input. A script that fails gives QuelleFehler; a script that runs past
// its time-out (counted over the whole run, also after it closed its output streams) is killed
// with its process group and reported as SkriptAbgebrochen, which is no source error. A script
// that ended while a child of its own still holds its output streams counts as ended one second
// later; that child is left running. The source never writes.
#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "nimbo/verbindung/quelle.h"

namespace nimbo {

inline constexpr const char* ENV_SKRIPT = "TARVIK_SQL_SKRIPT";
// The query script used when none is given, fixed when the program loads.
extern const std::filesystem::path ORSA_SKRIPT;

// The script ran past its time-out and was stopped; deliberately not a core::Fehler.
struct SkriptAbgebrochen : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether a data-definition name follows the rule: optional "[", a letter or "_", then letters,
// digits, "_" or "-", optional "]".
bool name_gueltig(std::string_view name);

// The query `fragmente` runs. Throws core::WertFehler for a bad data-definition name,
// NichtUnterstuetzt for a dotted column path.
std::string abfrage_bauen(const std::string& dd, const FragmentOptionen& optionen);

struct SkriptAufruf {
    std::filesystem::path skript{};
    std::optional<std::string> sql_server{};
    std::optional<std::string> datenbank{};
    double timeout = 600;                  // seconds
    std::string programm = "powershell";   // found on PATH
};
// Runs one query through the script and reads its CSV result (every value a text). Checks the SQL
// lock first. Throws QuelleFehler when the script fails or leaves no CSV, SkriptAbgebrochen on
// time-out, std::system_error when the program cannot be started.
Zeilen skript_ausfuehren(const std::string& abfrage, const SkriptAufruf& aufruf);

class SqlQuelle : public Quelle {
public:
    // Uses sql_server, datenbank, skript, ausfuehren, sql_timeout.
    explicit SqlQuelle(const QuellOptionen& optionen = {});

    std::string art() const override { return std::string(quellart_text(Quellart::sql)); }
    const std::set<std::string>& faehigkeiten() const override;
    std::string beschreibung() const override;

    Zeilen sql(const std::string& abfrage) override;
    // One query, run when the first row is asked for; `seitengroesse` is not used.
    Fragmente fragmente(const std::string& dd, const FragmentOptionen& optionen = {}) override;
    // {server, database, m42, art = "sql"} from a fixed query.
    Installationsangaben installation() override;

    const std::filesystem::path& skript() const { return aufruf_.skript; }

private:
    SkriptAufruf aufruf_;
    Ausfuehrer ausfuehren_;
};

}  // namespace nimbo
