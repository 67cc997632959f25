// inventare — add-on inventories collected through the Matrix42 API where the add-ons' own SQL
// scanners cannot run (the cloud edition), written in the scanners' format, and the cloud note
// for add-ons that cannot be collected this way. The keys and value forms of the inventories are
// a contract with the add-ons' analyses.
// A failed main read (assets, articles, data queries) throws QuelleFehler and no inventory comes
// back; a failed secondary read, missing rights included, becomes a note and leaves its fields
// empty. Errors that are not source errors pass through. Reads only; never writes to Matrix42.
#pragma once
#include <array>
#include <boost/json.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/zeit.h"
#include "nimbo/verbindung/quelle.h"

namespace nimbo::inventare {

// The column expression that delivers a fragment row's object id.
inline constexpr std::string_view OID = "[Expression-ObjectID] AS OID";
// Row cap of one read.
inline constexpr std::int64_t MAX = 200000;

// Matrix42 asset type id (lower case, no braces) to its type class.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> ASSET_TYPEN{{
    {"ccac642a-5cb9-4728-87db-1a604889ca64", "SPSComputerType"},
    {"0de74745-d15b-4b34-bebc-371423e399db", "SPSMonitorType"},
    {"88404ac1-d42b-4a2e-b2db-bbed96fa1e4b", "SPSPrinterType"},
    {"c7e25eaa-f6a9-4609-8879-f103b43cd654", "SPSAssetTypeNetworkDevice"},
    {"8c455985-e539-44a5-a787-a026c205fae4", "SPSAssetTypeGenericPeripheralDevice"},
    {"43feab1d-7c4e-40bc-b040-0c9c0c97a58b", "SPSPortableStorageType"},
    {"6fde3427-ec80-4436-8553-11ecbdb0ab43", "SPSAssetTypeMobile"},
    {"b9502c2f-9cb1-4247-96f1-c71240ff1e3a", "SPSAssetTypeLicense"},
    {"7411e6b2-b802-42a8-bb58-9d85075ddab3", "SPSAssetTypeSIM"},
    {"1e06506f-2910-4b4c-bed8-e8ce06734759", "SPSAssetType"},
    {"60319fb8-dc36-ea11-0db4-408d5c499ed1", "MCCCloudServiceType"},
}};

// Why an add-on cannot be collected through the API.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> NICHT_PER_API{{
    {"orsa", "Orsa: Layouts/Dialoge per API folgen; SSRS gibt es in der Cloud nicht."},
    {"kelmar", "Kelmar-Compliance braucht den Schema-Katalog (SchemaObjectClass/-Attribute) - per API nicht lesbar."},
    {"pandrix", "Pandrix: Sammeln der Rollen/Gruppen/Personen per API folgt."},
    {"trivel",
     "Trivel: Layout-Schnappschuss per API folgt; 'wer hat geaendert' (History.*) gibt es per API nicht."},
    {"quendra", "Quendra braucht das Transaktionsprotokoll (History.*/Archive.*) - per API nicht lesbar."},
    {"halvik", "Halvik: Sammeln der Workflow-Instanzen per API folgt."},
    {"sla", "SLA-Bericht: Sammeln von Tickets/Journal per API folgt."},
}};

// Add-on code to display name.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> NAMEN{{
    {"orsa", "Orsa"},
    {"kelmar", "Kelmar"},
    {"pandrix", "Pandrix"},
    {"trivel", "Trivel"},
    {"quendra", "Quendra"},
    {"halvik", "Halvik"},
    {"sla", "SLA-Bericht"},
    {"nivora", "Nivora"},
    {"solvane", "Solvane"},
    {"zerrin", "Zerrin"},
}};

// Row lists keyed by object id.
using NachOid = std::map<std::string, Zeile>;

// The context of one collection: the open source and the notes gathered on the way.
class Sammler {
public:
    explicit Sammler(Quelle& quelle) : q(quelle) {}

    // All rows of dd, read completely. A source error (missing rights, an unreadable data
    // definition, an unsupported read) becomes the note "<dd>: keine Leserechte fuer den Benutzer
    // des API-Tokens" or "<dd>: per API nicht lesbar (<first 120 characters>)" and an empty
    // list; with `pflicht` it is thrown as QuelleFehler with that text instead.
    Zeilen alle(const std::string& dd, const std::string& spalten, const std::optional<std::string>& where = {},
                bool pflicht = false, std::int64_t max_zeilen = MAX);
    // alle(dd, OID + ", " + spalten) keyed by each row's object id; a later row replaces an
    // earlier one of the same id.
    NachOid nach_oid(const std::string& dd, const std::string& spalten);

    Quelle& q;
    std::vector<std::string> hinweise;
};

using Sammelfunktion = boost::json::object (*)(Sammler&);

boost::json::object solvane(Sammler& s);   // {devices}
boost::json::object nivora(Sammler& s);    // {articles, ticket_links, software}
boost::json::object zerrin(Sammler& s);    // {data_sources, ds_columns}

// Add-on code to its collector, in the order the command line lists them.
inline constexpr std::array<std::pair<std::string_view, Sammelfunktion>, 3> SAMMLER{{
    {"solvane", &solvane},
    {"nivora", &nivora},
    {"zerrin", &zerrin},
}};

// The collector of a code, nullptr when the add-on has none.
Sammelfunktion sammler_fuer(std::string_view addon);

// The local wall-clock time; tests fix it.
using Uhr = std::function<core::Zeitpunkt()>;

// The inventory ({meta, then the collector's members}) and the notes. `addon` must have a
// collector (WertFehler otherwise); `meta` is the run metadata; `jetzt` dates `scanned_at`.
std::pair<boost::json::object, std::vector<std::string>> sammeln(std::string_view addon, Quelle& quelle,
                                                                 const boost::json::object& meta,
                                                                 const Uhr& jetzt = core::lokal_jetzt);

// The cloud note for an add-on: {addon, kuerzel, art, text, hinweise, erstellt}. With notes it
// says "eingeschraenkt", without "nicht_pruefbar".
boost::json::object hinweis(std::string_view addon, const std::optional<std::string>& grund = {},
                            const std::vector<std::string>& hinweise = {}, const Uhr& jetzt = core::lokal_jetzt);

// ---- value helpers, exposed for their tests ----
namespace detail {

// Text of v without surrounding braces, in lower case; empty for null or an empty text.
std::string id_text(const boost::json::value& v);
// id_text of the row's OID, or of its Expression-ObjectID when OID is missing or empty.
std::string objekt_id(const Zeile& r);
// The date (first 10 characters) of a timestamp text; other values unchanged; null for an empty one.
boost::json::value auf_tag_gekuerzt(const boost::json::value& v);
// The same to the second (19 characters).
boost::json::value auf_sekunde_gekuerzt(const boost::json::value& v);

}  // namespace detail

}  // namespace nimbo::inventare
