// verbindungsoptionen — the connection options of a command line that reads a Matrix42 tenant
// (`--url`, `--token-datei`, `--ca-datei`, `--modus`, on-premises `--sql-server`/`--datenbank`,
// `--demo`), read once into a Verbindung, the mode they ask for, and the address, token and CA
// file of an API source opened from them. Shared by every tool that talks to Matrix42, so that the
// options, their help and their refusals read the same everywhere.
// Failures: ArgumentAbgelehnt for a bad mode or a missing address, the token's TokenFehler.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/fehler.h"
#include "core/kommandozeile.h"
#include "nimbo/verbindung/modus.h"
#include "nimbo/verbindung/quelle.h"

namespace nimbo {

inline constexpr std::string_view BEISPIEL_URL = "https://kunde.m42cloud.com";

// An argument combination that is refused before anything is opened; the text is meant for
// people as it is.
struct ArgumentAbgelehnt : core::Fehler {
    using core::Fehler::Fehler;
};

// The connection options, read once.
struct Verbindung {
    std::optional<std::string> url;
    std::optional<std::filesystem::path> token_datei;
    std::optional<std::filesystem::path> ca_datei;
    std::optional<std::string> modus;
    std::optional<std::string> sql_server;
    std::optional<std::string> datenbank;
    bool demo = false;
};

// Declares the connection options on a command; without `mit_sql` the two on-premises options
// are left out (a tool that reads only through the API); verbindung_lesen reads them back with
// the same `mit_sql`.
void verbindung_deklarieren(core::Befehl& befehl, bool mit_sql = true);
Verbindung verbindung_lesen(const core::Argumente& args, bool mit_sql = true);

// The mode the options ask for: the --modus word in any letter case when given, else onprem
// with --sql-server, else cloud. Any other --modus word throws ArgumentAbgelehnt.
Modus modus_waehlen(const Verbindung& v);
// Its word, "cloud" or "onprem".
std::string modus_von(const Verbindung& v);

// Fills the address, token and CA file of an API source on a tenant (not the imitation):
// --url is required (ArgumentAbgelehnt naming an example address), the token is looked up as
// `laden` does with --token-datei (TokenFehler).
void api_ziel_setzen(const Verbindung& v, QuellOptionen& optionen);

}  // namespace nimbo
