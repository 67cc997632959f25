#include "nimbo/verbindung/api.h"

#include <httplib.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <thread>
#include <tuple>
#include <unordered_set>

#include "core/betriebssystem.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"

namespace nimbo {

namespace json = boost::json;

namespace {

// Matrix42 identifies the tenant's installation in the cloud by object id only; the database
// member then names where the record came from.
constexpr const char* CLOUD_DATENBANK = "Matrix42 (API)";

bool _unreserviert(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

std::string _prozent(std::string_view text, std::string_view sicher) {
    std::string aus;
    for (unsigned char c : text) {
        if (_unreserviert(c) || sicher.find(static_cast<char>(c)) != std::string_view::npos) {
            aus += static_cast<char>(c);
        } else {
            aus += '%';
            aus += core::hex_ziffer(c >> 4, core::Hex::gross);
            aus += core::hex_ziffer(c, core::Hex::gross);
        }
    }
    return aus;
}

std::string _form(const std::vector<std::pair<std::string, std::string>>& query) {
    std::string aus;
    for (const auto& [name, wert] : query) {
        if (!aus.empty()) aus += '&';
        aus += _prozent(name, "") + "=" + _prozent(wert, "");
    }
    return aus;
}

bool _leer(std::string_view text) { return core::strip(text).empty(); }

// Only 2xx carries data. A proxy or sign-on page in front of a tenant answers 3xx with an empty
// body, which must not read as an empty protocol.
bool _erfolg(int status) { return status >= 200 && status < 300; }

// What an error text says about a failed answer: for a redirect that it was not followed and
// where it pointed, otherwise the start of the body; redacted before it is cut.
std::string _grund_der_antwort(int status, const std::string& text,
                               const std::vector<std::pair<std::string, std::string>>& kopfzeilen,
                               std::size_t laenge) {
    if (status < 300 || status >= 400) return core::anfang(schwaerzen(text), laenge);
    std::string grund = "Weiterleitung wird nicht verfolgt";
    for (const auto& [name, wert] : kopfzeilen)
        if (core::klein_ascii(name) == "location") {
            grund += " (Ziel " + core::anfang(schwaerzen(core::strip(wert)), laenge) + ")";
            break;
        }
    return grund + ".";
}

bool _lokal(std::string_view host) {
    return std::find(LOKAL.begin(), LOKAL.end(), host) != LOKAL.end();
}

struct Adresse {
    std::string schema;
    std::string netzort;   // after the last at sign
    std::string nutzer;    // before the last at sign, empty when none
    std::string host;      // lower case, IPv6 without brackets
    std::optional<int> port;
};

// Splits "scheme://[user@]host[:port][/...]"; `gueltig` is false without host or with a bad port.
bool _zerlegen(const std::string& text, Adresse& a) {
    auto trenner = text.find("://");
    if (trenner == std::string::npos) return false;
    a.schema = core::klein_ascii(text.substr(0, trenner));
    std::string rest = text.substr(trenner + 3);
    std::string netz = rest.substr(0, rest.find_first_of("/?#"));
    auto at = netz.rfind('@');
    if (at != std::string::npos) {
        a.nutzer = netz.substr(0, at);
        netz = netz.substr(at + 1);
    }
    a.netzort = netz;
    std::string port;
    if (!netz.empty() && netz[0] == '[') {
        auto zu = netz.find(']');
        if (zu == std::string::npos) return false;
        a.host = netz.substr(1, zu - 1);
        std::string nach = netz.substr(zu + 1);
        if (!nach.empty()) {
            if (nach[0] != ':') return false;
            port = nach.substr(1);
        }
    } else {
        auto doppel = netz.rfind(':');
        a.host = netz.substr(0, doppel);
        if (doppel != std::string::npos) port = netz.substr(doppel + 1);
    }
    a.host = core::klein_ascii(a.host);
    if (a.host.empty()) return false;
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), core::ist_ziffer))
            return false;
        int nummer = std::stoi(port);
        if (nummer > 65535) return false;
        a.port = nummer;
    }
    return true;
}

