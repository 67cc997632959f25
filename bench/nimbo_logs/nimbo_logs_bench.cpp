// `nimbo logs --archiv` on large generated archives of several shapes against a bare parse of
// the same archive's lines with the suite's JSON reader, measured in one run, with all threads
// and on two cores (the child bound to cores 0 and 1, as `taskset -c 0,1` binds it). Goals for
// the worst shape: at least 600,000 events per second end to end (report files included) with
// all threads, 300,000 on two cores, and a peak memory of at most twice the month files.
//
// Every archive holds eleven sources of 50,000 rows each, normalised by the catalogue's own
// normalisers and laid out as a fetch lays them out (month files of {"e", "roh"} lines, key
// files, stand.json). Shapes: schlicht (plain texts over 60 days), maskiert (every text field
// with quotes, backslashes, HTML, tabs, umlauts and emoji, non-ASCII written as \u escapes, and
// numbers with fractions in the raw rows, over six months), lang (one row in sixteen with a text of 1 to 3 KB, over six months) and gemischt
// (both). NIMBO_BENCH_FORMEN lists the shapes to run (comma-separated, default all); their
// archives are NIMBO_BENCH_ORDNER/nimbo-bench-<shape> (default /tmp), generated when they hold
// no stand.json. NIMBO_BENCH_ARCHIV measures one archive of one's own instead. The end-to-end figure runs the deliverable bin/nimbo when it has the `logs`
// sub-command, else the same pipeline in this program (archive reading, evaluation, report).
// Every measurement runs in a child process of its own, so that its peak memory is its own.
// NIMBO_BENCH_NUR=pipeline runs only the in-program pipeline, in the process itself (for a profiler);
// NIMBO_BENCH_NUR=archiv only makes the archives that are missing.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kindlauf.h"
#include "core/datei.h"
#include "core/json.h"
#include "core/zeit.h"
#include "nimbo/auswertung/auswertung.h"
#include "nimbo/auswertung/bericht.h"
#include "nimbo/protokoll/archiv.h"
#include "nimbo/protokoll/logquellen.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

constexpr int JE_QUELLE = 50000;
// The fetch the generated archive pretends to come from; rows without a time of their own carry it.
constexpr std::string_view ABGEHOLT = "2026-10-17T12:00:00";

struct Form {
    std::string name;
    bool maskiert = false;
    bool lang = false;
    int tage = 60;   // the span the rows' times run over
};

const std::vector<Form> FORMEN = {
    {"schlicht", false, false, 60},
    {"maskiert", true, false, 183},
    {"lang", false, true, 183},
    {"gemischt", true, true, 183},
};

// The archive being measured; set once in main before any child starts.
fs::path& archiv_pfad() {
    static fs::path pfad;
    return pfad;
}

fs::path ausgabe() { return fs::temp_directory_path() / "nimbo-bench-ausgabe"; }

// ---- the generated archive -------------------------------------------------------------------

class Erzeuger {
public:
    explicit Erzeuger(const Form& form) : _form(form) {}

    // Row i of a source: its time runs over the shape's days up to the fetch, in order.
    json::object zeile(std::string_view quelle, int i) {
        json::object r = schlichte_zeile(quelle, i);
        if (_form.maskiert || _form.lang) gestalten(r, i);
        return r;
    }

private:
    // Times, identifiers, numbers and addresses stay as they are; every other text gets the
    // shape's additions.
    static bool ist_text(std::string_view schluessel, std::string_view wert) {
        if (schluessel == "ID" || wert.empty()) return false;
        if (wert.size() >= 19 && wert[4] == '-' && wert[10] == 'T') return false;
        return wert.find_first_not_of("0123456789.") != std::string_view::npos;
    }

