/*
 * Declares the connection options of a command, reads them into a Verbindung and derives from it
 * the mode and the API part of the source options. Reading checks no values; a bad mode or missing
 * address is reported only by modus_waehlen and api_ziel_setzen.
 */
#include "nimbo/verbindung/verbindungsoptionen.h"

#include "core/pfad.h"
#include "nimbo/verbindung/api.h"
#include "nimbo/verbindung/token.h"

namespace nimbo {

namespace {

std::optional<std::filesystem::path> pfad_option(const core::Argumente& args, std::string_view name) {
    std::optional<std::string> w = args.wert(name);
    if (!w) return std::nullopt;
    return core::pfad_aus_text(*w);
}

}  // namespace

void verbindung_deklarieren(core::Befehl& b, bool mit_sql) {
    b.option("--url").hilfe("Matrix42-Adresse (Mandanten-URL), z. B. " + std::string(BEISPIEL_URL));
    b.option("--token-datei")
        .hilfe("Datei mit dem API-Token (Standard: Umgebungsvariable " + std::string(ENV_TOKEN) + " oder " +
               core::pfad_text(STANDARD_DATEI) + ")");
    b.option("--ca-datei").hilfe("Zertifikat/CA (PEM), falls der Server ein eigenes Zertifikat nutzt");
    b.option("--modus").hilfe("Cloud (API, ohne SQL) oder OnPrem (SQL); Standard: --sql-server -> OnPrem, sonst Cloud");
    if (mit_sql) {
        b.option("--sql-server").hilfe("OnPrem: SQL-Server (wie die bisherigen Scanner)");
        b.option("--datenbank").hilfe("OnPrem: Datenbank (Standard M42Production)");
    }
    b.schalter("--demo").hilfe("Beispieldaten ueber eine lokale API-Attrappe (kein Matrix42 noetig)");
}

// Give mit_sql the same value as when declaring: if it is false here, a given --sql-server is not
// taken over and cannot select OnPrem.
Verbindung verbindung_lesen(const core::Argumente& args, bool mit_sql) {
    Verbindung v;
    v.url = args.wert("--url");
    v.token_datei = pfad_option(args, "--token-datei");
    v.ca_datei = pfad_option(args, "--ca-datei");
    v.modus = args.wert("--modus");
    if (mit_sql) {
        v.sql_server = args.wert("--sql-server");
        v.datenbank = args.wert("--datenbank");
    }
    v.demo = args.schalter("--demo");
    return v;
}

Modus modus_waehlen(const Verbindung& v) {
    // An explicit mode wins over --sql-server. Without one, the mere presence of a server selects
    // OnPrem; --datenbank alone leaves it at Cloud.
    if (!v.modus || v.modus->empty()) return v.sql_server ? Modus::onprem : Modus::cloud;
    if (const std::optional<Modus> modus = modus_aus_text(*v.modus)) return *modus;
    throw ArgumentAbgelehnt("--modus muss Cloud oder OnPrem sein");
}

std::string modus_von(const Verbindung& v) { return std::string(modus_text(modus_waehlen(v))); }

// Fills in only address, token and CA file; the other options keep their values. The address is
// checked first, so its absence is reported before any token is looked for. If laden throws, the
// address has already been set.
void api_ziel_setzen(const Verbindung& v, QuellOptionen& o) {
    if (!v.url || v.url->empty())
        throw ArgumentAbgelehnt("Cloud-Modus: bitte --url <Matrix42-Adresse> angeben (z. B. " +
                                std::string(BEISPIEL_URL) + ").");
    o.url = *v.url;
    o.token = token_von(laden(v.token_datei));
    o.ca_datei = v.ca_datei;
}

}  // namespace nimbo