// Whether NO_PROXY exempts the host: "*" exempts all; an entry matches the host itself and every
// name below it (a leading dot is optional), a port in an entry is ignored.
bool _ohne_proxy(const std::string& host) {
    const char* roh = std::getenv("NO_PROXY");
    if (!roh || !*roh) roh = std::getenv("no_proxy");
    if (!roh) return false;
    for (std::string eintrag : core::teilen(roh, ",")) {
        eintrag = core::klein_ascii(core::strip(eintrag));
        if (eintrag == "*") return true;
        if (!eintrag.empty() && eintrag[0] != '[') eintrag = eintrag.substr(0, eintrag.rfind(':') == std::string::npos ? std::string::npos : eintrag.rfind(':'));
        while (!eintrag.empty() && eintrag[0] == '.') eintrag.erase(0, 1);
        if (eintrag.empty()) continue;
        if (host == eintrag || core::endet_mit(host, "." + eintrag)) return true;
    }
    return false;
}

void _proxy_setzen(httplib::Client& client, const std::string& host) {
    if (_lokal(host) || _ohne_proxy(host)) return;
    const char* roh = std::getenv("HTTPS_PROXY");
    if (!roh || !*roh) roh = std::getenv("https_proxy");
    if (!roh || _leer(roh)) return;
    std::string text = core::strip(roh);
    if (text.find("://") == std::string::npos) text = "http://" + text;
    Adresse proxy;
    if (!_zerlegen(text, proxy))
        throw core::WertFehler("HTTPS_PROXY ist keine gueltige Proxy-Adresse.");
    if (proxy.schema != "http")
        throw core::WertFehler("HTTPS_PROXY: nur Proxys mit http:// werden unterstuetzt.");
    client.set_proxy(proxy.host, proxy.port.value_or(1080));
    if (!proxy.nutzer.empty()) {
        auto doppel = proxy.nutzer.find(':');
        auto entschluesseln = [](const std::string& s) { return httplib::detail::decode_url(s, false); };
        client.set_proxy_basic_auth(entschluesseln(proxy.nutzer.substr(0, doppel)),
                                    doppel == std::string::npos ? "" : entschluesseln(proxy.nutzer.substr(doppel + 1)));
    }
}

std::string _grund(httplib::Error fehler, long pruefung, const std::optional<std::filesystem::path>& ca_datei) {
    switch (fehler) {
        case httplib::Error::Connection: return "keine Verbindung zum Server";
        case httplib::Error::BindIPAddress: return "lokale Adresse nicht nutzbar";
        case httplib::Error::SSLConnection: return "TLS-Verbindung fehlgeschlagen";
        case httplib::Error::SSLLoadingCerts:
            return ca_datei ? "CA-Datei " + core::pfad_text(*ca_datei) + " nicht ladbar" : "Zertifikatsspeicher nicht ladbar";
        case httplib::Error::SSLServerVerification:
            if (pruefung != X509_V_OK)
                return std::string("Serverzertifikat nicht vertrauenswuerdig: ") + X509_verify_cert_error_string(pruefung);
            return "Serverzertifikat passt nicht zum Host-Namen";
        case httplib::Error::ConnectionTimeout: return "Zeitueberschreitung beim Verbindungsaufbau";
        case httplib::Error::Read: return "Antwort nicht lesbar oder Zeitueberschreitung";
        case httplib::Error::Write: return "Anfrage nicht sendbar";
        default: return "Netzwerkfehler " + httplib::to_string(fehler);
    }
}

using core::betriebssystem::OhneSigpipe;

bool _unerreichbar(httplib::Error fehler) {
    switch (fehler) {
        case httplib::Error::Connection:
        case httplib::Error::BindIPAddress:
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLLoadingCerts:
        case httplib::Error::SSLServerVerification: return true;
        default: return false;
    }
}

std::string _id_text(const Zeile& zeile) {
    const json::value* id = zeile.if_contains("ID");
    return core::textform(id ? *id : json::value(nullptr));
}

// Whether the text begins with a scheme and "://". A "://" further on, inside a path or a query
// ("host/anmelden?weiter=https://..."), is no scheme.
bool _hat_schema(std::string_view text) {
    auto ende = text.find("://");
    if (ende == std::string_view::npos || ende == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ende), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

bool _zahl_text(std::string_view roh) {
    std::string text = core::strip(roh);
    if (text.empty()) return false;
    double zahl = 0;
    auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), zahl);
    return fehler == std::errc() && ende == text.data() + text.size() && std::isfinite(zahl);
}

