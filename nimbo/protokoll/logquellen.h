// logquellen — the fixed catalogue of the Matrix42 protocols nimbo reads, and the rules that turn
// one raw row of such a protocol into an Ereignis: levels from words, times in UTC, short texts
// and grouping keys.
// The catalogue is constant data, initialised before any code runs, so it may be used from
// anywhere and from any thread. The text rules run their regular expressions through PCRE2 in
// Unicode mode (UTF + UCP); each expression is compiled once per process, on first use, and is
// safe to use from several threads. Nothing here does I/O; nothing throws for odd values: a value
// that does not read as what it should be gives none (times, truth values) or its text form.
#pragma once
#include <array>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "nimbo/ereignis/ereignis.h"
#include "nimbo/verbindung/quelle.h"

namespace nimbo {

// Stored value of a lookup column (as text) to its display text.
using PickupKarte = std::unordered_map<std::string, std::string>;
// Column to its lookup map, for the lookup columns of one source.
using Pickups = std::map<std::string, PickupKarte, std::less<>>;

// A normaliser fills the source's own members of the event: stufe, art, text, objekt and, for
// some sources, wer, ip, loeschung. `normalisieren` adds the rest.
using Normaliser = Ereignis (*)(const Zeile& zeile, const Pickups& pickups);

// One lookup column: the row's column and the class its stored value is a key of.
struct PickupSpalte {
    std::string_view spalte;
    std::string_view klasse;
};

struct LogQuelle {
    std::string_view id;      // short id, unique; used in options, archive folders and events
    std::string_view dd;      // data definition (class) that is read
    std::string_view titel;
    std::string_view spalten; // comma-separated column list passed to the data source
    std::optional<std::string_view> zeitspalte;   // none when the class stores no time
    Normaliser normal;
    std::span<const PickupSpalte> pickups;        // in catalogue order
    bool standard = true;     // read when no explicit source list is given
    std::string_view personenbezug;
    std::string_view hinweis; // the initial status hint
};

// ---- the normalisers, one per source ----
Ereignis normal_login(const Zeile& r, const Pickups& p);
Ereignis normal_import(const Zeile& r, const Pickups& p);
Ereignis normal_import_zeile(const Zeile& r, const Pickups& p);
Ereignis normal_wf_fehler(const Zeile& r, const Pickups& p);
Ereignis normal_wf_instanz(const Zeile& r, const Pickups& p);
Ereignis normal_wf_klassisch(const Zeile& r, const Pickups& p);
Ereignis normal_connector(const Zeile& r, const Pickups& p);
Ereignis normal_scan(const Zeile& r, const Pickups& p);
Ereignis normal_journal(const Zeile& r, const Pickups& p);
Ereignis normal_audit(const Zeile& r, const Pickups& p);
Ereignis normal_entra(const Zeile& r, const Pickups& p);

namespace katalog {
inline constexpr std::string_view OHNE_DATUM = "kein Datum in Matrix42 – Zeit = erstmals abgeholt (Archiv)";
inline constexpr PickupSpalte IMPORT[] = {{"Result", "GDIEImportPickupResult"}};
inline constexpr PickupSpalte WF_INSTANZ[] = {{"State", "PLWEWorkflowInstancePickupState"},
                                              {"Descriptor", "PLWEWorkflowDescriptorClassBase"}};
inline constexpr PickupSpalte JOURNAL[] = {{"ActivityAction", "SPSJournalEntryPickupType"}};
}  // namespace katalog

// The catalogue, in the order sources are read and reported.
inline constexpr std::array<LogQuelle, 11> QUELLEN{{
    {"login", "DWPLoginTracking", "Anmeldungen (Self Service/Portal)", "DateTime, Success, UserName, UserType, IP",
     "DateTime", &normal_login, {}, true, "Benutzername, IP-Adresse", ""},
    {"import", "GDIEImportLogClassBase", "Datenimport-Protokoll",
     "StartTime, EndTime, Result, DestTypeName, Initiator, ImportSummary, ValidationSummary, MatchingSummary",
     "StartTime", &normal_import, katalog::IMPORT, true, "Initiator", ""},
    {"import_zeile", "GDIEImportLogClassBaseItem", "Datenimport – fehlerhafte Zeilen",
     "ErrorCode, Details, SourceObject, SourceRow", std::nullopt, &normal_import_zeile, {}, true, "",
     katalog::OHNE_DATUM},
    {"wf_fehler", "PLWEWorkflowEngineErrorClassBase", "Workflow-Engine-Fehler",
     "Description, TargetState, WorkflowInstance, SPSObject", std::nullopt, &normal_wf_fehler, {}, true, "",
     katalog::OHNE_DATUM},
    {"wf_instanz", "PLWEWorkflowInstanceClassBase", "Workflow-Instanzen (neue Engine)",
     "StartDate, LastChangeDate, State, CustomState, Descriptor", "LastChangeDate", &normal_wf_instanz,
     katalog::WF_INSTANZ, true, "", ""},
    {"wf_klassisch", "PLSLWorkflowProcessInstanceClassBase", "Wartende Workflows (klassische Engine)",
     "Workflow, WorkerName, BookmarkName", std::nullopt, &normal_wf_klassisch, {}, false, "",
     "Momentaufnahme, kein Protokoll"},
    {"connector", "SPSGenericConnectorClassResult", "Connector-Läufe", "LastRun, LastResult, Description", "LastRun",
     &normal_connector, {}, true, "",
     "Matrix42 speichert je Connector nur den letzten Lauf – Verlauf nur über das Archiv"},
    {"scan", "SPSAssetClassScanLog", "Inventar-Scans", "LastRun, LastSuccessRun, LastResult, Details, ScanConfiguration",
     "LastRun", &normal_scan, {}, true, "", "nur letzter Lauf je Scan – Verlauf nur über das Archiv"},
    {"journal", "SPSActivityClassUnitOfWork", "Ticket-Journal", "CreatedDate, ActivityAction, Description",
     "CreatedDate", &normal_journal, katalog::JOURNAL, true, "Freitext kann Personendaten enthalten",
     "groß – nur Zeitfenster lesen"},
    {"audit", "SchemaHistoryClass", "Änderungshistorie (Audit)", "ChangeDate, ChangeType, ClassName, UserName",
     "ChangeDate", &normal_audit, {}, true, "Benutzername",
     "nur gefüllt, wenn die Historie in Matrix42 eingeschaltet ist; ChangeType 0/1/2 unbestätigt"},
    {"entra", "LCMEntraApplicationClassSignInLogs", "Entra-Anmeldungen (Lizenzmanagement)",
     "CreatedDateTime, ClientAppUsed, UserPrincipalName, IpAddress", "CreatedDateTime", &normal_entra, {}, false,
     "UPN, IP-Adresse", ""},
}};

// Source id to its catalogue entry.
struct NachId {
    // nullptr for an id that is not in the catalogue.
    constexpr const LogQuelle* find(std::string_view id) const {
        for (const LogQuelle& q : QUELLEN)
            if (q.id == id) return &q;
        return nullptr;
    }
    constexpr bool contains(std::string_view id) const { return find(id) != nullptr; }
    // Throws std::out_of_range for an id that is not in the catalogue (a caller's bug: ids from
    // outside are checked with find or contains first).
    const LogQuelle& at(std::string_view id) const;
};
inline constexpr NachId NACH_ID{};

// The catalogue ids in catalogue order joined by `trenner` ("," for the option help, ", " in
// messages).
std::string quellen_ids(std::string_view trenner);

// ---- the text rules ----

inline constexpr std::array<std::string_view, 15> FEHLER_WORTE{
    "fehler", "error", "failed", "failure", "fehlgeschlagen", "exception", "abgebrochen", "aborted",
    "terminated", "faulted", "timeout", "time-out", "zeitüberschreitung", "nicht erfolgreich", "unsuccessful"};
inline constexpr std::array<std::string_view, 13> WARN_WORTE{
    "warn", "suspended", "angehalten", "pausiert", "retry", "wiederhol", "teilweise", "partial", "skipped",
    "übersprungen", "canceled", "cancelled", "storniert"};
inline constexpr std::array<std::string_view, 8> OK_WORTE{
    "success", "erfolgreich", "completed", "abgeschlossen", "finished", "beendet", "running", "läuft"};

// The level the words of the texts suggest: the non-empty texts joined by blanks and lower-cased,
// then error words before warning words before success words (so "nicht erfolgreich" is an
// error). None when no text is given or no word is found. The result views one of the STUFE_
// constants.
std::optional<std::string_view> stufe_aus_text(std::initializer_list<std::string_view> texte);
// The same over row values: missing values, null and empty texts are left out, others count by
// their text form.
std::optional<std::string_view> stufe_aus_text(std::initializer_list<const boost::json::value*> werte);

// A time value as UTC text "%Y-%m-%dT%H:%M:%S": "/Date(ms)/" counts milliseconds since 1970,
// ISO 8601 texts (the forms of core::iso_weit_versuchen, or a text whose first 32 characters,
// "Z" counted as "+00:00", are one) with an offset are converted to UTC, without one taken as
// they are, fractions dropped. None for missing, empty or unreadable values.
std::optional<std::string> zeit(const boost::json::value* v);
std::optional<std::string> zeit(std::string_view text);

// true for a real true and for "1", "true", "wahr", "yes", "ja" (trimmed, any case), false for
// other values, none for missing, null or empty text.
std::optional<bool> wahr(const boost::json::value* v);

namespace detail {
// The text cleaned for one line: HTML tags replaced by a blank, runs of white space collapsed to
// one blank, trimmed; longer than n code points it keeps n-1 and ends in "…".
std::string gekuerzt(std::string_view t, std::size_t n = 300);
// Of a row value: missing and null count as empty, other values by their text form.
std::string gekuerzt(const boost::json::value* t, std::size_t n = 300);
}  // namespace detail

// The grouping form of a text: tags, GUIDs ("<id>"), quoted passages ("'…'") and numbers ("#")
// replaced, white space collapsed, trimmed, lower-cased, at most 160 code points.
std::string schluessel(std::string_view text);

// One raw row of source q as an event. `gesehen` is the first-fetched time given to a row that
// has no time of its own (none in a live read without it): `zeit_geschaetzt` then is true.
// `_roh` is left unset; the reader that keeps the raw row sets it.
Ereignis normalisieren(const LogQuelle& q, const Zeile& zeile, const Pickups& pickups,
                       const std::optional<std::string>& gesehen = std::nullopt);

}  // namespace nimbo
