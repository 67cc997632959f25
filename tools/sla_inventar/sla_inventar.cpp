// sla_inventar — writes a synthetic SLA inventory in the scanner's format: three service-time
// profiles (Germany, US East, a 24x7 data centre on London time), stored holidays, four SLAs
// with targets in minutes, hours and days, and tickets with journals, pauses, open and overdue
// cases and Matrix42 deadlines that sometimes differ from the own calculation.
// The output depends only on the options: the same seed and sizes give the same bytes, so the
// sample inventory in examples/ can be regenerated and large benchmark inventories reproduced.
//
//   sla_inventar -o examples/sla-inventory-beispiel.json
//   sla_inventar --tickets 200000 --journal 1000000 -o /tmp/sla-gross.json
#include <algorithm>
#include <array>
#include <cmath>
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
#include "core/zeit.h"
#include "sla/arbeitszeit.h"

namespace {

namespace json = boost::json;
using core::Zeitpunkt;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Zufall {
public:
    explicit Zufall(std::uint64_t saat) : _s(saat) {}
    std::uint64_t roh() {
        std::uint64_t z = (_s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double eins() { return static_cast<double>(roh() >> 11) / 9007199254740992.0; }   // [0, 1)
    int bis(int n) { return static_cast<int>(roh() % static_cast<std::uint64_t>(n)); }   // [0, n)
    bool chance(double p) { return eins() < p; }
    // Log-normal factor around 1 with the given spread.
    double streuung(double sigma, double mitte) {
        const double u1 = std::max(eins(), 1e-12), u2 = eins();
        const double n = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
        return mitte * std::exp(sigma * n);
    }
    template <class T>
    const T& wahl(const std::vector<T>& v) { return v[static_cast<std::size_t>(bis(static_cast<int>(v.size())))]; }

private:
    std::uint64_t _s;
};

std::string guid(Zufall& z) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string g;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) g += '-';
        g += HEX[z.bis(16)];
    }
    return g;
}

std::string klein(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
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

}  // namespace

