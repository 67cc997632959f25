// `sla analyze --quelle api` on a large generated inventory served by the imitation of a tenant
// over HTTPS (a certificate made here by the openssl command line, passed as the CA file), against
// `sla analyze` of the same inventory as a file: wall time of each whole run, the requests sent
// and the rows per request, and that both give the same report files (results.json up to meta).
// The imitation answers in this process on its own threads, so its work (it filters and sorts
// the whole data definition for every page) is part of the api figure.
//
// SLA_BENCH_TICKETS and SLA_BENCH_JOURNAL set the size (default 100,000 and 450,000); the
// inventory lies in SLA_BENCH_ORDNER (default /tmp) as sla-bench-api-<tickets>.json and is
// generated when missing.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/datei.h"
#include "core/json.h"
#include "core/text.h"
#include "sla/inventar/quelle.h"
#include "nimbo/attrappe/attrappe.h"
#include "sla/befehle/cli.h"
#include "sla/cloud/abruf.h"
#include "sla/cloud/karte.h"

namespace {

namespace fs = std::filesystem;

long zahl(const char* name, long standard) {
    const char* w = std::getenv(name);
    return w ? std::atol(w) : standard;
}

fs::path settings_pfad() { return fs::path(SLA_QUELLTEXT) / "sla/settings/default.json"; }

double sekunden(std::chrono::steady_clock::time_point seit) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - seit).count();
}

int analyze(std::vector<std::string> argumente) {
    std::ostringstream aus, fehler;
    const int rc = sla::main(argumente, settings_pfad(), {aus, fehler});
    if (rc != 0) std::cerr << fehler.str();
    return rc;
}

std::string ohne_meta(const fs::path& datei) {
    core::json::object o = core::json_datei_lesen(datei).as_object();
    o.erase("meta");
    return core::json_text(o);
}

// The tenant's rows straight from memory, in pages as the API answers them (only the asked
// columns, under their AS names): the fetch, check, keeping and reading back without HTTP and
// without the imitation's work.
class Speicher : public nimbo::Quelle {
public:
    explicit Speicher(const std::map<std::string, nimbo::Zeilen>& daten) : daten_(daten) {}
    nimbo::Fragmente fragmente(const std::string& dd, const nimbo::FragmentOptionen& o) override {
        std::vector<std::pair<std::string, std::string>> spalten;
        for (const std::string& teil : core::teilen(o.spalten, ",")) {
            const std::size_t as = teil.find(" AS ");
            std::string quelle = core::strip(teil.substr(0, as));
            if (quelle.front() == '[') quelle = quelle.substr(1, quelle.size() - 2);
            spalten.emplace_back(quelle, core::strip(teil.substr(as + 4)));
        }
        const nimbo::Zeilen& zeilen = daten_.at(dd);
        auto i = std::make_shared<std::size_t>(0);
        return nimbo::Fragmente([&zeilen, spalten, i]() -> std::optional<nimbo::Zeile> {
            if (*i >= zeilen.size()) return std::nullopt;
            const nimbo::Zeile& z = zeilen[(*i)++];
            nimbo::Zeile aus;
            aus["ID"] = z.at("ID");
            for (const auto& [quelle, name] : spalten)
                if (const core::json::value* w = z.if_contains(quelle)) aus[name] = *w;
            return aus;
        });
    }
    nimbo::Installationsangaben installation() override { return {{"m42", "bench"}, {"server", "speicher"}}; }

private:
    const std::map<std::string, nimbo::Zeilen>& daten_;
};

}  // namespace

