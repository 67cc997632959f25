// sla_gemeinsam — a small inventory and the writers of `sla analyze` for the harnesses of the
// SLA readers: a settings file or a holidays file from the fuzzer is used for a whole analysis,
// and every text the writers make must be one their readers take.
#pragma once
#include <cstdlib>
#include <filesystem>

#include "core/csv.h"
#include "core/json.h"
#include "core/zeit.h"
#include "fuzz_hilfe.h"
#include "sla/analyse/analyzer.h"
#include "sla/analyse/settings.h"
#include "sla/bericht/report.h"

namespace fuzz {

// The settings the tool ships, from the source tree named by TARVIK_QUELLTEXT (the working
// folder without it), read once for all runs of a harness.
inline const sla::Settings& standard_settings() {
    static const sla::Settings settings = [] {
        const char* wurzel = std::getenv("TARVIK_QUELLTEXT");
        return sla::Settings::load(std::filesystem::path(wurzel ? wurzel : ".") / "sla/settings/default.json");
    }();
    return settings;
}

// One Berlin profile with service Monday to Friday, one SLA, three tickets with journals.
inline const core::json::object& kleines_inventar() {
    static const core::json::object inv = core::json_lesen(R"({
      "meta": {"customer": "Kunde", "installation": {"id": "inst-1"}},
      "profiles": [{"Id": "P-1", "Name": "Büro", "TimeZoneName": "(UTC+01:00) Amsterdam, Berlin, Bern, Rom",
                    "ApplyRegionalHolidays": true, "Country": "DE"}],
      "service_times": [
        {"ProfileId": "p-1", "WeekDayNumber": 1, "StartTime": 480, "EndTime": 1020},
        {"ProfileId": "p-1", "WeekDayNumber": 2, "StartTime": 480, "EndTime": 1020},
        {"ProfileId": "p-1", "WeekDayNumber": 3, "StartTime": 480, "EndTime": 1020},
        {"ProfileId": "p-1", "WeekDayNumber": 4, "StartTime": 480, "EndTime": 1020},
        {"ProfileId": "p-1", "WeekDayNumber": 5, "StartTime": 480, "EndTime": 720}],
      "holidays": [{"DateFrom": "2026-04-03T00:00:00", "DateTo": "2026-04-06T00:00:00", "Country": "DE"}],
      "slas": [{"Id": "SLA-1", "Number": "S1", "Name": "Standard"}],
      "service_levels": [
        {"SlaId": "sla-1", "TicketType": 10, "Priority": 2, "ReactionTime": 60, "ReactionTimeUnit": 10,
         "SolutionTime": 2, "SolutionTimeUnit": 30, "ProfileId": "p-1"},
        {"SlaId": "sla-1", "TicketType": 0, "Priority": 3, "ReactionTime": 4, "ReactionTimeUnit": 20,
         "SolutionTime": 8, "SolutionTimeUnit": 20, "ProfileId": "p-1"}],
      "tickets": [
        {"Id": "T-1", "TicketNumber": "INC-1", "TypeName": "SPSActivityTypeIncident", "Priority": 2,
         "SlaId": "SLA-1", "CreatedDate": "2026-03-27T16:30:00", "ClosedDate": "2026-04-08T10:00:00",
         "Service": "Mail", "Team": "Team A", "ReactionDeadline": "2026-03-30T08:30:00"},
        {"Id": "T-2", "TicketNumber": "SR-2", "TypeName": "SPSActivityTypeServiceRequest", "Priority": 3,
         "SlaId": "SLA-1", "CreatedDate": "2026-10-23T09:00:00", "ClosedDate": null,
         "Service": "=1+2", "Team": "Team B"},
        {"Id": "T-3", "TicketNumber": "INC-3", "TypeName": "SPSActivityTypeIncident", "Priority": 2,
         "SlaId": "SLA-1", "CreatedDate": "2026-11-02T07:00:00", "ClosedDate": "2026-11-02T09:00:00",
         "Service": "Mail", "Team": "Team A"}],
      "journal": [
        {"TicketId": "t-1", "Action": 2, "CreatedDate": "2026-03-30T09:00:00"},
        {"TicketId": "t-1", "Action": 4, "CreatedDate": "2026-03-31T09:00:00"},
        {"TicketId": "t-1", "Action": 5, "CreatedDate": "2026-04-01T09:00:00"},
        {"TicketId": "t-3", "Action": 2, "CreatedDate": "2026-11-02T08:00:00"}]
    })").as_object();
    return inv;
}

// The whole analysis and every file text it writes, each read back by its reader.
template <typename Inventar>
void analysieren_und_schreiben(const Inventar& inventar, const sla::Settings& settings,
                               const sla::Feiertage* feiertage) {
    const sla::Result ergebnis = sla::analyze(inventar, settings, core::iso_lesen("2026-12-01T12:00:00"),
                                              feiertage, true, std::nullopt, std::nullopt);
    muss_json_sein(core::json_text(core::json::value(ergebnis.to_dict(true)), core::JsonForm::eingerueckt(2)),
                   "results.json");
    muss_json_sein(sla::befunde_text(ergebnis), "befunde-sla.json");
    for (const std::string& csv :
         {sla::tickets_csv_text(ergebnis), sla::gruppen_csv_text(ergebnis), sla::befunde_csv_text(ergebnis)}) {
        try {
            core::csv_lesen(csv);
        } catch (const core::Fehler& f) {
            befund(std::string("geschriebene CSV wird abgelehnt: ") + f.what(), csv);
        }
        if (csv.find('\0') != std::string::npos) befund("NUL in einer CSV-Datei", csv);
    }
    const std::string html = sla::html_text(ergebnis, "Kunde");
    if (html.find('\0') != std::string::npos) befund("NUL in sla-report.html");
}

}  // namespace fuzz
