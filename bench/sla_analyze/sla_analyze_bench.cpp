// The whole `sla analyze` run on large generated inventories of several shapes, each against
// Python's json.load of the same file (merely parsing it) in the same run, with a bare pass of
// the inventory reader and the stages of one run, each in a child process with its wall time
// and peak memory. The run is measured with all threads, with two threads on two cores
// (TARVIK_THREADS=2 and the child bound to cores 0 and 1, as `taskset -c 0,1` binds it) and
// with one. Goals, for the worst shape: all threads at most 0.4 times json.load, two cores at
// most 0.9 times, peak memory at most 1.5 times the file size.
//
// The shapes are the generator's (tools/sla_inventar --form); SLA_BENCH_FORMEN lists the ones
// to run (comma-separated, default all). Their files lie in SLA_BENCH_ORDNER (default /tmp) as
// sla-bench-<shape>.json and are generated when missing; SLA_BENCH_INVENTAR measures one file
// of one's own instead. Each figure is the best of SLA_BENCH_LAEUFE runs (default 3).
// SLA_BENCH_NUR=stufen prints only the stages of one run of the first shape, in this process.
//
// Long spans: the sample inventory against its first 100 tickets created 0001-01-01 and closed
// 9999-12-31 (as exports write "none"), each run with all threads. Goal: at most 5 times the
// sample's time. SLA_BENCH_NUR=spannen runs only this part.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kindlauf.h"
#include "core/json.h"
#include "core/zeit.h"
#include "sla/analyse/analyzer.h"
#include "sla/analyse/settings.h"
#include "sla/befehle/cli.h"
#include "sla/bericht/report.h"
#include "sla/inventar/inventar_leser.h"
#include "sla/inventar/quelle.h"

namespace {

namespace fs = std::filesystem;

struct Form {
    std::string name;
    std::string erzeugung;   // generator options besides -o
    std::string beschreibung;
};

// Sizes chosen so every file lies between about 200 and 400 MB.
const std::vector<Form> FORMEN = {
    {"standard", "--tickets 200000 --journal 1000000", "200,000 tickets, 5 journal rows each on average"},
    {"kurz", "--form kurz --tickets 200000 --journal 900000",
     "only the fields the analysis reads, short names, 4.5 journal rows a ticket"},
    {"lang", "--form lang --tickets 100000 --journal 500000", "long names, subjects and descriptions of 1-3 KB"},
    {"journal", "--form journal --tickets 100000", "1 to 20 journal rows per ticket"},
    {"profile", "--form profile --tickets 200000 --journal 1000000",
     "ten profiles in seven zones, EU and US summer time, 848 holidays over 16 years"},
    {"maskiert", "--form maskiert --tickets 200000 --journal 1000000",
     "quotes, backslashes, control characters, emoji; non-ASCII and & ' < > as \\u escapes"},
};

fs::path ordner() {
    const char* p = std::getenv("SLA_BENCH_ORDNER");
    return p ? p : "/tmp";
}

int laeufe() {
    const char* n = std::getenv("SLA_BENCH_LAEUFE");
    return n ? std::max(1, std::atoi(n)) : 3;
}

fs::path settings_pfad() { return fs::path(SLA_QUELLTEXT) / "sla/settings/default.json"; }
fs::path ausgabe() { return fs::temp_directory_path() / "sla-bench-ausgabe"; }

int lauf(const fs::path& inventar) {
    std::ostringstream aus, fehler;
    const int rc = sla::main({"analyze", "-i", inventar.string(), "--today", "2026-10-17", "--customer",
                              "Beispiel GmbH", "-o", ausgabe().string()},
                             settings_pfad(), {aus, fehler});
    if (rc != 0) std::cerr << fehler.str();
    return rc;
}

int nur_lesen(const fs::path& inventar) {
    const sla::Gelesen g = sla::inventar_lesen(inventar);
    return g.objekt ? 0 : 1;
}

// The process's peak resident memory so far, in MB (VmHWM of /proc/self/status).
long spitze_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string zeile; std::getline(status, zeile);)
        if (zeile.rfind("VmHWM:", 0) == 0) return std::atol(zeile.c_str() + 6) / 1024;
    return -1;
}

