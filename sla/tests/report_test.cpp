// The report files of an analysis result: the findings rows with their cut rule, the byte forms
// of the JSON and CSV files, and the parts of the HTML report that depend on the data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

#include "core/csv.h"
#include "core/datei.h"
#include "core/json.h"
#include "core/text.h"
#include "findings/befund.h"
#include "sla/analyse/analyzer.h"
#include "sla/bericht/report.h"
#include "testhilfe/testhilfe.h"

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// The UTF-8 byte order mark, which the expected CSV texts carry in front of their header.
const std::string BOM = "\xEF\xBB\xBF";

// Sets tickets and prioritaet as well, although the findings rows leave them out; the expected
// texts below would show it if they slipped in.
sla::Befund befund(std::string titel, sla::Ampel ampel) {
    sla::Befund b;
    b.titel = std::move(titel);
    b.objekt = "Büro-IT";
    b.prioritaet = 2;
    b.ampel = ampel;
    b.bereich = "SLA-Einhaltung / Gold";
    b.begruendung = "Reaktion 1/2 eingehalten (50 %)";
    b.empfehlung = "Keine Maßnahme nötig";
    b.tickets = 2;
    return b;
}

// The reaction values fit together: created at 07:00 with a target of 240 minutes gives the
// deadline 11:00, and a reaction at 08:00 is 60 minutes, a factor of 60/240 = 0.25. The solution
// is still open, so its instant and factor stay unset. Neither Matrix42 values nor a person are
// filled in; tests that need them add them.
sla::TicketErgebnis ticket(std::string nummer) {
    sla::TicketErgebnis t;
    t.nummer = std::move(nummer);
    t.typ = "SPSActivityTypeIncident";
    t.prioritaet = 2;
    t.sla = "Gold";
    t.service = "Büro-IT";
    t.team = "Service Desk";
    t.monat = "2026-01";
    t.profil = "Standard DE";
    t.erfasst = "2026-01-05T07:00";
    t.pausen_min = 12.5;
    t.reaktion.ziel_min = 240.0;
    t.reaktion.frist = "2026-01-05T11:00";
    t.reaktion.zeitpunkt = "2026-01-05T08:00";
    t.reaktion.ist_min = 60.0;
    t.reaktion.status = sla::Status::eingehalten;
    t.reaktion.faktor = 0.25;
    t.loesung.ziel_min = 1080.0;
    t.loesung.frist = "2026-01-07T07:00";
    t.loesung.ist_min = 30.0;
    t.loesung.status = sla::Status::offen;
    return t;
}

// The quote is passed in, not calculated, so a test can choose its rounding: 2 of 3 is given as
// 66.7. The violated count is derived from the other two. Without a quote the median stays unset
// too, which stands for a group with no measurement.
sla::Statistik statistik(std::int64_t gemessen, std::int64_t eingehalten, std::optional<double> quote) {
    sla::Statistik s;
    s.gemessen = gemessen;
    s.eingehalten = eingehalten;
    s.verletzt = gemessen - eingehalten;
    s.quote = quote;
    if (quote) s.median_min = 125.0;
    return s;
}

sla::Gruppenzeile zeile(std::string schluessel, sla::Statistik r, sla::Statistik l) {
    sla::Gruppenzeile g;
    g.schluessel = std::move(schluessel);
    // The ticket count is taken from the reaction's measured count. A row with no measured
    // reaction therefore has 0 tickets, even if its solution statistics hold some.
    g.tickets = r.gemessen;
    g.reaktion = r;
    g.loesung = l;
    return g;
}

std::size_t zaehle(const std::string& text, const std::string& teil) {
    std::size_t n = 0;
    // The search goes on one byte after the start of a hit, so overlapping hits count as well:
    // "aa" is found twice in "aaa".
    for (std::size_t i = text.find(teil); i != std::string::npos; i = text.find(teil, i + 1)) ++n;
    return n;
}

}  // namespace

TEST(ZeltaRow, CutsTrimsAndNamesTheColourInGerman) {
    std::string lang(300, 'x');
    sla::Befund b = befund(lang, sla::Ampel::gruen);
    b.bereich = "  SLA-Einhaltung / Gold \n";
    // A result file may hold any text as colour.
    json::object d = b.to_dict();
    // The entry is altered after to_dict because the enum cannot hold an unknown colour; a file
    // that was edited can.
    d["ampel"] = "purple";
    json::object z = sla::zelta_row(d);
    std::string titel(z.at("ZELTA_Titel").as_string());
    // The limit is counted in characters, not bytes. The cut title has 254 letters and the
    // ellipsis, 255 characters, but 257 bytes because the ellipsis takes three in UTF-8.
    EXPECT_EQ(core::laenge(titel), 255u);
    EXPECT_EQ(titel, std::string(254, 'x') + "…");
    EXPECT_EQ(z.at("ZELTA_Ampel"), "Grau");
    EXPECT_EQ(z.at("ZELTA_Bereich"), "SLA-Einhaltung / Gold");
    EXPECT_EQ(z.at("ZELTA_AddOn"), "SLA-Bericht");

    // Both spellings of grey are accepted. "Rot" is the German output name and no valid input, so
    // it falls back to "Grau" like an unknown colour.
    const std::pair<const char*, const char*> farben[] = {
        {"red", "Rot"}, {"yellow", "Gelb"}, {"green", "Grün"}, {"grey", "Grau"}, {"gray", "Grau"}, {"Rot", "Grau"}};
    for (auto [englisch, deutsch] : farben) {
        json::object d = befund("t", sla::Ampel::gruen).to_dict();
        d["ampel"] = englisch;
        EXPECT_EQ(sla::zelta_row(d).at("ZELTA_Ampel"), deutsch) << englisch;
    }
}

