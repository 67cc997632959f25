/*
 * Checks the adapters of the FILES table and the cloud notes against fixture files and short
 * inline JSON. Most tests fetch rows with zeilen_von, which calls one adapter directly, and
 * compare them through werte as lists of seven texts. The expected texts are the contract:
 * wording, separators, number format, colour and row order all count, so a change in an adapter's
 * output has to be matched here. The last test covers input that must be refused.
 */
#include "findings/adapter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "findings/hinweise.h"
#include "findings/zusammenfuehren.h"
#include "testhilfe/testhilfe.h"

namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

// The fixtures are read from the source tree: "alle" holds readable results, "kaputt" broken ones.
fs::path daten() { return testhilfe::quelltext() / "findings" / "tests" / "daten"; }

const befunde::AddOnDatei& addon(std::string_view code) {
    for (const auto& a : befunde::FILES)
        if (a.code == code) return a;
    // A mistyped code fails the test with its name instead of yielding some other add-on.
    throw std::logic_error("kein Add-on " + std::string(code));
}

// The file lies under "alle" at the add-on's own relative path, so that folder is laid out like a
// real output folder and can serve cloud_hinweise too.
json::array zeilen_von(std::string_view code) {
    const auto& a = addon(code);
    return a.adapter(core::json_datei_lesen(daten() / "alle" / a.pfad), a.name);
}

// One row as its seven values in file order, for compact comparisons.
std::vector<std::string> werte(const json::value& zeile) {
    // The order is title, add-on, object, colour, area, reason, recommendation. as_string throws
    // on any other kind, so a null or a number in a row fails the test as well.
    std::vector<std::string> w;
    for (const auto& [k, v] : zeile.as_object()) w.emplace_back(v.as_string());
    return w;
}

using Zeile = std::vector<std::string>;