    void gestalten(json::object& r, int i) {
        static const std::vector<std::string> ZUSATZ = {
            " \"zitiert\"", " C:\\Programme\\Matrix42\\", " <b>fett</b> & <i>kursiv</i>", " Grüße ÄÖÜß",
            " 😀 🚀", "\tmit Tab", " Zeile eins\nZeile zwei", " 50 % – „Anführung“ ½ €"};
        static const std::string SATZ =
            "<p>Fehler beim Verarbeiten des Datensatzes: Der Wert \"Kostenstelle\" ist ungültig; "
            "Pfad C:\\Daten\\Import\\. Bitte prüfen Sie die Zuordnung – danach erneut ausführen.</p> ";
        // Numbers with a fraction, as API rows carry them (durations, percentages).
        if (_form.maskiert) {
            r["Dauer"] = static_cast<double>(zahl(100000)) / 8.0;
            r["Anteil"] = static_cast<double>(zahl(1000)) / 1000.0;
        }
        bool lang_gesetzt = false;
        for (auto& [schluessel, wert] : r) {
            if (!wert.is_string() || !ist_text(schluessel, wert.get_string())) continue;
            std::string t(wert.get_string());
            if (_form.maskiert) t += ZUSATZ[zahl(ZUSATZ.size())];
            if (_form.lang && !lang_gesetzt && i % 16 == 3) {
                const std::uint64_t saetze = 6 + zahl(12);
                for (std::uint64_t k = 0; k < saetze; ++k) t += SATZ;
                lang_gesetzt = true;
            }
            wert = t;
        }
    }

    json::object schlichte_zeile(std::string_view quelle, int i) {
        const core::Zeitpunkt ende = core::iso_lesen(ABGEHOLT);
        const auto schritt = std::chrono::microseconds(std::chrono::hours(24 * _form.tage)) / JE_QUELLE;
        const std::string t = core::iso_text(ende - schritt * (JE_QUELLE - i)) + "Z";
        const std::string guid = uuid();
        const std::string nr = std::to_string(i);
        json::object r;
        r["ID"] = guid;
        if (quelle == "login") {
            r["DateTime"] = t;
            r["Success"] = zahl(10) == 0 ? "0" : "1";
            r["UserName"] = "benutzer" + std::to_string(zahl(800)) + "@example.com";
            r["UserType"] = "Portal";
            r["IP"] = "10.0." + std::to_string(zahl(20)) + "." + std::to_string(zahl(250));
        } else if (quelle == "import") {
            r["StartTime"] = t;
            r["EndTime"] = t;
            r["Result"] = static_cast<std::int64_t>(zahl(3));
            r["DestTypeName"] = "SPSUserClassBase";
            r["Initiator"] = "svc-import";
            r["ImportSummary"] = std::to_string(zahl(5000)) + " Objekte importiert, " + std::to_string(zahl(40)) + " geändert";
            r["ValidationSummary"] = zahl(4) == 0 ? "Warnung: Pflichtfeld leer in Zeile " + nr : "";
            r["MatchingSummary"] = "";
        } else if (quelle == "import_zeile") {
            r["ErrorCode"] = static_cast<std::int64_t>(zahl(3));
            r["Details"] = "Wert '" + nr + "' für Feld 'Kostenstelle' ungültig";
            r["SourceObject"] = "Benutzer " + nr;
            r["SourceRow"] = static_cast<std::int64_t>(i);
        } else if (quelle == "wf_fehler") {
            r["Description"] = "<p>Timeout in Schritt " + std::to_string(zahl(9)) + " der Aktivität " + guid + "</p>";
            r["TargetState"] = "Failed";
            r["WorkflowInstance"] = uuid();
            r["SPSObject"] = "Software bereitstellen";
        } else if (quelle == "wf_instanz") {
            r["StartDate"] = t;
            r["LastChangeDate"] = t;
            r["State"] = static_cast<std::int64_t>(zahl(4));
            r["CustomState"] = "";
            r["Descriptor"] = "Onboarding " + std::to_string(zahl(12));
        } else if (quelle == "wf_klassisch") {
            r["Workflow"] = "Genehmigung " + std::to_string(zahl(30));
            r["WorkerName"] = "Worker" + std::to_string(zahl(4));
            r["BookmarkName"] = "Warte auf Freigabe";
        } else if (quelle == "connector") {
            r["LastRun"] = t;
            r["LastResult"] = static_cast<std::int64_t>(zahl(6) == 0 ? 2 : 0);
            r["Description"] = zahl(6) == 0 ? "Intune-Connector: Fehler beim Abruf, HTTP 503" : "Intune-Connector: Sync erfolgreich";
        } else if (quelle == "scan") {
            r["LastRun"] = t;
            r["LastSuccessRun"] = zahl(8) == 0 ? json::value(nullptr) : json::value(t);
            r["LastResult"] = "Scan beendet";
            r["Details"] = std::to_string(zahl(2000)) + " Geräte im Netz 10.0." + std::to_string(zahl(20)) + ".0/24 gefunden";
            r["ScanConfiguration"] = "Netzwerk-Scan " + std::to_string(zahl(5));
        } else if (quelle == "journal") {
            r["CreatedDate"] = t;
            r["ActivityAction"] = static_cast<std::int64_t>(zahl(5));
            r["Description"] = "Ticket TCK-" + nr + ": Antwort an den Anfragenden per E-Mail gesendet";
        } else if (quelle == "audit") {
            r["ChangeDate"] = t;
            r["ChangeType"] = static_cast<std::int64_t>(zahl(3));
            r["ClassName"] = "SPSActivityClassBase";
            r["UserName"] = "admin" + std::to_string(zahl(5));
        } else if (quelle == "entra") {
            r["CreatedDateTime"] = t;
            r["ClientAppUsed"] = "Browser";
            r["UserPrincipalName"] = "benutzer" + std::to_string(zahl(800)) + "@example.com";
            r["IpAddress"] = "192.168." + std::to_string(zahl(4)) + "." + std::to_string(zahl(250));
        }
        return r;
    }