// An id member that is null or an empty text names no object.
bool _id_brauchbar(const json::value* id) {
    return id && !id->is_null() && !(id->is_string() && id->as_string().empty());
}

}  // namespace

// A host the HTTP library can take as it is: a name of ASCII letters, digits, hyphens, dots
// (and the underscores some internal names carry), or an IP literal; IPv6 comes without its
// brackets. Spaces, control characters and any other byte would reach the request line.
bool _host_gueltig(std::string_view host) {
    const auto ist = [&](auto&& erlaubt) {
        return std::all_of(host.begin(), host.end(), [&](unsigned char c) { return erlaubt(c); });
    };
    if (host.find(':') != std::string_view::npos)
        return ist([](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
    if (host.front() == '.' || host.front() == '-') return false;
    return ist([](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; });
}

std::string basis_url(std::string_view url, bool unsicher_http) {
    std::string text = core::strip(url);
    if (!_hat_schema(text)) text = "https://" + text;
    Adresse a;
    if (!_zerlegen(text, a) || !_host_gueltig(a.host))
        throw core::WertFehler("Ungueltige Matrix42-URL: " + core::utf8_ersetzt(text));
    // http only where the token never leaves the machine; every other scheme is refused here
    // instead of by the HTTP library, which throws for schemes it does not know.
    const bool erlaubt = a.schema == "https" || (a.schema == "http" && unsicher_http && _lokal(a.host));
    if (!erlaubt)
        throw core::WertFehler("Nur https erlaubt (das Token darf nicht unverschluesselt uebertragen werden).");
    if (!a.nutzer.empty()) throw core::WertFehler("Die URL darf keine Zugangsdaten enthalten.");
    return a.schema + "://" + a.netzort;
}

std::optional<core::Zeitpunkt> ablauf_aus(const json::value& antwort, core::Zeitpunkt jetzt) {
    const json::object* objekt = antwort.if_object();
    if (!objekt) return std::nullopt;
    for (const char* name : {"ValidTo", "ValidUntil", "Expires"}) {
        const json::value* wert = objekt->if_contains(name);
        if (!wert || !wert->is_string() || wert->as_string().empty()) continue;
        if (auto zeit = core::iso_versuchen(std::string_view(wert->as_string())))
            return *zeit - std::chrono::seconds(60);
    }
    // "LifeTime" counts only with a usable value: a positive number, or a text that reads as a
    // number (which then gives no expiry, texts do not count as lifetimes). Anything else (zero,
    // a negative number, false, an empty text or container, a word) lets "ExpiresIn" decide.
    auto gesetzt = [](const json::value* w) {
        if (!w || w->is_bool()) return false;
        if (w->is_number()) return w->to_number<double>() > 0;
        if (w->is_string()) return _zahl_text(std::string_view(w->as_string()));
        return false;
    };
    const json::value* dauer = objekt->if_contains("LifeTime");
    if (!gesetzt(dauer)) dauer = objekt->if_contains("ExpiresIn");
    if (dauer && dauer->is_number() && !dauer->is_bool()) {
        double sekunden = dauer->to_number<double>();
        if (sekunden > 0) {
            // A century stands for any longer lifetime: beyond it the microseconds of the
            // instant would overflow, which would put the expiry before the sign-in.
            constexpr double LAENGSTE = 100.0 * 365 * 24 * 3600;
            double gueltig = std::min(std::max(30.0, sekunden - 60), LAENGSTE);
            return jetzt + std::chrono::duration_cast<core::Dauer>(std::chrono::duration<double>(gueltig));
        }
    }
    return std::nullopt;
}

TokenQuelle token_von(Geheimnis token) {
    return [token = std::move(token)] { return token; };
}
TokenQuelle token_von(std::string text) {
    return [text = std::move(text)] { return Geheimnis(text); };
}

namespace {

// A number for the calling thread, never given to another thread of the process (unlike the
// system's thread ids, which a later thread may get again).
std::uint64_t faden_nummer() {
    static std::atomic<std::uint64_t> vergeben{0};
    thread_local const std::uint64_t nummer = ++vergeben;
    return nummer;
}

// The connections of one opener, one per thread: a thread keeps its connection between
// requests, and threads never wait for each other's. Each client holds its TLS context with the
// loaded trust store, so the store is loaded once per thread, not once per request.
class Verbindungen {
public:
    Verbindungen(std::string basis, Adresse adresse, std::optional<std::filesystem::path> ca_datei)
        : basis_(std::move(basis)), adresse_(std::move(adresse)), ca_datei_(std::move(ca_datei)) {}

    httplib::Client& fuer_diesen_faden() {
        std::lock_guard<std::mutex> sperre(sperre_);
        std::unique_ptr<httplib::Client>& client = clients_[faden_nummer()];
        if (!client) client = neu();
        return *client;
    }
    const std::optional<std::filesystem::path>& ca_datei() const { return ca_datei_; }

private:
    std::unique_ptr<httplib::Client> neu() const {
        auto client = std::make_unique<httplib::Client>(basis_);
        if (adresse_.schema == "https") {
            client->enable_server_certificate_verification(true);
            if (ca_datei_) client->set_ca_cert_path(core::pfad_text(*ca_datei_).c_str());
            _proxy_setzen(*client, adresse_.host);
        }
        client->set_url_encode(false);
        client->set_follow_location(false);
        client->set_keep_alive(true);
        // A request's header and body go out in separate writes; held back until the first
        // is acknowledged, the body would wait for the server's delayed acknowledgement.
        client->set_tcp_nodelay(true);
        return client;
    }

    const std::string basis_;
    const Adresse adresse_;
    const std::optional<std::filesystem::path> ca_datei_;
    std::mutex sperre_;
    std::map<std::uint64_t, std::unique_ptr<httplib::Client>> clients_;   // by faden_nummer
};

// A kept connection the server may have closed while it waited. Such a request fails at once,
// before any answer line; a GET asks for nothing to change, so it is sent once more on a new
// connection. A failure that took its time (a time-out) or brought an answer is no closed
// connection and is not repeated, nor is a POST or PUT that may have reached the server.
bool _nochmal_auf_neuer(bool wiederverwendet, const httplib::Request& req, const httplib::Response& res,
                        std::chrono::steady_clock::duration gebraucht, std::chrono::microseconds timeout) {
    if (!wiederverwendet || res.status != -1 || req.method != "GET") return false;
    return gebraucht < std::min<std::chrono::steady_clock::duration>(std::chrono::seconds(1), timeout / 2);
}

}  // namespace

Oeffner standard_oeffner(const std::string& basis, const std::optional<std::filesystem::path>& ca_datei) {
    Adresse a;
    if (!_zerlegen(basis, a)) throw core::WertFehler("Ungueltige Matrix42-URL: " + basis);
    auto verbindungen = std::make_shared<Verbindungen>(basis, a, ca_datei);
    // The proxy settings are read at once, so a bad HTTPS_PROXY fails when the source is made.
    verbindungen->fuer_diesen_faden();
    return [verbindungen](const HttpAnfrage& anfrage, double timeout) {
        httplib::Client& client = verbindungen->fuer_diesen_faden();
        auto dauer = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeout));
        client.set_connection_timeout(dauer);
        client.set_read_timeout(dauer);
        client.set_write_timeout(dauer);
        httplib::Request req;
        req.method = anfrage.methode;
        auto pfad_start = anfrage.url.find('/', anfrage.url.find("://") + 3);
        req.path = pfad_start == std::string::npos ? "/" : anfrage.url.substr(pfad_start);
        for (const auto& [name, wert] : anfrage.kopfzeilen) req.headers.emplace(name, wert);
        if (anfrage.mit_body) req.body = anfrage.body;
        httplib::Response res;
        httplib::Error fehler = httplib::Error::Success;
        bool gesendet;
        {
            OhneSigpipe schutz;
            // Anything readable on a connection that waits for our request is its end: the
            // library takes a TLS close alert for data and would send into the closed connection.
            if (client.is_socket_open() && core::betriebssystem::sockel_lesbar(static_cast<std::uintptr_t>(client.socket())))
                client.stop();
            const bool wiederverwendet = client.is_socket_open();
            const auto anfang = std::chrono::steady_clock::now();
            gesendet = client.send(req, res, fehler);
            if (!gesendet && _nochmal_auf_neuer(wiederverwendet, req, res, std::chrono::steady_clock::now() - anfang, dauer)) {
                res = httplib::Response();
                fehler = httplib::Error::Success;
                gesendet = client.send(req, res, fehler);
            }
        }
        if (!gesendet) {
            std::string grund = _grund(fehler, client.get_openssl_verify_result(), verbindungen->ca_datei());
            throw VerbindungsFehler(_unerreichbar(fehler) ? VerbindungsFehler::Art::nicht_erreichbar
                                                          : VerbindungsFehler::Art::netzfehler,
                                    grund);
        }
        HttpAntwort antwort;
        antwort.status = res.status;
        antwort.body = std::move(res.body);
        for (const auto& [name, wert] : res.headers) antwort.kopfzeilen.emplace_back(name, wert);
        return antwort;
    };
}