// The findings file is made from the findings themselves, a finding read back from results.json
// from its entry there: both give the row of the suite's own finding, cut once.
TEST(ZeltaRow, AFindingAndItsResultEntryGiveOneRow) {
    const sla::Ampel farben[] = {sla::Ampel::rot, sla::Ampel::gelb, sla::Ampel::grau, sla::Ampel::gruen};
    for (sla::Ampel ampel : farben) {
        // The leading blank and the 300 letters make one title need both trimming and cutting.
        sla::Befund b = befund(" " + std::string(300, 't'), ampel);
        b.begruendung = std::string(1001, 'g');
        // The rows are compared as serialized text, because comparing JSON objects ignores the
        // order of their members and the files depend on it.
        const std::string zeile = json::serialize(befunde::row(b));
        EXPECT_EQ(json::serialize(sla::zelta_row(b)), zeile) << befunde::schluessel(ampel);
        EXPECT_EQ(json::serialize(sla::zelta_row(b.to_dict())), zeile) << befunde::schluessel(ampel);
        EXPECT_EQ(sla::zelta_row(b).at("ZELTA_AddOn"), "SLA-Bericht");
    }
}

TEST(ReportFiles, BefundeFileIsOneCompactArray) {
    sla::Result r;
    r.befunde.push_back(befund("Büro-IT · Prio Mittel", sla::Ampel::rot));
    EXPECT_EQ(sla::befunde_text(r),
              "[{\"ZELTA_Titel\": \"Büro-IT · Prio Mittel\", \"ZELTA_AddOn\": \"SLA-Bericht\", "
              "\"ZELTA_Objekt\": \"Büro-IT\", \"ZELTA_Ampel\": \"Rot\", "
              "\"ZELTA_Bereich\": \"SLA-Einhaltung / Gold\", "
              "\"ZELTA_Begruendung\": \"Reaktion 1/2 eingehalten (50 %)\", "
              "\"ZELTA_Empfehlung\": \"Keine Maßnahme nötig\"}]");
    // No findings must still give a valid JSON array, not an empty text.
    EXPECT_EQ(sla::befunde_text(sla::Result()), "[]");
}

TEST(ReportFiles, LongTitleIsCutOnlyInTheFindingsFiles) {
    // The closing Z is the 300th character and lies beyond the cut, so a search for the whole
    // title succeeds only where nothing was cut.
    std::string lang = std::string(299, 'a') + "Z";
    sla::Result r;
    r.befunde.push_back(befund(lang, sla::Ampel::gruen));
    std::string gekuerzt = std::string(254, 'a') + "…";

    std::string befunde = sla::befunde_text(r);
    // The quotes are part of the search, so the shortened title has to be the complete JSON string
    // and not a piece of a longer one.
    EXPECT_NE(befunde.find("\"" + gekuerzt + "\""), std::string::npos);
    EXPECT_EQ(befunde.find(lang), std::string::npos);
    EXPECT_EQ(sla::befunde_csv_text(r),
              BOM + "AddOn;Titel;Objekt;Ampel;Bereich;Begruendung;Empfehlung\r\n"
                    "SLA-Bericht;" + gekuerzt + ";Büro-IT;Grün;SLA-Einhaltung / Gold;"
                    "Reaktion 1/2 eingehalten (50 %);Keine Maßnahme nötig\r\n");
    // The HTML report and results.json keep the whole title; the 255 character limit belongs to
    // the findings files.
    EXPECT_NE(sla::html_text(r).find(lang), std::string::npos);

    const testhilfe::TempOrdner ordner("sla-report");
    sla::write_json(r, ordner / "results.json");
    std::string results = core::datei_lesen(ordner / "results.json");
    EXPECT_NE(results.find("\"titel\": \"" + lang + "\""), std::string::npos);
}

// A text as the platform's text files have it (results.json and the HTML report).
std::string plattform(std::string_view text) { return core::PLATTFORM_CRLF ? core::mit_crlf(text) : std::string(text); }

