// The evaluation on small inventories: one UTC profile Monday to Friday 08:00-17:00, one SLA with
// a reaction target of 60 minutes and a solution target of 8 hours, tickets built per case.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/fehler.h"
#include "core/json.h"
#include "sla/analyse/analyzer.h"
#include "sla/analyse/settings.h"
#include "sla/inventar/werte.h"
#include "testhilfe/testhilfe.h"

namespace sla {
namespace {

namespace json = boost::json;

// Reads the shipped defaults from the source tree, so the tolerance of 2 minutes, the outlier
// factor 3.0 and the colour limits expected below change with that file. The caller gets an object
// of its own and may alter it freely.
json::object standard_einstellungen() {
    return core::json_datei_lesen(testhilfe::quelltext() / "sla/settings/default.json").as_object();
}

// Dereferences the optional unchecked, so the text must hold a time: parse_ts gives an empty
// optional for "", and throws for malformed text.
Zeitpunkt ts(const char* text) { return *parse_ts(json::value(text)); }

// 2026-03-02 is a Monday.
struct Inventar {
    // Tickets and journal are collected beside the base inventory and join it in fertig(). The
    // counter n numbers both the Id (T-1) and the ticket number (INC-1), starting at 1.
    json::object inv;
    json::array tickets, journal;
    int n = 0;

    // The ids differ in case on purpose (SLA-1 and sla-1, P-1 and p-1), so the tests pass only if
    // references are matched regardless of case; the blanks around the SLA name check trimming.
    // Priority 2 has a level for type 10 alone and priority 3 one for type 0 alone, which the
    // fallback tests build on. Unit 10 is minutes, 20 hours and 30 service days.
    Inventar() {
        inv = json::parse(R"({
          "meta": {"customer": "Müller & Söhne", "installation": {"id": "inst-1"}},
          "profiles": [{"Id": "P-1", "Name": "Büro", "TimeZoneName": "(UTC) Coordinated Universal Time",
                        "ApplyRegionalHolidays": false, "Country": "DE"}],
          "service_times": [],
          "holidays": [],
          "slas": [{"Id": "SLA-1", "Number": "S1", "Name": " Standard "}],
          "service_levels": [
            {"SlaId": "sla-1", "TicketType": 10, "Priority": 2, "ReactionTime": 60, "ReactionTimeUnit": 10,
             "SolutionTime": 8, "SolutionTimeUnit": 20, "ProfileId": "p-1"},
            {"SlaId": "sla-1", "TicketType": 0, "Priority": 3, "ReactionTime": 1, "ReactionTimeUnit": 20,
             "SolutionTime": 1, "SolutionTimeUnit": 30, "ProfileId": "P-1"}]
        })").as_object();
        // Start and end are minutes since midnight: 480 is 08:00 and 1020 is 17:00, which makes a
        // service day of 540 minutes.
        json::array st;
        for (int tag = 1; tag <= 5; ++tag)
            st.push_back(json::object{{"ProfileId", "p-1"}, {"WeekDayNumber", tag}, {"StartTime", 480}, {"EndTime", 1020}});
        inv["service_times"] = st;
    }

    // A ticket of type Incident, priority 2, created at the given instant.
    json::object& ticket(const char* erstellt, const char* geschlossen = nullptr) {
        // The returned reference points into the tickets array. Adding another ticket may move the
        // elements, so a test must finish its changes to one ticket before it creates the next.
        ++n;
        json::object t{{"Id", "T-" + std::to_string(n)},
                       {"TicketNumber", "INC-" + std::to_string(n)},
                       {"TypeName", "SPSActivityTypeIncident"},
                       {"Priority", 2},
                       {"SlaId", "SLA-1"},
                       {"CreatedDate", erstellt ? json::value(erstellt) : json::value(nullptr)},
                       {"ClosedDate", geschlossen ? json::value(geschlossen) : json::value(nullptr)},
                       {"Service", "Mail"},
                       {"Team", "Team A"}};
        tickets.push_back(std::move(t));
        return tickets.back().as_object();
    }

    // The ticket argument is the 1-based number given by ticket(), not an index. The lower-case
    // "t-" against the "T-" of the ticket makes the journal join depend on ignoring case as well.
    void eintrag(int ticket, const char* zeit, int aktion) {
        journal.push_back(json::object{{"TicketId", "t-" + std::to_string(ticket)}, {"Action", aktion}, {"CreatedDate", zeit}});
    }

