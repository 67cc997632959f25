// ereignis — the two records the log pipeline hands from module to module: one normalised protocol
// entry (Ereignis) and the read status of one protocol (Protokollstatus), with their JSON form.
// The JSON form is the one the archive's month files hold: keys in a fixed order, optional keys
// absent when unset, `zeit` written as null when the entry has no time. The members, their keys
// and forms are listed once, in EREIGNIS_FELDER, which every writer and reader of the form uses. Reading accepts what that
// writing produces and is lenient with what older or hand-edited files hold: a missing text key
// reads as empty, a non-text value as its text form (core/textform), a null optional key as
// unset. Reading a value that is not an object throws core::WertFehler.
// Plain values: no I/O, no shared state; copies are independent.
#pragma once
#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo {

// Levels, most severe first.
inline constexpr std::string_view STUFE_FEHLER = "Fehler";
inline constexpr std::string_view STUFE_WARNUNG = "Warnung";
inline constexpr std::string_view STUFE_INFO = "Info";

// One protocol entry as the evaluation sees it. Members in the order of their JSON keys.
struct Ereignis {
    std::string stufe;                  // "Fehler", "Warnung" or "Info"
    std::string art;                    // kind of entry, e.g. "Anmeldung fehlgeschlagen"
    std::string text;                   // message, cleaned and at most 300 code points
    std::optional<std::string> objekt;  // object concerned; every source sets it, maybe empty
    std::optional<std::string> wer;     // acting account (login, import, audit, entra)
    std::optional<std::string> ip;      // IP address (login, entra)
    std::optional<bool> loeschung;      // audit only: the change was a deletion
    std::string quelle;                 // source id of the catalogue
    std::string quelle_titel;           // source title
    std::string id;                     // the row's ID as text, empty when it has none
    std::optional<std::string> zeit;    // UTC "%Y-%m-%dT%H:%M:%S", or the first-fetched time; null
    bool zeit_geschaetzt = false;       // `zeit` is the first-fetched time, not the entry's own
    std::string schluessel;             // grouping key "{quelle}|{art}|{normalised text}"
    // `_roh`: the raw row, kept while the rows of a live read travel to the archive; unset in
    // events read back from the archive.
    std::optional<boost::json::value> roh;

    // A time that is set and not empty (estimated or not).
    bool hat_zeit() const { return zeit && !zeit->empty(); }
    // A time of the entry's own: set, not empty and not estimated.
    bool echte_zeit() const { return hat_zeit() && !zeit_geschaetzt; }
    // `zeit`, empty when unset.
    std::string_view zeit_text() const { return zeit ? std::string_view(*zeit) : std::string_view(); }
    std::string_view objekt_text() const { return objekt ? std::string_view(*objekt) : std::string_view(); }
    std::string_view wer_text() const { return wer ? std::string_view(*wer) : std::string_view(); }
    std::string_view ip_text() const { return ip ? std::string_view(*ip) : std::string_view(); }

    bool operator==(const Ereignis&) const = default;
};

// The members of an event as its JSON form holds them, one entry each, in the order of the keys.
// The JSON form, the archive's month lines and their readers all go by this table, so a member
// added here is written and read everywhere.
enum class Feldform : unsigned char {
    text,                  // std::string, always written
    text_oder_fehlt,       // std::optional<std::string>, left out when unset
    text_oder_null,        // std::optional<std::string>, null when unset
    wahrheit,              // bool, always written
    wahrheit_oder_fehlt,   // std::optional<bool>, left out when unset
    roh,                   // std::optional<boost::json::value>, left out when unset or with RohForm::ohne
};
enum class Unbesetzt { fehlt, null };

// One member: its key, its form and the member itself (the pointer that fits the form).
struct Ereignisfeld {
    std::string_view schluessel;
    Feldform form;
    std::string Ereignis::*text = nullptr;
    std::optional<std::string> Ereignis::*optionaler_text = nullptr;
    bool Ereignis::*wahrheit = nullptr;
    std::optional<bool> Ereignis::*optionale_wahrheit = nullptr;
    std::optional<boost::json::value> Ereignis::*roh = nullptr;

    constexpr Ereignisfeld(std::string_view k, std::string Ereignis::*m) : schluessel(k), form(Feldform::text), text(m) {}
    constexpr Ereignisfeld(std::string_view k, std::optional<std::string> Ereignis::*m, Unbesetzt u = Unbesetzt::fehlt)
        : schluessel(k), form(u == Unbesetzt::null ? Feldform::text_oder_null : Feldform::text_oder_fehlt), optionaler_text(m) {}
    constexpr Ereignisfeld(std::string_view k, bool Ereignis::*m) : schluessel(k), form(Feldform::wahrheit), wahrheit(m) {}
    constexpr Ereignisfeld(std::string_view k, std::optional<bool> Ereignis::*m)
        : schluessel(k), form(Feldform::wahrheit_oder_fehlt), optionale_wahrheit(m) {}
    constexpr Ereignisfeld(std::string_view k, std::optional<boost::json::value> Ereignis::*m)
        : schluessel(k), form(Feldform::roh), roh(m) {}
};

