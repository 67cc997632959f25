// `nimbo logs` reading a tenant that is a round trip away: the imitation over HTTPS with 11
// protocols of 2,000 rows each (and the 4 lookup classes they name), every answer waiting one
// round trip and the first answer on a new connection three (the TCP and TLS handshakes). Runs
// with 1, 2, 4 and 8 readers (--gleichzeitig), with the connections kept and with the server
// closing each after its answer (a new connection for every request, as before keep-alive).
// Each figure is the run's time over the cost of its requests one at a time on new connections
// (requests x 3 round trips). Goals, for 4 readers on kept connections: at most 0.2 (moonshot
// 0.1); at most one connection per reader for the whole run; at least 2 and never more than the
// readers' number of requests in work at once. Every run must deliver every row once: each
// events file holds one line per row (and its header), and every summary is the first one's.
// NIMBO_BENCH_UMLAUF_MS sets the round trip (default 50).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/datei.h"
#include "core/json.h"
#include "core/text.h"
#include "core/zeit.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/protokoll/logquellen.h"

namespace {

namespace fs = std::filesystem;
using namespace nimbo;

constexpr int JE_PROTOKOLL = 2000;
constexpr int JE_AUSWAHLLISTE = 50;

// Rows a protocol's normaliser can read: every column of the source filled, its time column
// inside the last ten days.
Datenbestand bestand() {
    Datenbestand d;
    const core::Zeitpunkt jetzt = core::jetzt_utc();
    for (const LogQuelle& q : QUELLEN) {
        Zeilen& zeilen = d[std::string(q.dd)];
        for (int i = 0; i < JE_PROTOKOLL; ++i) {
            Zeile z;
            char id[32];
            std::snprintf(id, sizeof id, "%s-%05d", std::string(q.id).c_str(), i);
            z["ID"] = id;
            for (const std::string& roh : core::teilen(q.spalten, ",")) {
                const std::string spalte = core::strip(roh);
                if (q.zeitspalte && spalte == *q.zeitspalte)
                    z[spalte] = core::iso_text(jetzt - std::chrono::seconds(i * 400 + 60));
                else
                    z[spalte] = "Wert " + std::to_string(i % 37);
            }
            zeilen.push_back(std::move(z));
        }
        for (const PickupSpalte& p : q.pickups) {
            Zeilen& liste = d[std::string(p.klasse)];
            if (!liste.empty()) continue;
            for (int i = 0; i < JE_AUSWAHLLISTE; ++i)
                liste.push_back({{"ID", std::string(p.klasse) + "-" + std::to_string(i)},
                                 {"Value", std::to_string(i)},
                                 {"Name", "Eintrag " + std::to_string(i)},
                                 {"DisplayString", "Eintrag " + std::to_string(i)}});
        }
    }
    d["SPSGlobalConfigurationClassBase"] = {{{"ID", "g1"}, {"Expression-ObjectID", "7e57e57e-0000-4000-8000-000000000001"}}};
    return d;
}

struct Messung {
    double sekunden = 0;
    int anfragen = 0, verbindungen = 0, gleichzeitig = 0;
    std::size_t ereignisse = 0;   // lines of ereignisse.csv without its header
    std::string zusammenfassung;
};

Messung messen(const fs::path& ordner, const Datenbestand& daten, double umlauf, int leser, bool gehalten) {
    AttrappeEinstellungen e;
    e.daten = daten;
    e.umlaufzeit = umlauf;
    e.anfragen_je_verbindung = gehalten ? 0 : 1;
    e.tls_zertifikat = ordner / "zert.pem";
    e.tls_schluessel = ordner / "schluessel.pem";
    Attrappe attrappe(e);
    const std::string url = attrappe.start();
    core::datei_schreiben(ordner / "token.txt", attrappe.api_token() + "\n");
    std::string ids;
    for (const LogQuelle& q : QUELLEN) ids += (ids.empty() ? "" : ",") + std::string(q.id);
    const fs::path out = ordner / "out";
    fs::remove_all(out);
    std::ostringstream aus, fehler;
    const auto anfang = std::chrono::steady_clock::now();
    const int code = nimbo::main({"logs", "--url", url, "--ca-datei", (ordner / "zert.pem").string(), "--token-datei",
                                  (ordner / "token.txt").string(), "--out", out.string(), "--quellen", ids,
                                  "--gleichzeitig", std::to_string(leser)},
                                 core::Konsole{aus, fehler});
    Messung m;
    m.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
    if (code != 0) {
        std::cerr << "nimbo logs endete mit " << code << ":\n" << aus.str() << fehler.str();
        std::exit(1);
    }
    m.anfragen = static_cast<int>(attrappe.anfragen().size());
    m.verbindungen = attrappe.verbindungen();
    m.gleichzeitig = attrappe.gleichzeitig_hoechstens();
    const std::string csv = core::datei_lesen(out / "ereignisse.csv");
    m.ereignisse = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) - 1;
    m.zusammenfassung = aus.str().substr(0, aus.str().find('\n'));
    return m;
}

}  // namespace