    // Returns a copy, so the inventory can be changed and evaluated again; changes made after the
    // call do not reach an object already handed out.
    json::object fertig() const {
        json::object o = inv;
        o["tickets"] = tickets;
        o["journal"] = journal;
        return o;
    }
};

// The default reference instant lies weeks after the first Monday on which most cases start, so a
// ticket left open there is past both deadlines. Cases that need a running deadline or a pause
// still open pass their own instant.
Result auswerten(const Inventar& i, const char* stichtag = "2026-03-20T12:00:00",
                 json::object einstellungen = standard_einstellungen(), std::optional<Datum> von = {},
                 std::optional<Datum> bis = {}, bool mit_person = false) {
    return analyze(i.fertig(), Settings(json::value(std::move(einstellungen))), ts(stichtag), nullptr,
                   mit_person, von, bis);
}

TEST(FmtDauer, FormatsByMagnitude) {
    // The cases sit on the borders of the format. 59.5 rounds up to a full hour, 1439 still shows
    // hours and minutes, and 1450 / 60 = 24.17 shows one decimal. 5999 gives "100,0 h" but 6000
    // gives "100 h", so the decimal is dropped by the unrounded value. The negative case is needed
    // for deadline deviations.
    const std::pair<std::optional<double>, const char*> faelle[] = {
        {45, "45 min"},   {125, "2 h 05"},  {120, "2 h"},       {1530, "25,5 h"}, {100000, "1.667 h"},
        {std::nullopt, "–"}, {59.5, "1 h"}, {0.4, "0 min"},     {-45, "-45 min"}, {1440, "24 h"},
        {1450, "24,2 h"}, {5999, "100,0 h"}, {6000, "100 h"},   {1439, "23 h 59"}};
    for (auto [minuten, text] : faelle) EXPECT_EQ(fmt_dauer(minuten), text) << minuten.value_or(-1);
}

TEST(FmtFaktor, OneDecimalBelowHundred) {
    EXPECT_EQ(fmt_faktor(3.5), "3,5x");
    // Ties go to the even digit: 12.25 becomes 12,2 here, and 1234.5 becomes 1.234 below, where
    // the decimal is dropped from 100 on.
    EXPECT_EQ(fmt_faktor(12.25), "12,2x");
    EXPECT_EQ(fmt_faktor(1234.5), "1.234x");
    EXPECT_EQ(fmt_faktor(100), "100x");
}

TEST(Texte, DefaultSaltIsASetting) {
    ::unsetenv("TARVIK_SLA_SALZ");
    // The variable is cleared before this check and again at the end, because the environment
    // belongs to the whole process and a leftover value would change the pseudonyms other tests
    // expect.
    EXPECT_EQ(standard_salz(), "wabu37");
    ::setenv("TARVIK_SLA_SALZ", "", 1);
    // A variable that is set but empty counts as not set.
    EXPECT_EQ(standard_salz(), "wabu37");
    ::setenv("TARVIK_SLA_SALZ", "eigenes-salz", 1);
    EXPECT_EQ(standard_salz(), "eigenes-salz");
    ::unsetenv("TARVIK_SLA_SALZ");
}

TEST(Texte, PseudonymAndUnit) {
    // Fixed results pin the derivation from id and salt: if it changed, the same person would
    // appear under a new pseudonym in later reports. The second case covers non-ASCII characters
    // in both inputs.
    EXPECT_EQ(pseudonym("user-1", "wabu37"), "P-602101");
    EXPECT_EQ(pseudonym("Müller", "inst-ä"), "P-09F2DD");
    EXPECT_EQ(einheit_text(4, 20), "4 Stunden");
    EXPECT_EQ(einheit_text(30, 10), "30 Minuten");
    // An unknown unit is shown as its bare number here, whereas the evaluation refuses a service
    // level with such a unit (see InputErrorsTravelUp).
    EXPECT_EQ(einheit_text(2, 40), "2 40");
}

TEST(ParseTs, CutsZoneAndFractionsInsteadOfApplyingThem) {
    EXPECT_EQ(core::iso_text(ts("2026-01-31T10:00:00Z")), "2026-01-31T10:00:00");
    // The offset is dropped rather than applied: 10:00 at +02:00 stays 10:00 and does not become
    // 08:00.
    EXPECT_EQ(core::iso_text(ts("2026-01-31T10:00:00.123+02:00")), "2026-01-31T10:00:00");
    EXPECT_EQ(core::iso_text(ts("2026-01-31")), "2026-01-31T00:00:00");
    EXPECT_EQ(core::iso_text(ts("2026-01-31T10:05")), "2026-01-31T10:05:00");
    // Empty text and null mean "no time given" and yield an empty optional; text that is present
    // but unreadable throws instead, so a damaged date is not mistaken for a missing one.
    EXPECT_FALSE(parse_ts(json::value("")));
    EXPECT_FALSE(parse_ts(json::value(nullptr)));
    EXPECT_THROW(parse_ts(json::value("31.01.2026")), core::WertFehler);
    // The form is right but the day does not exist, so the calendar is checked as well as the
    // pattern.
    EXPECT_THROW(parse_ts(json::value("2026-02-30T10:00:00")), core::WertFehler);
}

TEST(Analyze, MeasuresReactionAndSolutionInServiceTime) {
    Inventar i;
    // Friday 16:30, accepted Monday 08:20: 30 + 20 service minutes. Closed Monday 15:00.
    auto& t = i.ticket("2026-03-06T16:30:00", "2026-03-09T15:00:00");
    t["AcceptedDate"] = "2026-03-09T08:20:00";
    t["ReactionPoint"] = "2026-03-09T08:30:00";
    t["SolutionPoint"] = "2026-03-09T15:30:00";
    t["ReactionTimeEscalated"] = false;
    t["SolutionTimeEscalated"] = false;
    const Result r = auswerten(i);
    ASSERT_EQ(r.tickets.size(), 1u);
    const auto& e = r.tickets[0];
    EXPECT_EQ(e.nummer, "INC-1");
    EXPECT_EQ(e.sla, "Standard");
    EXPECT_EQ(e.monat, "2026-03");
    EXPECT_EQ(e.profil, "Büro");
    // Target 60 minutes: 30 are used up on Friday until 17:00, the remaining 30 run from Monday
    // 08:00 to 08:30. The weekend adds nothing.
    EXPECT_EQ(e.reaktion.frist, "2026-03-09T08:30");
    EXPECT_EQ(e.reaktion.zeitpunkt, "2026-03-09T08:20");
    EXPECT_EQ(e.reaktion.ist_min, 50.0);
    EXPECT_EQ(e.reaktion.status, Status::eingehalten);
    // 50 of 60 minutes is 0.833, rounded to two decimals.
    EXPECT_EQ(e.reaktion.faktor, 0.83);
    EXPECT_EQ(e.reaktion.m42_abweichung_min, 0.0);
    // Target 480 minutes: 30 on Friday leave 450, which from Monday 08:00 end at 15:30. Closing at
    // 15:00 has used 30 + 420 = 450 of them.
    EXPECT_EQ(e.loesung.frist, "2026-03-09T15:30");
    EXPECT_EQ(e.loesung.status, Status::eingehalten);
    EXPECT_EQ(e.loesung.ist_min, 450.0);
    EXPECT_EQ(e.loesung.ziel_min, 480.0);
    EXPECT_TRUE(e.m42_abweichungen().empty());
    EXPECT_TRUE(e.hinweise.empty());
}

TEST(Analyze, ReactionCandidates) {
    Inventar i;
    // Journal reaction and acceptance before creation are ignored; closing counts as reaction.
    auto& a = i.ticket("2026-03-02T09:00:00", "2026-03-02T11:00:00");
    a["AcceptedDate"] = "2026-03-02T08:00:00";
    i.eintrag(1, "2026-03-02T08:30:00", 7);
    // The earliest of journal reaction, acceptance and closing wins; non-reaction actions don't count.
    auto& b = i.ticket("2026-03-02T09:00:00", "2026-03-02T12:00:00");
    b["AcceptedDate"] = "2026-03-02T09:40:00";
    // Action 29 comes first but is no reaction, so the journal entry at 09:30 decides, ahead of
    // the acceptance at 09:40.
    i.eintrag(2, "2026-03-02T09:10:00", 29);
    i.eintrag(2, "2026-03-02T09:30:00", 11);
    // An open ticket without any reaction past its deadline: overdue, no instant.
    i.ticket("2026-03-02T09:00:00");
    const Result r = auswerten(i);
    ASSERT_EQ(r.tickets.size(), 3u);
    // The acceptance at 08:00 and the journal entry at 08:30 precede the creation at 09:00, which
    // leaves the closing at 11:00: 120 minutes against a target of 60.
    EXPECT_EQ(r.tickets[0].reaktion.zeitpunkt, "2026-03-02T11:00");
    EXPECT_EQ(r.tickets[0].reaktion.status, Status::verletzt);
    EXPECT_EQ(r.tickets[1].reaktion.zeitpunkt, "2026-03-02T09:30");
    EXPECT_FALSE(r.tickets[2].reaktion.zeitpunkt);
    EXPECT_EQ(r.tickets[2].reaktion.status, Status::verletzt);
    // Overdue counts as measured and violated but has no time in the median.
    EXPECT_EQ(r.gesamt.reaktion.gemessen, 3);
    EXPECT_EQ(r.gesamt.reaktion.offen_ueberfaellig, 1);
    EXPECT_EQ(r.gesamt.reaktion.median_min, 75.0);   // (120 + 30) / 2
    // The 90th percentile of 30 and 120 is one of the measured values; interpolating between them
    // would give 111.
    EXPECT_EQ(r.gesamt.reaktion.p90_min, 120.0);
    // The open ticket's 8 hours from Monday 09:00 ended at 17:00 that day, long before the
    // reference instant, while the two closed tickets were solved in time.
    EXPECT_EQ(r.gesamt.loesung.offen_ueberfaellig, 1);
}

TEST(Analyze, ToleranceIsInclusiveForComplianceAndMatrix42) {
    Inventar i;
    auto& a = i.ticket("2026-03-02T09:00:00", "2026-03-02T12:00:00");
    a["AcceptedDate"] = "2026-03-02T10:02:00";          // deadline 10:00 + 2 min
    a["ReactionPoint"] = "2026-03-02T10:02:00";         // exactly the tolerance
    auto& b = i.ticket("2026-03-02T09:00:00", "2026-03-02T12:00:00");
    // One second beyond the tolerance is enough for a violation, so the comparison must not run on
    // times cut to the minute.
    b["AcceptedDate"] = "2026-03-02T10:02:01";
    b["ReactionPoint"] = "2026-03-02T12:05:00";         // 125 min later
    // Deviations from Matrix42 are calendar time. From Monday 17:00 to Tuesday 08:15 is 15 h 15,
    // though just 15 of those minutes are service time.
    b["SolutionPoint"] = "2026-03-03T08:15:00";         // 15 h 15 after the own deadline
    auto& c = i.ticket("2026-03-02T09:00:00", "2026-03-02T12:00:00");
    c["ReactionPoint"] = "2026-03-02T09:15:00";         // 45 min earlier
    c["SolutionPoint"] = "2026-03-02T17:02:30";         // 2.5 min: outside the tolerance, below 1 h
    // With no acceptance and no journal entry the closing is the reaction, 180 minutes against a
    // target of 60. Matrix42 reporting no escalation contradicts that, which adds a deviation of
    // its own beside the two deadlines.
    c["ReactionTimeEscalated"] = false;                 // reaction at closing, 12:00: violated
    const Result r = auswerten(i);
    EXPECT_EQ(r.tickets[0].reaktion.status, Status::eingehalten);
    // The deadlines differ by 2 minutes, yet the stored deviation is 0: a difference within the
    // tolerance is levelled out, not just left out of the texts.
    EXPECT_EQ(r.tickets[0].reaktion.m42_abweichung_min, 0.0);
    EXPECT_TRUE(r.tickets[0].m42_abweichungen().empty());
    EXPECT_EQ(r.tickets[1].reaktion.status, Status::verletzt);
    // 8 h solution from Monday 09:00 ends Monday 17:00.
    EXPECT_EQ(r.tickets[1].loesung.frist, "2026-03-02T17:00");
    EXPECT_EQ(r.tickets[1].m42_abweichungen(),
              (std::vector<std::string>{"Reaktionsfrist +2 h 05", "Lösungsfrist +15 h 15"}));
    // The 2.5 minutes are reported because the unrounded value exceeds the tolerance, although the
    // text rounds them to "+2 min".
    EXPECT_EQ(r.tickets[2].m42_abweichungen(),
              (std::vector<std::string>{"Reaktionsfrist -45 min", "Reaktion: Matrix42 nicht eskaliert, Rechnung verletzt",
                                        "Lösungsfrist +2 min"}));
    // Counts tickets, not deviations: the second and third ticket hold five entries between them.
    EXPECT_EQ(r.gesamt.m42_abweichend, 2);
}

TEST(Analyze, SkippedTicketsAndNotes) {
    Inventar i;
    i.ticket(nullptr);                                       // no creation date: counted, no note
    i.ticket("2026-02-28T23:59:59");                         // before von
    i.ticket("2026-03-31T23:59:00");                         // on bis: evaluated
    i.ticket("2026-04-01T00:00:00");                         // after bis
    i.ticket("2026-03-03T09:00:00")["Priority"] = 1;         // no level for prio 1
    // The inventory has no level for an incident of priority 3, so the one stored under type 0,
    // valid for all ticket types, is taken and the ticket gets a note saying so.
    auto& fallback = i.ticket("2026-03-03T09:00:00");        // type fallback for prio 3
    fallback["Priority"] = 3;
    auto& typ0 = i.ticket("2026-03-03T09:00:00");            // own type 0: no note
    typ0["Priority"] = 3;
    // This type name leads straight to type 0, so the same level is a direct match and no fallback
    // needs reporting.
    typ0["TypeName"] = "Unbekannt";
    // This number is taken from the inventory's statistics; none of the tickets built here lacks
    // an SLA, so it cannot come from counting them.
    i.inv["stats"] = json::array{json::object{{"InPeriodWithoutSla", 12}}};
    // Both ends of the period are whole days that belong to it, so 23:59 on the last day is
    // evaluated and midnight after it is not.
    const Result r = auswerten(i, "2026-04-02T12:00:00", standard_einstellungen(),
                               core::datum_lesen("2026-03-01"), core::datum_lesen("2026-03-31"));
    ASSERT_EQ(r.tickets.size(), 3u);
    EXPECT_EQ(r.tickets[0].erfasst, "2026-03-31T23:59");
    EXPECT_EQ(r.tickets[1].hinweise, std::vector<std::string>{"Service Level 'Alle Tickettypen' verwendet"});
    EXPECT_TRUE(r.tickets[2].hinweise.empty());
    // The fallback level states its target as 1 hour, which is converted to minutes.
    EXPECT_EQ(r.tickets[1].reaktion.ziel_min, 60.0);
    EXPECT_EQ(r.tickets[1].loesung.ziel_min, 540.0);         // one service day
    ASSERT_EQ(r.data_notes.size(), 5u);
    // The notes come in a fixed order: tickets without SLA, without service level, outside the
    // period, then the profiles and finally the rule for the reaction. The ticket without a
    // creation date shows up in none of them.
    EXPECT_EQ(r.data_notes[0], "12 Tickets im Zeitraum ohne SLA - nicht ausgewertet.");
    EXPECT_EQ(r.data_notes[1], "1 Tickets: kein Service Level für Tickettyp/Priorität im SLA.");
    EXPECT_EQ(r.data_notes[2], "2 Tickets außerhalb des gewählten Zeitraums.");
    EXPECT_EQ(r.data_notes[3], "Profil Büro: Zeitzone UTC+0 (Sommerzeit keine), 0 Feiertage.");
    EXPECT_EQ(r.data_notes[4],
              "Reaktion = erste Bearbeiteraktion im Journal (An Benutzer weiterleiten, An Rolle mit OLA "
              "weiterleiten, An Rolle weiterleiten, Annehmen, Automatisch schließen, Automatisch schließen, "
              "Bearbeiten/Übernehmen, E-Mail senden, Lösen, Mit OLA weiterleiten, Pausieren, Schließen, "
              "Schließen ohne Fehlertyp) oder Annahmedatum, wie Matrix42. Pausen verlängern beide Fristen.");
    // The tolerance and the outlier factor are those of the default settings, while the period is
    // repeated as it was passed in.
    EXPECT_EQ(r.parameter.to_dict(),
              json::parse(R"({"toleranz_minuten": 2, "ausreisser_faktor": 3.0, "pseudonym": false,
                              "von": "2026-03-01", "bis": "2026-03-31"})").as_object());
}

TEST(Analyze, ProfilesFromInventoryWithZonesAndHolidays) {
    Inventar i;
    i.inv["profiles"].as_array().push_back(json::object{
        {"Id", "P-2"}, {"Name", "New York"}, {"TimeZoneName", "(UTC-05:00) Eastern Time (US & Canada)"},
        {"ApplyRegionalHolidays", true}, {"Country", "US"}});
    // Its one service time lacks a start and is dropped, which leaves the profile without hours.
    // Such a profile is left out, as no deadline could ever be reached in it.
    i.inv["profiles"].as_array().push_back(json::object{
        {"Id", "P-3"}, {"Name", "Leer"}, {"TimeZoneName", nullptr}, {"ApplyRegionalHolidays", true}, {"Country", "US"}});
    i.inv["service_times"].as_array().push_back(
        json::object{{"ProfileId", "P-2"}, {"WeekDayNumber", 0}, {"StartTime", 600}, {"EndTime", 720}});
    i.inv["service_times"].as_array().push_back(
        json::object{{"ProfileId", "P-3"}, {"WeekDayNumber", 1}, {"StartTime", nullptr}, {"EndTime", 720}});
    // For the US profile the first entry counts three days, both ends included, and the second
    // counts one because a missing end means a single day. The third is switched off for
    // escalation and the fourth belongs to another country. An entry without the escalation flag
    // counts as switched on.
    i.inv["holidays"] = json::parse(R"([
        {"DateFrom": "2025-12-24T00:00:00Z", "DateTo": "2025-12-26T00:00:00Z", "Country": "US"},
        {"DateFrom": "2025-07-04", "DateTo": null, "Country": "US", "UseInEscalation": 1},
        {"DateFrom": "2025-11-27", "DateTo": null, "Country": "US", "UseInEscalation": false},
        {"DateFrom": "2025-01-01", "DateTo": null, "Country": "DE"}])");
    json::object e = standard_einstellungen();
    // Overrides are looked up by profile name and replace the zone stored in the inventory, here
    // UTC by UTC+1 with European summer time.
    e["zeitzonen"] = json::parse(R"({"Büro": {"offset_minuten": 60, "sommerzeit": "EU"}})");
    Feiertage extra;
    extra.alle = {core::datum_lesen("2026-01-01")};
    extra.profile["New York"] = {core::datum_lesen("2026-07-03")};
    const Profile p = baue_profile(i.fertig(), Settings(json::value(e)), &extra);
    ASSERT_EQ(p.alle().size(), 2u);   // "Leer" has no weekly hours
    const Profil* ny = p.finden("p-2");
    ASSERT_TRUE(ny);
    // Offset in minutes, -5 * 60. Both it and the summer time rule below are derived from the
    // profile's zone name, as there is no override for New York.
    EXPECT_EQ(ny->zeitzone().offset, -300);
    EXPECT_EQ(ny->zeitzone().sommerzeit, "US");
    EXPECT_EQ(ny->feiertage().size(), 6u);   // 3 + 1 stored, 1 for all, 1 for the profile
    ASSERT_EQ(ny->woche().at(6).size(), 1u);   // Matrix42's Sunday 0 is the calendar's 6
    const Profil* buero = p.finden("p-1");
    EXPECT_EQ(buero->zeitzone().offset, 60);
    // The stored German holiday does not apply, but the extra day given for all profiles does: the
    // switch governs the regional calendar alone.
    EXPECT_EQ(buero->feiertage().size(), 1u);   // regional holidays off