TEST(ReportFiles, ResultsJsonIsIndentedByTwoWithDoubles) {
    sla::Result r;
    r.stichtag = "2026-01-31T23:59";
    r.settings_version = "2026-10-17";
    r.tickets.push_back(ticket("TCK-1"));
    const testhilfe::TempOrdner ordner("sla-report");
    sla::write_json(r, ordner / "results.json");
    std::string text = core::datei_lesen(ordner / "results.json");
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // The members must come in exactly this order, and an empty meta is written as {} on one line.
    EXPECT_EQ(text.rfind(plattform("{\n  \"addon\": \"SLA-Bericht\",\n  \"meta\": {},\n"
                                   "  \"stichtag\": \"2026-01-31T23:59\",\n  \"einstellungen\": \"2026-10-17\",\n"),
                         0),
              0u)
        << text.substr(0, 200);
    // Eight blanks are four levels of two: the root's members, the ticket in its list, the
    // ticket's members and those of its reaction. A whole number held as a double keeps its ".0",
    // while the integer priority below is written without one.
    EXPECT_NE(text.find(plattform("\n        \"ziel_min\": 240.0,\n")), std::string::npos);
    EXPECT_NE(text.find("\"service\": \"Büro-IT\""), std::string::npos);
    EXPECT_NE(text.find("\"m42_frist\": null"), std::string::npos);
    EXPECT_NE(text.find("\"prioritaet\": 2,"), std::string::npos);
    // The file ends with the closing brace; a trailing line break would be a change of its bytes.
    EXPECT_NE(text.back(), '\n');
}

// results.json writes each ticket straight as text; it must give the bytes of the ticket's value
// wherever a text or a number takes a form of its own, alone and after other tickets.
TEST(ReportFiles, TicketTextIsThatOfItsValue) {
    using namespace std::string_literals;
    std::vector<sla::TicketErgebnis> faelle;
    faelle.push_back(ticket("TCK-1"));   // an open solution: its instant, deviation and flag are null
    faelle.push_back(sla::TicketErgebnis{});   // empty texts, no measurement at all
    {
        // Texts to escape and to repair, in short and in long members, with a person.
        sla::TicketErgebnis t = ticket("TCK \"2\" \\ \n\t\x01\x1f");
        // Mixes two-, three- and four-byte characters in valid UTF-8, which have to pass through
        // unchanged beside the broken texts that follow.
        t.service = "Büro-IT – „Nord“ 😀 und eine längere Bezeichnung";
        // The literal is split because a hex escape takes as many hex digits as follow; written in
        // one piece, the B would become part of the escape.
        t.team = "Team\xFF" "B";
        // A lead byte with nothing after it: the text ends in the middle of a character.
        t.typ = "\xC3";
        // The s suffix keeps the NUL as part of the string. A plain literal would be read as a C
        // string and end before it.
        t.person = "P-1A2B3C\0"s;
        // The list holds a text with a quote, one with a stray Latin-1 byte, an empty one and the
        // three-byte form of a surrogate, which is not valid UTF-8 although its bytes look like a
        // sequence.
        t.hinweise = {"Hinweis \"a\"", "M\xFCller und Söhne", "", "\xED\xA0\x80"};
        faelle.push_back(t);
    }
    {
        // Numbers in each of their forms, and deviations from Matrix42 with their texts.
        sla::TicketErgebnis t = ticket("TCK-3");
        // The smallest 64-bit value. It is written as a subtraction because 9223372036854775808
        // does not fit a signed 64-bit literal, and the minus sign is applied after the literal is
        // read.
        t.prioritaet = -9223372036854775807 - 1;
        t.pausen_min = 0.1;
        t.reaktion.ist_min = 1e-05;
        t.reaktion.faktor = 1e16;
        t.reaktion.m42_frist = "2026-01-05T10:59";
        t.reaktion.m42_abweichung_min = -0.5;
        t.reaktion.m42_verletzt = true;
        // Negative zero compares equal to zero as a number, so a difference between the two
        // writers could be seen in the text alone.
        t.loesung.ziel_min = -0.0;
        t.loesung.zeitpunkt = "2026-01-07T09:00";
        t.loesung.status = sla::Status::verletzt;
        t.loesung.faktor = 1.5e+20;
        t.loesung.m42_abweichung_min = 125.0;
        t.loesung.m42_verletzt = false;
        faelle.push_back(t);
    }
    {
        // Numbers without a JSON form are null.
        sla::TicketErgebnis t = ticket("TCK-4");
        t.pausen_min = std::nan("");
        t.reaktion.faktor = HUGE_VAL;
        faelle.push_back(t);
    }
    // Runs the same tickets through two indented forms and the compact one, since separators, line
    // breaks and indentation differ between them.
    for (const core::JsonForm form : {core::JsonForm::eingerueckt(2), core::JsonForm::kompakt(), core::JsonForm::eingerueckt(1)}) {
        std::string erwartet, text;
        // This writer is shared by all tickets of one form and keeps appending to the same text,
        // unlike the fresh one made for each single ticket below. State left over from one ticket
        // would therefore show in the next.
        core::JsonSchreiber schreiber(text, form, 2);
        for (std::size_t i = 0; i < faelle.size(); ++i) {
            // Each ticket is tried both as first and as later element, because the text in front
            // of an element depends on that.
            for (bool erstes : {true, false}) {
                std::string wert, allein;
                core::JsonObjektText::element_text(wert, faelle[i].to_dict(), form, erstes);
                // The order matters: element_anfang first puts down what stands before the
                // element, then the writer adds the object itself. The call to element_text above
                // does both at once from the value.
                core::JsonObjektText::element_anfang(allein, form, erstes);
                core::JsonSchreiber einzeln(allein, form, 2);
                faelle[i].als_json_schreiben(einzeln);
                EXPECT_EQ(allein, wert) << "ticket " << i << " einzug " << form.einzug << " erstes " << erstes;
            }
            core::JsonObjektText::element_text(erwartet, faelle[i].to_dict(), form, i == 0);
            core::JsonObjektText::element_anfang(text, form, i == 0);
            faelle[i].als_json_schreiben(schreiber);
        }
        // Compares the whole sequence at the end. The single comparisons above cannot find a fault
        // that arises where one ticket follows another.
        EXPECT_EQ(text, erwartet) << "einzug " << form.einzug;
    }
}

