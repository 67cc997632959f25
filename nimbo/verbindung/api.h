// api — the Matrix42 REST API of one tenant as a data source. It exchanges the long-lived API token
// for a short-lived access token, sends every request with it, signs in again when it expires or
// is rejected, retries overload answers, pages lazily through data definitions, and refuses every
// writing call unless the source was opened to write.
// Transport is HTTPS with certificate and host-name verification always on (the system's trust
// store, or only the given CA file); plain HTTP only to a loopback host and only when allowed.
// HTTPS_PROXY/https_proxy and NO_PROXY are honoured. Redirects are never followed, so the token
// never travels to another host. Every body excerpt and reason put into an error text, and the
// query part of each call-log line, is redacted. One source is used by one thread; sources made
// by `nebenquelle` read beside it on threads of their own, sharing its sign-in.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/zeit.h"
#include "nimbo/verbindung/quelle.h"
#include "nimbo/verbindung/token.h"

namespace nimbo {

inline constexpr std::string_view PFAD = "/m42Services/api";
inline constexpr std::string_view TOKEN_PFAD = "/ApiToken/GenerateAccessTokenFromApiToken/";
inline constexpr std::array<std::string_view, 3> LOKAL = {"localhost", "127.0.0.1", "::1"};
inline constexpr std::array<int, 4> WIEDERHOLEN = {429, 502, 503, 504};

// Thrown by an opener when no answer came back. `nicht_erreichbar`: name resolution, refused
// connection, TLS failure; otherwise a time-out or another network error.
struct VerbindungsFehler : std::runtime_error {
    enum class Art { nicht_erreichbar, netzfehler };
    VerbindungsFehler(Art art, const std::string& grund) : std::runtime_error(grund), art(art) {}
    Art art;
};

// The normalised tenant address: scheme, "://", host and port; path, query and fragment dropped.
// Throws core::WertFehler for an address without a valid host (host-name characters or an IP
// literal), a scheme other than https (http only with `unsicher_http` and a loopback host), or
// user name/password in the address.
std::string basis_url(std::string_view url, bool unsicher_http = false);

// The expiry of an access token from the sign-in answer, relative to `jetzt` (UTC);
// nullopt when the answer names none.
std::optional<core::Zeitpunkt> ablauf_aus(const boost::json::value& antwort, core::Zeitpunkt jetzt);

// The API token as a fixed secret or as a text that is validated at sign-in.
TokenQuelle token_von(Geheimnis token);
TokenQuelle token_von(std::string text);

// The own HTTPS/HTTP sender: verification on, the CA file alone when given, the proxy from the
// environment. Each thread that sends through it keeps one connection open between its requests
// (HTTP keep-alive) and opens a new one only when the server has closed it or a request failed;
// a GET that fails at once on a kept connection the server closed meanwhile is sent once more on
// a new one. May be called from several threads at once. Throws VerbindungsFehler.
Oeffner standard_oeffner(const std::string& basis, const std::optional<std::filesystem::path>& ca_datei);

class ApiQuelle : public Quelle {
public:
    // Uses url, token, nur_lesen, timeout, ca_datei, unsicher_http, protokoll, opener, pause.
    explicit ApiQuelle(const QuellOptionen& optionen);

    std::string art() const override { return std::string(quellart_text(Quellart::api)); }
    const std::set<std::string>& faehigkeiten() const override;
    std::string beschreibung() const override { return "api " + basis_; }

    bool hat_anmeldung() const override { return true; }
    // Exchanges the API token for an access token; KeineRechte or QuelleFehler when refused.
    void anmelden() override;

    // A source beside this one for another thread: the same tenant, token and opener (the own
    // sender keeps a connection per thread), and, shared with this source and every other one
    // made from it, the access token (one sign-in serves all; a rejected token is renewed once,
    // by the first source that meets the rejection), the learnt page numbering, and the wait a
    // server asks for with Retry-After on 429/503, which every one of them then keeps before
    // its next request. Its call log goes to `protokoll`. An injected opener must allow calls
    // from several threads at once.
    std::unique_ptr<Quelle> nebenquelle(Protokoll protokoll) override;
    void protokollieren(const std::string& zeile) override { log(zeile); }

    Fragmente fragmente(const std::string& dd, const FragmentOptionen& optionen = {}) override;
    std::string objekt_anlegen(const std::string& ci, const boost::json::object& daten) override;
    void objekt_aendern(const std::string& ci, const boost::json::object& daten) override;
    // {server = host, database = "Matrix42 (API)", m42 = object id, ziel = basis}.
    Installationsangaben installation() override;

    const std::string& basis() const { return basis_; }
    const std::string& host() const { return host_; }
    bool nur_lesen() const { return nur_lesen_; }
    // HTTP requests sent so far, sign-ins included.
    int anfragen() const { return anfragen_; }
    // The learnt page numbering (0 or 1), nullopt until known.
    std::optional<int> seitenbasis() const;
    std::optional<core::Zeitpunkt> ablauf() const;

private:
    struct Gemeinsam;
    ApiQuelle(const ApiQuelle&) = default;

    struct Roh {
        int status;
        std::string text;
        std::vector<std::pair<std::string, std::string>> kopfzeilen;
    };
    using Query = std::vector<std::pair<std::string, std::string>>;

    Roh roh(const std::string& methode, const std::string& pfad, const Query& query,
            const std::optional<std::string>& body, const std::string& auth);
    std::optional<boost::json::value> anfrage(const std::string& methode, const std::string& pfad,
                                              const Query& query,
                                              const std::optional<boost::json::value>& body);
    Zeilen seite(const std::string& dd, const Query& query);
    void log(const std::string& zeile) const;
    // The current access token and the number of the sign-in that brought it; signs in first
    // when there is none or it has expired.
    std::pair<Geheimnis, std::uint64_t> zugang();
    // Signs in, unless another source has done so since sign-in number `gesehen`.
    void neu_anmelden(std::uint64_t gesehen);
    // Keeps the wait another source was asked for; its own wait a source keeps itself.
    void gebremst_warten();
    void bremsen(double sekunden);
    void seitenbasis_lernen(int basis);

    std::string basis_;
    std::string host_;
    TokenQuelle token_quelle_;
    bool nur_lesen_;
    double timeout_;
    Oeffner open_;
    Protokoll log_;
    Pause pause_;
    Zeitquelle uhr_;
    std::shared_ptr<Gemeinsam> gemeinsam_;
    int anfragen_ = 0;
};

}  // namespace nimbo
