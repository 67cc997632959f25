// HTTPS for real: the imitation served over TLS with certificates made here by the openssl
// command line; the client must verify the chain and the host name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "nimbo/api.h"
#include "nimbo/attrappe.h"

namespace nimbo {
namespace {

using ::testing::HasSubstr;

struct Zertifikat {
    std::filesystem::path zert, schluessel;
};

class ApiTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner = std::filesystem::temp_directory_path() / ("nimbo-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(ordner);
        passend = machen("passend", "localhost", "DNS:localhost,IP:127.0.0.1");
        fremd = machen("fremd", "falsch.example", "DNS:falsch.example");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(ordner); }

    static Zertifikat machen(const std::string& name, const std::string& cn, const std::string& san) {
        Zertifikat z{ordner / (name + ".pem"), ordner / (name + "-key.pem")};
        std::string befehl = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                             " -subj /CN=" + cn + " -addext subjectAltName=" + san +
                             " -keyout '" + z.schluessel.string() + "' -out '" + z.zert.string() + "' 2>/dev/null";
        EXPECT_EQ(std::system(befehl.c_str()), 0) << befehl;
        return z;
    }

    std::string starten(const Zertifikat& z) {
        AttrappeEinstellungen e;
        e.daten = {{"Dinge", {{{"ID", "eins"}}}}};
        e.tls_zertifikat = z.zert;
        e.tls_schluessel = z.schluessel;
        attrappe = std::make_unique<Attrappe>(e);
        return attrappe->start();
    }
    ApiQuelle quelle(const std::string& url, std::optional<std::filesystem::path> ca) {
        QuellOptionen o;
        o.url = url;
        o.token = token_von(Geheimnis(attrappe->api_token()));
        o.ca_datei = std::move(ca);
        o.pause = [](double) {};
        return ApiQuelle(o);
    }
    std::string fehler_beim_lesen(ApiQuelle& q) {
        try {
            q.alle("Dinge");
        } catch (const QuelleFehler& f) {
            return f.what();
        }
        return "";
    }

    static inline std::filesystem::path ordner;
    static inline Zertifikat passend, fremd;
    std::unique_ptr<Attrappe> attrappe;
};

TEST_F(ApiTls, AcceptsTheServerWithItsCaFile) {
    const std::string url = starten(passend);
    ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
    for (const std::string& adresse : {url, "https://localhost:" + std::to_string(attrappe->port())}) {
        ApiQuelle q = quelle(adresse, passend.zert);
        EXPECT_EQ(q.alle("Dinge").size(), 1u) << adresse;
    }
}

TEST_F(ApiTls, RefusesTheServerWithoutItsCaFile) {
    const std::string url = starten(passend);
    ApiQuelle q = quelle(url, std::nullopt);
    EXPECT_THAT(fehler_beim_lesen(q), HasSubstr(url + " nicht erreichbar (Serverzertifikat nicht vertrauenswuerdig"));
    EXPECT_TRUE(attrappe->anfragen().empty());
}

TEST_F(ApiTls, RefusesACertificateForAnotherHost) {
    const std::string url = starten(fremd);
    ApiQuelle q = quelle(url, fremd.zert);
    EXPECT_THAT(fehler_beim_lesen(q), HasSubstr(url + " nicht erreichbar (Serverzertifikat passt nicht zum Host-Namen)."));
    EXPECT_TRUE(attrappe->anfragen().empty());
}

TEST_F(ApiTls, ACaFileThatCannotBeLoadedIsReported) {
    const std::string url = starten(passend);
    ApiQuelle q = quelle(url, ordner / "fehlt.pem");
    EXPECT_THAT(fehler_beim_lesen(q), HasSubstr("nicht erreichbar (CA-Datei "));
}

}  // namespace
}  // namespace nimbo