// Every cell of a ticket row goes through the table's cell rule: quoted where it holds the
// separator or a quote, marked where it would begin a formula, repaired and without NUL.
TEST(ReportFiles, TicketCsvCellsFollowTheCellRule) {
    using namespace std::string_literals;
    sla::Result r;
    // Spreads one special case over each text column: formula signs =, - and @ at the start, a
    // separator, quotes, an invalid byte and a NUL.
    sla::TicketErgebnis t = ticket("=1+2");
    t.typ = "a;b";
    t.sla = "Gold \"Plus\"";
    t.service = "M\xFCller";
    t.team = "Team\0B"s;
    t.profil = "-Nacht";
    t.person = "@P-1";
    t.reaktion.m42_abweichung_min = -30.0;
    r.tickets.push_back(t);
    r.tickets.push_back(ticket("TCK-2"));
    const std::string csv = sla::tickets_csv_text(r);
    // Reading the text back undoes the quoting, so the checks compare the content of the cells and
    // not their escaped form.
    const core::CsvTabelle tabelle = core::csv_lesen(csv);
    ASSERT_EQ(tabelle.zeilen.size(), 2u);
    const core::CsvZeile& z = tabelle.zeilen[0];
    // Guards the fixed indexes below. The person column, number 27 counted from 0, exists here
    // because one ticket has a person.
    ASSERT_EQ(z.size(), tabelle.kopf.size());
    EXPECT_EQ(z[0], "'=1+2");
    EXPECT_EQ(z[1], "a;b");
    EXPECT_EQ(z[3], "Gold \"Plus\"");
    // The invalid byte is replaced by U+FFFD, whose UTF-8 form is EF BF BD, and the letters around
    // it stay.
    EXPECT_EQ(z[4], "M\xEF\xBF\xBDller");
    // The NUL is dropped and the text after it is kept; a cell cut at the NUL would read "Team".
    EXPECT_EQ(z[5], "TeamB");
    EXPECT_EQ(z[7], "'-Nacht");
    // The apostrophe is put before text that starts with a minus, as in "-Nacht", but not before a
    // number, which would otherwise turn into text in a spreadsheet.
    EXPECT_EQ(z[16], "-30,0") << "a negative number is no formula";
    // This text is composed from the deviation of -30 minutes; the fixture does not contain it.
    EXPECT_EQ(z[26], "Reaktionsfrist -30 min");
    EXPECT_EQ(z[27], "'@P-1");
    EXPECT_EQ(tabelle.zeilen[1][0], "TCK-2");
    EXPECT_EQ(tabelle.zeilen[1][27], "") << "a ticket without a person has the column empty";
}

TEST(ReportFiles, TicketCsvBytes) {
    sla::Result r;
    sla::TicketErgebnis t = ticket("TCK-1");
    // The solution deadline is 07:00 and Matrix42's is 09:05, a difference of 125 minutes. It
    // appears twice in the row: as the number 125,0 and as the text +2 h 05.
    t.loesung.m42_frist = "2026-01-07T09:05";
    t.loesung.m42_abweichung_min = 125.0;
    t.loesung.m42_verletzt = false;
    r.tickets.push_back(t);
    std::string kopf =
        "ticket;typ;prioritaet;sla;service;team;monat;profil;erfasst_utc;pausen_min;"
        "reaktion_status;reaktion_ist_min;reaktion_ziel_min;reaktion_frist_utc;"
        "reaktion_zeitpunkt_utc;m42_reaktionsfrist_utc;m42_reaktion_abw_min;m42_reaktion_eskaliert;"
        "loesung_status;loesung_ist_min;loesung_ziel_min;loesung_frist_utc;loesung_zeitpunkt_utc;"
        "m42_loesungsfrist_utc;m42_loesung_abw_min;m42_loesung_eskaliert;m42_abweichungen";
    // No Matrix42 deadline for the reaction: its three columns are empty, the flag too (not False).
    std::string zeile =
        "TCK-1;SPSActivityTypeIncident;2;Gold;Büro-IT;Service Desk;2026-01;Standard DE;"
        "2026-01-05T07:00;12,5;eingehalten;60,0;240,0;2026-01-05T11:00;2026-01-05T08:00;;;;"
        "läuft;30,0;1080,0;2026-01-07T07:00;;2026-01-07T09:05;125,0;False;Lösungsfrist +2 h 05";
    // Compares the whole text byte by byte, so the header order, the decimal comma and the final
    // line end are fixed here. The open solution is written as "läuft" with an empty instant, and
    // its false flag as "False".
    EXPECT_EQ(sla::tickets_csv_text(r), BOM + kopf + "\r\n" + zeile + "\r\n");

    // With one person the column appears, empty for the tickets without one.
    sla::TicketErgebnis mit = ticket("TCK;2");
    // One ticket with a person is enough to add the column for the whole table, header included.
    mit.person = "P-1A2B3C";
    r.tickets.push_back(mit);
    std::string csv = sla::tickets_csv_text(r);
    EXPECT_NE(csv.find(kopf + ";bearbeiter_pseudonym\r\n"), std::string::npos);
    // The first row now ends with a separator and nothing behind it: the empty person cell. The
    // next row begins with a quoted cell because its number contains a semicolon.
    EXPECT_NE(csv.find("Lösungsfrist +2 h 05;\r\n\"TCK;2\";"), std::string::npos);
    // Eleven bytes are the separator, the eight characters of the pseudonym and the two of the
    // line end, so the person is the last cell of the last row.
    EXPECT_EQ(csv.substr(csv.size() - 11), ";P-1A2B3C\r\n");
}