// The stages of the command one after the other, each with the peak memory reached by its end.
int stufen(const fs::path& inventar) {
    using Uhr = std::chrono::steady_clock;
    const auto t0 = Uhr::now();
    const sla::Settings settings = sla::Settings::load(settings_pfad());
    std::optional<sla::Inventar> inv(sla::laden("datei", inventar.string()));
    const auto t1 = Uhr::now();
    long spitzen[2] = {spitze_mb(), 0};
    const sla::Result ergebnis = sla::analyze(*inv, settings, core::iso_lesen("2026-10-17T00:00:00"));
    const auto t2 = Uhr::now();
    spitzen[1] = spitze_mb();
    inv.reset();
    const auto t3 = Uhr::now();
    fs::create_directories(ausgabe());
    sla::write_all(ergebnis, ausgabe(), "Beispiel GmbH");
    const auto t4 = Uhr::now();
    const auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::cout << std::fixed << std::setprecision(2) << "lesen " << s(t0, t1) << " s (" << spitzen[0]
              << " MB), messen und zusammenfassen " << s(t1, t2) << " s (" << spitzen[1] << " MB), Inventar freigeben "
              << s(t2, t3) << " s, Dateien schreiben " << s(t3, t4) << " s (" << spitze_mb() << " MB)"
              << std::defaultfloat << std::flush;
    return 0;
}

int json_load(const fs::path& inventar) {
    const std::string befehl = "python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8-sig\"))' '" +
                               inventar.string() + "'";
    return std::system(befehl.c_str()) == 0 ? 0 : 1;
}

using bench::Messung;
using bench::Umgebung;

Messung im_kind(const std::function<int()>& f, Umgebung u, int n = laeufe()) { return bench::im_kind(f, u, n); }

std::string fest(double x, int stellen) {
    std::ostringstream o;
    o << std::fixed << std::setprecision(stellen) << x;
    return o.str();
}

fs::path beispiel() { return fs::path(SLA_QUELLTEXT) / "examples/sla-inventory-beispiel.json"; }

// The sample's first 100 tickets over ten thousand years, with their journal rows.
fs::path lange_spannen_inventar() {
    const fs::path pfad = ordner() / "sla-bench-lange-spannen.json";
    boost::json::object inv = core::json_datei_lesen(beispiel()).as_object();
    boost::json::array& tickets = inv["tickets"].as_array();
    tickets.resize(std::min<std::size_t>(tickets.size(), 100));
    for (boost::json::value& t : tickets) {
        t.as_object()["CreatedDate"] = "0001-01-01T00:00:00";
        t.as_object()["ClosedDate"] = "9999-12-31T00:00:00";
    }
    core::json_schreiben(pfad, inv, core::JsonForm::kompakt());
    return pfad;
}

void lange_spannen() {
    const fs::path lang = lange_spannen_inventar();
    const Messung b = im_kind([] { return lauf(beispiel()); }, {}, std::max(5, laeufe()));
    const Messung l = im_kind([&] { return lauf(lang); }, {}, std::max(5, laeufe()));
    std::cout << "\n== Lange Spannen\n  Beispielinventar (457 Tickets):              " << fest(b.sekunden, 3)
              << " s\n  100 Tickets von 0001-01-01 bis 9999-12-31:   " << fest(l.sekunden, 3) << " s = "
              << fest(l.sekunden / b.sekunden, 2) << " x Beispiel (Ziel <= 5,00"
              << (l.sekunden <= 5 * b.sekunden ? ", erreicht)\n" : ", VERFEHLT)\n");
}

struct Ergebnis {
    std::string form;
    double groesse = 0;
    Messung python, lesen, alle, zwei, einer;
};