inline constexpr Ereignisfeld EREIGNIS_FELDER[] = {
    {"stufe", &Ereignis::stufe},
    {"art", &Ereignis::art},
    {"text", &Ereignis::text},
    {"objekt", &Ereignis::objekt},
    {"wer", &Ereignis::wer},
    {"ip", &Ereignis::ip},
    {"loeschung", &Ereignis::loeschung},
    {"quelle", &Ereignis::quelle},
    {"quelle_titel", &Ereignis::quelle_titel},
    {"id", &Ereignis::id},
    {"zeit", &Ereignis::zeit, Unbesetzt::null},
    {"zeit_geschaetzt", &Ereignis::zeit_geschaetzt},
    {"schluessel", &Ereignis::schluessel},
    {"_roh", &Ereignis::roh},
};
inline constexpr std::size_t EREIGNIS_FELDZAHL = std::size(EREIGNIS_FELDER);

// The index in EREIGNIS_FELDER of the member with key `k`, EREIGNIS_FELDZAHL for none. The search
// begins at `ab`: readers that pass the index after the member before find keys in table order
// at the first look.
std::size_t ereignisfeld(std::string_view k, std::size_t ab = 0);

// The read status of one protocol. Members in the order of their JSON keys.
struct Protokollstatus {
    std::string quelle;      // source id
    std::string titel;       // source title
    std::string dd;          // data definition read
    std::int64_t zeilen = 0; // rows read (from the archive: new rows of its last fetch)
    std::string status;      // "ok", "gekappt", "keine Rechte", "Fehler"; from the archive any text
    std::string hinweis;     // note on the source's limits or the error text

    bool operator==(const Protokollstatus&) const = default;
};

inline constexpr std::string_view STATUS_OK = "ok";
inline constexpr std::string_view STATUS_GEKAPPT = "gekappt";
inline constexpr std::string_view STATUS_KEINE_RECHTE = "keine Rechte";
inline constexpr std::string_view STATUS_FEHLER = "Fehler";

// Whether `_roh` goes into the JSON form (the archive's `e` member is written without it).
enum class RohForm { mit, ohne };

// Keys in the order of EREIGNIS_FELDER: stufe, art, text, [objekt], [wer], [ip], [loeschung],
// quelle, quelle_titel, id, zeit (null when unset), zeit_geschaetzt, schluessel, [_roh] (with
// RohForm::mit).
boost::json::object to_json(const Ereignis& e, RohForm roh = RohForm::mit);
// Keys: quelle, titel, dd, zeilen, status, hinweis.
boost::json::object to_json(const Protokollstatus& s);

// Unknown keys are ignored. `_roh` is kept as it stands.
Ereignis ereignis_aus_json(const boost::json::value& wert);
Ereignis ereignis_aus_json(const boost::json::object& objekt);
// The same into an existing record, for readers that place records where they belong without
// moving them: members the object holds are set, the others keep their value, so `ziel` is
// normally default-constructed.
void ereignis_aus_json(const boost::json::object& objekt, Ereignis& ziel);
Protokollstatus protokollstatus_aus_json(const boost::json::value& wert);

// A list of events the run is done with, when the command is the last thing the process does:
// hundreds of thousands of events hold millions of small blocks, and giving them back one by
// one on one thread costs a noticeable part of a whole run, while the system takes the
// process's memory back at once at its end. Only the module's entry switches this on
// (prozessende_erlaubt), because it alone knows that the process ends after the command; tests
// and fuzzing harnesses run many commands in one process and leave it off, so `ereignisse`
// is then simply freed here. The kept lists stay reachable through one static list, so a leak
// checker counts them as in use, not as lost. Not for two threads at once.
void ans_prozessende(std::vector<Ereignis>&& ereignisse);
void prozessende_erlauben();

// The same conversions for boost::json::value_from / value_to.
void tag_invoke(boost::json::value_from_tag, boost::json::value& wert, const Ereignis& e);
Ereignis tag_invoke(boost::json::value_to_tag<Ereignis>, const boost::json::value& wert);
void tag_invoke(boost::json::value_from_tag, boost::json::value& wert, const Protokollstatus& s);
Protokollstatus tag_invoke(boost::json::value_to_tag<Protokollstatus>, const boost::json::value& wert);

}  // namespace nimbo