    std::uint64_t zahl(std::uint64_t n) { return _zufall() % n; }
    std::string uuid() {
        char text[40];
        const std::uint64_t a = _zufall(), b = _zufall();
        std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                      static_cast<unsigned>(a >> 16) & 0xffff, static_cast<unsigned>(a) & 0xffff,
                      static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xffffffffffffull));
        return text;
    }
    Form _form;
    std::mt19937_64 _zufall{20261017};
};

nimbo::Pickups pickups_von(std::string_view quelle) {
    nimbo::Pickups p;
    if (quelle == "import") p["Result"] = {{"0", "Erfolgreich"}, {"1", "Erfolgreich mit Warnungen"}, {"2", "Nicht erfolgreich"}};
    if (quelle == "wf_instanz")
        p["State"] = {{"0", "Läuft"}, {"1", "Abgeschlossen"}, {"2", "Fehlgeschlagen"}, {"3", "Angehalten"}};
    if (quelle == "journal")
        p["ActivityAction"] = {{"0", "E-Mail"}, {"1", "Kommentar"}, {"2", "Statuswechsel"}, {"3", "Fehler beim Versand"},
                               {"4", "Zuweisung"}};
    return p;
}

void erzeugen(const fs::path& ordner, const Form& form) {
    std::cerr << "Erzeuge " << ordner << " ...\n";
    fs::create_directories(ordner);
    Erzeuger erzeuger(form);
    json::object quellen;
    for (const nimbo::LogQuelle& q : nimbo::QUELLEN) {
        const nimbo::Pickups pickups = pickups_von(q.id);
        const std::optional<std::string> gesehen{std::string(ABGEHOLT)};
        std::vector<std::pair<std::string, std::string>> monate;
        std::string schluessel;
        std::string letzte;
        for (int i = 0; i < JE_QUELLE; ++i) {
            json::object roh = erzeuger.zeile(q.id, i);
            const nimbo::Ereignis e = nimbo::normalisieren(q, roh, pickups, gesehen);
            const std::string monat(e.zeit_text().substr(0, 7));
            if (monate.empty() || monate.back().first != monat) monate.emplace_back(monat, std::string());
            json::object zeile;
            zeile.emplace("e", nimbo::to_json(e, nimbo::RohForm::ohne));
            zeile.emplace("roh", std::move(roh));
            monate.back().second += form.maskiert ? core::json_ascii(core::json_text(zeile)) : core::json_text(zeile);
            monate.back().second += '\n';
            schluessel += e.id + "|" + (e.zeit_geschaetzt ? std::string() : std::string(e.zeit_text())) + "\n";
            if (!e.zeit_geschaetzt) letzte = std::max(letzte, std::string(e.zeit_text()));
        }
        for (const auto& [monat, text] : monate) core::datei_schreiben(ordner / q.id / (monat + ".jsonl"), text);
        core::datei_schreiben(ordner / q.id / "schluessel.txt", schluessel);
        json::object zustand{{"status", "ok"}, {"zuletzt_abgeholt", ABGEHOLT}, {"neu", JE_QUELLE}};
        if (!letzte.empty()) zustand["letzte_zeit"] = letzte;
        quellen[q.id] = std::move(zustand);
    }
    const json::object stand{{"quellen", std::move(quellen)}, {"quelle", "Benchmark-Generator"}, {"zuletzt", ABGEHOLT}};
    core::json_schreiben(ordner / "stand.json", stand, core::JsonForm::eingerueckt(1));
}

