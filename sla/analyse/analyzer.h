// analyzer — measures every ticket of an SLA inventory against its service level in the working
// time of its service-time profile, compares with the deadlines Matrix42 stored, groups, rates and
// turns every service/priority pair into one finding. Pure computation: the inventory, settings and
// extra holidays arrive loaded and checked; nothing is read or written here.
// Failures travel up unchanged: core::WertFehler for a value that does not parse (timestamp,
// number), core::SchluesselFehlt for a missing required key, and the calendar's own errors
// (profile without service times, search horizon, unknown unit). Tickets that lack data are not
// errors; they are counted and reported in the data notes. The tickets are measured on all
// threads of sla/parallel.h; the result is the same for any number of threads, and so is the
// error reported: that of the first failing ticket in inventory order.
#pragma once
#include <array>
#include <boost/json.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/zeit.h"
#include "findings/ampel.h"
#include "findings/befund.h"
#include "sla/analyse/arbeitszeit.h"
#include "sla/analyse/settings.h"
#include "sla/inventar/inventar.h"

namespace core {
class JsonSchreiber;
}

namespace sla {

using core::Datum;
using core::Zeitpunkt;
using befunde::Ampel;

// A table of key → display label in its fixed order.
template <std::size_t N>
using Bezeichnungen = std::array<std::pair<std::string_view, std::string_view>, N>;

inline constexpr std::string_view ADDON = "SLA-Bericht";

// The state of a measurement: results.json holds its key, the tables and the page its label.
enum class Status { eingehalten, verletzt, offen, ohne_ziel };
struct StatusText {
    Status status;
    std::string_view schluessel;
    std::string_view label;
};
inline constexpr std::array<StatusText, 4> STATUS_LABEL = {{
    {Status::eingehalten, "eingehalten", "eingehalten"},
    {Status::verletzt, "verletzt", "verletzt"},
    {Status::offen, "offen", "läuft"},
    {Status::ohne_ziel, "ohne_ziel", "ohne Ziel"}}};
constexpr std::string_view status_schluessel(Status s) { return STATUS_LABEL[static_cast<std::size_t>(s)].schluessel; }

inline constexpr Bezeichnungen<6> DIMENSIONEN = {{
    {"service", "Service"}, {"team", "Team"}, {"prioritaet", "Priorität"}, {"monat", "Monat"},
    {"sla", "SLA"}, {"person", "Bearbeiter (pseudonym)"}}};

// An instant of a result, shown to the minute as "YYYY-MM-DDTHH:MM" (UTC). Held as the instant
// and made text only when written: a run keeps seven of them per ticket, which as texts took
// more memory than the whole inventory record.
class Minutenzeit {
public:
    Minutenzeit() = default;
    Minutenzeit(Zeitpunkt zeit) : _zeit(zeit) {}
    // From the text form (tests and hand-made results); seconds are zero.
    Minutenzeit(std::string_view text);
    Minutenzeit(const char* text) : Minutenzeit(std::string_view(text)) {}
    std::string text() const { return core::minute_text(_zeit); }
    Zeitpunkt zeit() const { return _zeit; }
    friend bool operator==(const Minutenzeit& a, std::string_view b) { return a.text() == b; }
    friend bool operator==(const Minutenzeit& a, const char* b) { return a.text() == b; }
    friend bool operator==(const Minutenzeit& a, const Minutenzeit& b) { return a.text() == b.text(); }
    friend std::ostream& operator<<(std::ostream& aus, const Minutenzeit& m) { return aus << m.text(); }

private:
    Zeitpunkt _zeit{};
};

// A text that many results share (type, SLA, service, team, month, profile): held once per
// value and thread instead of once per ticket.
class GeteilterText {
public:
    GeteilterText() = default;
    GeteilterText(std::string text) : _text(std::make_shared<const std::string>(std::move(text))) {}
    GeteilterText(const char* text) : GeteilterText(std::string(text)) {}
    const std::string& str() const { return _text ? *_text : leer(); }
    operator const std::string&() const { return str(); }
    friend bool operator==(const GeteilterText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const GeteilterText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& aus, const GeteilterText& t) { return aus << t.str(); }

private:
    static const std::string& leer() {
        static const std::string text;
        return text;
    }
    std::shared_ptr<const std::string> _text;
};

// One measurement, reaction or solution.
struct Messung {
    std::optional<double> ziel_min;              // target in service minutes
    std::optional<Minutenzeit> frist;            // own deadline
    std::optional<Minutenzeit> zeitpunkt;        // reaction or solution instant; none while open
    std::optional<double> ist_min;               // service minutes spent, 1 decimal
    Status status = Status::ohne_ziel;
    std::optional<double> faktor;                // ist_min / ziel_min, 2 decimals
    std::optional<Minutenzeit> m42_frist;        // deadline stored by Matrix42
    std::optional<double> m42_abweichung_min;    // Matrix42 minus own deadline, 0.0 within tolerance
    std::optional<bool> m42_verletzt;            // Matrix42's escalation flag

