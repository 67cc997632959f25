// inventar — an SLA inventory as the analysis reads it. The small tables (profiles, service
// times, holidays, SLAs, service levels, stats) and `meta` stay JSON values; every ticket and
// journal row is a typed record, converted once from its row's values with the conversions the
// analysis defines (timestamps, integers, texts, lower-cased identifiers).
// A conversion that fails does not throw here: the error is kept with the record and raised when
// the analysis reaches that field (ticket) or that table (journal), so an inventory reports the
// same first error as an evaluation that converted every value where it used it.
// An Inventar does not change once built and may be read from any number of threads.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/zeit.h"

namespace sla {

using core::Zeitpunkt;

// A set of texts, each stored once and named by its number in order of first appearance.
// An open-addressing table keeps each text's hash, so a set made apart (a batch of rows read on
// another thread) is taken over without hashing or copying its texts again.
class Vorrat {
public:
    std::uint32_t nummer(std::string_view text);
    void reservieren(std::size_t n);
    const std::string& text(std::uint32_t nummer) const { return _texte[nummer]; }
    std::size_t groesse() const { return _texte.size(); }
    std::optional<std::uint32_t> finden(std::string_view text) const;
    // Takes over the texts of `teil` in its order of numbers, as if each had been asked for here
    // in that order; returns the number here of each number of `teil`, which is left empty.
    std::vector<std::uint32_t> aufnehmen(Vorrat&& teil);

private:
    // The slot that holds the text, or the empty slot where it would go.
    std::size_t platz(std::string_view text, std::size_t hash) const;
    std::uint32_t eintragen(std::string&& text, std::size_t hash, std::size_t platz);
    void wachsen(std::size_t plaetze);

    std::deque<std::string> _texte;      // never moves a stored text
    std::vector<std::size_t> _hashes;    // by number
    std::vector<std::uint32_t> _plaetze; // number + 1, 0 when empty; a power of two long
};

// The instant of a timestamp field that is absent, null or empty.
inline constexpr Zeitpunkt KEIN_ZEITPUNKT = Zeitpunkt::min();
inline constexpr std::uint32_t KEIN_TEXT = std::uint32_t(-1);

// The members of a ticket row whose conversion can fail, in the order the analysis uses them.
enum class TicketFeld : std::uint8_t {
    zeile,            // the row is no object
    erstellt,         // CreatedDate
    prioritaet,       // Priority
    geschlossen,      // ClosedDate
    angenommen,       // AcceptedDate
    nummer,           // TicketNumber, else Id
    reaktion_frist,   // ReactionPoint
    loesung_frist,    // SolutionPoint
};

struct TicketZeile {
    std::uint32_t id = 0;                    // Kennung of the lower-cased Id
    std::uint32_t sla = 0;                   // Text of the lower-cased SlaId ("" when empty)
    std::uint32_t typ = 0;                   // Text of TypeName, "" when empty
    std::uint32_t service = 0;               // Text of Service trimmed, "" when empty
    std::uint32_t team = 0;                  // Text of Team trimmed, "" when empty
    std::uint32_t person = KEIN_TEXT;        // Text of ResponsibleId when it is not empty
    std::string nummer;                      // TicketNumber, or Id when that is empty
    std::int64_t prioritaet = 0;             // 0 when empty
    Zeitpunkt erstellt = KEIN_ZEITPUNKT;
    Zeitpunkt geschlossen = KEIN_ZEITPUNKT;
    Zeitpunkt angenommen = KEIN_ZEITPUNKT;
    Zeitpunkt reaktion_frist = KEIN_ZEITPUNKT;   // ReactionPoint
    Zeitpunkt loesung_frist = KEIN_ZEITPUNKT;    // SolutionPoint
    std::int8_t reaktion_eskaliert = -1;     // ReactionTimeEscalated: -1 none, else 0 or 1
    std::int8_t loesung_eskaliert = -1;
    std::uint16_t fehler = 0;                // one bit per TicketFeld whose conversion failed

    bool fehlerhaft(TicketFeld f) const { return fehler & (1u << static_cast<unsigned>(f)); }
};

// A journal row with an instant; rows without one are not kept.
struct JournalZeile {
    Zeitpunkt zeit;
    std::int64_t aktion = 0;
    std::uint32_t ticket = 0;                // Kennung of the lower-cased TicketId
};

struct Inventar {
    core::json::object tabellen;             // the small tables, "stats" and "meta" as read
    std::vector<TicketZeile> tickets;        // inventory order
    std::vector<JournalZeile> journal;       // inventory order, up to the first failing row
    std::exception_ptr journal_fehler;       // that row's error
    Vorrat kennungen;                        // lower-cased ticket identifiers
    Vorrat texte;                            // the other texts of the records

    // The error kept for a ticket's field; rethrows it. Only for fields marked in `fehler`.
    [[noreturn]] void wirf(std::size_t ticket, TicketFeld feld) const;
    // The `meta` member, or nullptr.
    const core::json::value* meta() const { return tabellen.if_contains("meta"); }

    struct Fehlerstelle {
        std::size_t ticket;
        TicketFeld feld;
        std::exception_ptr fehler;
    };
    std::vector<Fehlerstelle> ticket_fehler;  // in ticket order
};

// Names of the members the records are made from, in the order of their field numbers.
inline constexpr std::array<std::string_view, 15> TICKET_FELDER = {
    "Id", "TicketNumber", "TypeName", "Priority", "SlaId", "CreatedDate", "ClosedDate", "AcceptedDate",
    "ReactionPoint", "SolutionPoint", "ReactionTimeEscalated", "SolutionTimeEscalated", "Service", "Team",
    "ResponsibleId"};
inline constexpr std::array<std::string_view, 3> JOURNAL_FELDER = {"TicketId", "Action", "CreatedDate"};

// The values of one row by field number; nullptr for a member the row does not have.
template <std::size_t N>
using Zeilenwerte = std::array<const core::json::value*, N>;

// Field number of a member name, or -1 for a member the records do not use.
int ticket_feld(std::string_view name);
int journal_feld(std::string_view name);

// Appends the record of one row (see TicketFeld for what a failure marks). `klein` is room for
// the lower-cased identifiers that the caller reuses from row to row (a thread_local would do,
// but its destructor at the end of a short-lived worker thread corrupts the heap of mingw-w64's
// thread library).
void ticket_anhaengen(Inventar& inventar, const Zeilenwerte<15>& werte, std::string& klein);
// A ticket row that is no object: a record whose only content is that error.
void ticket_ohne_zeile(Inventar& inventar);
// Appends the record of one journal row; after a failing row nothing more is kept.
void journal_anhaengen(Inventar& inventar, const Zeilenwerte<3>& werte, std::string& klein);
void journal_ohne_zeile(Inventar& inventar);

// Appends the records of `teil`, made apart from `ziel` from the rows of one table that follow
// those of `ziel` in the file, as if they had been appended to `ziel` row by row: identifiers and
// texts numbered in order of first appearance, ticket errors at their place, no journal row after
// the first failing one.
void inventar_anfuegen(Inventar& ziel, Inventar&& teil);

// The records of an inventory given as a JSON object, unchecked: tables that are missing or no
// lists are empty, missing members absent. Used where an inventory is built in memory.
Inventar inventar_aus_json(const core::json::object& inventar);

}  // namespace sla