std::vector<fs::path> monatsdateien(const fs::path& ordner) {
    std::vector<fs::path> dateien;
    for (const auto& unter : fs::directory_iterator(ordner))
        if (unter.is_directory())
            for (const auto& datei : fs::directory_iterator(unter.path()))
                if (datei.path().extension() == ".jsonl") dateien.push_back(datei.path());
    std::sort(dateien.begin(), dateien.end());
    return dateien;
}

// ---- the measured runs -----------------------------------------------------------------------

// Every line of every month file through the JSON reader, nothing else.
int bare_parse() {
    std::size_t zeilen = 0;
    for (const fs::path& pfad : monatsdateien(archiv_pfad())) {
        const std::string text = core::datei_lesen(pfad);
        std::size_t anfang = 0;
        while (anfang < text.size()) {
            std::size_t ende = text.find('\n', anfang);
            if (ende == std::string::npos) ende = text.size();
            if (ende > anfang) {
                json::value v = core::json_lesen(std::string_view(text).substr(anfang, ende - anfang), pfad.string());
                zeilen += v.is_object();
            }
            anfang = ende + 1;
        }
    }
    return zeilen == static_cast<std::size_t>(JE_QUELLE) * nimbo::QUELLEN.size() ? 0 : 3;
}

// The status list as the command line builds it from the archive's state.
std::vector<nimbo::Protokollstatus> status_aus_stand(const json::object& stand) {
    std::vector<nimbo::Protokollstatus> status;
    for (const auto& [id, w] : stand.at("quellen").as_object()) {
        const nimbo::LogQuelle* q = nimbo::NACH_ID.find(id);
        if (!q) continue;
        const json::object& z = w.as_object();
        status.push_back({std::string(id), std::string(q->titel), std::string(q->dd), z.at("neu").to_number<std::int64_t>(),
                          std::string(z.at("status").as_string()),
                          "Archiv, zuletzt abgeholt " + std::string(z.at("zuletzt_abgeholt").as_string())});
    }
    return status;
}