// What a source shares with the sources beside it (nebenquelle); a source alone has it to itself.
struct ApiQuelle::Gemeinsam {
    std::mutex sperre;
    std::optional<Geheimnis> access;
    std::optional<core::Zeitpunkt> ablauf;
    std::uint64_t anmeldung = 0;   // sign-ins so far
    std::optional<int> seitenbasis;
    // Until when the server asked to wait, and which source was asked.
    std::chrono::steady_clock::time_point nicht_vor{};
    const ApiQuelle* gebremst = nullptr;
    // Held while one source signs in, so the others wait for its token instead of fetching
    // their own.
    std::mutex anmelden;
};

ApiQuelle::ApiQuelle(const QuellOptionen& o)
    : basis_(basis_url(o.url, o.unsicher_http)),
      token_quelle_(o.token),
      nur_lesen_(o.nur_lesen),
      timeout_(o.timeout),
      log_(o.protokoll),
      pause_(o.pause),
      uhr_(o.uhr ? o.uhr : Zeitquelle(core::jetzt_utc)),
      gemeinsam_(std::make_shared<Gemeinsam>()) {
    Adresse a;
    _zerlegen(basis_, a);
    host_ = a.host;
    open_ = o.opener ? o.opener : standard_oeffner(basis_, core::beginnt_mit(basis_, "https") ? o.ca_datei : std::nullopt);
    if (!pause_)
        pause_ = [](double sekunden) {
            std::this_thread::sleep_for(std::chrono::duration<double>(sekunden));
        };
}