TEST(Adapter, TableOrderAndNames) {
    const char* codes[] = {"orsa",   "kelmar", "nivora", "pandrix", "solvane", "trivel",
                           "quendra", "zerrin", "halvik", "sla",     "nimbo",   "vorpruefung"};
    // ASSERT, not EXPECT: with a shorter table the loop below would index past its end.
    ASSERT_EQ(befunde::FILES.size(), std::size(codes));
    for (std::size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(befunde::FILES[i].code, codes[i]);
    EXPECT_EQ(addon("sla").name, "SLA-Bericht");
    EXPECT_EQ(addon("nimbo").name, "Log-Auswertung");
}

// Covers singular, plural and "kein Befund" titles, and effort with two decimals even when it is
// zero.
TEST(Adapter, Orsa) {
    json::array z = zeilen_von("orsa");
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(werte(z[0]), (Zeile{"Incident-Übersicht: 2 Befunde", "Orsa", "SSRS-Report / Incident-Übersicht",
                                  "Rot", "SSRS-Reports",
                                  "R012 Veraltete Datenquelle; R020 Eigenes Skript · Aufwand 1,75 PT",
                                  "Datenquelle auf die neue Sicht umstellen"}));
    EXPECT_EQ(werte(z[1]), (Zeile{"Störungsdialog: kein Befund", "Orsa", "Dialog / Störungsdialog", "Grau",
                                  "Layouts & Dialoge", "Kein Befund · Aufwand 0,00 PT",
                                  "Keine Maßnahme nötig"}));
    // A numeric id matches findings by its text form; an unknown type keeps its own name; the
    // reason of the long rule title is clipped to its limit.
    EXPECT_EQ(std::string(z[2].at("ZELTA_Objekt").as_string()), "sonderform / Ärger-Maske");
    EXPECT_EQ(z[2].at("ZELTA_Titel"), "Ärger-Maske: 1 Befund");
    const std::string grund(z[2].at("ZELTA_Begruendung").as_string());
    EXPECT_TRUE(core::beginnt_mit(grund, "R031 Feld langlang")) << grund;
    // The effort must survive the clipping: only the rule text before it is shortened.
    EXPECT_TRUE(core::endet_mit(grund, " · Aufwand 2,00 PT")) << grund;
}

// The first row has a record count with a thousands dot and its own checklist.
TEST(Adapter, Kelmar) {
    json::array z = zeilen_von("kelmar");
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(werte(z[0]), (Zeile{"Mitarbeiter: direkter Personenbezug", "Kelmar", "Mitarbeiter (SPSUserClassBase)",
                                  "Gelb", "Personal", "direkter Personenbezug · 12.345 Datensätze",
                                  "Checkliste: Löschfrist festgelegt?, Zweck dokumentiert?"}));
    // Here the reason has no count, label and class are the same text, and the recommendation is
    // the general one.
    EXPECT_EQ(werte(z[1]), (Zeile{"SPSAssetClassBase: ohne Personenbezug", "Kelmar",
                                  "SPSAssetClassBase (SPSAssetClassBase)", "Grün", "Datenverzeichnis",
                                  "ohne Personenbezug", "Siehe Checkliste (allgemeine Fragen)"}));
    EXPECT_EQ(z[2].at("ZELTA_Ampel"), "Grau");
}

// Two reasons are joined by "; " and counted in the title. The second row is titled by its number,
// 1002, which also stands in the object.
TEST(Adapter, Nivora) {
    json::array z = zeilen_von("nivora");
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(werte(z[0]), (Zeile{"VPN einrichten (Windows 11): 2 Befunde", "Nivora", "Wissensartikel / KB-1001",
                                  "Gelb", "Wissensartikel", "seit 2 Jahren nicht geändert; 3 tote Links",
                                  "Überarbeiten"}));
    EXPECT_EQ(werte(z[1]), (Zeile{"Artikel 1002: kein Befund", "Nivora", "Wissensartikel / 1002", "Grün",
                                  "Wissensartikel", "Kein Befund", "Keine Maßnahme nötig"}));
}

// The rule name leads the title and follows its code in the reason, with the two rights joined by
// " + ".
TEST(Adapter, Pandrix) {
    json::array z = zeilen_von("pandrix");
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(werte(z[0]), (Zeile{"Jürgen Weiß: Bestellung und Freigabe", "Pandrix", "Person / Jürgen Weiß", "Rot",
                                  "Einkauf", "SOD-03 Bestellung und Freigabe · Bestellung anlegen + Bestellung freigeben",
                                  "Freigaberecht entziehen"}));
    // Without a rule name in the output the code SOD-07 serves as title and as the whole reason,
    // and area and recommendation are general texts.
    EXPECT_EQ(werte(z[1]), (Zeile{"Anna Groß: SOD-07", "Pandrix", "Person / Anna Groß", "Grau",
                                  "Funktionstrennung", "SOD-07", "Funktionstrennung prüfen"}));
}

TEST(Adapter, Solvane) {
    json::array z = zeilen_von("solvane");
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(werte(z[0]), (Zeile{"Latitude 7490: Austausch fällig", "Solvane", "Notebook / Latitude 7490", "Rot",
                                  "Austausch fällig", "85,2 kg CO2e/Jahr · Alter 6 J. · Austausch fällig",
                                  "Durch effizienteres Gerät ersetzen; Fachgerecht recyceln oder spenden"}));
    // The weight keeps one decimal even when whole (120,0), while the age drops it: 2,5 here but 6
    // in the first row.
    EXPECT_EQ(z[1].at("ZELTA_Begruendung"), "120,0 kg CO2e/Jahr · Alter 2,5 J. · Im Soll");
    // The reason has no age part, and a recommendation code without a known text appears as it is.
    EXPECT_EQ(werte(z[2]), (Zeile{"ThinkPad T14: Ausgemustert", "Solvane", "Gerät / ThinkPad T14", "Grau",
                                  "Ausgemustert", "40,0 kg CO2e/Jahr · Ausgemustert", "unbekannt_code"}));
}

// The numbers of the first row fit together: 1.500 objects before, 12 deleted, 1.488 after.
TEST(Adapter, Quendra) {
    json::array z = zeilen_von("quendra");
    ASSERT_EQ(z.size(), 4u);
    EXPECT_EQ(werte(z[0]), (Zeile{"Störungen: 12 gelöschte Objekte", "Quendra", "Bereich Störungen", "Rot",
                                  "Löschungen",
                                  "12 gelöschte Objekte seit 01.01.2026 · 1.500 Objekte im Schnappschuss "
                                  "(Schnappschuss 2026-01-01) · nachher 1.488 Objekte",
                                  "Löschungen mit den Verantwortlichen klären"}));
    // A type outside the snapshot gets a grey row that names the Matrix42 log as its source.
    EXPECT_EQ(werte(z[1]), (Zeile{"Weitere Löschungen: SPSActivityTypeIncident", "Quendra",
                                  "Matrix42-Protokoll / SPSActivityTypeIncident", "Grau", "Matrix42-Protokoll",
                                  "3 gelöschte Objekte vom Typ SPSActivityTypeIncident laut Matrix42-Protokoll "
                                  "(nicht im Schnappschuss konfiguriert)",
                                  "Typ bei Bedarf in den Schnappschuss aufnehmen"}));
    // An area without deletions still gets a row, in green, so that it shows as checked.
    EXPECT_EQ(werte(z[2]), (Zeile{"Verträge: keine Löschungen", "Quendra", "Bereich Verträge", "Grün", "Löschungen",
                                  "Keine gelöschten Objekte seit 01.01.2026", "Nur Information"}));
    EXPECT_EQ(z[3].at("ZELTA_Titel"), "Weitere Löschungen: SPSUserType");
}

TEST(Adapter, Halvik) {
    json::array z = zeilen_von("halvik");
    ASSERT_EQ(z.size(), 2u);   // the excluded object yields no row
    // Findings are joined by "; ", the signals follow after " · ", and each finding adds its own
    // recommendation.
    EXPECT_EQ(werte(z[0]), (Zeile{"Onboarding Mitarbeiter [workflow]: 2 Befunde", "Halvik",
                                  "Workflow / Onboarding Mitarbeiter", "Rot", "Workflow",
                                  "HV-1: Endlosschleife möglich; HV-4: Veraltete Aktivität · "
                                  "Signale: lange Laufzeit, Fehlerquote 12 %",
                                  "Abbruchbedingung ergänzen; Aktivität ersetzen"}));
    EXPECT_EQ(werte(z[1]), (Zeile{"Passwort zurücksetzen: kein Befund", "Halvik", "Workflow / Passwort zurücksetzen",
                                  "Grün", "Workflow", "Kein Befund", "Keine Maßnahme nötig"}));
}

// These add-ons deliver rows that are nearly finished, so what counts is the handling of limits,
// gaps and names.
TEST(Adapter, ListFilesAndPassThrough) {
    json::array trivel = zeilen_von("trivel");
    ASSERT_EQ(trivel.size(), 2u);
    EXPECT_EQ(trivel[0].at("ZELTA_Titel"), "Vertrag läuft aus");
    EXPECT_EQ(trivel[0].at("ZELTA_Objekt"), "42");
    // The reason comes out at exactly 1000 characters.
    EXPECT_EQ(core::laenge(std::string(trivel[0].at("ZELTA_Begruendung").as_string())), 1000u);
    // A record with only a title is valid: the colour becomes grey, the add-on name is filled in,
    // and the remaining columns are empty texts, not null.
    EXPECT_EQ(werte(trivel[1]), (Zeile{"Nur Titel", "Trivel", "", "Grau", "", "", ""}));

    json::array zerrin = zeilen_von("zerrin");   // a plain list instead of a "befunde" member
    ASSERT_EQ(zerrin.size(), 1u);
    EXPECT_EQ(zerrin[0].at("ZELTA_Ampel"), "Rot");
    EXPECT_EQ(zerrin[0].at("ZELTA_AddOn"), "Zerrin");

    // The column carries the display name from the table, not the code "sla".
    EXPECT_EQ(zeilen_von("sla")[0].at("ZELTA_AddOn"), "SLA-Bericht");
    EXPECT_EQ(werte(zeilen_von("nimbo")[0]),
              (Zeile{"Fehlerspitze", "Log-Auswertung", "Workflows", "Grau", "Protokolle", "", "Nur Information"}));

    json::array vor = zeilen_von("vorpruefung");
    ASSERT_EQ(vor.size(), 1u);
    EXPECT_EQ(vor[0].at("ZELTA_AddOn"), "Vorprüfung");
    EXPECT_EQ(vor[0].at("ZELTA_Ampel"), "Grün");
    // The title is cut to 255 characters with the ellipsis included: 254 letters plus "…". In
    // UTF-8 that is 257 bytes, so the limit counts characters.
    EXPECT_EQ(std::string(vor[0].at("ZELTA_Titel").as_string()), std::string(254, 'T') + "…");
}

TEST(Adapter, CloudNotes) {
    json::array z = befunde::cloud_hinweise(daten() / "alle");
    ASSERT_EQ(z.size(), 2u);   // sub-folders in name order: kelmar before orsa
    // A note without an area: the add-on's name stands alone in title and object.
    EXPECT_EQ(werte(z[0]), (Zeile{"Kelmar: in der Cloud nicht prüfbar", "Kelmar", "Kelmar", "Grau", "Cloud-Modus",
                                  "Datenverzeichnis braucht SQL-Zugriff.", "On-Prem mit SQL-Zugriff prüfbar"}));
    // With an area, the title names the area and the object names both; the detail text follows
    // the statement after " · ".
    EXPECT_EQ(werte(z[1]), (Zeile{"SSRS-Reports: in der Cloud eingeschränkt", "Orsa", "Orsa / SSRS-Reports", "Grau",
                                  "Cloud-Modus", "Berichtsserver nicht erreichbar · nur Layouts geprüft",
                                  "Nur Information - Ergebnisse kritisch pruefen"}));

    // Neither "art" nor the flag is set, so this is plain information. The default name is taken
    // over unchanged, in lower case.
    json::array info = befunde::hinweis_zeilen(json::parse(R"({"text": "Nur API-Daten"})"), "zerrin");
    EXPECT_EQ(werte(info[0]), (Zeile{"zerrin: in der Cloud eingeschränkt", "zerrin", "zerrin", "Grau", "Cloud-Modus",
                                     "Nur API-Daten", "Nur Information (Cloud ohne SQL)"}));
}

// A note that names no add-on is the folder's: its name comes out as the same UTF-8 text.
TEST(Adapter, CloudNoteOfAFolderNamedOutsideAscii) {
    testhilfe::TempOrdner temp;
    // The path is put together as UTF-8 text and then converted, because a narrow string given
    // straight to a path is read in the system's code page on Windows. The sub-folder is not made
    // here, so the test relies on datei_schreiben for that.
    core::datei_schreiben(core::pfad_aus_text(core::pfad_text(temp.pfad()) + "/Prüfwerk/cloud-hinweis.json"),
                          R"({"text": "Nur API-Daten"})");
    json::array z = befunde::cloud_hinweise(temp.pfad());
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].at("ZELTA_AddOn"), "Prüfwerk");
    EXPECT_EQ(z[0].at("ZELTA_Titel"), "Prüfwerk: in der Cloud eingeschränkt");
}