TEST(ReportFiles, GroupCsvBytes) {
    sla::Result r;
    // The solution has no measurement. Its counts are written as 0, but quote and median stay
    // empty, since 0 would read as a real result.
    sla::Gruppenzeile g = zeile("2 Mittel", statistik(3, 2, 66.7), statistik(0, 0, std::nullopt));
    // The table has a single column for overdue open tickets, the sum of both sides: 1 + 2 = 3 in
    // the expected row.
    g.reaktion.offen_ueberfaellig = 1;
    g.loesung.offen_ueberfaellig = 2;
    g.m42_abweichend = 1;
    // The key names the dimension; the file shows its German label, "Priorität" for prioritaet and
    // "Monat" for monat.
    r.gruppen.push_back({"prioritaet", {g}});
    r.gruppen.push_back({"monat", {zeile("2026-01", statistik(4, 4, 100.0), statistik(4, 3, 75.0))}});
    EXPECT_EQ(sla::gruppen_csv_text(r),
              BOM +
                  "dimension;wert;tickets;reaktion_gemessen;reaktion_eingehalten;reaktion_quote;"
                  "reaktion_median_min;loesung_gemessen;loesung_eingehalten;loesung_quote;"
                  "loesung_median_min;offen_ueberfaellig;m42_abweichend\r\n"
                  "Priorität;2 Mittel;3;3;2;66,7;125,0;0;0;;;3;1\r\n"
                  "Monat;2026-01;4;4;4;100,0;125,0;4;3;75,0;125,0;0;0\r\n");
}

TEST(ReportHtml, WithoutFindingsOrTickets) {
    sla::Result r;
    r.stichtag = "2026-01-31T23:59";
    std::string html = sla::html_text(r);
    // Plain line feeds on every platform: html_text returns the text before the platform's line
    // ends are applied, which happens when the file is written.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"de\">", 0), 0u);
    // With no findings the total is 0, and the shares of the four colours must still come out as
    // 0.00 and not as the result of a division by zero.
    EXPECT_EQ(zaehle(html, "style=\"width:0.00%\""), 4u);
    EXPECT_NE(html.find("<td colspan=\"4\">Keine Tickets mit SLA im Zeitraum.</td>"), std::string::npos);
    EXPECT_NE(html.find("<td colspan=\"5\">Keine Ausreißer.</td>"), std::string::npos);
    EXPECT_NE(html.find("<td colspan=\"3\">Keine Abweichungen.</td>"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"meta\">Stichtag 2026-01-31T23:59 UTC &middot; Tickets erfasst ab "
                        "– &middot;"),
              std::string::npos);
    // This number and the tolerance below come from the default parameters of an empty result, so
    // a change of those defaults shows up here.
    EXPECT_NE(html.find("mindestens dem 3,0-fachen"), std::string::npos);
    EXPECT_NE(html.find("(Toleranz 2,0 min)"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"note\">Personen erscheinen nur als Team.\nDie Ampel"), std::string::npos);
    // The page must work as a single file: no script, and no text containing "http", which also
    // keeps out absolute web addresses.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);
}