int pipeline() {
    using Uhr = std::chrono::steady_clock;
    const auto t0 = Uhr::now();
    const json::object stand = core::json_datei_lesen(archiv_pfad() / "stand.json").as_object();
    std::vector<nimbo::Ereignis> ereignisse = nimbo::lesen(archiv_pfad(), 0);
    const auto t1 = Uhr::now();
    // As the command line runs it: the time order made once for the evaluation and the table.
    const std::vector<const nimbo::Ereignis*> nach_zeit = nimbo::auswertung::nach_zeit(ereignisse);
    const nimbo::Auswertungsergebnis erg = nimbo::auswertung::auswerten_nach_zeit(nach_zeit, status_aus_stand(stand), 0);
    const auto t2 = Uhr::now();
    const json::object meta{{"kunde", ""}, {"quelle", "Archiv " + archiv_pfad().string() + " (Benchmark-Generator)"},
                            {"erstellt", "2026-10-17 14:00"}, {"installation", nullptr}};
    nimbo::bericht::schreiben_nach_zeit(erg, nach_zeit, meta, ausgabe());
    const auto t3 = Uhr::now();
    const std::size_t anzahl = ereignisse.size();
    // Giving back the entries' memory is a part of the run as well (the command line ends with it).
    std::vector<nimbo::Ereignis>().swap(ereignisse);
    const auto t4 = Uhr::now();
    const auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::cout << "  Stufen im Programm: Archiv lesen " << s(t0, t1) << " s, auswerten " << s(t1, t2)
              << " s, Berichtsdateien " << s(t2, t3) << " s, freigeben " << s(t3, t4) << " s; " << anzahl
              << " Ereignisse, " << erg.befunde.size() << " Befunde\n"
              << std::flush;
    return anzahl == static_cast<std::size_t>(JE_QUELLE) * nimbo::QUELLEN.size() ? 0 : 3;
}

fs::path lieferung() { return fs::path(NIMBO_LIEFERUNG); }

int lieferung_ausfuehren(const std::vector<std::string>& argumente, bool still) {
    std::vector<char*> argv;
    std::string programm = lieferung().string();
    argv.push_back(programm.data());
    std::vector<std::string> kopie = argumente;
    for (std::string& a : kopie) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (still) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
    }
    ::execv(programm.c_str(), argv.data());
    return 127;
}

// The deliverable has the sub-command once its help is there.
bool lieferung_kann_logs() {
    if (!fs::exists(lieferung())) return false;
    const pid_t pid = fork();
    if (pid == 0) _exit(lieferung_ausfuehren({"logs", "--help"}, true));
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int lieferung_logs() {
    return lieferung_ausfuehren({"logs", "--archiv", archiv_pfad().string(), "--tage", "0", "--out", ausgabe().string()},
                                false);
}

int laeufe() {
    const char* n = std::getenv("NIMBO_BENCH_LAEUFE");
    return n ? std::max(1, std::atoi(n)) : 3;
}

using bench::Messung;

// With `zwei_kerne` the child runs on cores 0 and 1 only.
Messung im_kind(const std::function<int()>& f, bool zwei_kerne = false) {
    return bench::im_kind(f, {nullptr, zwei_kerne}, laeufe());
}

struct Ergebnis {
    std::string form;
    double groesse = 0;
    Messung parse, programm, ende, ende_zwei;
};

std::string fest(double x, int stellen) {
    std::ostringstream o;
    o << std::fixed << std::setprecision(stellen) << x;
    return o.str();
}

Ergebnis messen(const std::string& name, bool mit_lieferung) {
    Ergebnis e;
    e.form = name;
    for (const fs::path& p : monatsdateien(archiv_pfad())) e.groesse += static_cast<double>(fs::file_size(p));
    const double ereignisse = static_cast<double>(JE_QUELLE) * static_cast<double>(nimbo::QUELLEN.size());
    std::cout << "\n== " << name << ": " << archiv_pfad().string() << ", " << fest(e.groesse / 1e6, 0)
              << " MB Monatsdateien, " << ereignisse << " Ereignisse\n";
    e.parse = im_kind(bare_parse);
    e.programm = im_kind(pipeline);
    e.ende = mit_lieferung ? im_kind(lieferung_logs) : e.programm;
    e.ende_zwei = mit_lieferung ? im_kind(lieferung_logs, true) : im_kind(pipeline, true);
    std::cout << "  Reines Parsen der Zeilen (core::json_lesen): " << fest(e.parse.sekunden, 2) << " s, "
              << fest(ereignisse / e.parse.sekunden, 0) << " Zeilen/s\n";
    const auto zeile = [&](const char* was, const Messung& m) {
        std::cout << "  " << std::left << std::setw(44) << was << std::right << fest(m.sekunden, 2) << " s = "
                  << fest(ereignisse / m.sekunden, 0) << " Ereignisse/s, " << fest(m.sekunden / e.parse.sekunden, 2)
                  << " x reines Parsen, Spitze " << fest(m.spitze / 1e6, 0) << " MB = "
                  << fest(m.spitze / e.groesse, 2) << " x Monatsdateien\n";
    };
    zeile("Pipeline im Programm, alle Threads", e.programm);
    zeile(mit_lieferung ? "bin/nimbo logs --archiv, alle Threads" : "(ohne bin/nimbo) Pipeline", e.ende);
    zeile(mit_lieferung ? "bin/nimbo logs --archiv, zwei Kerne" : "(ohne bin/nimbo) Pipeline, zwei Kerne",
          e.ende_zwei);
    return e;
}

}  // namespace