    // With empty counters and no statistics in the inventory there is nothing to say about
    // tickets, so the profile notes move up to the front.
    const auto notes = data_notes(i.fertig(), Settings(json::value(e)), p, Zaehler{});
    EXPECT_EQ(notes[0], "Profil Büro: Zeitzone UTC+1 (Sommerzeit EU), 1 Feiertage.");
    EXPECT_EQ(notes[1], "Profil New York: Zeitzone UTC-5 (Sommerzeit US), 6 Feiertage.");
}

// A zone override further than a day from UTC is refused; 4294967356 would wrap to 60 as an int.
TEST(Analyze, RefusesAZoneOffsetBeyondADay) {
    // Both limits are themselves allowed, and the cases one minute beyond them are refused. The
    // offset is held as long long so that the last value reaches the settings whole.
    const std::pair<long long, bool> faelle[] = {
        {1440, true}, {-1440, true}, {-720, true}, {1441, false}, {-1441, false}, {4294967356LL, false}};
    for (auto [offset, gilt] : faelle) {
        Inventar i;
        i.ticket("2026-03-02T09:00:00", "2026-03-02T10:20:00");
        json::object e = standard_einstellungen();
        json::object zone{{"offset_minuten", offset}};
        // The override needs the profile's name as its key. emplace_object replaces whatever the
        // defaults hold there, so the offset under test is the one override left.
        for (const auto& v : i.inv["profiles"].as_array())
            e["zeitzonen"].emplace_object()[std::string(v.as_object().at("Name").as_string())] = zone;
        // The message, not merely the type, is compared, so that an unrelated value error cannot
        // pass for the refusal. KEIN_FEHLER is the text expected when nothing was thrown.
        const std::string fehler = testhilfe::fehlertext<core::WertFehler>(
            [&] { baue_profile(i.fertig(), Settings(json::value(e)), nullptr); });
        if (gilt)
            EXPECT_EQ(fehler, testhilfe::KEIN_FEHLER) << offset;
        else
            EXPECT_NE(fehler.find("liegt ausserhalb eines Tages (-1440 bis 1440): " + std::to_string(offset)),
                      std::string::npos) << fehler;
    }
}

