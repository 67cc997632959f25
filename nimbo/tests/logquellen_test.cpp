/*
 * Checks the rules that turn rows from the log sources into uniform events. Most tests are tables
 * of input and expected output run through one loop, so a new rule usually means a new table line.
 * The first tests cover the parts alone: the source catalogue, times, truth values, levels from
 * words, shortened text and grouping keys. The later ones send whole rows, written as JSON and
 * parsed by `zeile`, through `normalisieren` with a source from `NACH_ID`, where those parts act
 * together. The one object shared between calls is the constant table in `pickups`, so the tests
 * can run in any order.
 */
#include "nimbo/protokoll/logquellen.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/json.h"
#include "core/text.h"

namespace nimbo {
namespace {

namespace json = boost::json;

// Parses a row literal of the tables below. The text must hold a JSON object, as `as_object`
// throws for another kind of value. The row is returned by value, so it does not depend on the
// temporary parse result.
Zeile zeile(std::string_view text) { return core::json_lesen(text).as_object(); }

TEST(Katalog, ElevenSourcesInReadingOrderFoundById) {
    // One joined string pins both the set of ids and their order, so adding, removing or moving a
    // source has to be matched here.
    EXPECT_EQ(quellen_ids(","), "login,import,import_zeile,wf_fehler,wf_instanz,wf_klassisch,connector,scan,journal,"
                                "audit,entra");
    std::set<std::string_view> ids;
    for (const LogQuelle& q : QUELLEN) {
        // `second` is false when the id was already in the set, which is how a duplicate shows up.
        EXPECT_TRUE(ids.insert(q.id).second) << q.id;
        // Comparing addresses makes sure the lookup leads to the catalogue entry itself, not to a
        // copy or to another source.
        EXPECT_EQ(NACH_ID.find(q.id), &q);
        EXPECT_NE(q.normal, nullptr) << q.id;
        // Every lookup column and the time column are among the columns read.
        for (const PickupSpalte& p : q.pickups) EXPECT_NE(q.spalten.find(p.spalte), std::string_view::npos) << q.id;
        // The time column is optional: wf_fehler, for one, has none, and its events then take the
        // time at which they were first fetched.
        if (q.zeitspalte) {
            EXPECT_NE(q.spalten.find(*q.zeitspalte), std::string_view::npos) << q.id;
        }
    }
    // Ids are case-sensitive. `find` answers an unknown id with a null pointer, while `at` throws,
    // so callers of `find` have to check the result.
    EXPECT_EQ(NACH_ID.find("Login"), nullptr);
    EXPECT_THROW(NACH_ID.at("gibtsnicht"), std::out_of_range);
    EXPECT_FALSE(NACH_ID.at("wf_klassisch").standard);
    EXPECT_FALSE(NACH_ID.at("entra").standard);
    EXPECT_FALSE(NACH_ID.at("wf_fehler").zeitspalte.has_value());
    // The position within `pickups` counts here: the descriptor lookup is the second entry.
    EXPECT_EQ(NACH_ID.at("wf_instanz").pickups[1].klasse, "PLWEWorkflowDescriptorClassBase");
}

TEST(Zeit, NormalisesToNaiveUtc) {
    // The number in `/Date(...)/` is milliseconds since 1970 in UTC, so 1700000000000 is
    // 1700000000 seconds, or 2023-11-14T22:13:20. An offset inside the parentheses does not shift
    // it, whereas one on an ISO time is subtracted: 10:00 at +02:00 becomes 08:00. For -1 the
    // division has to round down to -1 second; rounding toward zero would give
    // 1970-01-01T00:00:00.
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        {"/Date(1700000000000)/", "2023-11-14T22:13:20"},
        {"/Date(1700000000999+0100)/", "2023-11-14T22:13:20"},   // fractions of a second dropped
        {"/Date(-1)/", "1969-12-31T23:59:59"},                     // before 1970 counts toward the past
        {"2024-03-01T10:00:00+02:00", "2024-03-01T08:00:00"},
        {"2024-03-01T10:00:00.123Z", "2024-03-01T10:00:00"},
        {"  2024-03-01 10:00  ", "2024-03-01T10:00:00"},
        {"2024-03-01", "2024-03-01T00:00:00"},
        {"2024-03-01T10:00:00", "2024-03-01T10:00:00"},           // no offset: taken as it is
        {"gestern", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"/Date(99999999999999999)/", std::nullopt},              // beyond the calendar
        {"2024-02-30T10:00:00", std::nullopt},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(zeit(std::string_view(text)), erwartet) << text;

    // A missing column (null pointer), a JSON null and a number all give no time. The number is
    // 20240301 on purpose: digits that look like a date are still not read as one.
    const json::value null_wert, zahl(20240301);
    EXPECT_EQ(zeit(nullptr), std::nullopt);
    EXPECT_EQ(zeit(&null_wert), std::nullopt);
    EXPECT_EQ(zeit(&zahl), std::nullopt);
}

TEST(Zeit, ReadsTheWholeValueInTheFormsOtherSystemsSend) {
    // The cut at 32 characters matters for times followed by more text. In
    // "2024-03-01T10:00:00.1234567+0200 MESZ" the time takes 27 characters and the offset 5, so
    // the cut falls just behind the offset and 10:00 becomes 08:00. A negative offset is added:
    // 10:00 at -05:30 gives 15:30.
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        // .NET's round-trip form: with "Z" as "+00:00" it is 33 characters, and the cut at 32
        // used to take its offset and with it the whole time.
        {"2024-03-01T10:00:00.1234567Z", "2024-03-01T10:00:00"},
        {"2024-03-01T10:00:00.1234567+02:00", "2024-03-01T08:00:00"},
        {"2024-03-01T10:00:00.1234567-05:30", "2024-03-01T15:30:00"},
        // Any number of fraction digits, the offset still applied.
        {"2024-03-01T23:59:59.123456789012+01:00", "2024-03-01T22:59:59"},
        // Lower-case designators.
        {"2024-03-01t10:00:00z", "2024-03-01T10:00:00"},
        {"2024-03-01t10:00:00.1234567+02:00", "2024-03-01T08:00:00"},
        // ISO 8601's basic form, with and without seconds, fraction and offset.
        {"20240301T100000", "2024-03-01T10:00:00"},
        {"20240301T1000", "2024-03-01T10:00:00"},
        {"20240301T100000Z", "2024-03-01T10:00:00"},
        {"20240301t100000.1234567+0200", "2024-03-01T08:00:00"},
        {" 20240301T100000-01:00 ", "2024-03-01T11:00:00"},   // trimmed like every value
        // What was read before reads the same: exactly 32 characters once "Z" is "+00:00" ...
        {"2024-03-01T10:00:00.123456Z", "2024-03-01T10:00:00"},
        // ... and a time followed by more text, read by its first 32 characters.
        {"2024-03-01T10:00:00.000000+02:00 (Server)", "2024-03-01T08:00:00"},
        {"2024-03-01T10:00:00.1234567+0200 MESZ", "2024-03-01T08:00:00"},
        // No time: a basic date alone could as well be a number, mixed forms are no ISO time,
        // and an offset must stay whole.
        {"20240301", std::nullopt},
        {"2024-03-01T100000", std::nullopt},
        {"20240301T10:00:00", std::nullopt},
        {"20240301T240000", std::nullopt},
        {"2024-03-01T10:00:00.1234567+02", std::nullopt},
        {"2024-03-01T10:00:00.1234567Zx", std::nullopt},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(zeit(std::string_view(text)), erwartet) << text;
}

TEST(Wahr, TruthOfRowValues) {
    // There are three outcomes: true, false and unknown. Text is trimmed and compared without
    // regard to case, but an empty string is unknown while one of blanks is false, so the check
    // for empty has to come before the trimming.
    const std::pair<json::value, std::optional<bool>> faelle[] = {
        {true, true}, {false, false}, {"Ja", true}, {" TRUE ", true}, {"wahr", true}, {"yes", true},
        {"1", true}, {1, true}, {0, false}, {"nein", false}, {"0", false}, {"  ", false},
        {"", std::nullopt}, {nullptr, std::nullopt},
    };
    for (const auto& [wert, erwartet] : faelle) EXPECT_EQ(wahr(&wert), erwartet) << core::json_text(wert);
    // A column missing from the row counts like a JSON null: unknown, not false.
    EXPECT_EQ(wahr(nullptr), std::nullopt);
}

TEST(StufeAusText, ErrorWordsBeforeWarningWordsBeforeSuccessWords) {
    // An empty `erwartet` means that no word matched. That differs from "Info", because the caller
    // can then fall back on its own level.
    struct Fall {
        std::vector<std::string_view> texte;   // one or two texts, or none
        std::optional<std::string_view> erwartet;
    };
    const Fall faelle[] = {
        {{"Erfolgreich mit Warnungen"}, "Warnung"},   // no error word; warnings before success
        {{"Nicht erfolgreich"}, "Fehler"},            // holds a success word, but is an error
        {{"Unsuccessful"}, "Fehler"},
        {{"Netzwerk-Scan: ZEITÜBERSCHREITUNG"}, "Fehler"},   // lower-cased beyond ASCII
        {{"LÄUFT"}, "Info"},
        {{"Abgeschlossen", "teilweise"}, "Warnung"},   // all texts count
        {{"", "Time-out"}, "Fehler"},
        {{"Kommentar"}, std::nullopt},
        {{"", ""}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Fall& f : faelle) {
        const auto& t = f.texte;
        // The length of an initializer list is fixed where it is written, so the vector cannot be
        // passed on and each size gets its own call. A table line with three texts would need a
        // further branch, as the last one passes just the first two.
        const auto stufe = t.empty()       ? stufe_aus_text(std::initializer_list<std::string_view>{})
                           : t.size() == 1 ? stufe_aus_text({t[0]})
                                           : stufe_aus_text({t[0], t[1]});
        // `t[0]` does not exist for the line without texts, hence the test before it is printed.
        EXPECT_EQ(stufe, f.erwartet) << (t.empty() ? "()" : t[0]);
    }

    // Every word of a list gives its own level.
    const std::pair<std::span<const std::string_view>, std::string_view> listen[] = {
        {FEHLER_WORTE, "Fehler"}, {WARN_WORTE, "Warnung"}, {OK_WORTE, "Info"}};
    // Each word is tried alone. Because error words are looked for first, then warning words, this
    // also catches a new word that contains one from an earlier list and would therefore get that
    // list's level.
    for (const auto& [worte, stufe] : listen)
        for (std::string_view w : worte) EXPECT_EQ(stufe_aus_text({w}), stufe) << w;

    const json::value zahl(3), null_wert;
    // Values can be given as pointers too. A number, a JSON null and a missing column are accepted
    // and yield no level here.
    EXPECT_EQ(stufe_aus_text({&zahl, &null_wert, nullptr}), std::nullopt);
}

TEST(Kurz, CleansTagsAndWhiteSpaceAndCutsInCodePoints) {
    // The ellipsis counts toward the limit: six letters with a limit of 4 become three letters and
    // "…", while exactly four letters stay whole. A "<" without a closing ">" is not a tag and is
    // kept.
    const std::tuple<std::string_view, std::size_t, std::string_view> faelle[] = {
        {"<p>Fehler</p>\n\tbeim   Import", 300, "Fehler beim Import"},
        {"a\u00a0\u2003b", 300, "a b"},   // Unicode white space collapses too
        {"äöüäöü", 4, "äöü…"},            // cut by code points, not bytes
        {"äöüä", 4, "äöüä"},
        {"a <kein Tag", 300, "a <kein Tag"},
        {"", 300, ""},
    };
    for (const auto& [text, n, erwartet] : faelle) EXPECT_EQ(detail::gekuerzt(text, n), erwartet) << text;
    // Without a second argument the limit is 300, so the 400 letters end as 299 and the ellipsis.
    EXPECT_EQ(core::laenge(detail::gekuerzt(std::string(400, 'x'))), 300u);
    // The stray byte 0xFF is replaced by U+FFFD, whose UTF-8 form is EF BF BD, and the text around
    // it survives.
    EXPECT_EQ(detail::gekuerzt("bad \xff byte"), "bad \xEF\xBF\xBD byte");   // broken UTF-8 still reads
    const json::value zahl(17);
    EXPECT_EQ(detail::gekuerzt(&zahl), "17");
    // A missing column gives empty text here, unlike `zeit` and `wahr`, which return no value.
    EXPECT_EQ(detail::gekuerzt(static_cast<const json::value*>(nullptr)), "");
}

TEST(Schluessel, EntriesDifferingInIdsNumbersAndNamesShareAKey) {
    // Ids have to be replaced before numbers, or the digits inside a GUID would turn into "#" and
    // the key would no longer hold "<id>". A number takes its inner separators with it, so
    // "12:30:15" and "1.200,50" each become a single "#". Both kinds of quotation mark end up as
    // '…'. Braces around an id stay, so the same message with and without them has two keys.
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"Timeout in Schritt 3 6f1c2b7e-1a2b-4c3d-8e9f-0123456789ab", "timeout in schritt # <id>"},
        {"Timeout in Schritt 7 {A0B1C2D3-E4F5-4A6B-8C7D-9E0F1A2B3C4D}", "timeout in schritt # {<id>}"},
        {"Benutzer 'Max Muster' um 12:30:15 gesperrt", "benutzer '…' um # gesperrt"},
        {"Datei \"C:\\temp\\a.csv\" fehlt", "datei '…' fehlt"},
        {"1.200,50 Zeilen <b>gelesen</b>", "# zeilen gelesen"},
        {"Zeile ٣", "zeile #"},   // digits of any script are numbers
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(schluessel(text), erwartet) << text;
    // A key is cut at 160 code points.
    EXPECT_EQ(core::laenge(schluessel(std::string(200, 'A'))), 160u);
}

TEST(TextRegeln, SafeFromManyThreadsAtOnce) {
    std::vector<std::thread> faeden;
    // The vector gets its full size before the first thread starts. Each thread writes to its own
    // element and nothing is reallocated, so the results need no lock.
    std::vector<std::string> ergebnisse(8);
    // `i` is captured by value because the loop goes on changing it while the threads run.
    for (std::size_t i = 0; i < ergebnisse.size(); ++i)
        faeden.emplace_back([&, i] {
            // The number changes with each pass but becomes "#", the tags go and 'x' becomes '…',
            // so all passes must give the same key.
            for (int n = 0; n < 200; ++n) ergebnisse[i] = schluessel("Fehler <b>" + std::to_string(n) + "</b> 'x'");
        });
    // All threads are joined before the results are read; reading earlier would be a data race.
    for (auto& f : faeden) f.join();
    for (const auto& e : ergebnisse) EXPECT_EQ(e, "fehler # '…'");
}

// Display texts by column and then by the row's value written as text, so a numeric `Result` of 1
// is found under "1". The table is built on the first call and lives until the program ends, which
// keeps the returned reference valid.
const Pickups& pickups() {
    static const Pickups p{
        {"Result", {{"0", "Erfolgreich"}, {"1", "Erfolgreich mit Warnungen"}, {"2", "Nicht erfolgreich"}}},
        {"State", {{"1", "Abgeschlossen"}, {"2", "Fehlerhaft"}}},
        {"Descriptor", {{"6f1c2b7e-1a2b-4c3d-8e9f-0123456789ab", "Software bereitstellen"}}},
        {"ActivityAction", {{"1", "Kommentar"}, {"4", "Workflow-Fehler"}}},
    };
    return p;
}

// One row and the event expected from it. The tables fill the fields by position, so a new field
// belongs at the end with a default, or the existing lines would shift.
struct Erwartet {
    const char* quelle;
    const char* zeile;
    const char* stufe;
    const char* art;
    const char* text;
    std::optional<std::string> objekt;
    // For this and the fields below, no value means that the source does not set the field, while
    // an empty string means that it does but the row held nothing. An import row without
    // `Initiator`, for example, expects "".
    std::optional<std::string> wer = std::nullopt;
    std::optional<std::string> ip = std::nullopt;
    // Set for audit rows, where `ChangeType` 2 gives true and the other values tested give false.
    std::optional<bool> loeschung = std::nullopt;
};

TEST(Normaliser, EachSourceTurnsItsRowsIntoEvents) {
    // A value without a display text is shown raw, as in "Datenimport: 7", and a missing one as
    // "None". For connector rows, result 3 with no telling word is a warning, and a missing result
    // is "Info". Their object is the description cut to 60 code points, ellipsis included. Scan
    // times are compared after conversion to UTC: 03:00 at +02:00 equals a last success at 01:00,
    // so that run is not an error.
    const Erwartet faelle[] = {
        {"login", R"j({"Success": "Ja", "UserName": "anna.berg", "UserType": "Benutzer", "IP": "10.0.0.7"})j", "Info",
         "Anmeldung erfolgreich", "Anmeldung (Benutzer)", "anna.berg", "anna.berg", "10.0.0.7"},
        {"login", R"j({"Success": 0, "UserId": 42})j", "Warnung", "Anmeldung fehlgeschlagen",
         "Anmeldung fehlgeschlagen", "42", "", ""},
        {"login", R"j({"Success": "", "UserName": "", "UserType": ""})j", "Info", "Anmeldung", "Anmeldung", "", "", ""},
        // import: level from the result's display text first, then from the summaries
        {"import", R"j({"Result": 1, "DestTypeName": "Computer", "Initiator": "Zeitplan", "ImportSummary": "1.200 Zeilen"})j",
         "Warnung", "Datenimport: Erfolgreich mit Warnungen",
         "Import nach Computer – Erfolgreich mit Warnungen: 1.200 Zeilen", "Computer", "Zeitplan"},
        {"import", R"j({"Result": 2, "ImportSummary": "<b>Quelldatei</b>  fehlt", "ValidationSummary": "", "MatchingSummary": 3})j",
         "Fehler", "Datenimport: Nicht erfolgreich", "Import nach ? – Nicht erfolgreich: Quelldatei fehlt · 3", "", ""},
        {"import", R"j({"Result": 7, "ImportSummary": "Abgebrochen durch Benutzer"})j", "Fehler", "Datenimport: 7",
         "Import nach ? – 7: Abgebrochen durch Benutzer", "", ""},
        {"import", R"j({"Result": 0})j", "Info", "Datenimport: Erfolgreich", "Import nach ? – Erfolgreich", "", ""},
        {"import", R"j({})j", "Info", "Datenimport: None", "Import nach ? – None", "", ""},
        // import_zeile: an error code is an error; code 0 reads the details
        {"import_zeile", R"j({"ErrorCode": 3, "Details": "Pflichtfeld leer (Zeile 14)", "SourceObject": "computer.csv", "SourceRow": 14})j",
         "Fehler", "Datenimport: Zeile", "Importzeile 14 (Code 3): Pflichtfeld leer (Zeile 14)", "computer.csv"},
        {"import_zeile", R"j({"ErrorCode": "0", "Details": "Warnung: Feld gekürzt"})j", "Warnung", "Datenimport: Zeile",
         "Importzeile ? (Code 0): Warnung: Feld gekürzt", ""},
        {"import_zeile", R"j({"ErrorCode": 0.0})j", "Info", "Datenimport: Zeile", "Importzeile ? (Code 0.0):", ""},
        {"import_zeile", R"j({"Details": "x"})j", "Info", "Datenimport: Zeile", "Importzeile ? (Code None): x", ""},
        {"wf_fehler", R"j({"Description": "Timeout nach 30 s", "SPSObject": null, "WorkflowInstance": "wi-1"})j",
         "Fehler", "Workflow-Engine-Fehler", "Timeout nach 30 s", "wi-1"},
        {"wf_fehler", R"j({"Description": " <br> ", "SPSObject": "obj-2", "WorkflowInstance": "wi-1"})j", "Fehler",
         "Workflow-Engine-Fehler", "Workflow-Fehler ohne Text", "obj-2"},
        // wf_instanz: the descriptor is found whatever the letter case of its id
        {"wf_instanz", R"j({"State": 2, "CustomState": "Paket nicht gefunden", "Descriptor": "6F1C2B7E-1A2B-4C3D-8E9F-0123456789AB"})j",
         "Fehler", "Workflow: Software bereitstellen",
         "Workflow Software bereitstellen – Status Fehlerhaft (Paket nicht gefunden)", "Software bereitstellen"},
        {"wf_instanz", R"j({"State": 1, "CustomState": "", "Descriptor": "wf-unbekannt"})j", "Info", "Workflow: wf-unbekannt",
         "Workflow wf-unbekannt – Status Abgeschlossen", "wf-unbekannt"},
        {"wf_instanz", R"j({})j", "Info", "Workflow: ", "Workflow ? – Status None", ""},
        {"wf_klassisch", R"j({"Workflow": "wf-9", "WorkerName": "SRV-APP01", "BookmarkName": "Genehmigung"})j", "Info",
         "Workflow (klassisch) wartet", "Wartende Workflow-Instanz Genehmigung auf SRV-APP01", "wf-9"},
        {"wf_klassisch", R"j({})j", "Info", "Workflow (klassisch) wartet", "Wartende Workflow-Instanz auf ?", ""},
        {"connector", R"j({"LastResult": 0, "Description": "Active Directory: Synchronisation erfolgreich"})j", "Info",
         "Connector-Lauf", "Connector-Ergebnis 0: Active Directory: Synchronisation erfolgreich",
         "Active Directory: Synchronisation erfolgreich"},
        {"connector", R"j({"LastResult": 2, "Description": "Intune: Anmeldung fehlgeschlagen (401)"})j", "Fehler",
         "Connector-Lauf", "Connector-Ergebnis 2: Intune: Anmeldung fehlgeschlagen (401)",
         "Intune: Anmeldung fehlgeschlagen (401)"},
        {"connector", R"j({"LastResult": 3, "Description": "Lauf ohne Meldung"})j", "Warnung", "Connector-Lauf",
         "Connector-Ergebnis 3: Lauf ohne Meldung", "Lauf ohne Meldung"},
        {"connector", R"j({"Description": "Lauf"})j", "Info", "Connector-Lauf", "Connector-Ergebnis None: Lauf", "Lauf"},
        {"connector", R"j({"LastResult": 0, "Description": "Eine Beschreibung, die viel länger ist als sechzig Zeichen lang"})j",
         "Info", "Connector-Lauf", "Connector-Ergebnis 0: Eine Beschreibung, die viel länger ist als sechzig Zeichen lang",
         "Eine Beschreibung, die viel länger ist als sechzig Zeichen …"},
        // scan: a run after the last success failed, even with "success" in its details
        {"scan", R"j({"LastRun": "2026-10-17T01:00:00", "LastSuccessRun": "/Date(1792112400000)/", "Details": "success", "ScanConfiguration": "Netz A"})j",
         "Fehler", "Inventar-Scan", "Scan zuletzt 2026-10-17T01:00:00, zuletzt erfolgreich 2026-10-16T01:00:00: success",
         "Netz A"},
        {"scan", R"j({"LastRun": "2026-10-17T03:00:00+02:00", "LastSuccessRun": "2026-10-17T01:00:00", "Details": "ok"})j",
         "Info", "Inventar-Scan", "Scan zuletzt 2026-10-17T01:00:00, zuletzt erfolgreich 2026-10-17T01:00:00: ok", ""},
        {"scan", R"j({"LastRun": "2026-10-17T01:00:00"})j", "Fehler", "Inventar-Scan",
         "Scan zuletzt 2026-10-17T01:00:00, zuletzt erfolgreich nie:", ""},
        {"scan", R"j({"Details": "Teilweise gescannt"})j", "Warnung", "Inventar-Scan",
         "Scan zuletzt ?, zuletzt erfolgreich nie: Teilweise gescannt", ""},
        {"journal", R"j({"ActivityAction": 1, "Description": "Ticket bearbeitet"})j", "Info", "Ticket-Journal: Kommentar",
         "Ticket bearbeitet", "Kommentar"},
        {"journal", R"j({"ActivityAction": 4, "Description": ""})j", "Fehler", "Ticket-Journal: Workflow-Fehler",
         "Workflow-Fehler", "Workflow-Fehler"},
        {"journal", R"j({"ActivityAction": 9, "Description": "Export failed"})j", "Fehler", "Ticket-Journal: 9",
         "Export failed", "9"},
        {"audit", R"j({"ChangeType": 2, "ClassName": "SPSAssetClassBase", "UserName": "admin"})j", "Info",
         "Änderung: gelöscht", "SPSAssetClassBase gelöscht", "SPSAssetClassBase", "admin", std::nullopt, true},
        {"audit", R"j({"ChangeType": "7"})j", "Info", "Änderung: Änderungsart 7", "? Änderungsart 7", "", "",
         std::nullopt, false},
        {"audit", R"j({"ChangeType": 0, "ClassName": "X"})j", "Info", "Änderung: angelegt", "X angelegt", "X", "",
         std::nullopt, false},
        {"audit", R"j({"ChangeType": 1, "ClassName": "X"})j", "Info", "Änderung: geändert", "X geändert", "X", "",
         std::nullopt, false},
        {"entra", R"j({"ClientAppUsed": "Browser", "UserPrincipalName": "a@b.de", "IpAddress": "1.2.3.4"})j", "Info",
         "Entra-Anmeldung (Lizenz-Nutzung)", "Anmeldung an Anwendung über Browser", "a@b.de", "a@b.de", "1.2.3.4"},
        {"entra", R"j({})j", "Info", "Entra-Anmeldung (Lizenz-Nutzung)", "Anmeldung an Anwendung über ?", "", "", ""},
    };
    for (const Erwartet& f : faelle) {
        // Adds the source and the row to a failure message, since all lines share the same checks.
        SCOPED_TRACE(std::string(f.quelle) + " " + f.zeile);
        // No fetch time is passed and `zeit` is not compared here; the next test covers times.
        const Ereignis e = normalisieren(NACH_ID.at(f.quelle), zeile(f.zeile), pickups());
        EXPECT_EQ(e.stufe, f.stufe);
        EXPECT_EQ(e.art, f.art);
        EXPECT_EQ(e.text, f.text);
        EXPECT_EQ(e.objekt, f.objekt);
        EXPECT_EQ(e.wer, f.wer);
        EXPECT_EQ(e.ip, f.ip);
        EXPECT_EQ(e.loeschung, f.loeschung);
        EXPECT_EQ(e.quelle, f.quelle);
        // The title comes from the catalogue entry, so the table does not repeat it.
        EXPECT_EQ(e.quelle_titel, NACH_ID.at(f.quelle).titel);
    }
}

TEST(Normalisieren, TimesOwnOrFirstFetched) {
    // Stands for the moment a row was first fetched, the fallback when the row gives no time of
    // its own.
    const std::optional<std::string> gesehen = "2026-10-17T12:00:00";
    struct Fall {
        const char* quelle;
        const char* zeile;
        std::optional<std::string> gesehen;
        std::optional<std::string> zeit;
        // True whenever the time did not come from the row itself, even if there is no time at
        // all, as in the live line.
        bool geschaetzt;
        const char* id;
    };
    // The import_zeile line carries a readable `DateTime`, yet the fetch time is expected and
    // marked as estimated: a column of that name is not used for this source. A null or missing
    // `ID` becomes an empty id.
    const Fall faelle[] = {
        {"login", R"j({"ID": 5, "DateTime": "/Date(1700000000000)/", "Success": true})j", gesehen, "2023-11-14T22:13:20",
         false, "5"},
        {"login", R"j({"ID": "a", "DateTime": "gestern"})j", gesehen, gesehen, true, "a"},   // unreadable own time
        {"wf_fehler", R"j({"ID": "x", "Description": "d"})j", std::nullopt, std::nullopt, true, "x"},   // live, timeless
        {"wf_fehler", R"j({"Description": "d"})j", gesehen, gesehen, true, ""},
        {"import_zeile", R"j({"ID": null, "DateTime": "2026-10-01T00:00:00"})j", gesehen, gesehen, true, ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.zeile);
        // The empty braces are the lookup table; none of these checks needs a display text.
        const Ereignis e = normalisieren(NACH_ID.at(f.quelle), zeile(f.zeile), {}, f.gesehen);
        EXPECT_EQ(e.zeit, f.zeit);
        EXPECT_EQ(e.zeit_geschaetzt, f.geschaetzt);
        EXPECT_EQ(e.id, f.id);
        // The raw row is not attached to the event by this call.
        EXPECT_FALSE(e.roh.has_value());
    }
}

TEST(Normalisieren, GroupingKeyFromSourceKindAndCleanedText) {
    const LogQuelle& q = NACH_ID.at("wf_fehler");
    const Ereignis a = normalisieren(q, zeile(R"j({"Description": "Timeout in Schritt 3 6f1c2b7e-1a2b-4c3d-8e9f-0123456789ab"})j"), {});
    const Ereignis b = normalisieren(q, zeile(R"j({"Description": "Timeout in Schritt 7 a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d"})j"), {});
    // The key joins source id, kind and the reduced text with "|", so equal messages from
    // different sources stay in separate groups.
    EXPECT_EQ(a.schluessel, "wf_fehler|Workflow-Engine-Fehler|timeout in schritt # <id>");
    EXPECT_EQ(a.schluessel, b.schluessel);
    // Just the key is reduced; the text shown keeps its own number and id.
    EXPECT_NE(a.text, b.text);

    // The message is cut to 300 code points before its key is made.
    const Ereignis lang = normalisieren(q, zeile("{\"Description\": \"" + std::string(350, 'x') + "\"}"), {});
    // 350 letters become 299 and the ellipsis.
    EXPECT_EQ(core::laenge(lang.text), 300u);
    EXPECT_TRUE(lang.text.ends_with("…"));
    // The key's text part is cut again at 160, far before the ellipsis, so long messages that
    // differ only later on share a key.
    EXPECT_EQ(lang.schluessel, "wf_fehler|Workflow-Engine-Fehler|" + std::string(160, 'x'));
}

}  // namespace
}  // namespace nimbo
