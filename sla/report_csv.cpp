// The three CSV files of the report, from the result's records.
#include <algorithm>

#include "core/csv.h"
#include "core/text.h"
#include "sla/report.h"
#include "sla/report_form.h"

namespace sla {

using namespace report_form;

namespace report_form {

namespace {

// Three states share the column: a missing value gives an empty cell, so it stays distinct from a
// reported "False".
std::string wahrheit(const std::optional<bool>& w) {
    if (!w) return {};
    return *w ? "True" : "False";
}

// Appends eight cells in the order of the reaction and solution columns of tickets_kopf, which
// spells those headings out on its own. A cell added, dropped or moved here needs the same change
// in both heading blocks, or later values slip under the wrong heading.
void messung_zellen(core::CsvZeile& zeile, const Messung& m) {
    zeile.push_back(status_label(m.status));
    zeile.push_back(_n(m.ist_min));
    zeile.push_back(_n(m.ziel_min));
    zeile.push_back(text(m.frist));
    zeile.push_back(text(m.zeitpunkt));
    zeile.push_back(text(m.m42_frist));
    zeile.push_back(_n(m.m42_abweichung_min));
    zeile.push_back(wahrheit(m.m42_verletzt));
}

}  // namespace

// One ticket with a person is enough to give the whole table the extra column. The answer has to
// reach tickets_kopf and tickets_zeile alike, because a single row cannot know about the other
// tickets.
bool mit_personen(const Result& ergebnis) {
    return std::any_of(ergebnis.tickets.begin(), ergebnis.tickets.end(),
                       [](const TicketErgebnis& t) { return t.person.has_value(); });
}

// 27 columns: ten on the ticket itself, eight for the reaction, eight for the solution and one for
// the joined deviations. The pseudonym comes last as the 28th, so its presence shifts no other
// column.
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

core::CsvZeile tickets_zeile(const TicketErgebnis& t, bool mit_person) {
    core::CsvZeile zeile = {t.nummer, t.typ, ganz_text(t.prioritaet), t.sla, t.service,
                            t.team, t.monat, t.profil, t.erfasst.text(), _n(t.pausen_min)};
    // 10 + 2 * 8 + 1 cells plus the optional person make 28, so the appends below need no further
    // allocation.
    zeile.reserve(28);
    messung_zellen(zeile, t.reaktion);
    messung_zellen(zeile, t.loesung);
    zeile.push_back(core::verbinden(t.m42_abweichungen(), " | "));
    // A ticket without a person still gets its cell when the column exists, which keeps the row as
    // wide as the header.
    if (mit_person) zeile.push_back(text(t.person));
    return zeile;
}

}  // namespace report_form

std::string tickets_csv_text(const Result& ergebnis) {
    const bool mit_person = mit_personen(ergebnis);
    std::vector<core::CsvZeile> zeilen;
    zeilen.reserve(ergebnis.tickets.size() + 1);
    zeilen.push_back(tickets_kopf(mit_person));
    for (const TicketErgebnis& t : ergebnis.tickets) zeilen.push_back(tickets_zeile(t, mit_person));
    return core::csv_text(zeilen);
}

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
            // The overdue cell adds two counts of deadlines, not of tickets: a ticket overdue in
            // both reaction and solution adds 2.
            zeilen.push_back({label, text(g.schluessel), ganz_text(g.tickets), ganz_text(r.gemessen),
                              ganz_text(r.eingehalten), _n(r.quote), _n(r.median_min), ganz_text(l.gemessen),
                              ganz_text(l.eingehalten), _n(l.quote), _n(l.median_min),
                              ganz_text(r.offen_ueberfaellig + l.offen_ueberfaellig), ganz_text(g.m42_abweichend)});
        }
    }
    return core::csv_text(zeilen);
}

std::string befunde_csv_text(const Result& ergebnis) {
    std::vector<core::CsvZeile> zeilen;
    zeilen.push_back({"AddOn", "Titel", "Objekt", "Ampel", "Bereich", "Begruendung", "Empfehlung"});
    // at() throws on a missing key and as_string() on a value that is not text, so this relies on
    // zelta_row filling all seven keys with strings.
    const auto zelle = [](const core::json::object& z, std::string_view feld) {
        return std::string(z.at(feld).as_string());
    };
    // Taking the cells from zelta_row gives this file the same trimmed and cut texts and the same
    // colour words as the findings file.
    for (const Befund& b : ergebnis.befunde) {
        const core::json::object z = zelta_row(b);
        zeilen.push_back({zelle(z, "ZELTA_AddOn"), zelle(z, "ZELTA_Titel"), zelle(z, "ZELTA_Objekt"),
                          zelle(z, "ZELTA_Ampel"), zelle(z, "ZELTA_Bereich"), zelle(z, "ZELTA_Begruendung"),
                          zelle(z, "ZELTA_Empfehlung")});
    }
    return core::csv_text(zeilen);
}

}  // namespace sla