TEST(Analyze, PausesExtendDeadlinesAndAreDeducted) {
    Inventar i;
    // Paused 09:10-09:40 by action 5, ended by 29. The pause action is itself a reaction action.
    i.ticket("2026-03-02T09:00:00", "2026-03-02T10:20:00");
    i.eintrag(1, "2026-03-02T09:10:00", 5);
    // If this entry restarted the pause, 20 minutes would be left instead of the 30 expected
    // below.
    i.eintrag(1, "2026-03-02T09:20:00", 5);   // repeated pause action is ignored
    // Action 29 ends a pause although it does not count as a reaction; the two sets of actions are
    // separate.
    i.eintrag(1, "2026-03-02T09:40:00", 29);
    i.eintrag(1, "2026-03-02T10:20:00", 7);
    // A pause that is never ended runs to the closing instant.
    i.ticket("2026-03-02T09:00:00", "2026-03-02T13:00:00");
    i.eintrag(2, "2026-03-02T11:00:00", 5);
    // An end action at the same instant as the pause action gives no pause.
    i.ticket("2026-03-02T09:00:00", "2026-03-02T13:00:00");
    i.eintrag(3, "2026-03-02T11:00:00", 5);
    i.eintrag(3, "2026-03-02T11:00:00", 7);
    // Open ticket: the pause runs to the reference instant.
    i.ticket("2026-03-02T09:00:00");
    i.eintrag(4, "2026-03-02T09:30:00", 5);
    // The reference instant is exactly 24 hours after the pause of the fourth ticket began, which
    // gives the 1440 minutes below.
    const Result r = auswerten(i, "2026-03-03T09:30:00");
    EXPECT_EQ(r.tickets[0].pausen_min, 30.0);
    // The deadline of 10:00 moves by the 30 minutes of the pause.
    EXPECT_EQ(r.tickets[0].reaktion.frist, "2026-03-02T10:30");
    EXPECT_EQ(r.tickets[0].reaktion.zeitpunkt, "2026-03-02T09:10");
    EXPECT_EQ(r.tickets[0].reaktion.ist_min, 10.0);
    // 09:00 to 10:20 is 80 minutes, less 30 for the pause.
    EXPECT_EQ(r.tickets[0].loesung.ist_min, 50.0);
    EXPECT_EQ(r.tickets[1].pausen_min, 120.0);
    // Of the 240 minutes until closing, 120 belong to the unended pause.
    EXPECT_EQ(r.tickets[1].loesung.ist_min, 120.0);
    EXPECT_EQ(r.tickets[2].pausen_min, 0.0);
    EXPECT_EQ(r.tickets[3].pausen_min, 1440.0);          // calendar time
    // From 09:00 until the pause at 09:30. The paused time is left out, although part of it falls
    // into service hours on both days.
    EXPECT_EQ(r.tickets[3].loesung.ist_min, 30.0);       // service time outside the pause
    EXPECT_EQ(r.tickets[3].loesung.status, Status::offen);
    EXPECT_FALSE(r.tickets[3].loesung.zeitpunkt);
}

