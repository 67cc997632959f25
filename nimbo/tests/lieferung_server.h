// Servers the deliverable's cloud mode can reach from its own process: the imitation over TLS,
// and a hand-made HTTPS server that answers as a hostile or misconfigured tenant would. The
// certificate is made here by the openssl command line for 127.0.0.1, so the deliverable trusts
// it through --ca-datei and nothing else.
#pragma once
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "nimbo/attrappe/attrappe.h"
#include "nimbo/tests/lieferung_lauf.h"

namespace nimbo::testlauf {

struct Zertifikat {
    std::filesystem::path zert, schluessel;
};

inline Zertifikat zertifikat_machen(const std::filesystem::path& ordner) {
    Zertifikat z{ordner / "server.pem", ordner / "server-key.pem"};
    const testhilfe::Ergebnis e = testhilfe::ausfuehren(
        "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
                    z.schluessel.string(), "-out", z.zert.string()});
    if (!e.beendet_mit(0)) throw std::runtime_error("openssl req: " + e.fehler);
    return z;
}

// An HTTPS server on 127.0.0.1 whose every answer comes from `antwort`; stopped and joined on
// destruction.
class HandServer {
public:
    using Antwort = std::function<void(const httplib::Request&, httplib::Response&)>;
    HandServer(const Zertifikat& z, Antwort antwort)
        : server_(z.zert.c_str(), z.schluessel.c_str()), antwort_(std::move(antwort)) {
        server_.Get(".*", [this](const httplib::Request& q, httplib::Response& r) { antwort_(q, r); });
        server_.Post(".*", [this](const httplib::Request& q, httplib::Response& r) { antwort_(q, r); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        faden_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop that came before the listening loop started would be lost, and the join hang.
        for (int i = 0; i < 10000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HandServer() {
        server_.stop();
        faden_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::SSLServer server_;
    Antwort antwort_;
    int port_ = 0;
    std::thread faden_;
};

// The token file a cloud run reads.
inline std::filesystem::path token_datei(const Ordner& ordner, const std::string& token) {
    std::filesystem::path pfad = ordner / "m42-token.txt";
    std::ofstream(pfad) << "# API-Token fuer den Test\n" << token << "\n";
    return pfad;
}

}  // namespace nimbo::testlauf
