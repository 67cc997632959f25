// abruf — the SLA inventory of a Matrix42 tenant read through the connector's data source
// (nimbo/verbindung/quelle.h), in exactly the form an inventory file has (sla/inventar/quelle.h),
// and the inverse, a tenant's data definitions made from an inventory, which the imitation serves.
// Only what the evaluation needs is fetched: the small tables whole, the tickets created in the
// period (all without one) and the journal of those tickets only, every table lazily in pages
// sorted by ID. Tickets without an SLA are counted into `stats` (InPeriodWithoutSla, InPeriod),
// not kept, and neither are journal rows of activities that are not kept tickets. `meta` says where and when the inventory was read and through which map; it holds no
// secret.
// Failures: the source's errors (QuelleFehler, KeineRechte, TokenFehler) pass through, except
// that a data definition the user may not read (HTTP 403) becomes KeineRechte naming it and its
// table; a row lacking a required column is a core::WertFehler in the words of the file check,
// naming the data definition. Nothing is written here. One thread.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/zeit.h"
#include "nimbo/verbindung/quelle.h"
#include "sla/cloud/karte.h"

namespace sla {

struct Abrufgrenzen {
    std::optional<core::Datum> von;   // tickets created on or after that day
    std::optional<core::Datum> bis;   // tickets created on or before that day
};

// How many rows each table brought, for the caller's summary and the tests.
struct Abrufzahlen {
    std::int64_t tickets = 0;        // kept, with an SLA
    std::int64_t ohne_sla = 0;
    std::int64_t journal = 0;
};

// Journal rows are asked for by ticket, this many tickets per request, so that a request line
// stays far below the 8 KB that servers commonly accept.
inline constexpr std::size_t JOURNAL_TICKETS_JE_ANFRAGE = 25;

// The inventory of the tenant behind `quelle`. `herkunft` is the text of meta.quelle (the
// source's description, or the imitation's name); `jetzt` the instant of meta.abgerufen;
// `seitengroesse` the rows asked for per request.
core::json::object inventar_abrufen(nimbo::Quelle& quelle, const Karte& karte, const Abrufgrenzen& grenzen,
                                    const std::string& herkunft, core::Zeitpunkt jetzt,
                                    Abrufzahlen* zahlen = nullptr, std::int64_t seitengroesse = 500);

// The data definitions a tenant with this inventory holds, as `inventar_abrufen` reads them back
// through the map: every row with an ID that sorts in inventory order, stats.InPeriodWithoutSla
// tickets without SLA after the others, and the global configuration whose object id is
// meta.installation.id (the salt of the pseudonyms).
std::map<std::string, nimbo::Zeilen> mandant_aus_inventar(const core::json::object& inventar, const Karte& karte);

}  // namespace sla