Ergebnis messen(const std::string& name, const fs::path& pfad) {
    Ergebnis e;
    e.form = name;
    e.groesse = static_cast<double>(fs::file_size(pfad));
    std::cout << "\n== " << name << ": " << pfad.string() << ", " << fest(e.groesse / 1e6, 0) << " MB\n";
    std::cout << "  Stufen, alle Threads: ";
    im_kind([&] { return stufen(pfad); }, {}, 1);
    std::cout << "\n  Stufen, ein Thread:   ";
    im_kind([&] { return stufen(pfad); }, {"1", false}, 1);
    std::cout << "\n";
    e.python = im_kind([&] { return json_load(pfad); }, {});
    e.lesen = im_kind([&] { return nur_lesen(pfad); }, {});
    e.alle = im_kind([&] { return lauf(pfad); }, {});
    e.zwei = im_kind([&] { return lauf(pfad); }, {"2", true});
    e.einer = im_kind([&] { return lauf(pfad); }, {"1", false});
    const auto zeile = [&](const char* was, const Messung& m) {
        std::cout << "  " << std::left << std::setw(34) << was << std::right << fest(m.sekunden, 2) << " s = "
                  << fest(m.sekunden / e.python.sekunden, 2) << " x json.load, Spitze " << fest(m.spitze / 1e6, 0)
                  << " MB = " << fest(m.spitze / e.groesse, 2) << " x Datei\n";
    };
    std::cout << "  " << std::left << std::setw(34) << "Python json.load" << std::right << fest(e.python.sekunden, 2)
              << " s\n";
    zeile("Inventar lesen (ein Durchgang)", e.lesen);
    zeile("sla analyze, alle Threads", e.alle);
    zeile("sla analyze, zwei Threads/Kerne", e.zwei);
    zeile("sla analyze, ein Thread", e.einer);
    return e;
}

}  // namespace

int main() {
    std::vector<std::pair<std::string, fs::path>> dateien;
    if (const char* eigen = std::getenv("SLA_BENCH_INVENTAR")) {
        dateien.emplace_back("eigen", eigen);
    } else {
        const char* wahl = std::getenv("SLA_BENCH_FORMEN");
        const std::string liste = wahl ? std::string(",") + wahl + "," : "";
        for (const Form& f : FORMEN) {
            if (!liste.empty() && liste.find("," + f.name + ",") == std::string::npos) continue;
            const fs::path pfad = ordner() / ("sla-bench-" + f.name + ".json");
            if (!fs::exists(pfad)) {
                std::cerr << "Erzeuge " << pfad << " (" << f.beschreibung << ") ...\n";
                const std::string befehl =
                    std::string(SLA_INVENTAR_GENERATOR) + " " + f.erzeugung + " -o '" + pfad.string() + "'";
                if (std::system(befehl.c_str()) != 0) return 1;
            }
            dateien.emplace_back(f.name, pfad);
        }
    }
    if (dateien.empty()) return 1;
    const char* nur = std::getenv("SLA_BENCH_NUR");
    if (nur && std::string_view(nur) == "spannen") {
        lange_spannen();
        return 0;
    }
    if (nur && std::string_view(nur) == "stufen") {
        const int rc = stufen(dateien.front().second);
        std::cout << "\n";
        return rc;
    }

    lange_spannen();
    std::vector<Ergebnis> alle;
    for (const auto& [name, pfad] : dateien) alle.push_back(messen(name, pfad));

    // The worst shape of each figure against its goal.
    const auto schlechteste = [&](const std::function<double(const Ergebnis&)>& wert) {
        const Ergebnis* s = &alle.front();
        for (const Ergebnis& e : alle)
            if (wert(e) > wert(*s)) s = &e;
        return std::make_pair(s->form, wert(*s));
    };
    const auto ziel = [&](const char* was, const std::function<double(const Ergebnis&)>& wert, double grenze) {
        const auto [form, x] = schlechteste(wert);
        std::cout << "  " << std::left << std::setw(44) << was << std::right << fest(x, 2) << " (Form " << form
                  << "; Ziel <= " << fest(grenze, 2) << (x <= grenze ? ", erreicht)\n" : ", VERFEHLT)\n");
    };
    std::cout << "\nSchlechteste Form je Ziel:\n";
    ziel("alle Threads, x json.load", [](const Ergebnis& e) { return e.alle.sekunden / e.python.sekunden; }, 0.4);
    ziel("zwei Threads auf zwei Kernen, x json.load", [](const Ergebnis& e) { return e.zwei.sekunden / e.python.sekunden; },
         0.9);
    ziel("Spitzenspeicher, x Datei", [](const Ergebnis& e) {
        return std::max({e.alle.spitze, e.zwei.spitze, e.einer.spitze}) / e.groesse;
    }, 1.5);
    return 0;
}