// Two kinds of check: the broken files compare the exact message, the inline documents only the
// exception type.
TEST(Adapter, BrokenFilesThrowTheExpectedKind) {
    struct Fall {
        std::string_view code;
        const char* datei;
        const char* meldung;
    };
    const Fall faelle[] = {
        {"orsa", "ohne-artifacts.json", "'artifacts'"},
        {"solvane", "solvane-alt.json",
         "ergebnis.json stammt von einer aelteren Solvane-Version - bitte solvane analyze neu laufen lassen."},
    };
    for (const auto& f : faelle) {
        const auto& a = addon(f.code);
        // For a missing member the whole message is the key in single quotes, hence "'artifacts'".
        EXPECT_EQ(testhilfe::fehlertext<core::Fehler>(
                      [&] { a.adapter(core::json_datei_lesen(daten() / "kaputt" / f.datei), a.name); }),
                  f.meldung)
            << f.datei;
    }
    // In turn: an object where a list belongs, an effort text that is no number, a text where a
    // record belongs, and a list as the whole document.
    const std::pair<std::string_view, const char*> falsche_formen[] = {
        {"kelmar", R"({"objekte": {"klasse": "X"}})"},
        {"orsa", R"({"artifacts": [{"id": "a"}], "findings": [{"artifact_id": "a", "effort_pd": "viel"}]})"},
        {"trivel", R"({"befunde": ["kein Objekt"]})"},
        {"nivora", "[]"},
    };
    for (const auto& [code, text] : falsche_formen)
        EXPECT_THROW(addon(code).adapter(json::parse(text), addon(code).name), core::WertFehler) << text;
    // The record has the right form but lacks a mandatory member, which is a different exception
    // type from the wrong kinds above.
    EXPECT_THROW(addon("halvik").adapter(json::parse(R"({"objects": [{"kind": "x"}]})"), "Halvik"),
                 core::SchluesselFehlt);
}

}  // namespace
