// sla_inventar — writes a synthetic SLA inventory in the scanner's format: three service-time
// profiles (Germany, US East, a 24x7 data centre on London time), stored holidays, four SLAs
// with targets in minutes, hours and days, and tickets with journals, pauses, open and overdue
// cases and Matrix42 deadlines that sometimes differ from the own calculation.
// Besides the standard shape, --form makes the shapes a scanner may deliver from other
// installations: kurz (only the fields the analysis reads, short names), lang (long names and
// long free texts the analysis skips), journal (1 to 20 journal rows per ticket), profile (ten
// profiles in zones with and without summer time, holidays over sixteen years), maskiert
// (quotes, backslashes, control characters and emoji in the texts, every non-ASCII character
// and & ' < > written as \u escapes). The standard shape's bytes do not depend on the others.
// The output depends only on the options: the same seed and sizes give the same bytes, so the
// sample inventory in examples/ can be regenerated and large benchmark inventories reproduced.
//
//   sla_inventar -o examples/sla-inventory-beispiel.json
//   sla_inventar --tickets 200000 --journal 1000000 -o /tmp/sla-gross.json
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/kommandozeile.h"
#include "core/text.h"
#include "core/zeit.h"
#include "core/zufall.h"
#include "sla/analyse/arbeitszeit.h"

namespace {

namespace json = boost::json;
using core::Zeitpunkt;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Uniform in [0, n).
int bis(core::Zufall& z, int n) { return static_cast<int>(z.ganz(0, n - 1)); }

std::string guid(core::Zufall& z) {
    std::string g;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) g += '-';
        g += core::hex_ziffer(static_cast<unsigned>(bis(z, 16)), core::Hex::gross);
    }
    return g;
}

std::string ts(Zeitpunkt t) { return core::iso_text(std::chrono::floor<seconds>(t)); }

struct ProfilDef {
    std::string id, name, zone, land;
    bool regional;
    // Matrix42 weekday (0 = Sunday) -> windows in minutes.
    std::vector<std::array<int, 3>> zeiten;
};

struct Level {
    int typ, prio;
    json::value reaktion, r_einheit, loesung, l_einheit;
    int profil;   // index into the profiles
};

struct SlaDef {
    std::string id, nummer, name;
    std::vector<Level> levels;
    std::vector<std::string> services;
    std::vector<std::string> teams;
    double anteil;
};

// Per service: how fast its teams usually are (1 = on target on average) and how often they
// let a ticket slip completely.
struct Tempo {
    double mitte, ausrutscher;
};

// A stored holiday.
struct Tag {
    std::string von;
    std::string bis;   // empty: null
    std::string land;
    int nutzen;   // -1: flag absent
};

// What the inventory looks like besides its size.
struct Form {
    bool kurz = false;
    bool lang = false;
    bool streuung = false;
    bool profile = false;
    bool maskiert = false;
};

Form form_von(const std::string& name) {
    Form f;
    f.kurz = name == "kurz";
    f.lang = name == "lang";
    f.streuung = name == "journal";
    f.profile = name == "profile";
    f.maskiert = name == "maskiert";
    return f;
}

const std::vector<ProfilDef> PROFILE_STANDARD = {
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D01", "Servicezeit Deutschland",
     "(UTC+01:00) Amsterdam, Berlin, Bern, Rom, Stockholm, Wien", "DE", true,
     {{1, 420, 1080}, {2, 420, 1080}, {3, 420, 1080}, {4, 420, 1080}, {5, 420, 960}, {6, 540, 780}}},
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D02", "US Support",
     "(UTC-05:00) Eastern Time (US & Canada)", "US", true,
     {{1, 480, 1020}, {2, 480, 1020}, {3, 480, 1020}, {4, 480, 1020}, {5, 480, 1020}}},
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D03", "Rechenzentrum 24x7",
     "(UTC+00:00) Dublin, Edinburgh, Lisbon, London", "GB", false,
     {{0, 0, 1440}, {1, 0, 1440}, {2, 0, 1440}, {3, 0, 1440}, {4, 0, 1440}, {5, 0, 1440}, {6, 0, 1440}}},
};