    boost::json::object to_dict() const;
    // The same in the given storage, which must outlive the object.
    boost::json::object to_dict(const boost::json::storage_ptr& speicher) const;
    // The value of to_dict written straight as text, without building it.
    void als_json_schreiben(core::JsonSchreiber& aus) const;
};

struct TicketErgebnis {
    std::string nummer;
    GeteilterText typ;
    std::int64_t prioritaet = 0;
    GeteilterText sla;
    GeteilterText service;
    GeteilterText team;
    GeteilterText monat;                          // "YYYY-MM" of creation (UTC)
    GeteilterText profil;
    Minutenzeit erfasst;                          // creation
    std::optional<std::string> person;            // pseudonym, only when persons are requested
    double pausen_min = 0.0;                      // paused calendar minutes
    Messung reaktion;
    Messung loesung;
    std::vector<std::string> hinweise;

    // "Reaktionsfrist +2 h 05", "Lösung: Matrix42 eskaliert, Rechnung eingehalten", ...
    std::vector<std::string> m42_abweichungen() const;
    boost::json::object to_dict() const;          // with "m42_abweichungen" last
    // The same in the given storage, which must outlive the object.
    boost::json::object to_dict(const boost::json::storage_ptr& speicher) const;
    // The value of to_dict written straight as text, without building it: the tickets' part of
    // results.json costs no value per ticket.
    void als_json_schreiben(core::JsonSchreiber& aus) const;
};

// Statistics of a list of measurements (`messstatistik`).
struct Statistik {
    std::int64_t gemessen = 0;
    std::int64_t eingehalten = 0;
    std::int64_t verletzt = 0;
    std::int64_t offen = 0;
    std::int64_t offen_ueberfaellig = 0;
    std::optional<double> quote;                  // percent, 1 decimal
    std::optional<double> median_min;
    std::optional<double> p90_min;
    std::optional<double> ziel_median_min;

    boost::json::object to_dict() const;
};

// One group row (`gruppe`). The overall row without tickets has no key.
struct Gruppenzeile {
    std::optional<std::string> schluessel;
    std::int64_t tickets = 0;
    Statistik reaktion;
    Statistik loesung;
    std::int64_t m42_abweichend = 0;

    boost::json::object to_dict() const;
};

struct Ausreisser {
    std::string ticket;
    std::string art;                              // "Reaktion" or "Lösung"
    double faktor = 0.0;
    std::optional<double> ist_min;
    std::optional<double> ziel_min;
    bool offen = false;                           // measurement still without instant
    std::string service;
    std::string team;
    std::int64_t prioritaet = 0;
    std::string sla;

    boost::json::object to_dict() const;
};

// The finding of one service/priority pair: the suite's finding under ADDON, which the report
// turns into a findings-file row as it is, and around it the figures results.json adds.
struct Befund : befunde::Befund {
    Befund() { addon = ADDON; }

    std::int64_t prioritaet = 0;
    std::int64_t tickets = 0;
    Statistik reaktion;
    Statistik loesung;
    std::int64_t m42_abweichend = 0;

    boost::json::object to_dict() const;
};

struct Parameter {
    boost::json::value toleranz_minuten = STANDARD_TOLERANZ_MINUTEN;   // the settings value as given
    double ausreisser_faktor = STANDARD_AUSREISSER_FAKTOR;
    bool pseudonym = false;
    std::optional<Datum> von;
    std::optional<Datum> bis;

    double toleranz() const;                      // toleranz_minuten as a number
    boost::json::object to_dict() const;
};

// Group rows of one dimension, in the dimension's sort order.
struct Dimension {
    std::string name;                             // key of DIMENSIONEN, e.g. "prioritaet"
    std::vector<Gruppenzeile> zeilen;
};

struct Result {
    boost::json::value meta = boost::json::object();
    std::string stichtag;                         // "YYYY-MM-DDTHH:MM"
    std::vector<TicketErgebnis> tickets;
    std::vector<Dimension> gruppen;               // service, team, prioritaet, monat, sla[, person]
    std::vector<Befund> befunde;
    std::vector<Ausreisser> ausreisser;
    Gruppenzeile gesamt;
    std::vector<std::string> data_notes;
    std::string settings_version;
    Parameter parameter;

