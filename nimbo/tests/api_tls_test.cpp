// HTTPS for real: the imitation served over TLS with certificates made here by the openssl
// command line; the client must verify the chain and the host name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "nimbo/attrappe/attrappe.h"
#include "nimbo/verbindung/api.h"
#include "testhilfe/testhilfe.h"

namespace nimbo {
namespace {

using ::testing::HasSubstr;

struct Zertifikat {
    // PEM files in the suite's temporary folder. The certificate is self-signed, so the same file
    // serves the server as its identity and the client as its CA file.
    std::filesystem::path zert, schluessel;
};

class ApiTls : public ::testing::Test {
protected:
    // Runs once for the whole suite, because each certificate costs a run of openssl; the tests
    // share the results through the static members.
    static void SetUpTestSuite() {
        temp = std::make_unique<testhilfe::TempOrdner>("nimbo-tls");
        ordner = temp->pfad();
        // Covers both the name and the address the tests connect to.
        passend = machen("passend", "localhost", "DNS:localhost,IP:127.0.0.1");
        fremd = machen("fremd", "falsch.example", "DNS:falsch.example");
    }
    static void TearDownTestSuite() { temp.reset(); }

    // Makes a self-signed certificate with an unencrypted key, valid for two days. The host check
    // relies on the names in `san`; the key stays without a password because nobody could enter
    // one during a test.
    static Zertifikat machen(const std::string& name, const std::string& cn, const std::string& san) {
        Zertifikat z{ordner / (name + ".pem"), ordner / (name + "-key.pem")};
        const testhilfe::Ergebnis e = testhilfe::ausfuehren(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                 "-days", "2", "-subj", "/CN=" + cn, "-addext", "subjectAltName=" + san, "-keyout",
                                 z.schluessel.string(), "-out", z.zert.string()});
        // EXPECT, since ASSERT cannot be used in a function that returns a value. The error output
        // of openssl is shown on failure.
        EXPECT_TRUE(e.beendet_mit(0)) << e.fehler;
        return z;
    }

    // `ruhezeit` is the number of seconds the server keeps an idle connection open.
    std::string starten(const Zertifikat& z, int ruhezeit = 2) {
        AttrappeEinstellungen e;
        e.ruhezeit = ruhezeit;
        e.daten = {{"Dinge", {{{"ID", "eins"}}}}};
        e.tls_zertifikat = z.zert;
        e.tls_schluessel = z.schluessel;
        attrappe = std::make_unique<Attrappe>(e);
        return attrappe->start();
    }
    // Without the permission for plain http, so an address that is not https would be refused. The
    // empty pause keeps retries from slowing the tests.
    ApiQuelle quelle(const std::string& url, std::optional<std::filesystem::path> ca) {
        QuellOptionen o;
        o.url = url;
        o.token = token_von(Geheimnis(attrappe->api_token()));
        o.ca_datei = std::move(ca);
        o.pause = [](double) {};
        return ApiQuelle(o);
    }
    // Returns the error text, or an empty string if the read succeeded; the callers look for a
    // substring, so an unexpected success fails them.
    std::string fehler_beim_lesen(ApiQuelle& q) {
        try {
            q.alle("Dinge");
        } catch (const QuelleFehler& f) {
            return f.what();
        }
        return "";
    }