// Further profiles of the profile shape: split days, half-hour offsets, zones with the US rule,
// a night shift around midnight, a zone without summer time.
const std::vector<ProfilDef> PROFILE_WEITERE = {
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D04", "Service Wien geteilt",
     "(UTC+01:00) Belgrad, Bratislava, Budapest, Ljubljana, Prag", "AT", true,
     {{1, 480, 720}, {1, 780, 1020}, {2, 480, 720}, {2, 780, 1020}, {3, 480, 720}, {3, 780, 1020},
      {4, 480, 720}, {4, 780, 1020}, {5, 480, 720}}},
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D05", "Support Indien", "(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi",
     "IN", true, {{1, 570, 1110}, {2, 570, 1110}, {3, 570, 1110}, {4, 570, 1110}, {5, 570, 1110}, {6, 570, 810}}},
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D06", "Denver Field Service", "(UTC-07:00) Mountain Time (US & Canada)", "US",
     true, {{1, 420, 1140}, {2, 420, 1140}, {3, 420, 1140}, {4, 420, 1140}, {5, 420, 1140}}},
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D07", "Athen Leitstelle", "(UTC+02:00) Athens, Bucharest", "GR", true,
     {{0, 0, 1440}, {1, 0, 1440}, {2, 0, 1440}, {3, 0, 1440}, {4, 0, 1440}, {5, 0, 1440}, {6, 0, 1440}}},
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D08", "Neufundland Support", "(UTC-03:30) Newfoundland", "CA", true,
     {{1, 540, 1020}, {2, 540, 1020}, {3, 540, 1020}, {4, 540, 1020}, {5, 540, 1020}}},
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D09", "Sydney Helpdesk", "(UTC+10:00) Canberra, Melbourne, Sydney", "AU", true,
     {{1, 480, 1080}, {2, 480, 1080}, {3, 480, 1080}, {4, 480, 1080}, {5, 480, 1080}}},
    {"7A1C2F40-0D1E-4B8A-9C11-5E2A3B4C5D10", "Nachtschicht London", "(UTC+00:00) Dublin, Edinburgh, Lisbon, London",
     "GB", true, {{1, 0, 360}, {1, 1200, 1440}, {2, 0, 360}, {2, 1200, 1440}, {3, 0, 360}, {3, 1200, 1440},
                  {4, 0, 360}, {4, 1200, 1440}, {5, 0, 360}, {5, 1200, 1440}}},
};

const std::vector<ProfilDef>& profile_von(const Form& form) {
    static const std::vector<ProfilDef> alle = [] {
        std::vector<ProfilDef> p = PROFILE_STANDARD;
        p.insert(p.end(), PROFILE_WEITERE.begin(), PROFILE_WEITERE.end());
        return p;
    }();
    return form.profile ? alle : PROFILE_STANDARD;
}

const std::vector<Tag> FEIERTAGE_STANDARD = {
    {"2025-10-03", "", "DE", 1},   {"2025-10-31", "", "DE", 0},
    {"2025-11-01", "", "DE", 1},   {"2025-12-24", "2025-12-26", "DE", 1},
    {"2025-12-31", "", "DE", 1},   {"2026-01-01", "", "DE", 1},
    {"2026-01-06", "", "DE", -1},  {"2026-04-03", "", "DE", 1},
    {"2026-04-06", "", "DE", 1},   {"2026-05-01", "", "DE", 1},
    {"2026-05-14", "", "DE", 1},   {"2026-05-25", "", "DE", 1},
    {"2026-06-04", "", "DE", 1},   {"2026-10-03", "", "DE", 1},
    {"2025-09-01", "", "US", 1},   {"2025-10-13", "", "US", 0},
    {"2025-11-27", "2025-11-28", "US", 1}, {"2025-12-25", "", "US", 1},
    {"2026-01-01", "", "US", 1},   {"2026-01-19", "", "US", 1},
    {"2026-05-25", "", "US", 1},   {"2026-07-03", "", "US", 1},
    {"2026-09-07", "", "US", 1},
};

// The profile shape's holidays: every country of the profiles, 2015 to 2030, fixed dates,
// ranges over the turn of the year and now and then one not used in escalations.
std::vector<Tag> feiertage_von(const Form& form) {
    if (!form.profile) return FEIERTAGE_STANDARD;
    std::vector<Tag> tage;
    const std::vector<std::string> laender = {"DE", "US", "GB", "AT", "IN", "GR", "CA", "AU"};
    const std::vector<std::string> fest = {"-01-01", "-01-06", "-05-01", "-08-15", "-10-03", "-11-01", "-12-08"};
    for (int jahr = 2015; jahr <= 2030; ++jahr) {
        const std::string j = std::to_string(jahr);
        for (std::size_t l = 0; l < laender.size(); ++l) {
            for (std::size_t k = 0; k < fest.size(); ++k)
                if ((k + l) % 3 != 0) tage.push_back({j + fest[k], "", laender[l], (k + l + jahr) % 11 == 0 ? 0 : k % 4 == 1 ? -1 : 1});
            tage.push_back({j + "-12-24", j + "-12-31", laender[l], 1});
            tage.push_back({j + "-0" + std::to_string(3 + l % 5) + "-1" + std::to_string(l), "", laender[l], 1});
        }
    }
    return tage;
}