const std::set<std::string>& ApiQuelle::faehigkeiten() const {
    static const std::set<std::string> FAEHIGKEITEN = {"objekte_schreiben", "fragmente"};
    return FAEHIGKEITEN;
}

void ApiQuelle::log(const std::string& zeile) const {
    if (log_) log_(zeile);
}

std::unique_ptr<Quelle> ApiQuelle::nebenquelle(Protokoll protokoll) {
    std::unique_ptr<ApiQuelle> neben(new ApiQuelle(*this));
    neben->log_ = std::move(protokoll);
    neben->anfragen_ = 0;
    return neben;
}

void ApiQuelle::seitenbasis_lernen(int basis) {
    std::lock_guard<std::mutex> sperre(gemeinsam_->sperre);
    gemeinsam_->seitenbasis = basis;
}

std::optional<int> ApiQuelle::seitenbasis() const {
    std::lock_guard<std::mutex> sperre(gemeinsam_->sperre);
    return gemeinsam_->seitenbasis;
}

std::optional<core::Zeitpunkt> ApiQuelle::ablauf() const {
    std::lock_guard<std::mutex> sperre(gemeinsam_->sperre);
    return gemeinsam_->ablauf;
}

std::pair<Geheimnis, std::uint64_t> ApiQuelle::zugang() {
    Gemeinsam& g = *gemeinsam_;
    std::uint64_t gesehen;
    {
        std::lock_guard<std::mutex> sperre(g.sperre);
        if (g.access && !(g.ablauf && uhr_() >= *g.ablauf)) return {*g.access, g.anmeldung};
        gesehen = g.anmeldung;
    }
    neu_anmelden(gesehen);
    std::lock_guard<std::mutex> sperre(g.sperre);
    return {*g.access, g.anmeldung};
}

void ApiQuelle::neu_anmelden(std::uint64_t gesehen) {
    Gemeinsam& g = *gemeinsam_;
    std::lock_guard<std::mutex> einer(g.anmelden);
    {
        std::lock_guard<std::mutex> sperre(g.sperre);
        if (g.access && g.anmeldung != gesehen && !(g.ablauf && uhr_() >= *g.ablauf)) return;
    }
    anmelden();
}

