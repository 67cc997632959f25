/*
 * Builds the demo data set, a map from data definition or class name to rows, out of an end time,
 * a number of days and a seed. `daten` makes one generator and hands it by reference to its
 * helpers and to `inventar_daten`, so the drawn IDs, times and choices come from one sequence and
 * the order of the calls shapes the result. Rows refer to each other through IDs held in local
 * variables until the later rows are written. Workflow, sign-in and import times count back from
 * the end day, while devices, articles and applications carry fixed dates.
 */
#include "nimbo/attrappe/beispiel.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text.h"

namespace nimbo {

namespace json = boost::json;

namespace {

// Time stamps of the set: a day counted back from the end, at an hour and minute.
class Uhr {
public:
    explicit Uhr(core::Zeitpunkt bis) : tag0_(core::datum_von(bis)) {}
    // With 2026-10-10 as the end day, um(6, 10, 14) is 10:14 on 4 October. The parts are added as
    // durations, so a minute above 59 would run on into the next hour.
    std::string um(int tage_vorher, int stunde, int minute = 0) const {
        core::Zeitpunkt t = tag0_ - std::chrono::days{tage_vorher} + std::chrono::hours{stunde} +
                            std::chrono::minutes{minute};
        return core::iso_text(t);
    }

private:
    core::Datum tag0_;
};

// "admin" is left out on purpose of the draw: only the burst in `anmeldungen` uses that name, so
// its rows stand apart from the everyday sign-ins.
const std::vector<std::string> KONTEN = {"anna.becker", "jonas.weber", "lena.hoffmann", "markus.schulz",
                                         "servicedesk"};

// `inventar_daten` recognises a computer by the first four characters of this value. Changing them
// here without the check there would leave the computer and inventory rows out.
const std::string TYP_COMPUTER = "ccac642a-5cb9-4728-87db-1a604889ca64";
const std::string TYP_MONITOR = "0de74745-d15b-4b34-bebc-371423e399db";
const std::string TYP_CLOUD = "60319fb8-dc36-ea11-0db4-408d5c499ed1";
// Fixed, so the scan dates of the inventory do not move with the end time passed to `daten`.
const std::string LETZTER_SCAN = "2026-10-10T06:00:00";

// One row per pair, in list order. Other rows store the number in "Value", not the drawn "ID": a
// workflow instance with State 2 is thus one shown as "Fehlerhaft". Each pair costs a draw, so a
// longer list shifts everything drawn after it.
Zeilen auswahlwerte(core::Zufall& g, std::initializer_list<std::pair<int, const char*>> werte) {
    Zeilen zeilen;
    for (const auto& [wert, text] : werte) {
        Zeile z;
        z["ID"] = g.uuid();
        z["Value"] = wert;
        z["DisplayString"] = text;
        zeilen.push_back(std::move(z));
    }
    return zeilen;
}

// Sign-ins of the period, then a burst of failed administrator sign-ins in one night.
Zeilen anmeldungen(core::Zufall& g, const Uhr& uhr, int tage) {
    Zeilen zeilen;
    // From the oldest day (tage - 1) down to the end day (0), so these rows come out in ascending
    // time. With `tage` 0 or less the loop is skipped and only the burst below remains.
    for (int d = tage - 1; d >= 0; --d) {
        std::int64_t anzahl = g.ganz(8, 15);
        std::vector<std::pair<int, int>> zeiten;
        for (std::int64_t i = 0; i < anzahl; ++i)
            zeiten.emplace_back(static_cast<int>(g.ganz(7, 17)), static_cast<int>(g.ganz(0, 59)));
        // The times are drawn first and sorted before any row is built; pairs compare by hour,
        // then by minute.
        std::sort(zeiten.begin(), zeiten.end());
        for (auto [stunde, minute] : zeiten) {
            Zeile z;
            z["ID"] = g.uuid();
            z["DateTime"] = uhr.um(d, stunde, minute);
            z["Success"] = !g.mit(0.04);
            z["UserName"] = g.wahl(KONTEN);
            z["UserType"] = "Benutzer";
            z["IP"] = "10.0.0." + std::to_string(g.ganz(2, 60));
            zeilen.push_back(std::move(z));
        }
    }
    // Nine failures, one a minute from 02:10 to 02:18, three days before the end whatever `tage`
    // is. They follow the rows of the end day, so the list as a whole is not in time order.
    for (int minute = 10; minute <= 18; ++minute) {
        Zeile z;
        z["ID"] = g.uuid();
        z["DateTime"] = uhr.um(3, 2, minute);
        z["Success"] = false;
        z["UserName"] = "admin";
        z["UserType"] = "Administrator";
        // From a range reserved for documentation, and outside the 10.0.0.x addresses of the other
        // sign-ins.
        z["IP"] = "203.0.113.50";
        zeilen.push_back(std::move(z));
    }
    return zeilen;
}

// Works like the daily part of `anmeldungen`: draw a count, draw that many times, sort them, then
// write the rows, oldest day first.
Zeilen journal(core::Zufall& g, const Uhr& uhr, int tage) {
    // 1 is listed twice to give it double weight: an even pick takes it in two of four cases, 2
    // and 3 in one each.
    static const std::vector<int> AKTIONEN = {1, 1, 2, 3};
    Zeilen zeilen;
    for (int d = tage - 1; d >= 0; --d) {
        std::int64_t anzahl = g.ganz(20, 40);
        std::vector<std::pair<int, int>> zeiten;
        for (std::int64_t i = 0; i < anzahl; ++i)
            zeiten.emplace_back(static_cast<int>(g.ganz(7, 18)), static_cast<int>(g.ganz(0, 59)));
        std::sort(zeiten.begin(), zeiten.end());
        for (auto [stunde, minute] : zeiten) {
            Zeile z;
            z["ID"] = g.uuid();
            z["CreatedDate"] = uhr.um(d, stunde, minute);
            z["ActivityAction"] = g.wahl(AKTIONEN);
            z["Description"] = "Ticket bearbeitet";
            zeilen.push_back(std::move(z));
        }
    }
    return zeilen;
}

}  // namespace

// ---- the data set ----

Datenbestand daten(core::Zeitpunkt bis, int tage, std::uint64_t seed) {
    // Each draw moves this generator on, so a draw added in the middle changes the IDs and times
    // that follow it. Rows added at the end leave the earlier ones as they are.
    core::Zufall g(seed);
    Uhr uhr(bis);
    Datenbestand d;

    Zeile konfiguration;
    konfiguration["ID"] = "00000000-0000-0000-0000-000000000001";
    konfiguration["Expression-ObjectID"] = "1a2b3c4d-0000-4000-8000-00000000d3m0";
    d["SPSGlobalConfigurationClassBase"] = {konfiguration};

    // The numbers must match those in `LAEUFE` below, which become the "Result" of the import
    // runs.
    d["GDIEImportPickupResult"] =
        auswahlwerte(g, {{0, "Erfolgreich"}, {1, "Mit Warnungen"}, {2, "Fehlgeschlagen"}, {3, "Abgebrochen"}});
    d["PLWEWorkflowInstancePickupState"] = auswahlwerte(
        g, {{0, "Läuft"}, {1, "Abgeschlossen"}, {2, "Fehlerhaft"}, {3, "Angehalten"}, {4, "Abgebrochen"}});
    d["SPSJournalEntryPickupType"] = auswahlwerte(
        g, {{1, "Kommentar"}, {2, "Status geändert"}, {3, "E-Mail gesendet"}, {4, "Workflow-Fehler"}});

    // Kept in the order of the names below, since later code picks by position: [1] is the
    // software roll-out, [0] and [2] are the other two.
    std::vector<std::string> workflow_ids;
    // References into a std::map stay valid while further names are added, so this one and those
    // below may be held while `d` grows.
    Zeilen& workflows = d["PLWEWorkflowDescriptorClassBase"];
    for (const char* name : {"Onboarding Mitarbeiter", "Software bereitstellen", "Gerät zurückgeben"}) {
        Zeile z;
        z["ID"] = g.uuid();
        z["Name"] = name;
        // Copied before the next line moves the row away.
        workflow_ids.push_back(z["ID"].as_string().c_str());
        workflows.push_back(std::move(z));
    }

    d["DWPLoginTracking"] = anmeldungen(g, uhr, tage);
    d["SPSActivityClassUnitOfWork"] = journal(g, uhr, tage);

    Zeilen& instanzen = d["PLWEWorkflowInstanceClassBase"];
    // One finished run (State 1) per workflow and day, five minutes long: 30 days give 90 rows.
    for (int t = tage - 1; t >= 0; --t) {
        for (const std::string& workflow : workflow_ids) {
            Zeile z;
            z["ID"] = g.uuid();
            z["Descriptor"] = workflow;
            z["StartDate"] = uhr.um(t, 8, 0);
            z["LastChangeDate"] = uhr.um(t, 8, 5);
            z["State"] = 1;
            z["CustomState"] = "";
            instanzen.push_back(std::move(z));
        }
    }
    // A failing software roll-out: fourteen instances in one quarter of an hour.
    std::vector<std::string> fehlerhafte;
    // Starts run from 10:00 to 10:13 and each instance ends a minute later, the last at 10:14. The
    // day is fixed at six before the end, even when `tage` is smaller.
    for (int i = 0; i < 14; ++i) {
        Zeile z;
        z["ID"] = g.uuid();
        z["Descriptor"] = workflow_ids[1];
        z["StartDate"] = uhr.um(6, 10, i);
        z["LastChangeDate"] = uhr.um(6, 10, i + 1);
        z["State"] = 2;
        z["CustomState"] = "Paket nicht gefunden";
        fehlerhafte.push_back(z["ID"].as_string().c_str());
        instanzen.push_back(std::move(z));
    }

    Zeilen& engine_fehler = d["PLWEWorkflowEngineErrorClassBase"];
    // The first six of the fourteen failed instances get an error row: n = 1 names SVC-101 and
    // takes index 0, n = 6 names SVC-106 and takes index 5. The index is unchecked, so the bound
    // must not exceed the number of failed instances.
    for (int n = 1; n <= 6; ++n) {
        Zeile z;
        z["ID"] = g.uuid();
        z["Description"] = "Timeout beim Aufruf von Dienst SVC-" + std::to_string(100 + n) + " nach 30 s";
        z["TargetState"] = 2;
        z["WorkflowInstance"] = fehlerhafte[static_cast<std::size_t>(n - 1)];
        z["SPSObject"] = g.uuid();
        engine_fehler.push_back(std::move(z));
    }

    Zeilen& importe = d["GDIEImportLogClassBase"];
    // Days before the end, then the result: {1, 2} is a failed run on the day before the end day.
    // The days are independent of `tage` and run from newest to oldest.
    static constexpr std::array<std::pair<int, int>, 5> LAEUFE = {{{1, 2}, {2, 0}, {8, 0}, {9, 1}, {15, 0}}};
    for (auto [tag, ergebnis] : LAEUFE) {
        Zeile z;
        z["ID"] = g.uuid();
        z["StartTime"] = uhr.um(tag, 3, 0);
        z["EndTime"] = uhr.um(tag, 3, 4);
        z["Result"] = ergebnis;
        z["DestTypeName"] = "Computer";
        z["Initiator"] = "Zeitplan";
        // Only result 2 gets the failure text; the run with warnings (1) keeps the row count like
        // the successful ones.
        z["ImportSummary"] = ergebnis == 2 ? "Quelldatei nicht gefunden" : "1.200 Zeilen";
        importe.push_back(std::move(z));
    }
    Zeilen& import_zeilen = d["GDIEImportLogClassBaseItem"];
    for (int zeile : {14, 88}) {
        Zeile z;
        z["ID"] = g.uuid();
        z["ErrorCode"] = 3;
        z["Details"] = "Pflichtfeld Seriennummer leer (Zeile " + std::to_string(zeile) + ")";
        z["SourceObject"] = "computer.csv";
        z["SourceRow"] = zeile;
        import_zeilen.push_back(std::move(z));
    }

    Zeilen& connectoren = d["SPSGenericConnectorClassResult"];
    {
        // One connector with result 0 and one with 2, so both outcomes are present on the end day.
        Zeile ad;
        ad["ID"] = g.uuid();
        ad["Description"] = "Active Directory: Synchronisation erfolgreich";
        ad["LastResult"] = 0;
        ad["LastRun"] = uhr.um(0, 4, 0);
        connectoren.push_back(std::move(ad));
        Zeile intune;
        intune["ID"] = g.uuid();
        intune["Description"] = "Intune: Anmeldung fehlgeschlagen (401)";
        intune["LastResult"] = 2;
        intune["LastRun"] = uhr.um(0, 5, 0);
        connectoren.push_back(std::move(intune));
    }

    Zeile scan;
    scan["ID"] = g.uuid();
    scan["LastRun"] = uhr.um(0, 1, 0);
    // Four days before the last run, so together with the result 1 the scan appears to have been
    // without success for days.
    scan["LastSuccessRun"] = uhr.um(4, 1, 0);
    scan["LastResult"] = 1;
    scan["Details"] = "Netzwerk-Scan: Zeitüberschreitung";
    scan["ScanConfiguration"] = g.uuid();
    d["SPSAssetClassScanLog"] = {scan};

    Zeilen& klassisch = d["PLSLWorkflowProcessInstanceClassBase"];
    // Positions in `workflow_ids`: onboarding and device return, not the roll-out that fails
    // above.
    for (std::size_t w : {0u, 2u}) {
        Zeile z;
        z["ID"] = g.uuid();
        z["Workflow"] = workflow_ids[w];
        z["WorkerName"] = "SRV-APP01";
        z["BookmarkName"] = "Genehmigung";
        klassisch.push_back(std::move(z));
    }

    // These names are entered without rows, so a lookup finds an empty data definition rather than
    // an unknown name.
    for (const char* leer : {"SchemaHistoryClass", "LCMEntraApplicationClassSignInLogs", "ZELTA_tarvikBefund",
                             "ZELTA_tarvikClass"})
        d[leer] = {};

    // Continues with the same generator. The returned map lives until the loop ends, so its rows
    // can be moved out; an entry of the same name would be replaced, but the two functions share
    // none.
    for (auto& [name, zeilen] : inventar_daten(g)) d[name] = std::move(zeilen);

    // Two of the suite's entry pages already installed and one of the portal's own, so that the
    // builder's check finds some pages and misses others. Drawn last: the rows above stay the
    // same for a seed.
    Zeilen& seiten = d["PDRContentWidgetClassBase"];
    for (const char* name : {"Startseite", "tarvik Dashboard", "tarvik SLA-Bericht"}) {
        Zeile z;
        z["ID"] = g.uuid();
        z["Name"] = name;
        z["Template"] = "Dashboard";
        seiten.push_back(std::move(z));
    }
    return d;
}

// Describes each device or article by several rows in different data definitions. Each row has an
// "ID" of its own; the shared "Expression-ObjectID" is what joins them.
Datenbestand inventar_daten(core::Zufall& g) {
    Datenbestand d;
    // Draws a new ID at every call, so two rows of the same name still differ.
    auto benannt = [&g](const char* name) {
        Zeile z;
        z["ID"] = g.uuid();
        z["Name"] = name;
        return z;
    };
    Zeile kostenstelle = benannt("Vertrieb");
    kostenstelle["IDNumber"] = "2100";
    Zeile einheit = benannt("Vertrieb Innendienst");
    Zeile standort = benannt("Musterstadt");
    // The lists take copies, so the local rows remain readable when the devices below refer to
    // their IDs.
    d["SPSCostCenterClassBase"] = {kostenstelle};
    d["SPSOrgUnitClassBase"] = {einheit};
    d["SPSLocationClassBase"] = {standort};
    // The devices below use these numbers as their state; only MON-017 has 711.
    d["SPSCommonPickupObjectStatus"] = auswahlwerte(g, {{710, "Aktiv"}, {711, "Ausgemustert"}});

    struct Geraet {
        const char* name;
        const char* hersteller;   // nullptr: none
        const char* modell;
        const char* gekauft;
        const std::string* typ;
        bool virtuell;
        int status;
        const char* bios;         // nullptr: none
        bool mit_benutzer;
    };
    // Together the entries reach each optional branch of the loop: VM-WEB01 has no BIOS date,
    // Azure Blob neither manufacturer nor model, and only the two notebooks have a user.
    const Geraet GERAETE[] = {
        {"NB-001", "Dell Inc.", "Latitude 5440", "2025-03-15", &TYP_COMPUTER, false, 710, "2025-01-20", true},
        {"NB-002", "HP", "EliteBook 840 G3", "2016-05-02", &TYP_COMPUTER, false, 710, "2016-03-01", true},
        {"SRV-APP01", "Dell Inc.", "PowerEdge R720", "2013-01-10", &TYP_COMPUTER, false, 710, "2012-11-05", false},
        {"VM-WEB01", "Microsoft Corporation", "Virtual Machine", "2022-01-01", &TYP_COMPUTER, true, 710, nullptr,
         false},
        {"MON-017", "Dell", "P2419H", "2019-08-01", &TYP_MONITOR, false, 711, nullptr, false},
        {"Azure Blob", nullptr, nullptr, "2024-01-01", &TYP_CLOUD, false, 710, nullptr, false},
    };
    Zeilen& assets = d["SPSAssetClassBase"];
    Zeilen& allgemein = d["SPSCommonClassBase"];
    Zeilen& computer = d["SPSComputerClassBase"];
    Zeilen& inventar = d["SPSInventoryClassBase"];
    for (const Geraet& geraet : GERAETE) {
        std::string oid = g.uuid();
        std::string gekauft = std::string(geraet.gekauft) + "T00:00:00";

        Zeile a = benannt(geraet.name);
        a["Expression-ObjectID"] = oid;
        // For nullptr the column is left out of the row, not stored as null; the other optional
        // columns here are treated alike.
        if (geraet.hersteller) a["ManufacturerName"] = geraet.hersteller;
        if (geraet.modell) a["Model"] = geraet.modell;
        a["AcquisitionDate"] = gekauft;
        // The first four characters are the year: "2016-05-02" gives 2016. A purchase date must
        // therefore be present and begin with four digits, or std::stoi may throw.
        a["BuildYear"] = std::stoi(std::string(geraet.gekauft, 4));
        a["InventoryDate"] = gekauft;
        if (geraet.mit_benutzer) a["AssignedUser"] = g.uuid();
        assets.push_back(std::move(a));

        Zeile c = benannt(geraet.name);
        c["Expression-ObjectID"] = oid;
        c["TypeID"] = *geraet.typ;
        c["State"] = geraet.status;
        c["CostCenter"] = kostenstelle["ID"];
        c["OU"] = einheit["ID"];
        c["Location"] = standort["ID"];
        allgemein.push_back(std::move(c));

        // The monitor and the cloud entry stop here with their asset and common rows; the other
        // four devices, the virtual one included, also get a computer and an inventory row.
        if (!core::beginnt_mit(*geraet.typ, "ccac")) continue;
        Zeile p = benannt(geraet.name);
        p["Expression-ObjectID"] = oid;
        if (geraet.bios) p["BIOSReleaseDate"] = std::string(geraet.bios) + "T00:00:00";
        p["LastScanDate"] = LETZTER_SCAN;
        p["IsVirtual"] = geraet.virtuell;
        // Decided by the name alone: SRV-APP01 gets 2, while VM-WEB01 gets 1 like the notebooks.
        p["ComputerRole"] = core::beginnt_mit(geraet.name, "SRV") ? 2 : 1;
        computer.push_back(std::move(p));

        Zeile i;
        i["ID"] = g.uuid();
        i["Expression-ObjectID"] = oid;
        i["FirstScanDate"] = gekauft;
        i["LastScanDate"] = LETZTER_SCAN;
        inventar.push_back(std::move(i));
    }

    struct Artikel {
        const char* betreff;
        const char* ueberarbeitet;
        const char* ablauf;   // nullptr: none
        int version;
        bool im_portal;
        const char* stichworte;
        const char* loesung;
        int aufrufe;
    };
    const Artikel ARTIKEL[] = {
        {"VPN-Verbindung bricht ab", "2026-02-10T00:00:00", nullptr, 4, true, "VPN, Homeoffice",
         "<p>VPN-Client neu starten und die Verbindung erneut aufbauen.</p>", 412},
        {"Internet Explorer 11 zuruecksetzen", "2019-04-01T00:00:00", nullptr, 1, true, "Internet Explorer, Browser",
         "<p>Internetoptionen öffnen, Registerkarte Erweitert, Zurücksetzen.</p>", 7},
        {"Drucker im 2. OG einrichten", "2021-06-01T00:00:00", "2023-01-01T00:00:00", 2, false, "Drucker, 2. OG",
         "<p>Drucker über Einstellungen, Geräte, Drucker hinzufügen.</p>", 23},
    };
    Zeilen& artikel = d["SVMKBArticleClassBase"];
    Zeilen& statistik = d["SVMKBArticleClassStatistics"];
    int nummer = 1000;
    for (const Artikel& art : ARTIKEL) {
        std::string oid = g.uuid();
        Zeile r;
        r["ID"] = g.uuid();
        r["Expression-ObjectID"] = oid;
        // Numbered in table order, KBA1000 to KBA1002.
        r["ArticleID"] = "KBA" + std::to_string(nummer++);
        r["Subject"] = art.betreff;
        r["Type"] = 0;
        r["CreatedOn"] = "2018-03-01T08:00:00";
        r["LastRevisedOn"] = art.ueberarbeitet;
        if (art.ablauf) r["ExpiresOn"] = art.ablauf;
        r["Version"] = art.version;
        r["VisibleInSSP"] = art.im_portal;
        r["Keywords"] = art.stichworte;
        r["SolutionText"] = art.loesung;
        artikel.push_back(std::move(r));

        Zeile s;
        s["ID"] = g.uuid();
        s["Expression-ObjectID"] = oid;
        s["ViewCount"] = art.aufrufe;
        statistik.push_back(std::move(s));
    }

    // One row per installation, as the inventory holds them.
    Zeilen& anwendungen = d["SPSInventoryClassApplication"];
    // 123 rows, each drawing an ID, so changed counts shift the draws after them. The first
    // element spells out its type because the list's element type is deduced from it.
    for (auto [name, anzahl] : {std::pair<const char*, int>{"Microsoft Edge", 120}, {"Internet Explorer 11", 3}}) {
        for (int i = 0; i < anzahl; ++i) {
            Zeile z = benannt(name);
            z["Installed"] = true;
            z["LastSyncDate"] = "2026-10-01T06:00:00";
            anwendungen.push_back(std::move(z));
        }
    }

    struct Abfrage {
        const char* name;
        const char* typ;
        const char* klasse;
        bool cache;
        int intervall;
        const char* sql;        // nullptr: none
        // Stored without a check, unlike `sql`, so it must be an empty string rather than nullptr
        // when there is no filter.
        const char* filter;
        const char* parameter;  // name of its filter row; nullptr: none
    };
    const Abfrage ABFRAGEN[] = {
        {"Alle Tickets", "q", "SPSActivityClassBase", false, 0,
         "SELECT a.[Expression-ObjectID], a.TicketNumber, a.Subject FROM SPSActivityClassBase a "
         "WHERE a.Subject LIKE '%' + @Suchtext + '%'",
         "", "Suchtext"},
        {"Meine Geraete", "d", "SPSAssetClassBase", true, 300, nullptr, "AssignedUser = @CurrentUser", "Benutzer"},
        {"Tarvik Befund", "d", "ZELTA_tarvikBefund", false, 0, nullptr, "", nullptr},
    };
    Zeilen& abfragen = d["PDRDataQueryClassBase"];
    Zeilen& spalten = d["PDRDataQueryClassColumn"];
    Zeilen& filter = d["PDRDataQueryClassFilter"];
    for (const Abfrage& a : ABFRAGEN) {
        std::string oid = g.uuid();
        Zeile q = benannt(a.name);
        q["Expression-ObjectID"] = oid;
        q["ImplementationType"] = a.typ;
        q["SchemaClassName"] = a.klasse;
        q["AllowCache"] = a.cache;
        q["CacheInterval"] = a.intervall;
        if (a.sql) q["SQLQuery"] = a.sql;
        q["PrimaryFilter"] = a.filter;
        abfragen.push_back(std::move(q));
        // Compared as a string_view because == on two const char* would compare addresses, not
        // text. Only this query gets column rows.
        if (std::string_view(a.name) == "Meine Geraete") {
            for (const char* spalte : {"Name", "T(SPSCommonClassBase).State"}) {
                Zeile s = benannt(spalte);
                s["Expression-ObjectID"] = oid;
                spalten.push_back(std::move(s));
            }
        }
        // "Alle Tickets" gets a row named Suchtext, the parameter its SQL text uses as @Suchtext;
        // "Tarvik Befund" gets none.
        if (a.parameter) {
            Zeile f = benannt(a.parameter);
            f["Expression-ObjectID"] = oid;
            filter.push_back(std::move(f));
        }
    }
    return d;
}

}  // namespace nimbo