TEST(ReportHtml, ColourBarLegendAndEscapedTexts) {
    sla::Result r;
    // Markup in a title must arrive as visible text. The customer's name and the settings version
    // below bring in the quote characters.
    r.befunde.push_back(befund("<b>Titel</b> & Co", sla::Ampel::rot));
    r.befunde.push_back(befund("B", sla::Ampel::rot));
    r.befunde.push_back(befund("C", sla::Ampel::gruen));
    // With a start date set, the date replaces the dash that the report without one shows in the
    // same place.
    r.parameter.von = core::datum_lesen("2025-11-01");
    r.settings_version = "v'1";
    std::string html = sla::html_text(r, "Kunde <A> & \"B\"");
    EXPECT_NE(html.find("<div class=\"meta\">Kunde &lt;A&gt; &amp; &quot;B&quot; &middot; Stichtag "),
              std::string::npos);
    EXPECT_NE(html.find("Tickets erfasst ab 2025-11-01 &middot;"), std::string::npos);
    // Two of three findings are red and one is green, so the widths are 66.67 and 33.33. The
    // segments run red, yellow, grey, green, and a colour without findings keeps its segment with
    // width zero.
    EXPECT_NE(html.find("<span class=\"seg red\" style=\"width:66.67%\"></span>"
                        "<span class=\"seg yellow\" style=\"width:0.00%\"></span>"
                        "<span class=\"seg grey\" style=\"width:0.00%\"></span>"
                        "<span class=\"seg green\" style=\"width:33.33%\"></span>"),
              std::string::npos);
    EXPECT_NE(html.find("Rot: <b>2</b>"), std::string::npos);
    EXPECT_NE(html.find("<b>&lt;b&gt;Titel&lt;/b&gt; &amp; Co</b>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"act red\">Keine Maßnahme nötig</td>"), std::string::npos);
    // The apostrophe is escaped as well, in its hexadecimal form.
    EXPECT_NE(html.find("Einstellungen v&#x27;1.</p>"), std::string::npos);
}

TEST(ReportHtml, MonthChartAndGroupTables) {
    sla::Result r;
    std::vector<sla::Gruppenzeile> monate;
    for (int m = 1; m <= 26; ++m) {
        std::string monat = (m <= 12 ? "2024-" : "2025-") + std::string(((m - 1) % 12 + 1) < 10 ? "0" : "") +
                            std::to_string((m - 1) % 12 + 1);
        monate.push_back(zeile(monat, statistik(10, 9, 90.0), statistik(10, 10, 100.0)));
    }
    // Replaces the last row, so the chart ends with a month that has no measured reaction and a
    // poor solution quote.
    monate.back() = zeile("2025-02", statistik(0, 0, std::nullopt), statistik(3, 1, 33.3));
    r.gruppen.push_back({"monat", monate});
    r.gruppen.push_back({"service", {zeile("Büro-IT", statistik(20, 19, 95.0), statistik(20, 15, 75.0))}});
    r.gruppen.push_back({"person", {zeile("P-ABCDEF", statistik(5, 4, 80.0), statistik(0, 0, std::nullopt))}});
    std::string html = sla::html_text(r);

    // The latest 24 months only.
    EXPECT_EQ(zaehle(html, "<div class=\"col\">"), 24u);
    EXPECT_EQ(html.find("<span class=\"lbl\">24-01</span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"lbl\">24-03</span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"b reaktion\" style=\"height:90.0%\" "
                        "title=\"2024-03 Reaktion: 90 % (9/10)\"></span>"),
              std::string::npos);
    // A bar without measurement is drawn with a height of 2.0 so that it stays visible, and the
    // title says that nothing was measured instead of naming 0 %.
    EXPECT_NE(html.find("<span class=\"b reaktion\" style=\"height:2.0%\" "
                        "title=\"2025-02 Reaktion: keine Messung\"></span>"),
              std::string::npos);
    // The stored 33.3 is shown as a whole percentage, followed by the counts it comes from.
    EXPECT_NE(html.find("title=\"2025-02 Lösung: 33 % (1/3)\""), std::string::npos);

    // Quote cells: fixed thresholds 95 and 80, a muted dash without measurement.
    EXPECT_NE(html.find("<h2>Nach Service</h2>"), std::string::npos);
    // A quote of exactly 95 already counts as good, and the 80 checked below is still a warning,
    // so both limits belong to the better class. The median of 125 minutes is shown as 2 h 05.
    EXPECT_NE(html.find("<b class=\"good\">95 %</b><div class=\"sub\">19/20 · Median 2 h 05</div>"),
              std::string::npos);
    EXPECT_NE(html.find("<b class=\"bad\">75 %</b>"), std::string::npos);
    EXPECT_NE(html.find("<b class=\"warn\">80 %</b>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"muted\">–</span>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Nach Bearbeiter (pseudonym)</h2>"), std::string::npos);
    // No group named team was added, so its heading must be absent too; a table appears just for
    // the dimensions in the result.
    EXPECT_EQ(html.find("<h2>Nach Team</h2>"), std::string::npos);
    // The person group also changes the note at the end of the report, which otherwise speaks of
    // teams alone.
    EXPECT_NE(html.find("Personen erscheinen nur als Team bzw. pseudonym (P-…)."), std::string::npos);
}