void ApiQuelle::gebremst_warten() {
    double rest = 0;
    {
        std::lock_guard<std::mutex> sperre(gemeinsam_->sperre);
        const auto jetzt = std::chrono::steady_clock::now();
        if (gemeinsam_->gebremst != this && gemeinsam_->nicht_vor > jetzt)
            rest = std::chrono::duration<double>(gemeinsam_->nicht_vor - jetzt).count();
    }
    if (rest > 0) pause_(rest);
}

void ApiQuelle::bremsen(double sekunden) {
    const auto bis = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(sekunden));
    std::lock_guard<std::mutex> sperre(gemeinsam_->sperre);
    if (bis > gemeinsam_->nicht_vor) {
        gemeinsam_->nicht_vor = bis;
        gemeinsam_->gebremst = this;
    }
}

ApiQuelle::Roh ApiQuelle::roh(const std::string& methode, const std::string& pfad, const Query& query,
                              const std::optional<std::string>& body, const std::string& auth) {
    HttpAnfrage anfrage;
    anfrage.methode = methode;
    anfrage.url = basis_ + std::string(PFAD) + pfad;
    if (!query.empty()) anfrage.url += "?" + _form(query);
    anfrage.kopfzeilen = {{"Accept", "application/json"},
                          {"Content-Type", "application/json"},
                          {"Authorization", "Bearer " + auth},
                          {"User-Agent", "tarvik-cloud-connector"}};
    if (body) {
        anfrage.body = *body;
        anfrage.mit_body = true;
    }
    ++anfragen_;
    try {
        HttpAntwort antwort = open_(anfrage, timeout_);
        return {antwort.status, core::utf8_ersetzt(antwort.body), std::move(antwort.kopfzeilen)};
    } catch (const VerbindungsFehler& f) {
        if (f.art == VerbindungsFehler::Art::nicht_erreichbar)
            throw QuelleFehler(basis_ + " nicht erreichbar (" + schwaerzen(f.what()) + ").");
        throw QuelleFehler(basis_ + ": Zeitueberschreitung/Netzwerkfehler (" + schwaerzen(f.what()) + ").");
    }
}

void ApiQuelle::anmelden() {
    Geheimnis token = token_quelle_ ? token_quelle_() : Geheimnis("");
    Roh r = roh("POST", std::string(TOKEN_PFAD), {}, std::string(), token.wert());
    log("POST " + std::string(TOKEN_PFAD) + " -> " + std::to_string(r.status));
    if (r.status == 401 || r.status == 403)
        throw KeineRechte("Anmeldung abgelehnt: API-Token ungueltig, abgelaufen oder gesperrt (HTTP " +
                              std::to_string(r.status) + "). Bitte in Matrix42 pruefen/neu anlegen.",
                          r.status);
    if (!_erfolg(r.status))
        throw QuelleFehler("Anmeldung fehlgeschlagen (HTTP " + std::to_string(r.status) + "): " +
                               _grund_der_antwort(r.status, r.text, r.kopfzeilen, 200),
                           r.status);
    json::value antwort;
    if (!_leer(r.text)) {
        boost::system::error_code fehler;
        antwort = json::parse(r.text, fehler);
        if (fehler) antwort = nullptr;
    }
    const json::value* roh_token = antwort.is_object() ? antwort.as_object().if_contains("RawToken") : nullptr;
    if (!roh_token || !roh_token->is_string() || _leer(std::string_view(roh_token->as_string())))
        throw KeineRechte(
            "Anmeldung abgelehnt: Matrix42 hat kein Access-Token geliefert. Das API-Token ist ungueltig, "
            "abgelaufen oder falsch kopiert (docs/TOKEN-ANLEGEN.md).",
            r.status);
    Geheimnis access{std::string_view(roh_token->as_string())};
    const std::optional<core::Zeitpunkt> ablauf = ablauf_aus(antwort, uhr_());
    std::lock_guard<std::mutex> sperre(gemeinsam_->sperre);
    gemeinsam_->access.emplace(std::move(access));
    gemeinsam_->ablauf = ablauf;
    ++gemeinsam_->anmeldung;
}