    static inline std::unique_ptr<testhilfe::TempOrdner> temp;
    static inline std::filesystem::path ordner;
    static inline Zertifikat passend, fremd;
    // Not static: googletest builds a new fixture for each test, so every test has its own server
    // and counters.
    std::unique_ptr<Attrappe> attrappe;
};

TEST_F(ApiTls, AcceptsTheServerWithItsCaFile) {
    const std::string url = starten(passend);
    ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
    // The address and the name are both in the certificate, and a new client for each makes a new
    // handshake.
    for (const std::string& adresse : {url, "https://localhost:" + std::to_string(attrappe->port())}) {
        ApiQuelle q = quelle(adresse, passend.zert);
        EXPECT_EQ(q.alle("Dinge").size(), 1u) << adresse;
    }
}

// A TLS server that closes a waiting connection sends its close alert first: readable bytes on a
// connection that is over, which must not be taken for a live one.
TEST_F(ApiTls, KeepsItsConnectionAndReplacesOneTheServerClosed) {
    const std::string url = starten(passend, 1);
    ApiQuelle q = quelle(url, passend.zert);
    // One sign-in and three GETs, four requests on a single connection.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q.alle("Dinge").size(), 1u);
    EXPECT_EQ(attrappe->verbindungen(), 1);
    // Longer than the idle time of one second, so the server has closed the connection by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(q.alle("Dinge").size(), 1u);
    EXPECT_EQ(attrappe->verbindungen(), 2);
    // 1 sign-in, 3 GETs and 1 GET on the new connection. A sixth would mean that the closed
    // connection was tried first and the request repeated.
    EXPECT_EQ(attrappe->anfragen().size(), 5u) << "no request sent twice";
}

TEST_F(ApiTls, RefusesTheServerWithoutItsCaFile) {
    const std::string url = starten(passend);
    ApiQuelle q = quelle(url, std::nullopt);
    EXPECT_THAT(fehler_beim_lesen(q), HasSubstr(url + " nicht erreichbar (Serverzertifikat nicht vertrauenswuerdig"));
    // The handshake failed before any request, so the token was never sent.
    EXPECT_TRUE(attrappe->anfragen().empty());
}

TEST_F(ApiTls, RefusesACertificateForAnotherHost) {
    const std::string url = starten(fremd);
    // The foreign certificate is its own CA here, so the chain verifies and the host name is the
    // one thing left to object to.
    ApiQuelle q = quelle(url, fremd.zert);
    EXPECT_THAT(fehler_beim_lesen(q), HasSubstr(url + " nicht erreichbar (Serverzertifikat passt nicht zum Host-Namen)."));
    EXPECT_TRUE(attrappe->anfragen().empty());
}

TEST_F(ApiTls, ACaFileThatCannotBeLoadedIsReported) {
    const std::string url = starten(passend);
    // The missing file is reported by the read, not by the constructor, which runs outside the
    // helper's try block.
    ApiQuelle q = quelle(url, ordner / "fehlt.pem");
    EXPECT_THAT(fehler_beim_lesen(q), HasSubstr("nicht erreichbar (CA-Datei "));
}

#ifdef _WIN32
using Sockel = SOCKET;
// SOCKET is an unsigned type on Windows, so testing for a negative value would not work there.
constexpr Sockel KEIN_SOCKEL = INVALID_SOCKET;
constexpr int BEIDE_RICHTUNGEN = SD_BOTH;
void sockel_schliessen(Sockel s) { ::closesocket(s); }
#else
using Sockel = int;
constexpr Sockel KEIN_SOCKEL = -1;
constexpr int BEIDE_RICHTUNGEN = SHUT_RDWR;
void sockel_schliessen(Sockel s) { ::close(s); }
#endif

// A proxy that records the first request line it receives and refuses the tunnel.
class Proxy {
public:
    Proxy() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port lets the system pick a free one, which getsockname reads back below, so
        // parallel test runs do not collide.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t l = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
        port_ = ntohs(a.sin_port);
        // Serves a single connection and then ends. The listening socket is ready before the
        // thread starts, so a client can connect as soon as the constructor returns.
        faden_ = std::thread([this] {
            Sockel c = ::accept(fd_, nullptr, nullptr);
            // Reached when aufhoeren() ends the wait without a client having come; zeile_ then
            // stays empty.
            if (c == KEIN_SOCKEL) return;
            char puffer[1024];
            auto n = ::recv(c, puffer, sizeof puffer, 0);
            // If no line end arrived, find() returns npos and substr() keeps the whole text.
            if (n > 0) zeile_ = std::string(puffer, static_cast<std::size_t>(n)).substr(0, std::string(puffer, static_cast<std::size_t>(n)).find("\r\n"));
            const char antwort[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            ::send(c, antwort, sizeof antwort - 1, 0);
            sockel_schliessen(c);
        });
    }
    ~Proxy() {
        // The thread is joined before the socket is closed, so it cannot use a descriptor that is
        // already gone.
        aufhoeren();
        if (fd_ != KEIN_SOCKEL) sockel_schliessen(fd_);
    }
    int port() const { return port_; }
    std::string zeile() {
        // Joining first makes the read of zeile_ free of a race without a lock. Afterwards the
        // proxy accepts no more connections.
        aufhoeren();
        return zeile_;
    }

private:
    // Ends a wait in accept(): shutting the socket down does so on POSIX systems; Winsock needs
    // it closed.
    void aufhoeren() {
        ::shutdown(fd_, BEIDE_RICHTUNGEN);
#ifdef _WIN32
        if (fd_ != KEIN_SOCKEL) sockel_schliessen(fd_);
        fd_ = KEIN_SOCKEL;
#endif
        // Called by zeile() and again by the destructor; the second time there is nothing left to
        // join.
        if (faden_.joinable()) faden_.join();
    }

