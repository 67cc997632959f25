#include "nimbo/verbindung/sqlquelle.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/betriebssystem.h"
#include "core/csv.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/umgebung.h"
#include "nimbo/verbindung/modus.h"

namespace nimbo {

namespace {

bool _buchstabe(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The bare name rule without the optional brackets.
bool _bezeichner(std::string_view name) {
    if (name.empty() || !(_buchstabe(name[0]) || name[0] == '_')) return false;
    for (char c : name.substr(1))
        if (!(_buchstabe(c) || core::ist_ziffer(c) || c == '_' || c == '-')) return false;
    return true;
}

std::string _ohne_klammern(std::string_view text) {
    std::string aus;
    for (char c : text)
        if (c != '[' && c != ']') aus += c;
    return aus;
}

// The script lies in the folder `scanner\orsa` beside the program's own folder, as the suite is
// unpacked at a customer's. The build's source tree is never looked for: a program that found it
// would run another script on a developer's machine than anywhere else, and name that one in its
// errors; tests give the script they need explicitly.
std::filesystem::path _standard_skript() {
    if (auto pfad = core::umgebung(ENV_SKRIPT); pfad && !pfad->empty()) return core::pfad_aus_text(*pfad);
    std::error_code fehler;
    const std::filesystem::path programm = core::betriebssystem::eigenes_programm(fehler);
    return programm.parent_path().parent_path() / "scanner" / "orsa" / "Invoke-OrsaQuery.ps1";
}

// Removes its folder with all content when the query is over, whatever happened.
struct TempOrdner {
    std::filesystem::path pfad = core::betriebssystem::privater_ordner("nimbo-sql-", "Temporaerer Ordner nicht anlegbar");
    TempOrdner() = default;
    ~TempOrdner() {
        std::error_code fehler;
        std::filesystem::remove_all(pfad, fehler);
    }
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
};

// Once the script itself has ended, a child it left in the background may still hold its output
// streams open; whatever that child writes later is no part of the result.
constexpr auto NACHLAUF = std::chrono::seconds(1);

std::string _abbruchtext(double timeout) {
    return "SQL-Abfrage nach " + std::to_string(static_cast<long long>(timeout)) +
           " Sekunden abgebrochen (Zeitueberschreitung).";
}

// Runs the script in a tree of its own, without a console window, and reads both output streams
// until it has ended; a time-out ends the script together with its children.
core::betriebssystem::Ausgang _starten(const std::vector<std::string>& argumente, double timeout) {
    core::betriebssystem::KindOptionen optionen;
    optionen.argumente = argumente;
    optionen.baum = true;
    optionen.ohne_konsole = true;
    const auto frist = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(timeout));
    core::betriebssystem::Ausgang ausgang = core::betriebssystem::ausfuehren(optionen, frist, NACHLAUF);
    if (ausgang.abgelaufen) throw SkriptAbgebrochen(_abbruchtext(timeout));
    return ausgang;
}

// An empty or blank server or database name (an empty option, an empty setting) means the
// script's default, exactly like no name at all.
std::optional<std::string> _gesetzt(const std::optional<std::string>& wert) {
    if (!wert || core::strip(*wert).empty()) return std::nullopt;
    return wert;
}

Zeilen _csv_zeilen(const std::filesystem::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    core::CsvTabelle tabelle = core::csv_lesen(inhalt.str());
    Zeilen zeilen;
    for (const core::CsvZeile& zelle : tabelle.zeilen) {
        Zeile zeile;
        for (std::size_t i = 0; i < tabelle.kopf.size(); ++i)
            zeile[tabelle.kopf[i]] = i < zelle.size() ? zelle[i] : std::string();
        zeilen.push_back(std::move(zeile));
    }
    return zeilen;
}

}  // namespace

const std::filesystem::path ORSA_SKRIPT = _standard_skript();

bool name_gueltig(std::string_view name) {
    if (!name.empty() && name.front() == '[') name.remove_prefix(1);
    if (!name.empty() && name.back() == ']') name.remove_suffix(1);
    return _bezeichner(name);
}

std::string abfrage_bauen(const std::string& dd, const FragmentOptionen& o) {
    if (!name_gueltig(dd)) throw core::WertFehler("Ungueltiger Datendefinitionsname: " + dd);
    std::vector<std::string> spalten = {"ID"};
    for (const std::string& roh : core::teilen(o.spalten, ",")) {
        std::string teil = core::strip(roh);
        if (teil.empty()) continue;
        std::string ausdruck = teil.substr(0, teil.find(" AS "));
        ausdruck = ausdruck.substr(0, ausdruck.find(" as "));
        if (ausdruck.find('.') != std::string::npos)
            throw NichtUnterstuetzt("A-SQL-Punktnotation '" + teil + "' geht nur mit der Quelle 'api'.");
        if (core::klein_ascii(_ohne_klammern(teil)) != "id") spalten.push_back(teil);
    }
    std::string abfrage = "SELECT ";
    if (o.max_zeilen) abfrage += "TOP (" + std::to_string(std::max<std::int64_t>(*o.max_zeilen, 0)) + ") ";
    abfrage += core::verbinden(spalten, ", ") + " FROM [" + _ohne_klammern(dd) + "]";
    if (!o.where.empty()) abfrage += " WHERE " + o.where;
    abfrage += " ORDER BY " + (o.sort.empty() ? std::string("ID") : o.sort);
    return abfrage;
}

Zeilen skript_ausfuehren(const std::string& abfrage, const SkriptAufruf& aufruf) {
    sql_erlaubt();
    TempOrdner ordner;
    std::vector<std::string> argumente = {aufruf.programm, "-NoProfile", "-ExecutionPolicy", "Bypass",
                                          "-File", core::pfad_text(aufruf.skript), "-Sql", abfrage,
                                          "-OutDir", core::pfad_text(ordner.pfad), "-CsvName", "ergebnis.csv"};
    if (auto server = _gesetzt(aufruf.sql_server)) argumente.insert(argumente.end(), {"-SqlServer", *server});
    if (auto datenbank = _gesetzt(aufruf.datenbank)) argumente.insert(argumente.end(), {"-Database", *datenbank});
    core::betriebssystem::Ausgang ergebnis = _starten(argumente, aufruf.timeout);
    const std::filesystem::path csv = ordner.pfad / "ergebnis.csv";
    std::error_code fehler;
    if (ergebnis.code != 0 || !std::filesystem::is_regular_file(csv, fehler)) {
        std::string grund = core::strip(core::utf8_ersetzt(ergebnis.fehler));
        if (grund.empty()) grund = core::strip(core::utf8_ersetzt(ergebnis.aus));
        throw QuelleFehler("SQL-Abfrage fehlgeschlagen: " + core::anfang(grund, 300));
    }
    return _csv_zeilen(csv);
}

SqlQuelle::SqlQuelle(const QuellOptionen& o) {
    sql_erlaubt();
    aufruf_.skript = o.skript ? *o.skript : ORSA_SKRIPT;
    aufruf_.sql_server = _gesetzt(o.sql_server);
    aufruf_.datenbank = _gesetzt(o.datenbank);
    aufruf_.timeout = o.sql_timeout;
    ausfuehren_ = o.ausfuehren;
    if (!ausfuehren_) {
        SkriptAufruf aufruf = aufruf_;
        ausfuehren_ = [aufruf](const std::string& abfrage) { return skript_ausfuehren(abfrage, aufruf); };
    }
}

const std::set<std::string>& SqlQuelle::faehigkeiten() const {
    static const std::set<std::string> FAEHIGKEITEN = {"fragmente", "sql", "sql_server_statistik"};
    return FAEHIGKEITEN;
}

std::string SqlQuelle::beschreibung() const {
    return "sql " + aufruf_.sql_server.value_or("(Standard)") + " / " + aufruf_.datenbank.value_or("(Standard)");
}

Zeilen SqlQuelle::sql(const std::string& abfrage) {
    sql_erlaubt();
    return ausfuehren_(abfrage);
}

Fragmente SqlQuelle::fragmente(const std::string& dd, const FragmentOptionen& optionen) {
    std::string abfrage = abfrage_bauen(dd, optionen);
    auto zeilen = std::make_shared<std::optional<Fragmente>>();
    return Fragmente([this, abfrage, zeilen]() -> std::optional<Zeile> {
        if (!*zeilen) *zeilen = Fragmente::aus(sql(abfrage));
        return (*zeilen)->naechste();
    });
}

Installationsangaben SqlQuelle::installation() {
    static const std::string ABFRAGE =
        "SELECT CAST(SERVERPROPERTY('ServerName') AS nvarchar(256)) AS [server], "
        "DB_NAME() AS [database], "
        "(SELECT TOP (1) CAST([Expression-ObjectID] AS nvarchar(36)) FROM [SPSGlobalConfigurationClassBase] "
        "ORDER BY ID) AS [m42]";
    Zeilen zeilen = sql(ABFRAGE);
    auto text = [](const Zeile& zeile, const char* name) -> std::string {
        const boost::json::value* wert = zeile.if_contains(name);
        return wert && wert->is_string() ? std::string(wert->as_string()) : std::string();
    };
    if (zeilen.empty() || text(zeilen.front(), "m42").empty())
        throw QuelleFehler("Matrix42-Globalkonfiguration nicht gefunden - ist das die Matrix42-Datenbank?");
    const Zeile& z = zeilen.front();
    return {{"server", text(z, "server")}, {"database", text(z, "database")}, {"m42", text(z, "m42")}, {"art", "sql"}};
}

}  // namespace nimbo