int main() {
    const long tickets = zahl("SLA_BENCH_TICKETS", 100000);
    const long journal = zahl("SLA_BENCH_JOURNAL", 450000);
    const char* o = std::getenv("SLA_BENCH_ORDNER");
    const fs::path ordner = o ? o : "/tmp";
    const fs::path inventar = ordner / ("sla-bench-api-" + std::to_string(tickets) + ".json");
    if (!fs::exists(inventar)) {
        const std::string befehl = std::string(SLA_INVENTAR_GENERATOR) + " --tickets " + std::to_string(tickets) +
                                   " --journal " + std::to_string(journal) + " -o '" + inventar.string() + "'";
        if (std::system(befehl.c_str()) != 0) return 1;
    }
    const fs::path arbeit = fs::temp_directory_path() / "sla-api-bench";
    fs::remove_all(arbeit);
    fs::create_directories(arbeit);
    const std::string zert = (arbeit / "zert.pem").string(), schluessel = (arbeit / "schluessel.pem").string();
    const std::string openssl = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                                "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                schluessel + "' -out '" + zert + "' 2>/dev/null";
    if (std::system(openssl.c_str()) != 0) return 1;

    auto t = std::chrono::steady_clock::now();
    nimbo::AttrappeEinstellungen e;
    e.daten = sla::mandant_aus_inventar(core::json_datei_lesen(inventar).as_object(), sla::standard_karte());
    const std::map<std::string, nimbo::Zeilen> daten = e.daten;
    e.tls_zertifikat = zert;
    e.tls_schluessel = schluessel;
    nimbo::Attrappe attrappe(std::move(e));
    const std::string url = attrappe.start();
    core::datei_schreiben(arbeit / "token.txt", attrappe.api_token() + "\n");
    std::cout << "Inventar " << inventar.string() << " (" << fs::file_size(inventar) / (1 << 20) << " MB), Attrappe "
              << std::fixed << std::setprecision(1) << sekunden(t) << " s gefuellt\n";

    const std::vector<std::string> gemeinsam = {"--today", "2026-10-17", "--customer", "Beispiel GmbH"};
    auto mit = [&](std::vector<std::string> a) {
        a.insert(a.end(), gemeinsam.begin(), gemeinsam.end());
        return a;
    };
    t = std::chrono::steady_clock::now();
    if (analyze(mit({"analyze", "-i", inventar.string(), "-o", (arbeit / "datei").string()})) != 0) return 1;
    const double datei = sekunden(t);
    t = std::chrono::steady_clock::now();
    if (analyze(mit({"analyze", "--quelle", "api", "--url", url, "--ca-datei", zert, "--token-datei",
                     (arbeit / "token.txt").string(), "-i", (arbeit / "kept.json").string(), "-o",
                     (arbeit / "api").string()})) != 0)
        return 1;
    const double api = sekunden(t);

    t = std::chrono::steady_clock::now();
    {
        Speicher speicher(daten);
        const fs::path ziel = arbeit / "speicher.json";
        sla::aus_api(ziel.string(), [&] {
            return sla::inventar_abrufen(speicher, sla::standard_karte(), {}, "speicher", {});
        });
    }
    const double ohne_http = sekunden(t);

    std::map<std::string, long> je_dd;
    for (const nimbo::Anfrage& a : attrappe.anfragen_details()) ++je_dd[a.methode + " " + a.pfad];
    std::cout << "sla analyze --quelle datei: " << std::setprecision(2) << datei << " s\n"
              << "sla analyze --quelle api:   " << api << " s (" << api / datei << " x), "
              << attrappe.anfragen().size() << " Anfragen\n"
              << "Abruf aus dem Speicher (ohne HTTP und Attrappe), pruefen, ablegen, wieder lesen: " << ohne_http
              << " s\n";
    for (const auto& [pfad, n] : je_dd) std::cout << "  " << n << "  " << pfad << "\n";
    bool gleich = ohne_meta(arbeit / "api/results.json") == ohne_meta(arbeit / "datei/results.json");
    for (const char* name : {"befunde-sla.json", "sla-tickets.csv", "sla-gruppen.csv", "sla-befunde.csv",
                             "sla-report.html"})
        gleich = gleich && core::datei_lesen(arbeit / "api" / name) == core::datei_lesen(arbeit / "datei" / name);
    std::cout << (gleich ? "Berichte gleich" : "Berichte VERSCHIEDEN") << "\n";
    fs::remove_all(arbeit);
    return gleich ? 0 : 1;
}