    Sockel fd_ = KEIN_SOCKEL;
    int port_ = 0;
    std::thread faden_;
    std::string zeile_;
};

// Changes environment variables for one scope and puts the old values back at its end, also when
// the test leaves early.
struct Umgebung {
    std::vector<std::pair<std::string, std::optional<std::string>>> alt;
    void setzen(const char* name, const char* wert) {
        const char* w = std::getenv(name);
        // Copied, because the pointer from getenv may become invalid with the next change. An
        // empty optional notes that the variable was not set, which differs from an empty value.
        alt.emplace_back(name, w ? std::optional<std::string>(w) : std::nullopt);
        if (wert) ::setenv(name, wert, 1);
        else ::unsetenv(name);
    }
    ~Umgebung() {
        // Backwards, so that a name set twice ends with its oldest value: with a, then b, then c,
        // first b is restored and then a.
        for (auto it = alt.rbegin(); it != alt.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
};

TEST(ApiProxy, TunnelsThroughHttpsProxyUnlessExempt) {
    // The empty list sends the request through the proxy; ".invalid" matches the end of the host
    // name and exempts it.
    for (const char* ausnahme : {"", "andere.example, .invalid"}) {
        Proxy proxy;
        Umgebung env;
        const std::string adresse = "http://127.0.0.1:" + std::to_string(proxy.port());
        env.setzen("HTTPS_PROXY", nullptr);
        env.setzen("https_proxy", adresse.c_str());
        // Windows does not tell the two spellings apart: the one that counts is set last.
        env.setzen("no_proxy", nullptr);
        env.setzen("NO_PROXY", ausnahme);
        QuellOptionen o;
        // The top-level domain .invalid is reserved and never resolves, so the direct way fails as
        // well and both cases end in the same error. The missing scheme becomes https, hence port
        // 443 in the CONNECT line.
        o.url = "mandant.invalid";
        o.token = token_von(std::string("proxy-test-token"));
        ApiQuelle q(o);
        try {
            q.anmelden();
            ADD_FAILURE();
        } catch (const QuelleFehler& f) {
            EXPECT_THAT(f.what(), HasSubstr("https://mandant.invalid nicht erreichbar ("));
        }
        // In the exempt case no client came, and zeile() ends the waiting thread before it returns
        // the empty text.
        if (*ausnahme) EXPECT_EQ(proxy.zeile(), "") << ausnahme;
        else EXPECT_EQ(proxy.zeile(), "CONNECT mandant.invalid:443 HTTP/1.1");
    }
}

}  // namespace
}  // namespace nimbo