const std::vector<std::string> TYPEN = {"SPSActivityTypeIncident", "SPSActivityTypeServiceRequest",
                                        "SPSActivityTypeIncident", "SPSActivityTypeIncident",
                                        "SPSActivityTypeServiceRequest"};
const std::vector<int> REAKTIONS_AKTIONEN = {7, 7, 7, 4, 4, 2, 3, 11, 85};
const std::vector<int> NOTIZ_AKTIONEN = {1, 6, 9, 12, 21};
const std::vector<int> SCHLUSS_AKTIONEN = {8, 8, 84, 70, 72};

// SLAs and service levels: minutes 10, hours 20, days 30.
std::vector<SlaDef> slas_von(bool gross) {
    const auto L = [](int typ, int prio, json::value r, json::value re, json::value l, json::value le, int p) {
        return Level{typ, prio, r, re, l, le, p};
    };
    std::vector<SlaDef> slas = {
        {"5B0D9E21-6A7C-4F3B-8E2D-0A1B2C3D4E01", "SLA-001", "Gold",
         {L(10, 3, 15, 10, 4, 20, 2), L(10, 2, 30, 10, 8, 20, 0), L(10, 1, 2, 20, 3, 30, 0),
          L(0, 3, 1, 20, 1, 30, 0), L(0, 2, 4, 20, 3, 30, 0), L(0, 1, 8, 20, 5, 30, 0)},
         {"SAP Finanzen", "Rechenzentrum", "Netzwerk & VPN"},
         {"SAP-Basis", "RZ-Betrieb", "Netzwerk-Team"}, 0.28},
        {"5B0D9E21-6A7C-4F3B-8E2D-0A1B2C3D4E02", "SLA-002", "Silber",
         {L(10, 3, 30, 10, 8, 20, 0), L(10, 2, 60, 10, 2, 30, 0), L(10, 1, 4, 20, 5, 30, 0),
          L(60, 2, 1, 30, 5, 30, 0), L(60, 1, 1, 30, 10, 30, 0)},
         {"E-Mail & Kalender", "Arbeitsplatz-PC", "Zugänge & Berechtigungen", "Drucker", ""},
         {"1st Level Süd", "Client-Team", "IAM-Team", "1st Level Nord", "Druck-Service"}, 0.37},
        {"5B0D9E21-6A7C-4F3B-8E2D-0A1B2C3D4E03", "SLA-003", "",
         {L(0, 3, 2, 20, 2, 30, 0), L(0, 2, 4, 20, 5, 30, 0), L(0, 1, 8, 20, nullptr, nullptr, 0)},
         {"Telefonie", "Arbeitsplatz-PC", "Fachanwendungen"},
         {"Telefonie-Team", "Client-Team", "Anwendungsbetreuung"}, 0.2},
        {"5B0D9E21-6A7C-4F3B-8E2D-0A1B2C3D4E04", "SLA-004", "US Standard",
         {L(10, 3, 30, 10, 8, 20, 1), L(10, 2, 60, 10, 1, 30, 1), L(10, 1, 4, 20, 3, 30, 1),
          L(60, 2, 2, 20, 3, 30, 1), L(60, 1, 8, 20, 5, 30, 1)},
         {"US Field Services", "E-Mail & Kalender"},
         {"US Helpdesk", "US Field Team"}, 0.15},
    };
    if (gross) {
        // A large installation has many more services and teams; the SLA structure stays.
        for (auto& s : slas) {
            const std::size_t basis = s.services.size();
            for (std::size_t k = 0; k < 9; ++k) {
                s.services.push_back(s.services[k % basis] + " " + std::to_string(k + 2));
                s.teams.push_back(s.teams[k % s.teams.size()] + " " + std::to_string(k + 2));
            }
        }
    }
    return slas;
}

// The profile shape spreads the service levels over all profiles.
void levels_verteilen(std::vector<SlaDef>& slas, std::size_t profile) {
    std::size_t n = 0;
    for (auto& s : slas)
        for (auto& l : s.levels) l.profil = static_cast<int>(n++ % profile);
}

// Names of the text shapes: short, long, or with quotes, backslashes, control characters and emoji.
std::string name_in_form(const std::string& name, const Form& form, std::size_t nr) {
    if (form.kurz) return name.empty() ? name : "D" + std::to_string(nr);
    if (form.lang && !name.empty())
        return name + " – Betrieb, Wartung und Störungsannahme für alle Standorte der Region " + std::to_string(nr);
    if (form.maskiert && !name.empty()) {
        static const std::vector<std::string> ZUSATZ = {" \"Premium\"", " C:\\Daten\\", " <b>&</b>", " 'Öl'",
                                                        " \tTab", " 🚀 Start", " Zeile\nzwei", " ½ €"};
        return name + ZUSATZ[nr % ZUSATZ.size()];
    }
    return name;
}