std::optional<json::value> ApiQuelle::anfrage(const std::string& methode, const std::string& pfad,
                                              const Query& query, const std::optional<json::value>& body) {
    if (nur_lesen_ && methode != "GET")
        throw NichtUnterstuetzt("Nur-Lesen: " + methode + " " + pfad +
                                " ist gesperrt (Schreiben erst mit --schreiben).");
    auto [access, anmeldung] = zugang();

    std::optional<std::string> body_text;
    if (body) body_text = core::json_text(*body);
    // The values are redacted before they are encoded and cut: an encoded or cut secret would
    // no longer be recognised by the redaction that follows.
    Query kurz;
    for (const auto& [name, wert] : query)
        if (name == "where" || name == "pagenumber" || name == "pagesize") kurz.emplace_back(name, schwaerzen(wert));
    const std::string kurz_text = schwaerzen(core::anfang(_form(kurz), 160));

    bool neu_angemeldet = false;
    int status = 0;
    for (int versuch = 0; versuch < 4; ++versuch) {
        gebremst_warten();
        Roh r = roh(methode, pfad, query, body_text, access.wert());
        status = r.status;
        log(methode + " " + pfad + " " + kurz_text + " -> " + std::to_string(status));
        if (status == 401 && !neu_angemeldet) {
            neu_anmelden(anmeldung);
            neu_angemeldet = true;
            std::tie(access, anmeldung) = zugang();
            continue;
        }
        if (std::find(WIEDERHOLEN.begin(), WIEDERHOLEN.end(), status) != WIEDERHOLEN.end() && versuch < 3) {
            double warten = std::pow(2.0, versuch);
            bool vom_server = false;
            for (const auto& [name, wert] : r.kopfzeilen) {
                if (core::klein_ascii(name) != "retry-after") continue;
                char* ende = nullptr;
                std::string text = core::strip(wert);
                double sekunden = std::strtod(text.c_str(), &ende);
                if (!text.empty() && ende && *ende == '\0' && std::isfinite(sekunden)) {
                    warten = std::clamp(sekunden, 0.0, 60.0);
                    vom_server = true;
                }
                break;
            }
            // A wait the server names holds for the whole client, not only for this request:
            // the sources beside this one keep it too.
            if (vom_server) bremsen(warten);
            pause_(warten);
            continue;
        }
        if (status == 401 || status == 403)
            throw KeineRechte("Keine Rechte: " + methode + " " + pfad + " (HTTP " + std::to_string(status) + ").",
                              status);
        if (!_erfolg(status))
            throw QuelleFehler(methode + " " + pfad + " -> HTTP " + std::to_string(status) + ": " +
                                   _grund_der_antwort(status, r.text, r.kopfzeilen, 300),
                               status);
        if (_leer(r.text)) return std::nullopt;
        try {
            return core::json_lesen(r.text, methode + " " + pfad);
        } catch (const core::WertFehler& f) {
            throw core::WertFehler(schwaerzen(f.what()));
        }
    }
    throw QuelleFehler(methode + " " + pfad + ": Server ueberlastet (HTTP " + std::to_string(status) + ").", status);
}

Zeilen ApiQuelle::seite(const std::string& dd, const Query& query) {
    std::optional<json::value> antwort = anfrage("GET", "/data/fragments/" + _prozent(dd, "/"), query, std::nullopt);
    const json::array* feld = nullptr;
    if (antwort) {
        if (antwort->is_array()) {
            feld = &antwort->as_array();
        } else if (antwort->is_object()) {
            const json::object& o = antwort->as_object();
            if (const json::value* r = o.if_contains("Result"); r && r->is_array()) {
                feld = &r->as_array();
            } else {
                for (const auto& eintrag : o)
                    if (eintrag.value().is_array()) {
                        feld = &eintrag.value().as_array();
                        break;
                    }
            }
        }
    }
    Zeilen zeilen;
    if (feld)
        for (const json::value& element : *feld)
            if (element.is_object()) zeilen.push_back(element.as_object());
    return zeilen;
}

