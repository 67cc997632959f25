// befehl_hilfe — what the sub-command tests share: one run of nimbo's command line with its
// exit code and both streams, a scratch folder, and the API imitation served over HTTPS with a
// certificate made here, so that a run reaches it as it would reach a tenant (address, CA file,
// token file), and the imitation can hold rows or refuse classes the demo set does not.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/datei.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/befehle/cli.h"
#include "testhilfe/testhilfe.h"

namespace nimbo::test {

struct Ausgabe {
    int code = -1;
    std::string aus;
    std::string fehler;
};

inline Ausgabe nimbo_lauf(const std::vector<std::string>& argumente) {
    std::ostringstream aus, fehler;
    Ausgabe a;
    a.code = nimbo::main(argumente, core::Konsole{aus, fehler});
    a.aus = aus.str();
    a.fehler = fehler.str();
    return a;
}

using Ordner = testhilfe::TempOrdner;

// The imitation over HTTPS on 127.0.0.1 with its own certificate, plus the token file.
class TlsAttrappe {
public:
    explicit TlsAttrappe(AttrappeEinstellungen e) {
        zert_ = ordner_ / "zert.pem";
        const std::filesystem::path schluessel = ordner_ / "schluessel.pem";
        const testhilfe::Ergebnis erzeugt = testhilfe::ausfuehren(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                        "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                        "-keyout", schluessel.string(), "-out", zert_.string()});
        EXPECT_TRUE(erzeugt.beendet_mit(0)) << erzeugt.fehler;
        e.tls_zertifikat = zert_;
        e.tls_schluessel = schluessel;
        attrappe_ = std::make_unique<Attrappe>(std::move(e));
        url_ = attrappe_->start();
        token_datei_ = ordner_ / "token.txt";
        core::datei_schreiben(token_datei_, attrappe_->api_token() + "\n");
    }
    Attrappe& attrappe() { return *attrappe_; }
    const std::string& token() const { return attrappe_->api_token(); }
    // The connection options that reach this imitation.
    std::vector<std::string> verbindung() const {
        return {"--url", url_, "--ca-datei", zert_.string(), "--token-datei", token_datei_.string()};
    }

private:
    Ordner ordner_;
    std::filesystem::path zert_, token_datei_;
    std::unique_ptr<Attrappe> attrappe_;
    std::string url_;
};

// The arguments with the connection options of the imitation appended.
inline std::vector<std::string> mit(std::vector<std::string> argumente, const TlsAttrappe& t) {
    for (const std::string& a : t.verbindung()) argumente.push_back(a);
    return argumente;
}

}  // namespace nimbo::test