// A long free text as a scanner may add it; the analysis skips it.
std::string langer_text(core::Zufall& z, std::size_t nr) {
    static const std::vector<std::string> SAETZE = {
        "<p>Der Anwender meldet, dass die Anmeldung am Portal seit dem Update nicht mehr funktioniert.</p>",
        "Nach Rücksprache mit dem Team wurde das Zertifikat erneuert und der Dienst neu gestartet. ",
        "Bitte prüfen Sie, ob der Fehler weiterhin auftritt, und melden Sie sich bei Rückfragen. ",
        "<ul><li>Drucker im 2. OG</li><li>Warteschlange geleert</li><li>Treiber aktualisiert</li></ul>",
        "Auswirkung: mehrere Abteilungen, Dringlichkeit hoch, Workaround vorhanden. "};
    std::string t = "Ticket " + std::to_string(nr) + ": ";
    const int saetze = 8 + static_cast<int>(z.ganz(0, 16));
    for (int k = 0; k < saetze; ++k) t += SAETZE[static_cast<std::size_t>(z.ganz(0, 4))];
    return t;
}

// The calendar of each profile, with its stored holidays, for the generator's own deadlines.
std::vector<sla::Profil> kalender_von_profilen(const Form& form) {
    std::vector<sla::Profil> kalender;
    const std::vector<Tag> feiertage = feiertage_von(form);
    for (const auto& p : profile_von(form)) {
        sla::Woche w;
        for (const auto& [tag, von, bis] : p.zeiten) w[(tag + 6) % 7].emplace_back(von, bis);
        std::set<core::Datum> frei;
        if (p.regional)
            for (const auto& f : feiertage) {
                if (f.land != p.land || f.nutzen == 0) continue;
                const core::Datum von = core::datum_lesen(f.von), bis = f.bis.empty() ? von : core::datum_lesen(f.bis);
                for (core::Datum d = von; d <= bis; d += days(1)) frei.insert(d);
            }
        kalender.emplace_back(p.name, w, sla::Zeitzone::from_matrix42(p.zone), frei);
    }
    return kalender;
}

std::map<std::string, Tempo> tempo_je_dienst(const std::vector<SlaDef>& slas, core::Zufall& z) {
    std::map<std::string, Tempo> tempo;
    for (const auto& s : slas)
        for (std::size_t k = 0; k < s.services.size(); ++k)
            tempo[s.services[k]] = {0.12 + 0.3 * z.gleich(), 0.005 + 0.03 * z.gleich()};
    tempo["Drucker"] = {0.75, 0.1};           // a service that keeps missing its targets
    tempo["Fachanwendungen"] = {0.5, 0.05};   // one that slips now and then
    tempo["SAP Finanzen"] = {0.1, 0.0};       // and one that is always on time
    return tempo;
}

// The inventory file, one row per line, every row written by the JSON helpers.
class Ausgabe {
public:
    Ausgabe(const std::string& pfad, bool maskiert)
        : pfad_(pfad), aus_(pfad, std::ios::binary | std::ios::trunc), maskiert_(maskiert) {
        if (!aus_) throw core::DateiFehler("Kann " + pfad + " nicht schreiben");
    }
    void text(const std::string& t) { aus_ << (maskiert_ ? core::json_ascii(t, "&'<>") : t); }
    // Ends the table before, if any, and opens the array of `name`.
    void tabelle(const char* name) {
        aus_ << (tabelle_offen_ ? "\n],\n" : ",\n") << core::json_string(name) << ": [\n";
        tabelle_offen_ = true;
        erste_ = true;
    }
    void zeile(const json::object& o) {
        aus_ << (erste_ ? "  " : ",\n  ") << (maskiert_ ? core::json_ascii(core::json_text(o), "&'<>") : core::json_text(o));
        erste_ = false;
    }
    void schliessen() {
        aus_ << "\n]\n}\n";
        aus_.close();
        if (!aus_) throw core::DateiFehler("Schreiben von " + pfad_ + " fehlgeschlagen");
    }

private:
    std::string pfad_;
    std::ofstream aus_;
    bool maskiert_;
    bool erste_ = true, tabelle_offen_ = false;
};

// The run's options, read once.
struct Auftrag {
    std::string pfad;
    long long n_tickets, n_journal;
    std::uint64_t seed;
    bool gross;
    Form form;
    core::Datum heute;
    Zeitpunkt stand, beginn;
};