Fragmente ApiQuelle::fragmente(const std::string& dd, const FragmentOptionen& o) {
    struct Zustand {
        Query query;
        std::int64_t seitengroesse;
        std::optional<std::int64_t> max_zeilen;
        std::int64_t seite_nr = 0;
        std::optional<std::vector<std::string>> erste_ids;
        std::unordered_set<std::string> geliefert;
        std::int64_t anzahl = 0;
        std::deque<Zeile> puffer;
        bool letzte = false;
    };
    auto z = std::make_shared<Zustand>();
    z->seitengroesse = o.seitengroesse;
    z->max_zeilen = o.max_zeilen;
    z->query.emplace_back("pagesize", std::to_string(o.seitengroesse));
    if (!o.where.empty()) z->query.emplace_back("where", o.where);
    if (!o.spalten.empty()) z->query.emplace_back("columns", o.spalten);
    z->query.emplace_back("sort", o.sort.empty() ? "ID asc" : o.sort);
    z->seite_nr = seitenbasis().value_or(0);

    return Fragmente([this, dd, z]() -> std::optional<Zeile> {
        if (z->max_zeilen && z->anzahl >= *z->max_zeilen) return std::nullopt;
        while (z->puffer.empty()) {
            if (z->letzte) return std::nullopt;
            Query query = z->query;
            query.emplace_back("pagenumber", std::to_string(z->seite_nr));
            Zeilen zeilen = seite(dd, query);
            std::vector<std::string> ids;
            for (const Zeile& zeile : zeilen) ids.push_back(_id_text(zeile));
            if (!seitenbasis()) {
                if (!z->erste_ids) {
                    z->erste_ids = ids;
                } else if (!zeilen.empty() && ids == *z->erste_ids) {
                    // Pages 0 and 1 are the same: this server counts pages from 1.
                    seitenbasis_lernen(1);
                    ++z->seite_nr;
                    continue;
                } else if (z->seite_nr == 1) {
                    seitenbasis_lernen(0);
                }
            }
            for (std::size_t i = 0; i < zeilen.size(); ++i)
                if (z->geliefert.insert(ids[i]).second) z->puffer.push_back(std::move(zeilen[i]));
            z->letzte = static_cast<std::int64_t>(zeilen.size()) < z->seitengroesse || z->puffer.empty();
            ++z->seite_nr;
        }
        Zeile zeile = std::move(z->puffer.front());
        z->puffer.pop_front();
        ++z->anzahl;
        return zeile;
    });
}

std::string ApiQuelle::objekt_anlegen(const std::string& ci, const json::object& daten) {
    std::optional<json::value> antwort = anfrage("POST", "/data/objects/" + _prozent(ci, "/"), {}, json::value(daten));
    if (!antwort || antwort->is_null()) return "";
    if (const json::object* o = antwort->if_object()) {
        const json::value* id = o->if_contains("ID");
        if (!_id_brauchbar(id)) id = o->if_contains("Id");
        return _id_brauchbar(id) ? core::textform(*id) : "";
    }
    if (antwort->is_string()) {
        std::string text(antwort->as_string());
        auto anfang = text.find_first_not_of('"');
        if (anfang == std::string::npos) return "";
        return text.substr(anfang, text.find_last_not_of('"') - anfang + 1);
    }
    return core::textform(*antwort);
}

void ApiQuelle::objekt_aendern(const std::string& ci, const json::object& daten) {
    anfrage("PUT", "/data/objects/" + _prozent(ci, "/"), {}, json::value(daten));
}

Installationsangaben ApiQuelle::installation() {
    FragmentOptionen optionen;
    optionen.spalten = "[Expression-ObjectID] AS OID";
    optionen.sort = "ID asc";
    optionen.seitengroesse = 1;
    optionen.max_zeilen = 1;
    Zeilen zeilen = alle("SPSGlobalConfigurationClassBase", optionen);
    std::string oid;
    if (!zeilen.empty()) {
        for (const auto& eintrag : zeilen.front()) {
            std::string name = core::klein(std::string_view(eintrag.key()));
            if (name != "oid" && name != "expression-objectid" && name != "[expression-objectid]") continue;
            if (!eintrag.value().is_null()) oid = core::textform(eintrag.value());
            break;
        }
    }
    if (oid.empty())
        throw QuelleFehler("Matrix42-Globalkonfiguration (SPSGlobalConfigurationClassBase) per API nicht lesbar - "
                           "fehlt dem Token-Benutzer das Leserecht?");
    return {{"server", host_}, {"database", CLOUD_DATENBANK}, {"m42", oid}, {"ziel", basis_}};
}

}  // namespace nimbo