// Tickets of one service/priority with given reactions; solutions all in time.
Inventar mit_reaktionen(int gut, int schlecht) {
    Inventar i;
    for (int k = 0; k < gut + schlecht; ++k) {
        auto& t = i.ticket("2026-03-02T09:00:00", "2026-03-02T12:00:00");
        // The target is 60 minutes: 30 is in time, 120 is late. The late ones reach factor 2,
        // below the outlier factor of 3, so they change the rate without adding outliers to the
        // reasoning.
        t["AcceptedDate"] = k < gut ? "2026-03-02T09:30:00" : "2026-03-02T11:00:00";
    }
    return i;
}

TEST(Ampel, MinimumMeasuredAndInclusiveThresholds) {
    // Number in time, number late, colour. Two measured tickets are too few for a colour, three
    // are enough. 19 of 20 is 95 % and still green, 4 of 5 is 80 % and still yellow, 3 of 4 is 75
    // % and red. The solutions are all in time, so the weaker of the two rates sets the colour.
    const std::tuple<int, int, Ampel> faelle[] = {
        {2, 0, Ampel::grau}, {3, 0, Ampel::gruen}, {19, 1, Ampel::gruen}, {4, 1, Ampel::gelb}, {3, 1, Ampel::rot}};
    for (auto [gut, schlecht, farbe] : faelle) {
        const Result r = auswerten(mit_reaktionen(gut, schlecht));
        ASSERT_EQ(r.befunde.size(), 1u);
        EXPECT_EQ(r.befunde[0].ampel, farbe) << gut << "/" << schlecht;
    }
}