int main() {
    std::vector<std::pair<std::string, fs::path>> archive;
    if (const char* eigen = std::getenv("NIMBO_BENCH_ARCHIV")) {
        archive.emplace_back("eigen", eigen);
    } else {
        const char* o = std::getenv("NIMBO_BENCH_ORDNER");
        const fs::path ordner = o ? o : "/tmp";
        const char* wahl = std::getenv("NIMBO_BENCH_FORMEN");
        const std::string liste = wahl ? std::string(",") + wahl + "," : "";
        for (const Form& f : FORMEN) {
            if (!liste.empty() && liste.find("," + f.name + ",") == std::string::npos) continue;
            const fs::path pfad = ordner / ("nimbo-bench-" + f.name);
            if (!fs::exists(pfad / "stand.json")) erzeugen(pfad, f);
            archive.emplace_back(f.name, pfad);
        }
    }
    if (archive.empty()) return 1;
    archiv_pfad() = archive.front().second;
    const char* nur = std::getenv("NIMBO_BENCH_NUR");
    // The archives alone, for a measurement elsewhere (bench/unter_wine).
    if (nur && std::string_view(nur) == "archiv") return 0;
    // Under a profiler: the pipeline alone, in this process.
    if (nur && std::string_view(nur) == "pipeline") return pipeline();

    const bool mit_lieferung = lieferung_kann_logs();
    std::vector<Ergebnis> alle;
    for (const auto& [name, pfad] : archive) {
        archiv_pfad() = pfad;
        alle.push_back(messen(name, mit_lieferung));
    }
    const double ereignisse = static_cast<double>(JE_QUELLE) * static_cast<double>(nimbo::QUELLEN.size());
    // The worst shape of each figure against its goal.
    const auto ziel = [&](const char* was, const std::function<double(const Ergebnis&)>& wert, bool mindestens,
                          double grenze, int stellen) {
        const Ergebnis* s = &alle.front();
        for (const Ergebnis& e : alle)
            if (mindestens ? wert(e) < wert(*s) : wert(e) > wert(*s)) s = &e;
        const double x = wert(*s);
        const bool erreicht = mindestens ? x >= grenze : x <= grenze;
        std::cout << "  " << std::left << std::setw(44) << was << std::right << fest(x, stellen) << " (Form " << s->form
                  << "; Ziel " << (mindestens ? ">= " : "<= ") << fest(grenze, stellen)
                  << (erreicht ? ", erreicht)\n" : ", VERFEHLT)\n");
    };
    std::cout << "\nSchlechteste Form je Ziel:\n";
    ziel("Ereignisse/s, alle Threads", [&](const Ergebnis& e) { return ereignisse / e.ende.sekunden; }, true, 600000, 0);
    ziel("Ereignisse/s, zwei Kerne", [&](const Ergebnis& e) { return ereignisse / e.ende_zwei.sekunden; }, true, 300000,
         0);
    ziel("Spitzenspeicher, x Monatsdateien",
         [](const Ergebnis& e) { return std::max(e.ende.spitze, e.ende_zwei.spitze) / e.groesse; }, false, 2.0, 2);
    return 0;
}