Auftrag auftrag_von(const core::Argumente& a) {
    Auftrag r;
    r.pfad = a.text("--out");
    r.n_tickets = a.zahl("--tickets");
    r.n_journal = a.zahl("--journal");
    r.gross = r.n_tickets > 5000;
    r.form = form_von(a.text("--form"));
    r.seed = static_cast<std::uint64_t>(a.zahl("--seed"));
    r.heute = core::datum_lesen(a.text("--heute"));
    r.stand = Zeitpunkt(r.heute) + hours(6);
    r.beginn = Zeitpunkt(r.heute - days(static_cast<int>(a.zahl("--monate") * 30.4)));
    return r;
}

// The file's head and the tables before the tickets.
void stammdaten_schreiben(Ausgabe& aus, const Auftrag& auftrag, const std::vector<SlaDef>& slas) {
    const Zeitpunkt stand = auftrag.stand, beginn = auftrag.beginn;
    const core::Datum heute = auftrag.heute;
    const bool gross = auftrag.gross;
    const Form& form = auftrag.form;
    const std::vector<ProfilDef>& profile = profile_von(form);
    json::object meta{{"customer", "Stadtwerke Nördlingen GmbH & Co. KG – IT-Service"},
                      {"installation", json::object{{"id", "c0ffee42-5a1e-4d0b-9e8f-6b7a8c9d0e1f"},
                                                    {"name", "m42-prod"},
                                                    {"version", "12.1.2"}}},
                      {"scanner", "Invoke-SlaScan.ps1 1.4"},
                      {"erstellt", ts(stand)},
                      {"zeitraum", json::object{{"von", core::datum_text(std::chrono::floor<days>(beginn))},
                                                {"bis", core::datum_text(heute)}}}};
    aus.text("{\n" + core::json_string("meta") + ": " + core::json_text(meta, core::JsonForm::eingerueckt(2)));
    aus.text(",\n" + core::json_string("stats") + ": " +
             core::json_text(json::array{json::object{{"InPeriodWithoutSla", gross ? 5120 : 37},
                                                      {"InPeriod", auftrag.n_tickets + (gross ? 5120 : 37)}}}));

    aus.tabelle("profiles");
    for (const auto& p : profile)
        aus.zeile({{"Id", p.id}, {"Name", name_in_form(p.name, form, 0)}, {"TimeZoneName", p.zone},
               {"ApplyRegionalHolidays", p.regional}, {"Country", p.land}});
    aus.tabelle("service_times");
    for (const auto& p : profile)
        for (const auto& [tag, von, bis] : p.zeiten)
            aus.zeile({{"ProfileId", core::klein_ascii(p.id)}, {"WeekDayNumber", tag}, {"StartTime", von}, {"EndTime", bis}});
    // A weekday row without times, as Matrix42 keeps it for days without service.
    aus.zeile({{"ProfileId", profile[1].id}, {"WeekDayNumber", 6}, {"StartTime", nullptr}, {"EndTime", nullptr}});
    aus.tabelle("holidays");
    for (const auto& f : feiertage_von(form)) {
        json::object o{{"DateFrom", f.von + "T00:00:00Z"},
                       {"DateTo", f.bis.empty() ? json::value(nullptr) : json::value(f.bis + "T00:00:00Z")},
                       {"Country", f.land}};
        if (f.nutzen >= 0) o["UseInEscalation"] = f.nutzen;
        aus.zeile(o);
    }
    aus.tabelle("slas");
    for (const auto& s : slas) aus.zeile({{"Id", s.id}, {"Number", s.nummer}, {"Name", name_in_form(s.name, form, 1)}});
    aus.tabelle("service_levels");
    for (const auto& s : slas)
        for (const auto& l : s.levels)
            aus.zeile({{"SlaId", core::klein_ascii(s.id)}, {"TicketType", l.typ == 0 ? json::value(nullptr) : json::value(l.typ)},
                   {"Priority", l.prio}, {"ReactionTime", l.reaktion}, {"ReactionTimeUnit", l.r_einheit},
                   {"SolutionTime", l.loesung}, {"SolutionTimeUnit", l.l_einheit},
                   {"ProfileId", profile[static_cast<std::size_t>(l.profil)].id}});
}

struct Eintrag {
    std::size_t ticket;
    Zeitpunkt zeit;
    int aktion;
};

// What every ticket is drawn from.
struct Welt {
    const std::vector<SlaDef>& slas;
    const std::vector<sla::Profil>& kalender;
    std::map<std::string, Tempo>& tempo;
    const std::vector<std::string>& personen;
    Zeitpunkt stand, beginn;
    long long zeitraum;   // seconds in which tickets are created
    double journal_je_ticket;
    const Form& form;
    core::Zufall& zf;   // the other shapes' draws, so the standard shape's stay as they were
};