TEST(Befunde, ReasoningWithQuotesTeamsAndOutliers) {
    // 101 of 109 in time: 92.7 % shown as 93 %.
    Result r = auswerten(mit_reaktionen(101, 8));
    ASSERT_EQ(r.befunde.size(), 1u);
    const Befund& b = r.befunde[0];
    // The rate is stored with one decimal; 101 / 109 is 92.66 %.
    EXPECT_EQ(b.reaktion.quote, 92.7);
    EXPECT_EQ(b.titel, "Mail · Prio Mittel");
    EXPECT_EQ(b.bereich, "SLA-Einhaltung / Standard");
    EXPECT_EQ(b.ampel, Ampel::gelb);
    // The parts of the reasoning are separated by " · ", so cutting at the first one leaves the
    // sentence on the reaction.
    EXPECT_EQ(b.begruendung.substr(0, b.begruendung.find(" · ")),
              "Reaktion 101/109 eingehalten (93 %), Median 30 min (Ziel 1 h)");
    EXPECT_EQ(b.empfehlung, "Reaktionszeit beobachten, Ausreißer mit dem Team prüfen");

    // 37 of 40: exactly 92.5 % shown as 92 %.
    r = auswerten(mit_reaktionen(37, 3));
    // 92.5 lies exactly between two whole numbers and goes to the even one, 92, whereas 92.7 above
    // becomes 93.
    EXPECT_EQ(r.befunde[0].reaktion.quote, 92.5);
    EXPECT_NE(r.befunde[0].begruendung.find("Reaktion 37/40 eingehalten (92 %)"), std::string::npos);
}

