// The three CSV files of the report, from the result's records.
#include <algorithm>
#include <span>

#include "core/csv.h"
#include "core/text.h"
#include "sla/bericht/report.h"
#include "sla/bericht/report_form.h"

namespace sla {

using namespace report_form;

namespace report_form {

namespace {

// Keeps three states apart: an unknown answer becomes an empty cell, not "False". The views point
// at string literals, so they stay valid after the call.
std::string_view wahrheit(const std::optional<bool>& w) {
    if (!w) return {};
    return *w ? "True" : "False";
}

// The eight cells of a measurement; six of them are made into `texte`.
std::string_view* messung_zellen(std::string_view* zelle, std::string* texte, const Messung& m) {
    *zelle++ = STATUS_LABEL[static_cast<std::size_t>(m.status)].label;
    *zelle++ = texte[0] = zahl_zelle(m.ist_min);
    *zelle++ = texte[1] = zahl_zelle(m.ziel_min);
    *zelle++ = texte[2] = text(m.frist);
    *zelle++ = texte[3] = text(m.zeitpunkt);
    *zelle++ = texte[4] = text(m.m42_frist);
    *zelle++ = texte[5] = zahl_zelle(m.m42_abweichung_min);
    *zelle++ = wahrheit(m.m42_verletzt);
    // Points one past the eighth cell written, so the next block of cells continues there without
    // counting.
    return zelle;
}

}  // namespace

// Stops at the first ticket with a person. The answer decides the width of the whole table, so it
// is taken once for all tickets and the same value goes to the header and to each row.
bool mit_personen(const Result& ergebnis) {
    return std::any_of(ergebnis.tickets.begin(), ergebnis.tickets.end(),
                       [](const TicketErgebnis& t) { return t.person.has_value(); });
}

// The order here must match the order in which tickets_zeile_anhaengen fills its cells; nothing
// else ties a value to its heading. Without a person there are 27 columns: 10 about the ticket, 8
// each for reaction and solution, and the deviations.
core::CsvZeile tickets_kopf(bool mit_person) {
    core::CsvZeile kopf = {"ticket", "typ", "prioritaet", "sla", "service", "team", "monat",
                           "profil", "erfasst_utc", "pausen_min",
                           "reaktion_status", "reaktion_ist_min", "reaktion_ziel_min",
                           "reaktion_frist_utc", "reaktion_zeitpunkt_utc",
                           "m42_reaktionsfrist_utc", "m42_reaktion_abw_min",
                           "m42_reaktion_eskaliert",
                           "loesung_status", "loesung_ist_min", "loesung_ziel_min",
                           "loesung_frist_utc", "loesung_zeitpunkt_utc",
                           "m42_loesungsfrist_utc", "m42_loesung_abw_min",
                           "m42_loesung_eskaliert", "m42_abweichungen"};
    if (mit_person) kopf.push_back("bearbeiter_pseudonym");
    return kopf;
}

// The cells are views, partly into `platz.texte` and partly into the ticket, so neither may change
// until the row has been appended at the end. One `platz` serves one row at a time; rows built in
// parallel need one each.
void tickets_zeile_anhaengen(std::string& aus, const TicketErgebnis& t, bool mit_person, TicketZellen& platz) {
    std::string* const texte = platz.texte.data();
    // Room for the widest row: 10 + 8 + 8 + 1 cells plus the person. A new column needs a larger
    // array here as well as a new heading.
    std::string_view zellen[28];
    std::string_view* zelle = zellen;
    *zelle++ = t.nummer;
    *zelle++ = t.typ.str();
    *zelle++ = texte[0] = ganz_text(t.prioritaet);
    *zelle++ = t.sla.str();
    *zelle++ = t.service.str();
    *zelle++ = t.team.str();
    *zelle++ = t.monat.str();
    *zelle++ = t.profil.str();
    *zelle++ = texte[1] = t.erfasst.text();
    *zelle++ = texte[2] = zahl_zelle(t.pausen_min);
    // Slots 0 to 2 of `texte` are taken above. Each measurement uses six, so the reaction fills 3
    // to 8, the solution 9 to 14, and slot 15 is left for the deviations. Overlapping offsets
    // would overwrite texts that earlier cells still view.
    zelle = messung_zellen(zelle, texte + 3, t.reaktion);
    zelle = messung_zellen(zelle, texte + 9, t.loesung);
    *zelle++ = texte[15] = core::verbinden(t.m42_abweichungen(), " | ");
    // When the column exists, a ticket without a person still gets an empty cell, which keeps all
    // rows as wide as the header.
    if (mit_person) *zelle++ = t.person ? std::string_view(*t.person) : std::string_view();
    core::csv_zeile_anhaengen(aus, std::span<const std::string_view>(zellen, static_cast<std::size_t>(zelle - zellen)));
}

}  // namespace report_form

std::string tickets_csv_text(const Result& ergebnis) {
    const bool mit_person = mit_personen(ergebnis);
    std::string aus = core::csv_text({tickets_kopf(mit_person)});
    TicketZellen platz;
    for (const TicketErgebnis& t : ergebnis.tickets) tickets_zeile_anhaengen(aus, t, mit_person, platz);
    return aus;
}

// Writes one row per group of each dimension, with the dimension's label repeated in the first
// column. The overdue column adds the open overdue counts of reaction and solution, for example 2
// + 3 gives 5.
std::string gruppen_csv_text(const Result& ergebnis) {
    std::vector<core::CsvZeile> zeilen;
    zeilen.push_back({"dimension", "wert", "tickets", "reaktion_gemessen", "reaktion_eingehalten",
                      "reaktion_quote", "reaktion_median_min", "loesung_gemessen",
                      "loesung_eingehalten", "loesung_quote", "loesung_median_min",
                      "offen_ueberfaellig", "m42_abweichend"});
    for (const Dimension& d : ergebnis.gruppen) {
        const std::string label = dimension_label(d.name);
        for (const Gruppenzeile& g : d.zeilen) {
            const Statistik &r = g.reaktion, &l = g.loesung;
            zeilen.push_back({label, text(g.schluessel), ganz_text(g.tickets), ganz_text(r.gemessen),
                              ganz_text(r.eingehalten), zahl_zelle(r.quote), zahl_zelle(r.median_min), ganz_text(l.gemessen),
                              ganz_text(l.eingehalten), zahl_zelle(l.quote), zahl_zelle(l.median_min),
                              ganz_text(r.offen_ueberfaellig + l.offen_ueberfaellig), ganz_text(g.m42_abweichend)});
        }
    }
    return core::csv_text(zeilen);
}

std::string befunde_csv_text(const Result& ergebnis) {
    std::vector<core::CsvZeile> zeilen;
    zeilen.push_back({"AddOn", "Titel", "Objekt", "Ampel", "Bereich", "Begruendung", "Empfehlung"});
    const auto zelle = [](const core::json::object& z, std::string_view feld) {
        return std::string(z.at(feld).as_string());
    };
    // Goes through zelta_row so that these texts carry the same trimming and limits as the
    // findings file. The cells follow the order of the headings above.
    for (const Befund& b : ergebnis.befunde) {
        const core::json::object z = zelta_row(b);
        zeilen.push_back({zelle(z, "ZELTA_AddOn"), zelle(z, "ZELTA_Titel"), zelle(z, "ZELTA_Objekt"),
                          zelle(z, "ZELTA_Ampel"), zelle(z, "ZELTA_Bereich"), zelle(z, "ZELTA_Begruendung"),
                          zelle(z, "ZELTA_Empfehlung")});
    }
    return core::csv_text(zeilen);
}

}  // namespace sla