TEST(ReportHtml, OutliersAndTheComparisonWithMatrix42) {
    sla::Result r;
    sla::Ausreisser a;
    a.ticket = "TCK-<9>";
    a.art = "Lösung";
    // The factor is shown as stored and not worked out again: 1530/120 would be 12.75, but the
    // expected cell reads 3,5x.
    a.faktor = 3.5;
    // 1530 minutes are 25.5 hours and the target of 120 minutes is 2 hours; the cell drops the
    // decimals where there are none.
    a.ist_min = 1530.0;
    a.ziel_min = 120.0;
    a.offen = true;
    a.service = "Büro-IT";
    a.team = "Netz";
    a.prioritaet = 3;
    r.ausreisser.push_back(a);
    for (int i = 1; i <= 42; ++i) {
        sla::TicketErgebnis t = ticket("TCK-" + std::to_string(i));
        t.reaktion.m42_frist = "2026-01-05T11:00";
        // The last ticket has a Matrix42 deadline but a deviation of 0, which lies within the
        // tolerance. All 42 therefore count as compared and 41 as deviating.
        t.reaktion.m42_abweichung_min = i == 42 ? 0.0 : -45.0;
        r.tickets.push_back(t);
    }
    std::string html = sla::html_text(r);
    EXPECT_NE(html.find("<b>TCK-&lt;9&gt;</b> <span class=sub>(offen)</span></td><td>Lösung</td>"
                        "<td class=\"num\">3,5x</td><td class=\"num\">25,5 h / 2 h</td>"
                        "<td>Büro-IT<div class=\"sub\">Netz · Prio 3</div>"),
              std::string::npos);
    EXPECT_NE(html.find("<p>42 Tickets mit von Matrix42 berechneten Fristen (ReactionPoint/SolutionPoint, "
                        "Eskalations-Kennzeichen). 41 weichen von der eigenen Rechnung ab (Toleranz 2,0 min).</p>"),
              std::string::npos);
    EXPECT_NE(html.find("<tr><td><b>TCK-40</b></td><td>Gold · Prio 2</td><td>Reaktionsfrist -45 min</td></tr>"),
              std::string::npos);
    // The list stops after 40 deviations. The 41st is counted in the line below it, which points
    // to the CSV file for the rest.
    EXPECT_EQ(html.find("<b>TCK-41</b>"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"sub\">… und 1 weitere (siehe sla-tickets.csv).</p>"), std::string::npos);
}

// The command line writes all files side by side, the long ones block by block; they must be the
// bytes of the texts made whole: without tickets, with persons, and with a list long enough for
// several blocks and more than 40 deviations spread over them.
TEST(ReportFiles, WriteAllGivesTheBytesOfTheSingleWriters) {
    const testhilfe::TempOrdner basis("sla-report-alle");
    // The first number is the count of tickets, the second tells whether persons are set. The
    // small cases differ in that flag alone, so the optional column is tested with and without
    // blocks being needed.
    const std::pair<int, bool> faelle[] = {{0, false}, {3, false}, {3, true}, {2500, true}};
    for (auto [anzahl, mit_person] : faelle) {
        sla::Result r;
        r.befunde.push_back(befund("Büro-IT · Prio 2", sla::Ampel::rot));
        r.gruppen.push_back({"monat", {zeile("2026-01", statistik(3, 2, 66.7), statistik(0, 0, std::nullopt))}});
        r.data_notes = {"Hinweis; mit \"Zeichen\""};
        for (int i = 1; i <= anzahl; ++i) {
            sla::TicketErgebnis t = ticket("TCK-" + std::to_string(i));
            // Among 2500 tickets 357 deviate, far more than the 40 listed in the HTML report;
            // among 3 tickets none does. The deviation is set independently of the deadline, so
            // the two occur together and apart.
            if (i % 7 == 0) t.reaktion.m42_abweichung_min = -45.0;
            if (i % 2 == 0) t.reaktion.m42_frist = "2026-01-05T11:00";
            if (i % 3 == 0) t.service = "Netz; \"WAN\"";
            // Every fifth ticket stays without a person, so a run with persons also has empty
            // cells in that column.
            if (mit_person && i % 5 != 0) t.person = "P-00AB" + std::to_string(i % 10);
            r.tickets.push_back(t);
        }
        const fs::path alle = basis / "alle", einzeln = basis / "einzeln";
        fs::create_directories(alle);
        fs::create_directories(einzeln);
        // Writes all six files in one call. The same result is then written file by file into the
        // other folder for the comparison.
        sla::write_all(r, alle, "Kunde & Co");
        // The texts made whole, without blocks: the result's whole tree and every table at once.
        core::datei_schreiben(einzeln / "results.json", core::json_text(r.to_dict(true), core::JsonForm::eingerueckt(2)),
                              core::Zeilenende::plattform);
        // The findings and CSV files are written without a line end conversion: the CSV texts
        // already carry CR LF, and the findings file has no line break at all.
        core::datei_schreiben(einzeln / "befunde-sla.json", sla::befunde_text(r));
        core::datei_schreiben(einzeln / "sla-tickets.csv", sla::tickets_csv_text(r));
        core::datei_schreiben(einzeln / "sla-gruppen.csv", sla::gruppen_csv_text(r));
        core::datei_schreiben(einzeln / "sla-befunde.csv", sla::befunde_csv_text(r));
        core::datei_schreiben(einzeln / "sla-report.html", sla::html_text(r, "Kunde & Co"), core::Zeilenende::plattform);
        // The files are compared as raw bytes, so line ends and byte order marks count too. The
        // message names the case, because a fault at the joint of two blocks shows up with many
        // tickets only.
        for (const char* datei : {"results.json", "befunde-sla.json", "sla-tickets.csv", "sla-gruppen.csv",
                                  "sla-befunde.csv", "sla-report.html"})
            EXPECT_EQ(core::datei_lesen(alle / datei), core::datei_lesen(einzeln / datei))
                << datei << ", " << anzahl << " Tickets, Personen " << mit_person;
    }
}

