// auswertung — turns the normalised protocol entries of one run into one evaluation result:
// counts per level, source, day and hour, error spikes, the most frequent error groups, failed
// sign-ins, workflow aborts and the findings. This header holds the result's records with their
// JSON form and the entry points; the work is done in modules of its own: the time order
// (zeitfolge.h), the pass that counts (zaehlung.h), the steps that make tables and findings
// (schritte.h) and the pseudonyms (pseudonym.h), whose public parts callers reach through here.
// Pure computation apart from the random key of `neues_salz`: no files, no console, no shared
// state, so runs on separate data may use separate threads; the time order of many entries is
// made, and the entries are counted, on up to eight threads of its own, which only read the
// entries. The events handed in are never changed by `auswerten` (sorting is done on pointers);
// `pseudonymisieren` changes them in place on purpose.
// Every entry is expected well-formed (level, source, kind, text and key set, times in the
// normalised form of the catalogue); a time that does not parse where a window needs it throws
// core::WertFehler rather than being counted at a made-up instant.
#pragma once
#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "findings/ampel.h"
#include "findings/befund.h"
#include "nimbo/auswertung/pseudonym.h"
#include "nimbo/auswertung/zeitfolge.h"
#include "nimbo/ereignis/ereignis.h"

namespace nimbo {

// Counts per level; the JSON form has the keys in level order, every level present.
struct Stufenzahlen {
    std::int64_t fehler = 0;
    std::int64_t warnung = 0;
    std::int64_t info = 0;

    // Adds one entry of `stufe`; any other word counts nowhere.
    void zaehlen(std::string_view stufe);
    std::int64_t summe() const { return fehler + warnung + info; }
    bool operator==(const Stufenzahlen&) const = default;
};

struct QuellenStufen {
    std::string quelle;   // source id
    Stufenzahlen zahlen;
};

struct Tageszahlen {
    std::string tag;   // "%Y-%m-%d"
    Stufenzahlen zahlen;
};

struct Stundenzahlen {
    int stunde = 0;   // 0 … 23, UTC
    Stufenzahlen zahlen;
};

struct Spitze {
    std::string tag;
    std::int64_t anzahl = 0;   // errors and warnings of that day
    double median = 0;         // the median of the day axis the day was measured against
};

// One group of errors and warnings sharing a key, as listed among the most frequent.
struct Fehlergruppe {
    std::string schluessel;
    std::int64_t anzahl = 0;
    std::string stufe;                    // "Fehler" when any member is one, else "Warnung"
    std::string quelle;                   // title of the first member's source
    std::string art;                      // the first member's kind
    std::string beispiel;                 // the last member's text
    std::optional<std::string> erstmals;  // earliest and latest own time; unset without one
    std::optional<std::string> zuletzt;
};

struct Kontozahl {
    std::string konto;
    std::int64_t anzahl = 0;
};

struct IpZahl {
    std::string ip;
    std::int64_t anzahl = 0;   // JSON form: the pair [ip, anzahl]
};

struct Anmeldeserie {
    std::string konto;
    std::int64_t max_in_fenster = 0;
    std::int64_t gesamt = 0;
};

struct Anmeldungen {
    std::int64_t gesamt = 0;
    std::int64_t fehlgeschlagen = 0;
    std::vector<Kontozahl> konten;   // at most 20
    std::vector<IpZahl> ips;         // at most 10
    std::vector<Anmeldeserie> serien;
};

// A finding of the log evaluation is the suite's finding; `befund` makes it under ADDON.
using Befund = befunde::Befund;

struct Zeitraum {
    std::optional<std::string> von;
    std::optional<std::string> bis;
};

// The result of one evaluation, members in the order of its JSON form; `ergebnis.json` and the
// console summary are made from it.
struct Auswertungsergebnis {
    std::int64_t anzahl = 0;
    Stufenzahlen stufen;
    std::vector<QuellenStufen> je_quelle;   // in order of first appearance in time order
    std::vector<Tageszahlen> verlauf;       // one entry per day of the day axis
    std::vector<Stundenzahlen> stunden;     // exactly 24 entries
    std::vector<Spitze> spitzen;
    std::vector<Fehlergruppe> top;          // at most 50, largest first
    Anmeldungen anmeldungen;
    std::int64_t workflow_abbrueche = 0;
    std::vector<Protokollstatus> status;    // as given to auswerten
    std::vector<Befund> befunde;
    Zeitraum zeitraum;
};

// Keys as the members are named, in their order; levels as "Fehler", "Warnung", "Info"; a
// whole median as an integer (3), else as a number with decimals (2.5); unset times as null.
boost::json::object to_json(const Auswertungsergebnis& erg);
// Keys addon, titel, objekt, ampel (the English key, "red"), bereich, begruendung, empfehlung.
boost::json::object to_json(const Befund& b);

namespace auswertung {

// Level order of every per-level table.
inline constexpr std::string_view STUFEN[] = {STUFE_FEHLER, STUFE_WARNUNG, STUFE_INFO};

// Errors and warnings on one day from which the day can be a spike.
inline constexpr std::int64_t SPITZE_MIN = 5;
// Group size from which a repeated-error finding is made.
inline constexpr std::int64_t WIEDERHOLT_AB = 5;

// At least `anzahl` entries within `minuten` minutes, both ends included.
struct Serie {
    std::int64_t anzahl;
    std::int64_t minuten;
};
inline constexpr Serie LOGIN_SERIE{5, 15};
// Failed sign-ins of one account in the whole period that give a yellow finding.
inline constexpr std::int64_t LOGIN_SUMME = 10;
inline constexpr Serie LOESCH_SERIE{50, 60};

inline constexpr std::string_view ADDON = "Log-Auswertung";

// A finding under ADDON, cut by the clip rule of the findings row (befunde::zugeschnitten): every
// text trimmed of surrounding white space and cut to its field's limit (first n-1 code points and
// "…"), so that ergebnis.json holds the texts the findings file will.
Befund befund(std::string_view titel, std::string_view objekt, befunde::Ampel ampel,
              std::string_view bereich, std::string_view begruendung, std::string_view empfehlung);

// `tage`: the length of the requested period in days (0 or unset: the events' own span).
Auswertungsergebnis auswerten(const std::vector<Ereignis>& ereignisse,
                              const std::vector<Protokollstatus>& status = {},
                              std::optional<std::int64_t> tage = std::nullopt);
// The same on the entries already in time order (nach_zeit), for a caller that needs the order
// once more for the event table.
Auswertungsergebnis auswerten_nach_zeit(const std::vector<const Ereignis*>& nach_zeit,
                              const std::vector<Protokollstatus>& status = {},
                              std::optional<std::int64_t> tage = std::nullopt);
// The same with the entries counted in exactly `bereiche` consecutive ranges, each on a thread of
// its own (1: on the calling thread), whose counts are then joined. auswerten_nach_zeit chooses
// the number from the entries' count and the thread rule; the result is the same for any number.
Auswertungsergebnis auswerten_in_bereichen(const std::vector<const Ereignis*>& nach_zeit,
                                           const std::vector<Protokollstatus>& status,
                                           std::optional<std::int64_t> tage, std::size_t bereiche);

}  // namespace auswertung
}  // namespace nimbo