TEST(Befunde, TeamsAreCutAfterFourAndOutliersAfterThree) {
    Inventar i;
    // Deliberately unsorted, so that the alphabetical list expected below cannot arise from the
    // order of the tickets.
    const char* teams[] = {"E", "A", "C", "B", "D", "F"};
    for (int k = 0; k < 40; ++k) {
        // Reactions 3,5 h after creation: factor 3.5, all outliers.
        auto& t = i.ticket("2026-03-02T09:00:00", "2026-03-02T16:00:00");
        t["AcceptedDate"] = "2026-03-02T12:30:00";
        t["Team"] = teams[k % 6];
    }
    auto& langsam = i.ticket("2026-03-02T09:00:00", "2026-03-02T16:00:00");
    langsam["AcceptedDate"] = "2026-03-02T15:00:00";   // factor 6.0
    langsam["Team"] = "A";
    const Result r = auswerten(i);
    // All 41 tickets exceed the outlier factor, but the list ends after 25. INC-41 leads with 360
    // / 60 = 6.0, so the other 24 places go to INC-1 to INC-24.
    ASSERT_EQ(r.ausreisser.size(), 25u);
    EXPECT_EQ(r.ausreisser[0].ticket, "INC-41");
    EXPECT_EQ(r.ausreisser[0].faktor, 6.0);
    EXPECT_EQ(r.ausreisser[1].ticket, "INC-1");         // equal factors keep ticket order
    EXPECT_EQ(r.ausreisser[24].ticket, "INC-24");
    EXPECT_EQ(r.ausreisser[1].ist_min, 210.0);
    const std::string& begr = r.befunde[0].begruendung;
    // Of six teams four are named and "+2" stands for the rest. Names decide the order, not ticket
    // counts: D has 6 tickets and still comes before E with 7, which is cut. The outliers stop
    // after three without such a remainder.
    EXPECT_NE(begr.find(" · Teams: A, B, C, D +2 · Ausreißer: INC-41 (6,0x Reaktion), INC-1 (3,5x Reaktion), "
                        "INC-2 (3,5x Reaktion)"),
              std::string::npos)
        << begr;
    EXPECT_EQ(r.befunde[0].empfehlung, "Reaktionszeit verletzt: Zuweisung, Pausen und SLA-Ziel mit dem Team klären");
}

TEST(Befunde, OrderAndObjects) {
    Inventar i;
    // A late ticket reacts after 150 minutes, factor 2.5, which violates the target without making
    // it an outlier.
    auto add = [&](const char* service, int prio, bool puenktlich) {
        auto& t = i.ticket("2026-03-02T09:00:00", "2026-03-02T12:00:00");
        t["Service"] = service;
        t["Priority"] = prio;
        t["AcceptedDate"] = puenktlich ? "2026-03-02T09:30:00" : "2026-03-02T11:30:00";
    };
    // "zeta" is created first and "Alpha" second, so the expected order has to come from the
    // sorting.
    for (int k = 0; k < 3; ++k) add("zeta", 2, true);
    for (int k = 0; k < 3; ++k) add("Alpha", 2, false);
    // An empty service and one of blanks both count as no service. Their different priorities keep
    // them apart as two findings of one ticket each, too few for a colour.
    add("", 3, true);
    add("  ", 2, true);
    const Result r = auswerten(i);
    ASSERT_EQ(r.befunde.size(), 4u);
    // Red comes first, then grey, and green last, so findings without enough data stand ahead of
    // those that need no action.
    EXPECT_EQ(r.befunde[0].titel, "Alpha · Prio Mittel");
    EXPECT_EQ(r.befunde[0].ampel, Ampel::rot);
    // grey ones: ordered by ticket count, then title.
    EXPECT_EQ(r.befunde[1].titel, "ohne Service · Standard · Prio Hoch");
    // With no service to name, the SLA joins the object, which keeps such findings of different
    // SLAs apart.
    EXPECT_EQ(r.befunde[1].objekt, "ohne Service · Standard");
    EXPECT_EQ(r.befunde[2].titel, "ohne Service · Standard · Prio Mittel");
    EXPECT_EQ(r.befunde[3].ampel, Ampel::gruen);
    EXPECT_EQ(r.befunde[3].empfehlung, "Keine Maßnahme nötig");
    EXPECT_EQ(r.befunde[1].empfehlung, "Zu wenige gemessene Tickets - Zeitraum erweitern");
    // All four colours are listed in a fixed order, including those with a count of zero.
    EXPECT_EQ(r.severity_counts(),
              (std::vector<std::pair<Ampel, std::int64_t>>{{Ampel::rot, 1}, {Ampel::gelb, 0}, {Ampel::gruen, 1}, {Ampel::grau, 2}}));

    const auto* service = r.dimension("service");
    ASSERT_TRUE(service);
    ASSERT_EQ(service->size(), 3u);   // by ticket count, then key
    EXPECT_EQ((*service)[0].schluessel, "Alpha");
    EXPECT_EQ((*service)[1].schluessel, "zeta");
    // Groups ignore the priority, so both tickets without a service fall into one row here. Its
    // key carries brackets, unlike the text used in the findings.
    EXPECT_EQ((*service)[2].schluessel, "(ohne Service)");
    EXPECT_EQ((*service)[2].tickets, 2);
    const auto* prio = r.dimension("prioritaet");
    EXPECT_EQ((*prio)[0].schluessel, "2 Mittel");
    EXPECT_EQ((*prio)[1].schluessel, "3 Hoch");
    // The dimension for persons is absent, not empty, when the evaluation runs without them.
    EXPECT_FALSE(r.dimension("person"));
}