    // The rows of a dimension, nullptr when the result does not have it (person without persons).
    const std::vector<Gruppenzeile>* dimension(std::string_view name) const;
    // Red, yellow, green, grey in this order, each present.
    std::vector<std::pair<Ampel, std::int64_t>> severity_counts() const;
    boost::json::object to_dict(bool mit_tickets = true) const;
};

// The service-time profiles of an inventory under their lower-cased ids, in inventory order.
class Profile {
public:
    // nullptr when no profile with weekly hours has this (lower-cased) id.
    const Profil* finden(const std::string& id) const;
    // Its place in alle(), which a copy keeps.
    std::optional<std::size_t> stelle(const std::string& id) const;
    // Replaces a profile of the same id in place, so the order stays that of first appearance.
    void setzen(const std::string& id, Profil profil);
    const std::vector<std::pair<std::string, std::unique_ptr<Profil>>>& alle() const { return _liste; }
    // The same profiles with caches of their own, for another thread.
    Profile kopie() const;

private:
    std::vector<std::pair<std::string, std::unique_ptr<Profil>>> _liste;
    std::unordered_map<std::string, std::size_t> _index;
};

// Counts of tickets left out of the evaluation.
struct Zaehler {
    std::int64_t ohne_level = 0;
    std::int64_t ohne_profil = 0;
    std::int64_t zeitraum = 0;
    std::int64_t ohne_datum = 0;
};

// The whole evaluation. `extra` may be nullptr (no extra holidays); `von` and `bis` are inclusive
// UTC creation dates.
Result analyze(const Inventar& inventar, const Settings& settings, Zeitpunkt stichtag,
               const Feiertage* extra = nullptr, bool mit_person = false,
               std::optional<Datum> von = std::nullopt, std::optional<Datum> bis = std::nullopt);
// The same for an inventory built in memory as one JSON object (see inventar_aus_json).
Result analyze(const boost::json::object& inventar, const Settings& settings, Zeitpunkt stichtag,
               const Feiertage* extra = nullptr, bool mit_person = false,
               std::optional<Datum> von = std::nullopt, std::optional<Datum> bis = std::nullopt);

Profile baue_profile(const boost::json::object& inventar, const Settings& settings,
                     const Feiertage* extra);

// Every ticket measured, in inventory order; left-out tickets are counted in `zaehler`. Runs on
// the threads of sla/parallel.h; throws the error of the earliest failing ticket.
std::vector<TicketErgebnis> bewerte_tickets(const Inventar& inventar,
                                            const Settings& settings, const Profile& profile,
                                            Zeitpunkt stichtag, bool mit_person,
                                            const std::string& salz, std::optional<Datum> von,
                                            std::optional<Datum> bis, Zaehler& zaehler);

// A journal event: instant and action number.
using Ereignis = std::pair<Zeitpunkt, std::int64_t>;

// One group row over the given tickets; rows of `gruppe` keep the order of first appearance.
Gruppenzeile gruppenzeile(const std::vector<const TicketErgebnis*>& tickets,
                          std::optional<std::string> schluessel);
template <class Schluessel>
std::vector<Gruppenzeile> gruppe(const std::vector<TicketErgebnis>& tickets, Schluessel key) {
    std::vector<std::string> reihenfolge;
    std::unordered_map<std::string, std::vector<const TicketErgebnis*>> mitglieder;
    for (const auto& t : tickets) {
        std::string k = key(t);
        auto [it, neu] = mitglieder.try_emplace(k);
        if (neu) reihenfolge.push_back(k);
        it->second.push_back(&t);
    }
    std::vector<Gruppenzeile> zeilen;
    zeilen.reserve(reihenfolge.size());
    for (const auto& k : reihenfolge) zeilen.push_back(gruppenzeile(mitglieder[k], k));
    return zeilen;
}

// The traffic light of a group row.
Ampel ampel(const Gruppenzeile& g, const Settings& settings);

std::vector<Ausreisser> ausreisser(const std::vector<TicketErgebnis>& tickets, const Settings& settings);
std::vector<Befund> befunde(const std::vector<TicketErgebnis>& tickets,
                            const std::vector<Ausreisser>& ausreisser, const Settings& settings);
Gruppenzeile gesamt(const std::vector<TicketErgebnis>& tickets);
std::vector<std::string> data_notes(const boost::json::object& inventar, const Settings& settings,
                                    const Profile& profile, const Zaehler& zaehler);

// "45 min", "2 h 05", "2 h", "25,5 h", "1.667 h"; "–" for none.
std::string fmt_dauer(std::optional<double> minuten);
// "3,5x", "1.234x".
std::string fmt_faktor(double f);
// "P-" + six upper-case hex digits of SHA-256(salt + "|" + id).
std::string pseudonym(std::string_view id, std::string_view salz);

// The salt of the pseudonyms when the inventory names no installation id: the environment
// variable TARVIK_SLA_SALZ when it is set and not empty, else STANDARD_SALZ. A salt written into
// the program is known to everyone who has it, so an operator can replace it.
inline constexpr std::string_view STANDARD_SALZ = "wabu37";
std::string standard_salz();
// "4 Stunden"; the unit code itself when it has no word.
std::string einheit_text(const boost::json::value& wert, const boost::json::value& einheit);

}  // namespace sla
