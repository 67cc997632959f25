/*
 * Loads an inventory from a file or through a fetch and stops with a WertFehler at the first
 * structural fault, worded by the small throwing helpers. Both sources end in aus_datei, because
 * the api way checks the fetched value with pruefen, writes it and then reads it back. The check
 * comes in two shapes: tables held as JSON values are walked row by row, while tickets and journal
 * rows are already records when aus_datei sees them, so there the reader's Tabellenstand is
 * judged. Both shapes walk TABELLEN in the same order and share the same helpers.
 */
#include "sla/inventar/quelle.h"

#include "core/fehler.h"
#include "core/pfad.h"
#include "core/text.h"
#include "sla/inventar/inventar_leser.h"

namespace sla {

namespace json = core::json;

// The order counts twice: that of the tables decides which fault is reported first, that of the
// fields how missing ones are listed. The reader looks up the entries tickets and journal by name
// and matches their fields against TICKET_FELDER and JOURNAL_FELDER, so a field added here is only
// checked if it is in those lists too.
const std::vector<Tabelle> TABELLEN = {
    {"profiles", {"Id", "Name", "TimeZoneName", "ApplyRegionalHolidays", "Country"}},
    {"service_times", {"ProfileId", "WeekDayNumber", "StartTime", "EndTime"}},
    {"holidays", {"DateFrom", "DateTo", "Country"}},
    {"slas", {"Id", "Number", "Name"}},
    {"service_levels",
     {"SlaId", "TicketType", "Priority", "ReactionTime", "ReactionTimeUnit", "SolutionTime", "SolutionTimeUnit",
      "ProfileId"}},
    {"tickets", {"Id", "TicketNumber", "TypeName", "Priority", "SlaId", "CreatedDate", "ClosedDate"}},
    {"journal", {"TicketId", "Action", "CreatedDate"}},
};

// A table listed here may be absent or null, and the fields of its rows are not checked.
const std::vector<std::string_view> OPTIONAL = {"stats"};

const std::vector<std::pair<std::string_view, std::string_view>> FELDER = {
    {"profiles",
     "SVMServiceTimeProfileClassBase (Name, ApplyRegionalHolidays, TimeZone -> Pickup SPSLocationPickupTimeZone, "
     "Country)"},
    {"service_times", "SLMConfigClassBase (WeekDayNumber 0=So, StartTime/EndTime Minuten) am Servicezeitprofil"},
    {"holidays", "SVMCalendarEntryClassBase (DateFrom, DateTo, Country, useInEscalationManager)"},
    {"slas", "SVCServiceLevelAgreementClassBase (ObjectID, Name, SLA_Type)"},
    {"service_levels",
     "SVCServiceLevelAgreementClassServiceLevels (TicketType, Priority, ReactionTime/-Unit, SolutionTime/-Unit, "
     "ServiceTimeProfile)"},
    {"tickets",
     "SPSActivityClassBase (TicketNumber, Priority, SLA, CreatedDate, AcceptedDate, ClosedDate, ReactionPoint, "
     "SolutionPoint, ReactionTimeEscalated, SolutionTimeEscalated, Service, Category, RecipientRole) + "
     "SPSCommonClassBase (TypeID, Responsible, State)"},
    {"journal", "SPSActivityClassUnitOfWork (ActivityAction, CreatedDate) am Ticket"},
};

// Lookups in both directions walk this list, so a new Quellart needs an entry here to have a name
// and to be selectable by one.
const std::vector<std::pair<std::string_view, Quellart>> QUELLEN = {
    {"datei", Quellart::datei},
    {"api", Quellart::api},
};

namespace {

// Builds the start of a row message, for example 'tickets' Zeile 3: for the third row.
std::string zeile_text(std::string_view tabelle, std::size_t nummer) {
    return "'" + std::string(tabelle) + "' Zeile " + std::to_string(nummer) + ": ";
}

[[noreturn]] void fehlt(std::string_view tabelle) {
    throw core::WertFehler("Inventar unvollstaendig: '" + std::string(tabelle) + "' fehlt (Scanner zu alt?).");
}

[[noreturn]] void keine_liste(std::string_view tabelle) {
    throw core::WertFehler("Inventar: '" + std::string(tabelle) + "' muss eine Liste von Zeilen sein.");
}

[[noreturn]] void kein_objekt(std::string_view tabelle, std::size_t nummer) {
    throw core::WertFehler(zeile_text(tabelle, nummer) + "keine Zeile aus Feldern (JSON-Objekt erwartet).");
}

[[noreturn]] void felder_fehlen(std::string_view tabelle, std::size_t nummer, const std::vector<std::string>& fehlend) {
    throw core::WertFehler(zeile_text(tabelle, nummer) + "Feld(er) " + core::verbinden(fehlend, ", ") + " fehlen.");
}

// A table given as one object stands for a list of that one row.
void _als_liste(json::object& inventar, std::string_view tabelle) {
    // The caller has already ruled out an absent key, for which at() throws, and null, which is
    // neither object nor array and would be reported as no list.
    json::value& wert = inventar.at(tabelle);
    if (wert.is_object()) {
        // In the document's own storage, so the row moves instead of being copied.
        json::array liste(wert.storage());
        liste.push_back(std::move(wert));
        wert = std::move(liste);
    } else if (!wert.is_array()) {
        keine_liste(tabelle);
    }
}

// One required table held as a value: present, a list, every row with its required fields.
void _tabelle_pruefen(json::object& objekt, const Tabelle& tabelle) {
    const json::value* wert = objekt.if_contains(tabelle.name);
    // An absent table and one that is null give the same message.
    if (!wert || wert->is_null()) fehlt(tabelle.name);
    // From here on the entry is an array, which get_array below relies on.
    _als_liste(objekt, tabelle.name);
    std::size_t nummer = 0;
    for (const json::value& zeile : objekt.at(tabelle.name).get_array()) {
        // Raised before the checks, so messages count rows from 1 as the reader does.
        ++nummer;
        if (!zeile.is_object()) kein_objekt(tabelle.name, nummer);
        // Collects every missing field of this row, so that one message names them all. A member
        // that is null counts as present.
        std::vector<std::string> fehlend;
        for (std::string_view feld : tabelle.felder)
            if (!zeile.get_object().contains(feld)) fehlend.emplace_back(feld);
        if (!fehlend.empty()) felder_fehlen(tabelle.name, nummer, fehlend);
    }
}

// One required table read into records: the reader noted its first fault.
void _stand_pruefen(const Tabellenstand& stand, std::string_view tabelle) {
    // Has to come first: for an absent or null table the stand keeps liste at true and has no
    // faulty row, so the later checks would let it pass.
    if (!stand.vorhanden) fehlt(tabelle);
    if (!stand.liste) keine_liste(tabelle);
    if (!stand.fehler_zeile) return;
    // A row that is no object leaves fehlend empty, so it needs its own message.
    if (stand.fehler_kein_objekt) kein_objekt(tabelle, *stand.fehler_zeile);
    felder_fehlen(tabelle, *stand.fehler_zeile, stand.fehlend);
}

void _optionale_pruefen(json::object& objekt) {
    for (std::string_view tabelle : OPTIONAL) {
        const json::value* wert = objekt.if_contains(tabelle);
        if (wert && !wert->is_null()) _als_liste(objekt, tabelle);
    }
}

}  // namespace

std::string_view quellart_text(Quellart art) {
    for (const auto& [name, art_davon] : QUELLEN)
        if (art_davon == art) return name;
    // Reached only by a value without an entry in QUELLEN.
    return {};
}

Quellart quellart_lesen(std::string_view name) {
    std::vector<std::string> namen;
    // Gathers the names on the way, so that the error can list the choices in the order of
    // QUELLEN.
    for (const auto& [bekannt, art] : QUELLEN) {
        if (bekannt == name) return art;
        namen.emplace_back(bekannt);
    }
    throw core::WertFehler("Unbekannte Quelle '" + std::string(name) + "' (moeglich: " + core::verbinden(namen, ", ") +
                           ").");
}

Inventar laden(Quellart quelle, const std::string& ziel, const Abruf& abruf) {
    if (quelle == Quellart::api) return aus_api(ziel, abruf);
    // The name is UTF-8 whatever the system's narrow code page; an empty one names no file (not
    // the current folder, as an empty output folder does).
    return aus_datei(ziel.empty() ? std::filesystem::path() : core::pfad_aus_text(ziel));
}

Inventar laden(std::string_view quelle, const std::string& ziel, const Abruf& abruf) {
    // The name is resolved first, so an unknown one throws before a file is read or anything is
    // fetched.
    return laden(quellart_lesen(quelle), ziel, abruf);
}

Inventar aus_datei(const std::filesystem::path& pfad) {
    Gelesen gelesen = inventar_lesen(pfad);
    if (!gelesen.objekt) throw core::WertFehler("Inventar muss ein JSON-Objekt sein.");
    json::object& tabellen = gelesen.inventar.tabellen;
    for (const Tabelle& tabelle : TABELLEN) {
        // The reader puts no rows of tickets and journal into tabellen; _tabelle_pruefen would
        // report both as missing there.
        if (tabelle.name == "tickets")
            _stand_pruefen(gelesen.tickets, tabelle.name);
        else if (tabelle.name == "journal")
            _stand_pruefen(gelesen.journal, tabelle.name);
        else
            _tabelle_pruefen(tabellen, tabelle);
    }
    _optionale_pruefen(tabellen);
    // A member of a local object is not moved implicitly; without std::move all records would be
    // copied.
    return std::move(gelesen.inventar);
}

Inventar aus_api(const std::string& ziel, const Abruf& abruf) {
    // Both arguments are checked before the fetch, so a missing target does not cost a whole fetch
    // first.
    if (!abruf) throw core::WertFehler("Quelle 'api': keine Verbindung zu Matrix42 angegeben.");
    if (ziel.empty()) throw core::WertFehler("Quelle 'api': keine Datei fuer das abgerufene Inventar angegeben.");
    const std::filesystem::path pfad = core::pfad_aus_text(ziel);
    // Checked before it is kept: a file that the datei source would refuse is never written.
    json::object inventar = pruefen(json::value(abruf()));
    // Writes the normalised object, so a table fetched as a single object stands in the file as a
    // list.
    core::json_schreiben(pfad, inventar, core::JsonForm::eingerueckt(1));
    // Only the reader makes records of the tickets and journal rows, so the object just written
    // cannot serve as the result itself.
    return aus_datei(pfad);
}

json::object pruefen(json::value inventar) {
    if (!inventar.is_object()) throw core::WertFehler("Inventar muss ein JSON-Objekt sein.");
    json::object& objekt = inventar.get_object();
    // Here tickets and journal are still values like the other tables, so all of them take the
    // same check.
    for (const Tabelle& tabelle : TABELLEN) _tabelle_pruefen(objekt, tabelle);
    _optionale_pruefen(objekt);
    // objekt is a reference into the parameter; without std::move the whole tree would be copied.
    return std::move(objekt);
}

}  // namespace sla
