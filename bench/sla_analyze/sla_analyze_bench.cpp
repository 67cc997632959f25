// The whole `sla analyze` run on a large generated inventory against Python's json.load of the
// same file (merely parsing it), and a bare pass of the inventory reader, each in a child process
// with its wall time and peak memory. The run is measured with all threads and with two
// (TARVIK_THREADS=2). Goals: the run takes at most 0.5 times json.load with all threads and at
// most 1.0 times with two; its peak memory stays at most 1.5 times the file size.
//
// The inventory is SLA_BENCH_INVENTAR (default /tmp/sla-bench-inventar.json); when it is missing,
// it is generated with 200,000 tickets and 1,000,000 journal rows. Each figure is the best of
// SLA_BENCH_LAEUFE runs (default 3).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>

#include "sla/cli.h"
#include "sla/inventar_leser.h"

namespace {

namespace fs = std::filesystem;

fs::path inventar_pfad() {
    const char* p = std::getenv("SLA_BENCH_INVENTAR");
    return p ? p : "/tmp/sla-bench-inventar.json";
}

int laeufe() {
    const char* n = std::getenv("SLA_BENCH_LAEUFE");
    return n ? std::max(1, std::atoi(n)) : 3;
}

fs::path settings_pfad() { return fs::path(SLA_QUELLTEXT) / "sla/settings/default.json"; }

int lauf() {
    std::ostringstream aus, fehler;
    const fs::path ausgabe = fs::temp_directory_path() / "sla-bench-ausgabe";
    const int rc = sla::main({"analyze", "-i", inventar_pfad().string(), "--today", "2026-10-17", "--customer",
                              "Beispiel GmbH", "-o", ausgabe.string()},
                             settings_pfad(), {aus, fehler});
    if (rc != 0) std::cerr << fehler.str();
    return rc;
}

int nur_lesen() {
    const sla::Gelesen g = sla::inventar_lesen(inventar_pfad());
    return g.objekt ? 0 : 1;
}

int json_load() {
    const std::string befehl = "python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8-sig\"))' '" +
                               inventar_pfad().string() + "'";
    return std::system(befehl.c_str()) == 0 ? 0 : 1;
}

struct Messung {
    double sekunden = -1;
    double spitze = -1;   // bytes
};

// The best wall time and the peak resident memory of `f` run in a child process.
Messung im_kind(const std::function<int()>& f, const char* threads) {
    Messung beste;
    for (int i = 0; i < laeufe(); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (threads) ::setenv("TARVIK_THREADS", threads, 1);
            _exit(f());
        }
        int status = 0;
        rusage nutzung{};
        wait4(pid, &status, 0, &nutzung);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
        if (beste.sekunden < 0 || s < beste.sekunden) beste.sekunden = s;
        beste.spitze = std::max(beste.spitze, static_cast<double>(nutzung.ru_maxrss) * 1024.0);
    }
    return beste;
}

}  // namespace

int main() {
    if (!fs::exists(inventar_pfad())) {
        const std::string befehl = std::string(SLA_INVENTAR_GENERATOR) + " --tickets 200000 --journal 1000000 -o " +
                                   inventar_pfad().string();
        std::cerr << "Erzeuge " << inventar_pfad() << " ...\n";
        if (std::system(befehl.c_str()) != 0) return 1;
    }
    const double groesse = static_cast<double>(fs::file_size(inventar_pfad()));
    const Messung python = im_kind(json_load, nullptr);
    const Messung lesen = im_kind(nur_lesen, nullptr);
    const Messung alle = im_kind(lauf, nullptr);
    const Messung zwei = im_kind(lauf, "2");
    const Messung einer = im_kind(lauf, "1");

    std::cout << "Inventar: " << inventar_pfad().string() << ", " << groesse / 1e6 << " MB\n";
    std::cout << "Python json.load:            " << python.sekunden << " s\n";
    std::cout << "Inventar lesen (ein Durchgang): " << lesen.sekunden << " s, " << lesen.spitze / 1e6 << " MB\n";
    const auto zeile = [&](const char* name, const Messung& m, const char* ziel) {
        std::cout << "sla analyze, " << name << ": " << m.sekunden << " s = " << m.sekunden / python.sekunden
                  << "x json.load" << ziel << ", Spitzenspeicher " << m.spitze / 1e6 << " MB = "
                  << m.spitze / groesse << "x Dateigroesse (Ziel <= 1,5)\n";
    };
    zeile("alle Threads", alle, " (Ziel <= 0,5)");
    zeile("TARVIK_THREADS=2", zwei, " (Ziel <= 1,0)");
    zeile("TARVIK_THREADS=1", einer, "");
    return 0;
}