int main(int argc, char** argv) {
    core::Kommandozeile kz("sla_inventar", "Synthetisches SLA-Inventar fuer Beispiele und Benchmarks");
    kz.option("--out", "-o").pflicht().hilfe("Zieldatei");
    kz.option("--tickets").ganzzahl().standard("420").hilfe("Anzahl Tickets");
    kz.option("--journal").ganzzahl().standard("0").hilfe("Journalzeilen insgesamt (0: etwa 5 je Ticket)");
    kz.option("--seed").ganzzahl().standard("20261017").hilfe("Startwert des Zufallsgenerators");
    kz.option("--heute").standard("2026-10-17").hilfe("Stand des Inventars, JJJJ-MM-TT");
    kz.option("--monate").ganzzahl().standard("14").hilfe("Zeitraum der Tickets in Monaten vor --heute");
    try {
        const core::Argumente a = kz.lesen(argc, argv);
        if (a.beenden()) {
            std::cout << a.ausgabe();
            return 0;
        }
        const long long n_tickets = a.zahl("--tickets");
        const long long n_journal = a.zahl("--journal");
        const bool gross = n_tickets > 5000;
        Zufall z(static_cast<std::uint64_t>(a.zahl("--seed")));
        const core::Datum heute = core::datum_lesen(a.text("--heute"));
        const Zeitpunkt stand = Zeitpunkt(heute) + hours(6);
        const Zeitpunkt beginn = Zeitpunkt(heute - days(static_cast<int>(a.zahl("--monate") * 30.4)));

        // ---- Profiles and service times
        const std::vector<ProfilDef> profile = {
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

        // ---- Stored holidays
        struct Tag {
            const char* von;
            const char* bis;
            const char* land;
            int nutzen;   // -1: flag absent
        };
        const std::vector<Tag> feiertage = {
            {"2025-10-03", nullptr, "DE", 1},   {"2025-10-31", nullptr, "DE", 0},
            {"2025-11-01", nullptr, "DE", 1},   {"2025-12-24", "2025-12-26", "DE", 1},
            {"2025-12-31", nullptr, "DE", 1},   {"2026-01-01", nullptr, "DE", 1},
            {"2026-01-06", nullptr, "DE", -1},  {"2026-04-03", nullptr, "DE", 1},
            {"2026-04-06", nullptr, "DE", 1},   {"2026-05-01", nullptr, "DE", 1},
            {"2026-05-14", nullptr, "DE", 1},   {"2026-05-25", nullptr, "DE", 1},
            {"2026-06-04", nullptr, "DE", 1},   {"2026-10-03", nullptr, "DE", 1},
            {"2025-09-01", nullptr, "US", 1},   {"2025-10-13", nullptr, "US", 0},
            {"2025-11-27", "2025-11-28", "US", 1}, {"2025-12-25", nullptr, "US", 1},
            {"2026-01-01", nullptr, "US", 1},   {"2026-01-19", nullptr, "US", 1},
            {"2026-05-25", nullptr, "US", 1},   {"2026-07-03", nullptr, "US", 1},
            {"2026-09-07", nullptr, "US", 1},
        };

        // ---- SLAs and service levels: minutes 10, hours 20, days 30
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
        std::vector<std::string> personen;
        for (int k = 0; k < (gross ? 600 : 24); ++k) personen.push_back(guid(z));

        // The calendar of each profile, with its stored holidays, for the generator's own deadlines.
        std::vector<sla::Profil> kalender;
        for (const auto& p : profile) {
            sla::Woche w;
            for (const auto& [tag, von, bis] : p.zeiten) w[(tag + 6) % 7].emplace_back(von, bis);
            std::set<core::Datum> frei;
            if (p.regional)
                for (const auto& f : feiertage) {
                    if (f.land != p.land || f.nutzen == 0) continue;
                    const core::Datum von = core::datum_lesen(f.von), bis = f.bis ? core::datum_lesen(f.bis) : von;
                    for (core::Datum d = von; d <= bis; d += days(1)) frei.insert(d);
                }
            kalender.emplace_back(p.name, w, sla::Zeitzone::from_matrix42(p.zone), frei);
        }

        std::map<std::string, Tempo> tempo;
        for (const auto& s : slas)
            for (std::size_t k = 0; k < s.services.size(); ++k)
                tempo[s.services[k]] = {0.12 + 0.3 * z.eins(), 0.005 + 0.03 * z.eins()};
        tempo["Drucker"] = {0.75, 0.1};           // a service that keeps missing its targets
        tempo["Fachanwendungen"] = {0.5, 0.05};   // one that slips now and then
        tempo["SAP Finanzen"] = {0.1, 0.0};       // and one that is always on time

        const std::vector<std::string> typen = {"SPSActivityTypeIncident", "SPSActivityTypeServiceRequest",
                                                "SPSActivityTypeIncident", "SPSActivityTypeIncident",
                                                "SPSActivityTypeServiceRequest"};
        const std::vector<int> reaktions_aktionen = {7, 7, 7, 4, 4, 2, 3, 11, 85};
        const std::vector<int> notiz_aktionen = {1, 6, 9, 12, 21};
        const std::vector<int> schluss_aktionen = {8, 8, 84, 70, 72};

        // ---- Output: one row per line, every row written by the JSON helpers.
        const std::string pfad = a.text("--out");
        std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
        if (!aus) throw core::DateiFehler("Kann " + pfad + " nicht schreiben");
        bool erste = true, tabelle_offen = false;
        const auto tabelle_auf = [&](const char* name) {
            aus << (tabelle_offen ? "\n],\n" : ",\n") << core::json_string(name) << ": [\n";
            tabelle_offen = true;
            erste = true;
        };
        const auto zeile = [&](const json::object& o) {
            aus << (erste ? "  " : ",\n  ") << core::json_text(o);
            erste = false;
        };

        json::object meta{{"customer", "Stadtwerke Nördlingen GmbH & Co. KG – IT-Service"},
                          {"installation", json::object{{"id", "c0ffee42-5a1e-4d0b-9e8f-6b7a8c9d0e1f"},
                                                        {"name", "m42-prod"},
                                                        {"version", "12.1.2"}}},
                          {"scanner", "Invoke-SlaScan.ps1 1.4"},
                          {"erstellt", ts(stand)},
                          {"zeitraum", json::object{{"von", core::datum_text(std::chrono::floor<days>(beginn))},
                                                    {"bis", core::datum_text(heute)}}}};
        aus << "{\n" << core::json_string("meta") << ": " << core::json_text(meta, core::JsonForm::eingerueckt(2));
        aus << ",\n" << core::json_string("stats") << ": "
            << core::json_text(json::array{json::object{{"InPeriodWithoutSla", gross ? 5120 : 37},
                                                        {"InPeriod", n_tickets + (gross ? 5120 : 37)}}});

        tabelle_auf("profiles");
        for (const auto& p : profile)
            zeile({{"Id", p.id}, {"Name", p.name}, {"TimeZoneName", p.zone},
                   {"ApplyRegionalHolidays", p.regional}, {"Country", p.land}});
        tabelle_auf("service_times");
        for (const auto& p : profile)
            for (const auto& [tag, von, bis] : p.zeiten)
                zeile({{"ProfileId", klein(p.id)}, {"WeekDayNumber", tag}, {"StartTime", von}, {"EndTime", bis}});
        // A weekday row without times, as Matrix42 keeps it for days without service.
        zeile({{"ProfileId", profile[1].id}, {"WeekDayNumber", 6}, {"StartTime", nullptr}, {"EndTime", nullptr}});
        tabelle_auf("holidays");
        for (const auto& f : feiertage) {
            json::object o{{"DateFrom", std::string(f.von) + "T00:00:00Z"},
                           {"DateTo", f.bis ? json::value(std::string(f.bis) + "T00:00:00Z") : json::value(nullptr)},
                           {"Country", f.land}};
            if (f.nutzen >= 0) o["UseInEscalation"] = f.nutzen;
            zeile(o);
        }
        tabelle_auf("slas");
        for (const auto& s : slas) zeile({{"Id", s.id}, {"Number", s.nummer}, {"Name", s.name}});
        tabelle_auf("service_levels");
        for (const auto& s : slas)
            for (const auto& l : s.levels)
                zeile({{"SlaId", klein(s.id)}, {"TicketType", l.typ == 0 ? json::value(nullptr) : json::value(l.typ)},
                       {"Priority", l.prio}, {"ReactionTime", l.reaktion}, {"ReactionTimeUnit", l.r_einheit},
                       {"SolutionTime", l.loesung}, {"SolutionTimeUnit", l.l_einheit},
                       {"ProfileId", profile[static_cast<std::size_t>(l.profil)].id}});

        // ---- Tickets; the journal rows are collected and written after them.
        struct Eintrag {
            std::size_t ticket;
            Zeitpunkt zeit;
            int aktion;
        };
        std::vector<std::string> ticket_ids;
        std::vector<Eintrag> journal;
        const double journal_je_ticket = n_journal > 0 ? static_cast<double>(n_journal) / n_tickets : 5.0;
        const auto zeitraum = std::chrono::duration_cast<seconds>(stand - hours(6) - beginn).count();

        tabelle_auf("tickets");
        for (long long i = 0; i < n_tickets; ++i) {
            double r = z.eins();
            std::size_t si = 0;
            while (si + 1 < slas.size() && r >= slas[si].anteil) r -= slas[si++].anteil;
            const SlaDef& sla = slas[si];
            const std::string& typ = z.chance(0.03) ? std::string("SPSActivityTypeGroupTicket") : z.wahl(typen);
            const int typ_nr = typ == "SPSActivityTypeIncident" ? 10 : typ == "SPSActivityTypeServiceRequest" ? 60 : 20;
            const int w = z.bis(100);
            const int prio = w < 2 ? 0 : w < 40 ? 1 : w < 85 ? 2 : 3;
            const std::size_t dienst = static_cast<std::size_t>(z.bis(static_cast<int>(sla.services.size())));
            const std::string& service = sla.services[dienst];
            const std::string& team = sla.teams[dienst % sla.teams.size()];
            const Tempo& tp = tempo[service];

            // Creation: mostly within office hours of the profile's zone, a few at night.
            const Level* level = nullptr;
            for (const auto& l : sla.levels)
                if (l.prio == prio && (l.typ == typ_nr || (l.typ == 0 && !level))) level = &l;
            const sla::Profil& kal = kalender[static_cast<std::size_t>(level ? level->profil : 0)];
            // A few tickets of the last days are still running on the reference date.
            const double lage = z.chance(0.025) ? 1.0 - 0.008 * z.eins() : z.eins();
            Zeitpunkt erstellt = beginn + seconds(static_cast<long long>(lage * zeitraum));
            if (!z.chance(0.08)) erstellt = kal.naechste_servicezeit(erstellt) + minutes(z.bis(240));
            erstellt = std::chrono::floor<seconds>(erstellt);

            const std::string id = guid(z);
            ticket_ids.push_back(id);
            json::object t{{"Id", id},
                           {"TicketNumber", (typ_nr == 60 ? "SR-" : "INC-") + std::to_string(100000 + i)},
                           {"TypeName", typ},
                           {"Priority", prio},
                           {"SlaId", sla.id},
                           {"CreatedDate", ts(erstellt)},
                           {"ClosedDate", nullptr}};
            if (z.chance(0.03)) t["CreatedDate"] = ts(erstellt) + ".4870000Z";
            t["Service"] = service;
            t["Team"] = team;
            t["Category"] = service.empty() ? json::value(nullptr) : json::value(service + " / Störung");
            t["RecipientRole"] = team;
            t["ResponsibleId"] = z.chance(0.9) ? json::value(z.wahl(personen)) : json::value(nullptr);

            std::vector<Eintrag> eigene;
            eigene.push_back({ticket_ids.size() - 1, erstellt, 1});
            if (level && level->reaktion.is_int64()) {
                const auto [r_frist, r_ziel] = sla::frist(kal, erstellt, level->reaktion.as_int64(),
                                                           static_cast<int>(level->r_einheit.as_int64()));
                double faktor = z.streuung(0.6, tp.mitte);
                if (z.chance(tp.ausrutscher)) faktor = 3.0 + 6.0 * z.eins();
                Zeitpunkt reaktion = kal.plus_minuten(erstellt, std::max(1.0, r_ziel * faktor));
                reaktion = std::chrono::floor<seconds>(reaktion) + seconds(z.bis(60));

                // Pauses: waiting for the customer, ended by a resumption entry.
                sla::Pausen pausen;
                if (z.chance(0.18)) {
                    const Zeitpunkt p0 = reaktion + minutes(5 + z.bis(180));
                    const Zeitpunkt p1 = p0 + minutes(30 + z.bis(z.chance(0.3) ? 4000 : 900));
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
                if (z.chance(tp.ausrutscher)) l_faktor = 2.5 + 5.0 * z.eins();
                Zeitpunkt schluss = kal.plus_minuten(erstellt, std::max(l_ziel * l_faktor, 1.0), pausen);
                schluss = std::max(schluss, reaktion + minutes(1));
                if (!pausen.empty() && schluss <= pausen[0].second) pausen.clear();
                const bool vergessen = z.chance(0.012);
                const bool offen = vergessen || schluss >= stand - hours(6);

                // The reaction: a journal entry, sometimes only the acceptance date, or both.
                const int art = z.bis(10);
                if (reaktion < stand - hours(6)) {
                    if (art < 7) eigene.push_back({ticket_ids.size() - 1, reaktion, z.wahl(reaktions_aktionen)});
                    if (art >= 5) t["AcceptedDate"] = ts(reaktion);
                }
                for (const auto& [p0, p1] : pausen) {
                    if (p0 >= stand - hours(6)) continue;
                    eigene.push_back({ticket_ids.size() - 1, p0, 5});
                    if (p1 < stand - hours(6) && (!offen || p1 < schluss)) eigene.push_back({ticket_ids.size() - 1, p1, 29});
                }
                if (!offen) {
                    t["ClosedDate"] = ts(schluss);
                    eigene.push_back({ticket_ids.size() - 1, schluss, z.wahl(schluss_aktionen)});
                }

                // What Matrix42 stored: mostly the same deadlines; sometimes it ignored a pause or
                // a holiday, or the level was changed after the ticket was created.
                if (!z.chance(0.06)) {
                    Zeitpunkt m42_r = r_frist_p, m42_l = l_frist;
                    const int abw = z.bis(100);
                    if (abw < 3) m42_l = sla::frist(kal, erstellt, l_wert.is_int64() ? l_wert.as_int64() : 8,
                                                    l_wert.is_int64() ? static_cast<int>(l_einheit.as_int64()) : 20).first;
                    else if (abw < 5) m42_r += minutes(60);
                    else if (abw < 7) m42_l -= minutes(45);
                    else if (abw < 8) m42_l += days(1);
                    else if (abw < 9) m42_r += seconds(90);
                    t["ReactionPoint"] = ts(m42_r) + "Z";
                    t["SolutionPoint"] = l_wert.is_int64() ? json::value(ts(m42_l) + "Z") : json::value(nullptr);
                    const Zeitpunkt r_ist = reaktion < stand ? reaktion : stand;
                    bool r_esk = r_ist > r_frist_p + minutes(2), l_esk = (offen ? stand : schluss) > l_frist + minutes(2);
                    if (z.chance(0.015)) r_esk = !r_esk;
                    if (z.chance(0.01)) l_esk = !l_esk;
                    t["ReactionTimeEscalated"] = r_esk;
                    t["SolutionTimeEscalated"] = l_wert.is_int64() ? json::value(l_esk) : json::value(nullptr);
                }
                // Work notes up to the journal size asked for.
                const Zeitpunkt ende = offen ? stand - hours(7) : schluss;
                // Measured against the running total, so skipped tickets are made up later.
                double notizen = journal_je_ticket * static_cast<double>(i + 1) -
                                 static_cast<double>(journal.size() + eigene.size());
                while (notizen > 0 && ende > reaktion) {
                    if (notizen < 1 && !z.chance(notizen)) break;
                    const auto spanne = std::chrono::duration_cast<seconds>(ende - reaktion).count();
                    eigene.push_back({ticket_ids.size() - 1, reaktion + seconds(z.roh() % static_cast<std::uint64_t>(spanne + 1)),
                                      z.wahl(notiz_aktionen)});
                    notizen -= 1;
                }
            } else if (z.chance(0.5)) {
                t["ClosedDate"] = ts(erstellt + hours(1 + z.bis(48)));
            }
            if (i == n_tickets / 3) t["CreatedDate"] = nullptr;   // a damaged row the analysis must skip
            zeile(t);
            for (const auto& e : eigene) journal.push_back(e);
        }

        tabelle_auf("journal");
        for (const auto& e : journal) {
            // The scanner writes the ticket reference in lower case; the analysis must not care.
            const std::string& tid = ticket_ids[e.ticket];
            zeile({{"Id", guid(z)}, {"TicketId", e.ticket % 2 ? klein(tid) : tid}, {"Action", e.aktion},
                   {"CreatedDate", ts(e.zeit)}});
        }
        aus << "\n]\n}\n";
        aus.close();
        if (!aus) throw core::DateiFehler("Schreiben von " + pfad + " fehlgeschlagen");
        std::cerr << n_tickets << " Tickets, " << journal.size() << " Journalzeilen -> " << pfad << "\n";
        return 0;
    } catch (const core::ArgumentFehler& f) {
        std::cerr << f.ausgabe();
        return 2;
    } catch (const core::Fehler& f) {
        std::cerr << "Fehler: " << f.what() << "\n";
        return 2;
    }
}