int main() {
    const char* ms = std::getenv("NIMBO_BENCH_UMLAUF_MS");
    const double umlauf = (ms ? std::atof(ms) : 50.0) / 1000.0;
    const fs::path ordner = fs::temp_directory_path() / ("nimbo-abholen-bench-" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    const std::string zert = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                             "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                             (ordner / "schluessel.pem").string() + "' -out '" + (ordner / "zert.pem").string() +
                             "' 2>/dev/null";
    if (std::system(zert.c_str()) != 0) {
        std::cerr << "openssl konnte kein Zertifikat machen\n";
        return 1;
    }
    const Datenbestand daten = bestand();
    std::cout << "Umlaufzeit " << umlauf * 1000 << " ms, " << QUELLEN.size() << " Protokolle zu " << JE_PROTOKOLL
              << " Zeilen\n\n";
    std::cout << "| Lesende | Verbindungen | Zeit | Anfragen | Verbindungen geoeffnet | gleichzeitig hoechstens | "
                 "Anteil an Anfragen x 3 Umlaeufe |\n|---|---|---|---|---|---|---|\n";
    std::string erste_zusammenfassung;
    bool ziel = true, gleich = true;
    for (bool gehalten : {false, true}) {
        for (int leser : {1, 2, 4, 8}) {
            const Messung m = messen(ordner, daten, umlauf, leser, gehalten);
            const double anteil = m.sekunden / (m.anfragen * 3 * umlauf);
            char zeile[256];
            std::snprintf(zeile, sizeof zeile, "| %d | %s | %.2f s | %d | %d | %d | %.3f |\n", leser,
                          gehalten ? "gehalten" : "je Anfrage neu", m.sekunden, m.anfragen, m.verbindungen,
                          m.gleichzeitig, anteil);
            std::cout << zeile << std::flush;
            if (erste_zusammenfassung.empty()) {
                erste_zusammenfassung = m.zusammenfassung;
                std::cout << "(" << m.zusammenfassung << ")\n";
            }
            if (m.zusammenfassung != erste_zusammenfassung || m.ereignisse != QUELLEN.size() * JE_PROTOKOLL) gleich = false;
            if (gehalten && leser == 4)
                ziel = anteil <= 0.2 && m.verbindungen <= leser && m.gleichzeitig >= 2 && m.gleichzeitig <= leser;
            if (m.gleichzeitig > leser) ziel = false;
        }
    }
    fs::remove_all(ordner);
    std::cout << "\nJede Zeile " << (gleich ? "in jedem Lauf einmal" : "NICHT in jedem Lauf einmal") << "; Ziel (4 Lesende, "
              << "gehalten: <= 0,2, <= 1 Verbindung je Lesendem, 2 bis 4 gleichzeitig) "
              << (ziel ? "erreicht" : "VERFEHLT") << "\n";
    return ziel && gleich ? 0 : 1;
}
