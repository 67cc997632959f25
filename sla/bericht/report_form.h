// report_form — what the report's modules share: number cells, quotes, labels of the analysis,
// the HTML text being built, the rows of the ticket table and the comparison with Matrix42
// gathered ticket by ticket. Internal to the report; pure functions.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/csv.h"
#include "core/html.h"
#include "core/json.h"
#include "core/zahlen.h"
#include "sla/analyse/analyzer.h"

namespace sla::report_form {

// Number cell: empty for none, else one decimal with a decimal comma.
std::string zahl_zelle(std::optional<double> w);
// The same for a value as the settings give it: a number, or empty for anything else.
std::string zahl_zelle_aus_wert(const core::json::value& w);
using core::ganz_text;
// A quote without decimals, halves to even.
std::string quote_text(double quote);
using core::html_escape;
std::string status_label(Status s);
std::string dimension_label(std::string_view dimension);
// An optional text; empty for none.
inline std::string text(const std::optional<std::string>& t) { return t ? *t : std::string(); }
inline std::string text(const std::optional<Minutenzeit>& t) { return t ? t->text() : std::string(); }

struct Html {
    std::string s;
    Html& operator<<(std::string_view t) {
        s.append(t);
        return *this;
    }
};

// The ticket table: its header and one row per ticket; the person column only when some ticket
// has a person.
bool mit_personen(const Result& ergebnis);
core::CsvZeile tickets_kopf(bool mit_person);
// The texts of a row's cells that are made for it (numbers, instants), kept from row to row so
// that a table of many rows reuses their memory instead of a vector of strings per row.
struct TicketZellen {
    std::array<std::string, 16> texte;
};
// Appends one ticket's row to `aus` as core::csv_zeile_anhaengen writes it.
void tickets_zeile_anhaengen(std::string& aus, const TicketErgebnis& t, bool mit_person, TicketZellen& platz);

// What the comparison with Matrix42 takes from the tickets, gathered one ticket at a time.
inline constexpr std::int64_t VERGLEICH_ZEILEN = 40;
struct Vergleich {
    std::int64_t mit_frist = 0;
    std::int64_t abweichend = 0;
    std::string zeilen;   // table rows of the first VERGLEICH_ZEILEN deviating tickets
    void hinzu(const TicketErgebnis& t);
    // The comparison of the tickets after those of this one.
    void anschliessen(const Vergleich& danach);
};

// The whole page, with the comparison gathered over the result's tickets.
std::string html_seite(const Result& ergebnis, std::string_view kunde, const Vergleich& vergleich);

}  // namespace sla::report_form