// The JSON and HTML files end their lines as the platform's text files do (CR LF on Windows),
// the findings file is one line, the CSV files end every line with CR LF everywhere.
TEST(ReportFiles, LineEndsFollowThePlatformOnlyInJsonAndHtml) {
    sla::Result r;
    r.befunde.push_back(befund("Büro-IT · Prio 2", sla::Ampel::rot));
    r.gruppen.push_back({"monat", {zeile("2026-01", statistik(3, 2, 66.7), statistik(0, 0, std::nullopt))}});
    for (int i = 1; i <= 3; ++i) r.tickets.push_back(ticket("TCK-" + std::to_string(i)));
    const testhilfe::TempOrdner ordner("sla-zeilen");
    sla::write_all(r, ordner.pfad(), "Kunde");
    enum class Form { plattform, crlf, einzeilig };
    const std::pair<const char*, Form> faelle[] = {
        {"results.json", Form::plattform},  {"sla-report.html", Form::plattform}, {"befunde-sla.json", Form::einzeilig},
        {"sla-tickets.csv", Form::crlf},    {"sla-gruppen.csv", Form::crlf},      {"sla-befunde.csv", Form::crlf}};
    for (const auto& [name, form] : faelle) {
        const std::string text = core::datei_lesen(ordner / name);
        std::size_t lf = 0, crlf = 0;
        // Counts line feeds with and without a carriage return before them separately. The check
        // for i > 0 keeps the first byte from looking before the start of the text.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') (i > 0 && text[i - 1] == '\r' ? crlf : lf)++;
        if (form == Form::einzeilig) {
            EXPECT_EQ(lf + crlf, 0u) << name;
            continue;
        }
        // Two line ends are the least a CSV file has here, its header and one row. Without this
        // check an empty file would pass, since it has no wrong line ends either.
        EXPECT_GE(lf + crlf, 2u) << name;
        const bool mit_cr = form == Form::crlf || core::PLATTFORM_CRLF;
        // Checks that the other kind is missing: where CR LF is expected there may be no bare line
        // feed, elsewhere no CR LF. A file that mixes both fails in either case.
        EXPECT_EQ(mit_cr ? lf : crlf, 0u) << name;
    }
}

// Two runs into one output folder at the same time: each long file is written through a
// temporary file of its own, so every file is whole from one run, and nothing else remains.
TEST(ReportFiles, TwoRunsIntoOneFolderLeaveWholeFiles) {
    const testhilfe::TempOrdner basis("sla-report-zwei");
    sla::Result a, b;
    // The two results differ in the prefix of each ticket number, so a file mixed from both runs
    // matches neither expected text.
    for (int i = 1; i <= 5000; ++i) {
        a.tickets.push_back(ticket("A-" + std::to_string(i)));
        b.tickets.push_back(ticket("B-" + std::to_string(i)));
    }
    ::setenv("TARVIK_THREADS", "3", 1);
    // From the second round on the target files already exist, so replacing them is tested as well
    // as creating them.
    for (int runde = 0; runde < 3; ++runde) {
        // The thread uses b and the folder by reference. It is joined before the files are read,
        // so both runs are complete by then.
        std::thread zweiter([&] { sla::write_all(b, basis.pfad()); });
        sla::write_all(a, basis.pfad());
        zweiter.join();
        for (const auto& [datei, text_a, text_b] :
             {std::tuple{"results.json", plattform(core::json_text(a.to_dict(true), core::JsonForm::eingerueckt(2))),
                         plattform(core::json_text(b.to_dict(true), core::JsonForm::eingerueckt(2)))},
              std::tuple{"sla-tickets.csv", sla::tickets_csv_text(a), sla::tickets_csv_text(b)}}) {
            const std::string gelesen = core::datei_lesen(basis / datei);
            // Which run wins is open and may differ from file to file; the requirement is that a
            // file comes whole from one of them.
            EXPECT_TRUE(gelesen == text_a || gelesen == text_b) << datei << ", Runde " << runde;
        }
        std::size_t dateien = 0;
        for (const auto& eintrag : std::filesystem::directory_iterator(basis.pfad())) {
            (void)eintrag;
            ++dateien;
        }
        // Six is the number of files write_all produces. A seventh entry would be a temporary file
        // that was not renamed or removed.
        EXPECT_EQ(dateien, 6u) << "no temporary file remains";
    }
    ::unsetenv("TARVIK_THREADS");
}