// Reaction, pauses, solution, Matrix42's stored deadlines and work notes of ticket `nr`, whose
// level has a reaction target; `journal_bisher` journal rows came before it.
void verlauf(core::Zufall& z, const Welt& welt, const Level* level, const sla::Profil& kal, const Tempo& tp,
             Zeitpunkt erstellt, std::size_t nr, std::size_t journal_bisher, json::object& t,
             std::vector<Eintrag>& eigene) {
    const auto [r_frist, r_ziel] = sla::frist(kal, erstellt, level->reaktion.as_int64(),
                                               static_cast<int>(level->r_einheit.as_int64()));
    double faktor = z.streuung(0.6, tp.mitte);
    if (z.mit(tp.ausrutscher)) faktor = 3.0 + 6.0 * z.gleich();
    Zeitpunkt reaktion = kal.plus_minuten(erstellt, std::max(1.0, r_ziel * faktor));
    reaktion = std::chrono::floor<seconds>(reaktion) + seconds(bis(z, 60));

    // Pauses: waiting for the customer, ended by a resumption entry.
    sla::Pausen pausen;
    if (z.mit(0.18)) {
        const Zeitpunkt p0 = reaktion + minutes(5 + bis(z, 180));
        const Zeitpunkt p1 = p0 + minutes(30 + bis(z, z.mit(0.3) ? 4000 : 900));
        pausen.emplace_back(p0, p1);
    }
    const json::value l_wert = level->loesung, l_einheit = level->l_einheit;
    double l_ziel = 480.0;
    Zeitpunkt l_frist = r_frist;
    if (l_wert.is_int64()) {
        std::tie(l_frist, l_ziel) = sla::frist(kal, erstellt, l_wert.as_int64(),
                                               static_cast<int>(l_einheit.as_int64()), pausen);
    }
    // Pauses extend the reaction deadline as well.
    const Zeitpunkt r_frist_p = sla::frist(kal, erstellt, level->reaktion.as_int64(),
                                           static_cast<int>(level->r_einheit.as_int64()), pausen).first;
    double l_faktor = z.streuung(0.5, tp.mitte * 1.3);
    if (z.mit(tp.ausrutscher)) l_faktor = 2.5 + 5.0 * z.gleich();
    Zeitpunkt schluss = kal.plus_minuten(erstellt, std::max(l_ziel * l_faktor, 1.0), pausen);
    schluss = std::max(schluss, reaktion + minutes(1));
    if (!pausen.empty() && schluss <= pausen[0].second) pausen.clear();
    const bool vergessen = z.mit(0.012);
    const bool offen = vergessen || schluss >= welt.stand - hours(6);

    // The reaction: a journal entry, sometimes only the acceptance date, or both.
    const int art = bis(z, 10);
    if (reaktion < welt.stand - hours(6)) {
        if (art < 7) eigene.push_back({nr, reaktion, z.wahl(REAKTIONS_AKTIONEN)});
        if (art >= 5) t["AcceptedDate"] = ts(reaktion);
    }
    for (const auto& [p0, p1] : pausen) {
        if (p0 >= welt.stand - hours(6)) continue;
        eigene.push_back({nr, p0, 5});
        if (p1 < welt.stand - hours(6) && (!offen || p1 < schluss)) eigene.push_back({nr, p1, 29});
    }
    if (!offen) {
        t["ClosedDate"] = ts(schluss);
        eigene.push_back({nr, schluss, z.wahl(SCHLUSS_AKTIONEN)});
    }

    // What Matrix42 stored: mostly the same deadlines; sometimes it ignored a pause or
    // a holiday, or the level was changed after the ticket was created.
    if (!z.mit(0.06)) {
        Zeitpunkt m42_r = r_frist_p, m42_l = l_frist;
        const int abw = bis(z, 100);
        if (abw < 3) m42_l = sla::frist(kal, erstellt, l_wert.is_int64() ? l_wert.as_int64() : 8,
                                        l_wert.is_int64() ? static_cast<int>(l_einheit.as_int64()) : 20).first;
        else if (abw < 5) m42_r += minutes(60);
        else if (abw < 7) m42_l -= minutes(45);
        else if (abw < 8) m42_l += days(1);
        else if (abw < 9) m42_r += seconds(90);
        t["ReactionPoint"] = ts(m42_r) + "Z";
        t["SolutionPoint"] = l_wert.is_int64() ? json::value(ts(m42_l) + "Z") : json::value(nullptr);
        const Zeitpunkt r_ist = reaktion < welt.stand ? reaktion : welt.stand;
        bool r_esk = r_ist > r_frist_p + minutes(2), l_esk = (offen ? welt.stand : schluss) > l_frist + minutes(2);
        if (z.mit(0.015)) r_esk = !r_esk;
        if (z.mit(0.01)) l_esk = !l_esk;
        t["ReactionTimeEscalated"] = r_esk;
        t["SolutionTimeEscalated"] = l_wert.is_int64() ? json::value(l_esk) : json::value(nullptr);
    }
    // Work notes up to the journal size asked for.
    const Zeitpunkt ende = offen ? welt.stand - hours(7) : schluss;
    // Measured against the running total, so skipped tickets are made up later.
    double notizen = welt.form.streuung ? static_cast<double>(welt.zf.ganz(1, 20)) - static_cast<double>(eigene.size())
                                        : welt.journal_je_ticket * static_cast<double>(nr + 1) -
                                              static_cast<double>(journal_bisher + eigene.size());
    while (notizen > 0 && ende > reaktion) {
        if (notizen < 1 && !z.mit(notizen)) break;
        const auto spanne = std::chrono::duration_cast<seconds>(ende - reaktion).count();
        eigene.push_back({nr, reaktion + seconds(z.ganz(0, spanne)),
                          z.wahl(NOTIZ_AKTIONEN)});
        notizen -= 1;
    }
}