TEST(Result, WithoutTicketsAndDictShape) {
    Inventar leer;
    Result r = auswerten(leer);
    EXPECT_EQ(r.gesamt.tickets, 0);
    // With nothing measured the rate has no value; 0 % would read as if all tickets had failed.
    EXPECT_FALSE(r.gesamt.reaktion.quote);
    EXPECT_TRUE(r.befunde.empty());
    const json::object d = r.to_dict();
    // The JSON object keeps its keys in the order of insertion, so this comparison pins the order
    // in the written file as well as the names.
    std::vector<std::string> schluessel;
    for (const auto& kv : d) schluessel.emplace_back(kv.key());
    EXPECT_EQ(schluessel, (std::vector<std::string>{"addon", "meta", "stichtag", "einstellungen", "gesamt", "befunde",
                                                    "gruppen", "ausreisser", "hinweise", "parameter", "tickets"}));
    EXPECT_EQ(core::json_text(d.at("gesamt")),
              R"({"tickets": 0, "reaktion": {"gemessen": 0, "eingehalten": 0, "verletzt": 0, "offen": 0, )"
              R"("offen_ueberfaellig": 0, "quote": null, "median_min": null, "p90_min": null, "ziel_median_min": null}, )"
              R"("loesung": {"gemessen": 0, "eingehalten": 0, "verletzt": 0, "offen": 0, "offen_ueberfaellig": 0, )"
              R"("quote": null, "median_min": null, "p90_min": null, "ziel_median_min": null}, "m42_abweichend": 0})");
    EXPECT_FALSE(r.to_dict(false).contains("tickets"));
    EXPECT_EQ(d.at("meta").at("customer"), "Müller & Söhne");
    // Instants are given to the minute in the result, without the seconds passed in.
    EXPECT_EQ(d.at("stichtag"), "2026-03-20T12:00");
    EXPECT_EQ(d.at("einstellungen"), "2026-10-17");
}

TEST(Result, TicketDictAndPersons) {
    Inventar i;
    auto& t = i.ticket("2026-03-02T09:00:00");
    t["ResponsibleId"] = "user-1";
    t["Team"] = nullptr;
    i.inv["meta"] = json::object{{"installation", json::object{{"id", ""}}}};   // empty id: default salt
    // Twenty minutes after creation both deadlines are still ahead, so the open ticket shows the
    // time used so far but no instant. The last argument switches persons on.
    const Result r = auswerten(i, "2026-03-02T09:20:00", standard_einstellungen(), {}, {}, true);
    ASSERT_TRUE(r.dimension("person"));
    // Same user id and same default salt as in PseudonymAndUnit, hence the same pseudonym. It
    // depends on the salt variable being unset while this test runs.
    EXPECT_EQ((*r.dimension("person"))[0].schluessel, "P-602101");
    // The factors are 20 / 60 = 0.33 and 20 / 480 = 0.04. The line with the team uses the raw
    // string delimiter x because its text contains a closing bracket followed by a quotation mark,
    // which would end a plain raw string early.
    EXPECT_EQ(core::json_text(r.to_dict().at("tickets").at(0)),
              R"({"nummer": "INC-1", "typ": "SPSActivityTypeIncident", "prioritaet": 2, "sla": "Standard", )"
              R"x("service": "Mail", "team": "(ohne Team)", "monat": "2026-03", "profil": "Büro", )x"
              R"("erfasst": "2026-03-02T09:00", "person": "P-602101", "pausen_min": 0.0, )"
              R"("reaktion": {"ziel_min": 60.0, "frist": "2026-03-02T10:00", "zeitpunkt": null, "ist_min": 20.0, )"
              R"("status": "offen", "faktor": 0.33, "m42_frist": null, "m42_abweichung_min": null, "m42_verletzt": null}, )"
              R"("loesung": {"ziel_min": 480.0, "frist": "2026-03-02T17:00", "zeitpunkt": null, "ist_min": 20.0, )"
              R"("status": "offen", "faktor": 0.04, "m42_frist": null, "m42_abweichung_min": null, "m42_verletzt": null}, )"
              R"("hinweise": [], "m42_abweichungen": []})");
}

TEST(Analyze, InputErrorsTravelUp) {
    struct Fall {
        const char* was;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*kaputt_machen)(Inventar&);
        bool schluessel_fehlt;   // else a WertFehler
        const char* meldung;     // nullptr: the kind alone is checked
    };
    const Fall faelle[] = {
        {"creation date", [](Inventar& i) { i.ticket("2026-03-02 kaputt"); }, false, nullptr},
        {"journal action",
         [](Inventar& i) {
             i.ticket("2026-03-02T09:00:00");
             i.eintrag(1, "2026-03-02T09:10:00", 7);
             i.journal[0].as_object()["Action"] = "sieben";
         },
         false, nullptr},
        {"time unit",
         [](Inventar& i) {
             i.inv["service_levels"].as_array()[0].as_object()["ReactionTimeUnit"] = 40;
             i.ticket("2026-03-02T09:00:00");
         },
         false, "Unbekannte Zeiteinheit 40"},
        {"ticket without id or number",
         [](Inventar& i) {
             // The emptied number is still a key that exists, so the error for a missing key comes
             // from the erased Id.
             auto& t = i.ticket("2026-03-02T09:00:00");
             t["TicketNumber"] = "";
             t.erase("Id");
         },
         true, nullptr},
        // Of several broken tickets, the first in ticket order is the one reported.
        {"several broken tickets",
         [](Inventar& i) {
             // Valid and broken tickets alternate, so the message shows which of the two broken
             // ones was reported.
             i.ticket("2026-03-02T09:00:00");
             i.ticket("2026-03-02 frueh");
             i.ticket("2026-03-03T09:00:00");
             i.ticket("2026-03-02 spaet");
         },
         false, "ungültige Zeitangabe: '2026-03-02 frueh'"},
    };
    for (const auto& f : faelle) {
        // A fresh inventory per case, as the damage done by one must not reach the next.
        Inventar i;
        f.kaputt_machen(i);
        if (f.schluessel_fehlt) {
            EXPECT_THROW(auswerten(i), core::SchluesselFehlt) << f.was;
        } else {
            EXPECT_THROW(auswerten(i), core::WertFehler) << f.was;
        }
        if (f.meldung) {
            // EXPECT_THROW does not hand out the exception, so the evaluation runs a second time
            // to compare the message.
            EXPECT_EQ(testhilfe::fehlertext<core::Fehler>([&] { auswerten(i); }), f.meldung) << f.was;
        }
    }
}

}  // namespace
}  // namespace sla
