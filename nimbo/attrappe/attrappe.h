// attrappe — a small local HTTP server that imitates the parts of the Matrix42 REST API nimbo
// uses: sign-in with an API token, reading data definitions (filter, sort, paging, columns) and
// creating objects, whose fragments are then read through their data definitions. Demo mode
// and the API client's tests run against it over real HTTP.
// It listens on 127.0.0.1 only, on a port the system picks, and serves every request on a worker
// thread of its own pool; `stop` (or the destructor) ends the workers and joins them, so no
// thread outlives the object. All state is guarded by one lock, so the accessors may be called
// from the test thread while requests run. Switches make it refuse rights (403), answer the first
// requests with 503 or 401, count pages from 1, or repeat rows across pages.
// Served over TLS when a certificate and a key file are given. Connections are kept open between
// requests; a round trip can be imitated, and the connections opened and the requests in work at
// once are counted, so tests and benchmarks see what a tenant would see.
#pragma once
#include <boost/json.hpp>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <tuple>
#include <vector>

#include "core/fehler.h"
#include "nimbo/verbindung/quelle.h"

namespace core {
class Nebenher;
}  // namespace core

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace nimbo {

// Data definition or class name to its rows.
using Datenbestand = std::map<std::string, Zeilen>;

// The built-in API token of the imitation (26 characters). It only opens the local imitation,
// but as a built-in key it can be replaced: the environment variable TARVIK_ATTRAPPE_TOKEN, when
// set and not blank, takes its place (see attrappe_token).
inline constexpr std::string_view STANDARD_TOKEN = "nimbodemo-5f3a9c1e7b2d4068";
inline constexpr std::string_view ENV_ATTRAPPE_TOKEN = "TARVIK_ATTRAPPE_TOKEN";

// TARVIK_ATTRAPPE_TOKEN (surrounding white space removed) when set and not blank, else STANDARD_TOKEN.
std::string attrappe_token();

// The imitation could not start: port not bindable, certificate or key not usable.
struct AttrappeFehler : core::Fehler {
    using core::Fehler::Fehler;
};

// One request of a data definition answered otherwise, whenever it comes: the `nummer`-th GET
// (from 1) of the data definition `dd`, counted over the whole run. Unlike the switches that
// count requests in arrival order, it hits the same request however many clients read side by
// side.
struct Stoerung {
    std::string dd;
    int nummer = 1;
    // The status of the answer; 401 whatever the access token (a token revoked meanwhile);
    // 0: the connection breaks off in the middle of the answer.
    int status = 503;
    std::string retry_after{};   // sent as Retry-After when not empty
};

struct AttrappeEinstellungen {
    Datenbestand daten;                        // served and written to
    std::string api_token = attrappe_token();  // the only API token accepted at sign-in
    int seitenbasis = 0;                       // number of the first result page (0 or 1)
    std::set<std::string> verboten;            // names answered with 403
    int fehler_bei_ersten = 0;                 // first GET requests answered with 503
    // The Retry-After header sent with those 503 answers; none when empty.
    std::string retry_after;
    // First requests that pass the 503 switch but are answered 401 whatever their access
    // token, as when a tenant revokes the token behind the client's back.
    int ablehnen_bei_ersten = 0;
    // Rows at the end of one page repeated at the start of the next, as a server shows when
    // rows are inserted while a client pages through them. Every row is still served; an
    // overlap of a whole page or more makes every page repeat the first.
    int ueberlappung = 0;
    // The network between client and tenant, imitated: every answer waits one round trip of
    // this many seconds, the first answer on a new connection three (the TCP and the TLS
    // handshake before it). 0: answers at once.
    double umlaufzeit = 0;
    // Answers on one connection before the server closes it ("Connection: close" on the last);
    // 0: no limit.
    int anfragen_je_verbindung = 0;
    // Seconds a kept connection may wait for its next request before the server closes it.
    // stop() waits as long for a connection a client still holds open.
    int ruhezeit = 1;
    std::vector<Stoerung> stoerungen;
    // Data definitions whose answers leave out a column a row lacks instead of sending null, as
    // a tenant does whose data definition has no such field.
    std::set<std::string> mit_luecken;
    // Both given: served over HTTPS with this certificate chain and private key (PEM files).
    std::optional<std::filesystem::path> tls_zertifikat;
    std::optional<std::filesystem::path> tls_schluessel;
};

// One received request, as the client tests inspect it.
struct Anfrage {
    std::string methode;
    std::string pfad;    // as sent, not decoded
    std::string query;   // as sent, without "?"; empty when none
    std::vector<std::pair<std::string, std::string>> kopfzeilen;
    std::string body;

    // The first header of that name (any letter case), empty when missing.
    std::string kopf(std::string_view name) const;
    // The log form: "POST " + path, or "GET " + path + ("?" + query when there is one).
    std::string zeile() const;
};

// An object created through POST: its class and the stored row (with its new "ID").
struct Angelegt {
    std::string klasse;
    Zeile zeile;
};

class Attrappe {
public:
    explicit Attrappe(AttrappeEinstellungen einstellungen = {});
    explicit Attrappe(Datenbestand daten);
    ~Attrappe();
    Attrappe(const Attrappe&) = delete;
    Attrappe& operator=(const Attrappe&) = delete;

    // Starts serving on 127.0.0.1 with a free port; returns "http://127.0.0.1:" + port
    // ("https://..." with TLS). Throws AttrappeFehler when it cannot start. Starting a running
    // imitation returns its address.
    std::string start();
    // Shuts the server down and joins its threads; does nothing when not running.
    void stop();

    bool laeuft() const;
    int port() const;           // 0 when not running
    std::string url() const;    // empty when not running
    const std::string& api_token() const { return einstellungen_.api_token; }

    // One line per request in arrival order, see Anfrage::zeile.
    std::vector<std::string> anfragen() const;
    std::vector<Anfrage> anfragen_details() const;
    // Forgets the requests received: their log, their counts for `stoerungen`, the connections
    // and the most requests at once; a second run against the same imitation then meets the
    // same disturbances.
    void anfragen_leeren();
    std::vector<Angelegt> angelegt() const;
    std::set<std::string> access() const;   // access tokens issued and still accepted
    Datenbestand daten() const;

    // Connections accepted since the start, and the most requests that were in work at once
    // (waiting out their round trip included).
    int verbindungen() const;
    int gleichzeitig_hoechstens() const;

    // Forgets every issued access token: the next request is answered 401.
    void access_vergessen();
    void setze_fehler_bei_ersten(int anzahl);
    void setze_ablehnen_bei_ersten(int anzahl);

private:
    struct Antwort {
        int status = 200;
        std::string body;
        std::string retry_after{};
        bool abbrechen = false;
    };
    std::optional<Antwort> gestoert(const Anfrage& anfrage);
    void bearbeiten(const httplib::Request& req, httplib::Response& res);
    Antwort beantworten(const Anfrage& anfrage, const httplib::Request& req, bool& mit_retry_after);
    Antwort anmelden(const Anfrage& anfrage);
    Antwort lesen(const std::string& name, const httplib::Request& req);
    Antwort anlegen(const std::string& klasse, const std::string& body);
    Antwort aendern(const std::string& klasse, const std::string& body);

    AttrappeEinstellungen einstellungen_;
    mutable std::mutex sperre_;
    std::set<std::string> access_;
    std::vector<Anfrage> anfragen_;
    std::vector<Angelegt> angelegt_;
    std::map<std::string, int> gelesen_;   // GET requests per data definition, for `stoerungen`
    // The rows each recent query selects (data definition, filter, order), in its order. A client
    // pages through one query page by page; filtering and sorting a large data definition again
    // for every page made the imitation, not the client, the cost of a long read. Dropped as soon
    // as any data change, since the rows are pointers into them.
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<const Zeile*>> auswahlen_;

    std::atomic<int> verbindungen_{0};
    std::atomic<int> in_arbeit_{0};
    std::atomic<int> gleichzeitig_hoechstens_{0};

    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<core::Nebenher> faden_;   // the accept loop
    int port_ = 0;
};

}  // namespace nimbo