// Ticket number `nr` and its journal entries.
json::object ticket(core::Zufall& z, const Welt& welt, std::size_t nr, std::size_t journal_bisher, std::string& id,
                    std::vector<Eintrag>& eigene) {
    const long long i = static_cast<long long>(nr);
    double r = z.gleich();
    std::size_t si = 0;
    while (si + 1 < welt.slas.size() && r >= welt.slas[si].anteil) r -= welt.slas[si++].anteil;
    const SlaDef& sla = welt.slas[si];
    const std::string& typ = z.mit(0.03) ? std::string("SPSActivityTypeGroupTicket") : z.wahl(TYPEN);
    const int typ_nr = typ == "SPSActivityTypeIncident" ? 10 : typ == "SPSActivityTypeServiceRequest" ? 60 : 20;
    const int w = bis(z, 100);
    const int prio = w < 2 ? 0 : w < 40 ? 1 : w < 85 ? 2 : 3;
    const std::size_t dienst = static_cast<std::size_t>(bis(z, static_cast<int>(sla.services.size())));
    const std::string& service = sla.services[dienst];
    const std::string& team = sla.teams[dienst % sla.teams.size()];
    const Tempo& tp = welt.tempo[service];

    // Creation: mostly within office hours of the profile's zone, a few at night.
    const Level* level = nullptr;
    for (const auto& l : sla.levels)
        if (l.prio == prio && (l.typ == typ_nr || (l.typ == 0 && !level))) level = &l;
    const sla::Profil& kal = welt.kalender[static_cast<std::size_t>(level ? level->profil : 0)];
    // A few tickets of the last days are still running on the reference date.
    const double lage_im_zeitraum = z.mit(0.025) ? 1.0 - 0.008 * z.gleich() : z.gleich();
    Zeitpunkt erstellt = welt.beginn + seconds(static_cast<long long>(lage_im_zeitraum * welt.zeitraum));
    if (!z.mit(0.08)) erstellt = kal.naechste_servicezeit(erstellt) + minutes(bis(z, 240));
    erstellt = std::chrono::floor<seconds>(erstellt);

    id = guid(z);
    json::object t{{"Id", id},
                   {"TicketNumber", (typ_nr == 60 ? "SR-" : "INC-") + std::to_string(100000 + i)},
                   {"TypeName", typ},
                   {"Priority", prio},
                   {"SlaId", sla.id},
                   {"CreatedDate", ts(erstellt)},
                   {"ClosedDate", nullptr}};
    if (z.mit(0.03)) t["CreatedDate"] = ts(erstellt) + ".4870000Z";
    const Form& form = welt.form;
    const std::size_t dienst_nr = si * 100 + dienst;
    t["Service"] = name_in_form(service, form, dienst_nr);
    t["Team"] = name_in_form(team, form, 1000 + dienst_nr);
    const json::value kategorie =
        service.empty() ? json::value(nullptr) : json::value(name_in_form(service, form, dienst_nr) + " / Störung");
    const json::value person = z.mit(0.9) ? json::value(z.wahl(welt.personen)) : json::value(nullptr);
    if (!form.kurz) {
        t["Category"] = kategorie;
        t["RecipientRole"] = name_in_form(team, form, 1000 + dienst_nr);
        t["ResponsibleId"] = person;
    }
    if (form.lang) {
        t["Subject"] = name_in_form(service, form, nr) + ": " + langer_text(welt.zf, nr).substr(0, 160);
        t["Description"] = langer_text(welt.zf, nr);
    }
    if (form.maskiert) t["Subject"] = "Drucker \"HP 4\" in C:\\Büro\\ <ab 8 Uhr> 😀 & 'Team' #" + std::to_string(nr);
    eigene.push_back({nr, erstellt, 1});
    if (level && level->reaktion.is_int64()) {
        verlauf(z, welt, level, kal, tp, erstellt, nr, journal_bisher, t, eigene);
    } else if (z.mit(0.5)) {
        t["ClosedDate"] = ts(erstellt + hours(1 + bis(z, 48)));
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    core::Kommandozeile kz("sla_inventar", "Synthetisches SLA-Inventar fuer Beispiele und Benchmarks");
    kz.option("--out", "-o").pflicht().hilfe("Zieldatei");
    kz.option("--tickets").ganzzahl().standard("420").hilfe("Anzahl Tickets");
    kz.option("--journal").ganzzahl().standard("0").hilfe("Journalzeilen insgesamt (0: etwa 5 je Ticket)");
    kz.option("--seed").ganzzahl().standard("20261017").hilfe("Startwert des Zufallsgenerators");
    kz.option("--heute").standard("2026-10-17").hilfe("Stand des Inventars, JJJJ-MM-TT");
    kz.option("--form")
        .auswahl({"standard", "kurz", "lang", "journal", "profile", "maskiert"})
        .standard("standard")
        .hilfe("Gestalt des Inventars");
    kz.option("--monate").ganzzahl().standard("14").hilfe("Zeitraum der Tickets in Monaten vor --heute");
    try {
        const core::Argumente a = kz.lesen(argc, argv);
        if (a.beenden()) {
            std::cout << a.ausgabe();
            return 0;
        }
        const Auftrag auftrag = auftrag_von(a);
        core::Zufall z(auftrag.seed, core::Zufall::Art::splitmix64);
        std::vector<SlaDef> slas = slas_von(auftrag.gross);
        if (auftrag.form.profile) levels_verteilen(slas, profile_von(auftrag.form).size());
        core::Zufall zf(auftrag.seed + 1, core::Zufall::Art::splitmix64);
        std::vector<std::string> personen;
        for (int k = 0; k < (auftrag.gross ? 600 : 24); ++k) personen.push_back(guid(z));
        const std::vector<sla::Profil> kalender = kalender_von_profilen(auftrag.form);
        std::map<std::string, Tempo> tempo = tempo_je_dienst(slas, z);

        Ausgabe aus(auftrag.pfad, auftrag.form.maskiert);
        stammdaten_schreiben(aus, auftrag, slas);

        // The journal rows are collected and written after the tickets.
        const Welt welt{slas, kalender, tempo, personen, auftrag.stand, auftrag.beginn,
                        std::chrono::duration_cast<seconds>(auftrag.stand - hours(6) - auftrag.beginn).count(),
                        auftrag.n_journal > 0 ? static_cast<double>(auftrag.n_journal) / auftrag.n_tickets : 5.0,
                        auftrag.form, zf};
        std::vector<std::string> ticket_ids;
        std::vector<Eintrag> journal;
        aus.tabelle("tickets");
        for (long long i = 0; i < auftrag.n_tickets; ++i) {
            std::vector<Eintrag> eigene;
            ticket_ids.emplace_back();
            json::object t = ticket(z, welt, static_cast<std::size_t>(i), journal.size(), ticket_ids.back(), eigene);
            if (i == auftrag.n_tickets / 3) t["CreatedDate"] = nullptr;   // a damaged row the analysis must skip
            aus.zeile(t);
            for (const auto& e : eigene) journal.push_back(e);
        }

        aus.tabelle("journal");
        for (const auto& e : journal) {
            // The scanner writes the ticket reference in lower case; the analysis must not care.
            const std::string& tid = ticket_ids[e.ticket];
            const std::string& ref = e.ticket % 2 ? core::klein_ascii(tid) : tid;
            if (auftrag.form.kurz)
                aus.zeile({{"TicketId", ref}, {"Action", e.aktion}, {"CreatedDate", ts(e.zeit)}});
            else
                aus.zeile({{"Id", guid(z)}, {"TicketId", ref}, {"Action", e.aktion}, {"CreatedDate", ts(e.zeit)}});
        }
        aus.schliessen();
        std::cerr << auftrag.n_tickets << " Tickets, " << journal.size() << " Journalzeilen -> " << auftrag.pfad << "\n";
        return 0;
    } catch (const core::ArgumentFehler& f) {
        std::cerr << f.ausgabe();
        return 2;
    } catch (const core::Fehler& f) {
        std::cerr << "Fehler: " << f.what() << "\n";
        return 2;
    }
}
