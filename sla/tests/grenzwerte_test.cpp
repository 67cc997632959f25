// Inventory and holiday values at the edges of what the calendar can represent: they are read
// exactly or refused with the user's message, never wrapped, overflowed or expanded day by day.
// And outside texts on their way into the report files: no formula, no NUL, no invalid UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "sla/analyse/analyzer.h"
#include "sla/analyse/settings.h"
#include "sla/bericht/report.h"
#include "testhilfe/testhilfe.h"

namespace sla {
namespace {

namespace json = boost::json;

using testhilfe::quelltext;

Settings standard() {
    return Settings(core::json_datei_lesen(quelltext() / "sla/settings/default.json"));
}

template <typename F>
std::string fehlertext(F&& f) {
    try {
        f();
    } catch (const core::WertFehler& fehler) {
        return fehler.what();
    }
    return "(kein Fehler)";
}

// One UTC profile "Büro" with the given service-time row and holiday rows, one SLA whose
// reaction target is `reaktion` minutes, and one ticket created on Monday 2026-03-02.
json::object inventar(const json::value& wochentag, const json::value& start, const json::array& feiertage = {},
                      const json::value& reaktion = 60, const json::value& ende = 1440) {
    json::object inv = json::parse(R"({
      "meta": {"customer": "Kunde", "installation": {"id": "inst-1"}},
      "profiles": [{"Id": "P-1", "Name": "Büro", "TimeZoneName": "(UTC) Coordinated Universal Time",
                    "ApplyRegionalHolidays": true, "Country": "DE"}],
      "slas": [{"Id": "SLA-1", "Number": "S1", "Name": "Standard"}],
      "service_levels": [{"SlaId": "sla-1", "TicketType": 10, "Priority": 2, "ReactionTimeUnit": 10,
                          "SolutionTime": 8, "SolutionTimeUnit": 20, "ProfileId": "p-1"}],
      "tickets": [{"Id": "T-1", "TicketNumber": "INC-1", "TypeName": "SPSActivityTypeIncident", "Priority": 2,
                   "SlaId": "SLA-1", "CreatedDate": "2026-03-02T09:00:00", "ClosedDate": null,
                   "Service": "Mail", "Team": "Team A"}],
      "journal": []
    })").as_object();
    inv["service_levels"].as_array()[0].as_object()["ReactionTime"] = reaktion;
    json::array zeiten;
    for (int tag = 1; tag <= 5; ++tag)
        zeiten.push_back(json::object{{"ProfileId", "p-1"}, {"WeekDayNumber", tag}, {"StartTime", 480}, {"EndTime", 1020}});
    zeiten.push_back(json::object{{"ProfileId", "p-1"}, {"WeekDayNumber", wochentag}, {"StartTime", start}, {"EndTime", ende}});
    inv["service_times"] = zeiten;
    inv["holidays"] = feiertage;
    return inv;
}

TEST(Grenzwerte, WeekDayNumberIsTakenModuloSevenExactly) {
    // Matrix42 counts 0 = Sunday; the largest int64 is a multiple of 7 and so a Sunday too.
    const std::pair<json::value, int> faelle[] = {
        {json::value(std::int64_t(9223372036854775807)), 6}, {json::value(0), 6}, {json::value(-1), 5},
        {json::value("  13 "), 5}};
    for (const auto& [nummer, tag] : faelle) {
        const Profile p = baue_profile(inventar(nummer, 1000), standard(), nullptr);
        const Profil* buero = p.finden("p-1");
        ASSERT_TRUE(buero);
        EXPECT_EQ(buero->woche().at(tag).back(), std::make_pair(1000, 1440)) << core::json_text(nummer);
    }
}

TEST(Grenzwerte, AMinuteBeyondIntIsRefusedInsteadOfWrappingToAPlausibleOne) {
    // 2^32 + 1020 would become 1020 in an int.
    EXPECT_EQ(fehlertext([] { baue_profile(inventar(6, 480, {}, 60, std::int64_t(4294968316)), standard(), nullptr); }),
              "Servicezeitprofil 'Büro': Servicezeit 480 bis 2147483647 Minuten liegt nicht zwischen 0 und 1440.");
}

TEST(Grenzwerte, AReactionTargetBeyondTheHorizonIsTheHorizonError) {
    const json::value ziele[] = {std::int64_t(200000000000), std::int64_t(9223372036854775807), 2e11};
    for (const json::value& ziel : ziele)
        EXPECT_EQ(fehlertext([&] {
                      analyze(inventar(6, 1000, {}, ziel), standard(), core::iso_lesen("2026-03-20T12:00:00"),
                              nullptr, false, std::nullopt, std::nullopt);
                  }),
                  "Keine Servicezeit innerhalb von 3660 Tagen (Profil 'Büro').")
            << core::json_text(ziel);
}

TEST(Grenzwerte, StoredHolidayRangesOfTenThousandYearsStayRanges) {
    const json::array feiertage = {
        json::object{{"DateFrom", "0001-01-01T00:00:00"}, {"DateTo", "9999-12-31T00:00:00"}, {"Country", "DE"}},
        json::object{{"DateFrom", "0001-01-01T00:00:00"}, {"DateTo", "9999-12-31T00:00:00"}, {"Country", "DE"}},
        json::object{{"DateFrom", "2026-03-02T00:00:00"}, {"DateTo", "2026-03-01T00:00:00"}, {"Country", "DE"}}};
    const Profile p = baue_profile(inventar(6, 1000, feiertage), standard(), nullptr);
    const Profil* buero = p.finden("p-1");
    ASSERT_TRUE(buero);
    EXPECT_EQ(buero->feiertage().size(), 3652059);
    EXPECT_EQ(buero->feiertage().spannen().size(), 1u);
    EXPECT_FALSE(buero->ist_servicetag(core::datum_lesen("2026-03-02")));
}

TEST(Grenzwerte, HolidayFileRangesOfTenThousandYearsStayRanges) {
    const Feiertage f = lade_feiertage_json(quelltext() / "sla/tests/daten/grund/feiertage-lange-spannen.json");
    EXPECT_EQ(f.alle.size(), 3652059);
    EXPECT_EQ(f.alle.spannen().size(), 1u);
    EXPECT_EQ(f.profile.at("A"), f.alle);
    EXPECT_EQ(f.profile.at("B"), f.alle);   // two touching ranges are one
    EXPECT_TRUE(f.alle.contains(core::datum_lesen("0001-01-01")));
    EXPECT_TRUE(f.alle.contains(core::datum_lesen("9999-12-31")));
    const std::vector<std::string> zeilen =
        validate(quelltext() / "sla/settings/default.json",
                 quelltext() / "sla/tests/daten/grund/feiertage-lange-spannen.json");
    EXPECT_EQ(zeilen.front(), "Feiertage: 3652059 fuer alle Profile, 7304118 profilbezogen");
}

// A team named "=1+2" showed as 3 in a spreadsheet opened from sla-tickets.csv; a NUL in a
// service name and a customer name in a legacy code page reached the files as they were.
TEST(Grenzwerte, OutsideTextsReachTheFilesAsSafeText) {
    using namespace std::string_literals;
    json::object inv = inventar(6, 1000);
    json::object& ticket = inv["tickets"].as_array()[0].as_object();
    ticket["Team"] = "\t=1+2";
    ticket["Service"] = "Mail\0Server"s;
    const Result r = analyze(inv, standard(), core::iso_lesen("2026-03-20T12:00:00"), nullptr, false,
                             std::nullopt, std::nullopt);
    const std::string csv = tickets_csv_text(r);
    EXPECT_NE(csv.find(";'=1+2;"), std::string::npos) << csv;
    EXPECT_EQ(csv.find('\0'), std::string::npos);
    EXPECT_NE(csv.find(";MailServer;"), std::string::npos) << csv;
    const std::string html = html_text(r, "M\xFCller GmbH");
    EXPECT_TRUE(core::gueltiges_utf8(html));
    EXPECT_EQ(html.find('\0'), std::string::npos);
    EXPECT_NE(html.find("M\xEF\xBF\xBDller GmbH"), std::string::npos);
}

}  // namespace
}  // namespace sla
