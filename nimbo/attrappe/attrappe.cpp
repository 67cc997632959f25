#include "nimbo/attrappe/attrappe.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <random>
#include <thread>

#include "core/json.h"
#include "core/parallel.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"
#include "nimbo/verbindung/filter.h"

namespace nimbo {

namespace json = boost::json;

namespace {

using filter::ganzzahl;
using filter::gleich_ohne_fall;
using filter::leer_zeichen;
using filter::ohne_leerraum;
using filter::wort_trenner;

constexpr std::string_view ANMELDE_ENDE = "/ApiToken/GenerateAccessTokenFromApiToken";
constexpr std::string_view FRAGMENTE = "/m42Services/api/data/fragments/";
constexpr std::string_view OBJEKTE = "/m42Services/api/data/objects/";

// Headers the HTTP library adds about the connection; they were not sent by the client.
constexpr std::string_view VERBINDUNGS_KOPF[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

// A name part of a path: one or more word characters or "-" (ASCII only, the path is not decoded).
bool ist_name(std::string_view t) {
    if (t.empty()) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '-';
    });
}

struct Spalte {
    std::string quelle;
    std::string name;
};

std::vector<Spalte> spalten_lesen(std::string_view columns) {
    std::vector<Spalte> spalten;
    for (const std::string& roh : core::teilen(columns, ",")) {
        std::string_view teil = ohne_leerraum(roh);
        if (teil.empty()) continue;
        auto [vor, nach] = wort_trenner(teil, "as");
        std::string_view quelle = vor == std::string_view::npos ? teil : teil.substr(0, vor);
        while (!quelle.empty() && (quelle.front() == '[' || quelle.front() == ']' || quelle.front() == ' '))
            quelle.remove_prefix(1);
        while (!quelle.empty() && (quelle.back() == '[' || quelle.back() == ']' || quelle.back() == ' '))
            quelle.remove_suffix(1);
        Spalte s;
        s.quelle = std::string(quelle);
        s.name = vor == std::string_view::npos ? s.quelle : std::string(ohne_leerraum(teil.substr(nach)));
        spalten.push_back(std::move(s));
    }
    return spalten;
}

std::string neue_uuid() {
    static std::mutex sperre;
    static std::random_device quelle;
    std::uint32_t teile[4];
    {
        std::lock_guard<std::mutex> lock(sperre);
        for (auto& t : teile) t = quelle();
    }
    // Version 4, variant 10xx: a random UUID.
    teile[1] = (teile[1] & 0xFFFF0FFFu) | 0x00004000u;
    teile[2] = (teile[2] & 0x3FFFFFFFu) | 0x80000000u;
    std::string text;
    for (std::uint32_t t : teile) core::hex_anhaengen(text, t, 8);
    return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" + text.substr(16, 4) + "-" +
           text.substr(20);
}

std::string meldung(std::string_view text) {
    json::object o;
    o["Message"] = text;
    return core::json_text(o);
}

// Words separated by runs of white space.
std::vector<std::string> worte_von(std::string_view text) {
    std::vector<std::string> worte;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && leer_zeichen(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !leer_zeichen(text[j])) ++j;
        if (j > i) worte.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return worte;
}

constexpr std::size_t AUSWAHLEN_HOECHSTENS = 16;

std::string param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Stable sort by the text form of the first field of `sort` ("Feld" or "Feld desc"; a missing
// field sorts as the empty text).
void sortieren(std::vector<const Zeile*>& zeilen, std::string_view sort) {
    std::vector<std::string> worte = worte_von(sort.substr(0, sort.find(',')));
    if (worte.empty()) return;
    const std::string& feld = worte[0];
    bool absteigend = worte.size() > 1 && gleich_ohne_fall(worte[1], "desc");
    std::vector<std::pair<std::string, const Zeile*>> schluessel;
    for (const Zeile* z : zeilen) {
        auto it = z->find(feld);
        schluessel.emplace_back(it == z->end() ? std::string() : core::textform(it->value()), z);
    }
    std::stable_sort(schluessel.begin(), schluessel.end(), [absteigend](const auto& a, const auto& b) {
        return absteigend ? a.first > b.first : a.first < b.first;
    });
    for (std::size_t i = 0; i < zeilen.size(); ++i) zeilen[i] = schluessel[i].second;
}

// Keeps the rows of the asked page; all rows when no page size is given. Returns the message of
// the 400 answer when a page size or number is not an integer.
std::optional<std::string> seite_waehlen(std::vector<const Zeile*>& zeilen, const std::string& groesse_text,
                                         const std::string& nummer_text, int seitenbasis, int ueberlappung) {
    if (groesse_text.empty()) return std::nullopt;
    auto groesse = ganzzahl(ohne_leerraum(groesse_text));
    if (!groesse) return "pagesize ist keine ganze Zahl: " + groesse_text;
    std::int64_t nummer = seitenbasis;
    if (!nummer_text.empty()) {
        auto n = ganzzahl(ohne_leerraum(nummer_text));
        if (!n) return "pagenumber ist keine ganze Zahl: " + nummer_text;
        nummer = *n;
    }
    // Pages before the first count as the first. The distance is taken unsigned: a page
    // number at the edge of the integer range must not overflow the subtraction.
    const std::uint64_t index =
        nummer <= seitenbasis ? 0
                              : static_cast<std::uint64_t>(nummer) - static_cast<std::uint64_t>(std::int64_t{seitenbasis});
    // Each page after the first starts `ueberlappung` rows before the end of the page before,
    // so page k covers [k * schritt, k * schritt + groesse) and every row is served. An
    // overlap of a whole page or more leaves no step: every page is the first one again,
    // as from a server that keeps answering the same full page.
    const std::int64_t anzahl = static_cast<std::int64_t>(zeilen.size());
    std::int64_t von = anzahl, bis = anzahl;
    if (*groesse > 0) {
        const std::int64_t schritt = std::max<std::int64_t>(0, *groesse - std::max(0, ueberlappung));
        if (schritt == 0) von = 0;
        else if (index <= static_cast<std::uint64_t>(anzahl / schritt)) von = static_cast<std::int64_t>(index) * schritt;
        bis = *groesse >= anzahl - von ? anzahl : von + *groesse;
    }
    zeilen = std::vector<const Zeile*>(zeilen.begin() + von, zeilen.begin() + bis);
    return std::nullopt;
}

// The answer rows: ID, DisplayString (its own, else Name, else empty), then the asked columns;
// a column the row lacks is null, or left out with `luecken`.
json::array antwort_zeilen(const std::vector<const Zeile*>& zeilen, const std::vector<Spalte>& spalten,
                           bool luecken) {
    json::array antwort;
    for (const Zeile* z : zeilen) {
        json::object o;
        auto id = z->find("ID");
        o["ID"] = id == z->end() ? json::value() : id->value();
        auto anzeige = z->find("DisplayString");
        auto name_feld = z->find("Name");
        if (anzeige != z->end() && core::wahr(anzeige->value()))
            o["DisplayString"] = anzeige->value();
        else if (name_feld != z->end() && core::wahr(name_feld->value()))
            o["DisplayString"] = name_feld->value();
        else
            o["DisplayString"] = "";
        for (const Spalte& s : spalten) {
            auto it = z->find(s.quelle);
            if (it != z->end())
                o[s.name] = it->value();
            else if (!luecken)
                o[s.name] = nullptr;
        }
        antwort.push_back(std::move(o));
    }
    return antwort;
}

// Set on the server's thread that serves a connection until its first request is answered: that
// request pays for the handshakes.
thread_local bool neue_verbindung = false;

// The server's worker pool, counting each connection it is handed: the server gives every
// accepted connection to one worker, which serves all of its requests.
class ZaehlendeWarteschlange : public httplib::TaskQueue {
public:
    ZaehlendeWarteschlange(std::size_t faeden, std::atomic<int>& verbindungen)
        : pool_(faeden), verbindungen_(verbindungen) {}
    void enqueue(std::function<void()> verbindung) override {
        ++verbindungen_;
        pool_.enqueue([verbindung = std::move(verbindung)] {
            neue_verbindung = true;
            verbindung();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<int>& verbindungen_;
};

// Every kept connection holds a worker, so there are enough for a client's workers and the
// connection of its main thread besides.
constexpr std::size_t SERVER_FAEDEN = 24;

}  // namespace

std::string attrappe_token() {
    if (const char* wert = std::getenv(std::string(ENV_ATTRAPPE_TOKEN).c_str())) {
        std::string_view t = ohne_leerraum(wert);
        if (!t.empty()) return std::string(t);
    }
    return std::string(STANDARD_TOKEN);
}

std::string Anfrage::kopf(std::string_view name) const {
    for (const auto& [k, v] : kopfzeilen)
        if (gleich_ohne_fall(k, name)) return v;
    return {};
}

std::string Anfrage::zeile() const {
    std::string text = methode + " " + pfad;
    if (methode != "POST" && !query.empty()) text += "?" + query;
    return text;
}

Attrappe::Attrappe(AttrappeEinstellungen einstellungen) : einstellungen_(std::move(einstellungen)) {}

Attrappe::Attrappe(Datenbestand daten) {
    einstellungen_.daten = std::move(daten);
}

Attrappe::~Attrappe() { stop(); }

std::string Attrappe::start() {
    if (server_) return url();
    std::unique_ptr<httplib::Server> server;
    if (einstellungen_.tls_zertifikat || einstellungen_.tls_schluessel) {
        if (!einstellungen_.tls_zertifikat || !einstellungen_.tls_schluessel)
            throw AttrappeFehler("API-Attrappe: fuer HTTPS braucht es Zertifikat und Schluessel.");
        auto tls = std::make_unique<httplib::SSLServer>(core::pfad_text(*einstellungen_.tls_zertifikat).c_str(),
                                                        core::pfad_text(*einstellungen_.tls_schluessel).c_str());
        if (!tls->is_valid())
            throw AttrappeFehler("API-Attrappe: Zertifikat " + core::pfad_text(*einstellungen_.tls_zertifikat) +
                                 " oder Schluessel " + core::pfad_text(*einstellungen_.tls_schluessel) + " nicht nutzbar.");
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    httplib::Server::Handler handler = [this](const httplib::Request& req, httplib::Response& res) {
        bearbeiten(req, res);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    server->new_task_queue = [this] { return new ZaehlendeWarteschlange(SERVER_FAEDEN, verbindungen_); };
    server->set_keep_alive_max_count(einstellungen_.anfragen_je_verbindung > 0
                                         ? static_cast<std::size_t>(einstellungen_.anfragen_je_verbindung)
                                         : std::numeric_limits<std::size_t>::max());
    server->set_keep_alive_timeout(std::max(1, einstellungen_.ruhezeit));
    // An answer's header and body go out in separate writes; on a kept connection the body
    // would otherwise wait for the client's delayed acknowledgement of the header.
    server->set_tcp_nodelay(true);

    int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw AttrappeFehler("API-Attrappe: kein freier Port auf 127.0.0.1.");
    server_ = std::move(server);
    port_ = port;
    httplib::Server* s = server_.get();
    auto beendet = std::make_shared<std::atomic<bool>>(false);
    try {
        faden_ = std::make_unique<core::Nebenher>([s, beendet] {
            s->listen_after_bind();
            *beendet = true;
        });
    } catch (...) {
        server_.reset();
        port_ = 0;
        throw;
    }
    // The listening socket exists since the bind, so early connections wait in its queue; but
    // stop() only takes effect once the accept loop runs, so start() returns only after that.
    // A loop that ended before it was seen running (its socket failed) is waited for.
    while (!s->is_running()) {
        if (*beendet) {
            faden_.reset();
            server_.reset();
            port_ = 0;
            throw AttrappeFehler("API-Attrappe: Server startet nicht.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return url();
}

void Attrappe::stop() {
    if (!server_) return;
    server_->stop();
    faden_.reset();
    server_.reset();
    port_ = 0;
}

bool Attrappe::laeuft() const { return server_ != nullptr; }
int Attrappe::port() const { return port_; }

std::string Attrappe::url() const {
    if (!server_) return {};
    bool tls = einstellungen_.tls_zertifikat && einstellungen_.tls_schluessel;
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> Attrappe::anfragen() const {
    std::lock_guard<std::mutex> lock(sperre_);
    std::vector<std::string> zeilen;
    for (const Anfrage& a : anfragen_) zeilen.push_back(a.zeile());
    return zeilen;
}

std::vector<Anfrage> Attrappe::anfragen_details() const {
    std::lock_guard<std::mutex> lock(sperre_);
    return anfragen_;
}

void Attrappe::anfragen_leeren() {
    std::lock_guard<std::mutex> lock(sperre_);
    anfragen_.clear();
    gelesen_.clear();
    verbindungen_ = 0;
    gleichzeitig_hoechstens_ = 0;
}

std::vector<Angelegt> Attrappe::angelegt() const {
    std::lock_guard<std::mutex> lock(sperre_);
    return angelegt_;
}

std::set<std::string> Attrappe::access() const {
    std::lock_guard<std::mutex> lock(sperre_);
    return access_;
}

Datenbestand Attrappe::daten() const {
    std::lock_guard<std::mutex> lock(sperre_);
    return einstellungen_.daten;
}

int Attrappe::verbindungen() const { return verbindungen_; }
int Attrappe::gleichzeitig_hoechstens() const { return gleichzeitig_hoechstens_; }

void Attrappe::access_vergessen() {
    std::lock_guard<std::mutex> lock(sperre_);
    access_.clear();
}

void Attrappe::setze_fehler_bei_ersten(int anzahl) {
    std::lock_guard<std::mutex> lock(sperre_);
    einstellungen_.fehler_bei_ersten = anzahl;
}

void Attrappe::setze_ablehnen_bei_ersten(int anzahl) {
    std::lock_guard<std::mutex> lock(sperre_);
    einstellungen_.ablehnen_bei_ersten = anzahl;
}

void Attrappe::bearbeiten(const httplib::Request& req, httplib::Response& res) {
    const int jetzt_in_arbeit = ++in_arbeit_;
    for (int bisher = gleichzeitig_hoechstens_; bisher < jetzt_in_arbeit;)
        if (gleichzeitig_hoechstens_.compare_exchange_weak(bisher, jetzt_in_arbeit)) break;
    struct Fertig {
        std::atomic<int>& in_arbeit;
        ~Fertig() { --in_arbeit; }
    } fertig{in_arbeit_};
    const bool erste = std::exchange(neue_verbindung, false);
    if (einstellungen_.umlaufzeit > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(einstellungen_.umlaufzeit * (erste ? 3 : 1)));

    Anfrage anfrage;
    anfrage.methode = req.method;
    std::size_t frage = req.target.find('?');
    anfrage.pfad = req.target.substr(0, frage);
    if (frage != std::string::npos) anfrage.query = req.target.substr(frage + 1);
    for (const auto& kopf : req.headers) {
        bool verbindung = std::any_of(std::begin(VERBINDUNGS_KOPF), std::end(VERBINDUNGS_KOPF),
                                      [&](std::string_view k) { return k == kopf.first; });
        if (!verbindung) anfrage.kopfzeilen.emplace_back(kopf.first, kopf.second);
    }
    anfrage.body = req.body;

    Antwort antwort;
    bool mit_retry_after = false;
    std::string retry_after;
    {
        // One request at a time touches the state; the client sends one at a time anyway.
        std::lock_guard<std::mutex> lock(sperre_);
        anfragen_.push_back(anfrage);
        if (std::optional<Antwort> stoerung = gestoert(anfrage)) {
            antwort = std::move(*stoerung);
            mit_retry_after = true;
            retry_after = antwort.retry_after;
        } else {
            try {
                antwort = beantworten(anfrage, req, mit_retry_after);
            } catch (const core::Fehler& e) {
                antwort = {400, meldung(e.what())};
            }
            retry_after = einstellungen_.retry_after;
        }
    }
    res.status = antwort.status;
    if (mit_retry_after && !retry_after.empty()) res.set_header("Retry-After", retry_after);
    if (antwort.abbrechen) {
        // A length is promised and nothing delivered: the server drops the connection after
        // the header, as a broken line between client and tenant would.
        res.set_content_provider(antwort.body.size() + 1, "application/json",
                                 [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    res.set_content(antwort.body, "application/json");
}

std::optional<Attrappe::Antwort> Attrappe::gestoert(const Anfrage& anfrage) {
    if (anfrage.methode != "GET" || !core::beginnt_mit(anfrage.pfad, FRAGMENTE) || einstellungen_.stoerungen.empty())
        return std::nullopt;
    const std::string dd(std::string_view(anfrage.pfad).substr(FRAGMENTE.size()));
    const int nummer = ++gelesen_[dd];
    for (const Stoerung& s : einstellungen_.stoerungen) {
        if (s.dd != dd || s.nummer != nummer) continue;
        Antwort antwort{s.status, meldung("Stoerung"), s.retry_after};
        if (s.status == 0) {
            antwort.status = 200;
            antwort.abbrechen = true;
        }
        return antwort;
    }
    return std::nullopt;
}

Attrappe::Antwort Attrappe::beantworten(const Anfrage& anfrage, const httplib::Request& req, bool& mit_retry_after) {
    const std::string& methode = anfrage.methode;
    std::string_view pfad = anfrage.pfad;

    if (methode == "GET" && einstellungen_.fehler_bei_ersten > 0) {
        --einstellungen_.fehler_bei_ersten;
        mit_retry_after = true;
        return {503, meldung("Dienst voruebergehend ueberlastet")};
    }
    if (methode == "POST") {
        std::string_view ohne_schraegstrich = pfad;
        while (!ohne_schraegstrich.empty() && ohne_schraegstrich.back() == '/') ohne_schraegstrich.remove_suffix(1);
        if (core::endet_mit(ohne_schraegstrich, ANMELDE_ENDE)) return anmelden(anfrage);
    }

    std::string auth = anfrage.kopf("Authorization");
    bool angemeldet = core::beginnt_mit(auth, "Bearer ") && access_.count(auth.substr(7)) > 0;
    if (!angemeldet) return {401, meldung("Access-Token fehlt oder ist ungueltig")};
    if (einstellungen_.ablehnen_bei_ersten > 0) {
        --einstellungen_.ablehnen_bei_ersten;
        return {401, meldung("Access-Token abgelaufen")};
    }

    if (methode == "GET") {
        if (core::beginnt_mit(pfad, FRAGMENTE) && ist_name(pfad.substr(FRAGMENTE.size())))
            return lesen(std::string(pfad.substr(FRAGMENTE.size())), req);
        return {404, meldung("Nicht gefunden")};
    }
    if (methode == "POST" || methode == "PUT") {
        if (core::beginnt_mit(pfad, OBJEKTE) && ist_name(pfad.substr(OBJEKTE.size()))) {
            std::string klasse(pfad.substr(OBJEKTE.size()));
            return methode == "POST" ? anlegen(klasse, anfrage.body) : aendern(klasse, anfrage.body);
        }
        return {404, meldung("Nicht gefunden")};
    }
    return {405, meldung("Methode nicht erlaubt")};
}

Attrappe::Antwort Attrappe::anmelden(const Anfrage& anfrage) {
    if (anfrage.kopf("Authorization") != "Bearer " + einstellungen_.api_token) return {200, "null"};
    std::string uuid = neue_uuid();
    uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
    std::string token = "ACCESS-" + uuid;
    access_.insert(token);
    json::object antwort;
    antwort["RawToken"] = token;
    antwort["ValidTo"] = "2099-01-01T00:00:00Z";
    return {200, core::json_text(antwort)};
}

Attrappe::Antwort Attrappe::lesen(const std::string& name, const httplib::Request& req) {
    if (einstellungen_.verboten.count(name)) return {403, meldung("Keine Rechte")};
    auto gefunden = einstellungen_.daten.find(name);
    if (gefunden == einstellungen_.daten.end()) return {500, meldung("Data Definition not found")};

    Ausdruck filter;
    try {
        filter = filter_lesen(param(req, "where"));
    } catch (const core::WertFehler& e) {
        return {500, meldung(std::string("Attrappe versteht den Filter nicht: ") + e.what())};
    }
    auto schluessel = std::make_tuple(name, param(req, "where"), param(req, "sort"));
    auto gemerkt = auswahlen_.find(schluessel);
    if (gemerkt == auswahlen_.end()) {
        // A few side-by-side readers page through a query each; more are not kept.
        if (auswahlen_.size() >= AUSWAHLEN_HOECHSTENS) auswahlen_.clear();
        std::vector<const Zeile*> auswahl;
        for (const Zeile& z : gefunden->second)
            if (erfuellt(z, filter)) auswahl.push_back(&z);
        sortieren(auswahl, std::get<2>(schluessel));
        gemerkt = auswahlen_.emplace(std::move(schluessel), std::move(auswahl)).first;
    }
    std::vector<const Zeile*> zeilen = gemerkt->second;
    if (auto fehler = seite_waehlen(zeilen, param(req, "pagesize"), param(req, "pagenumber"),
                                    einstellungen_.seitenbasis, einstellungen_.ueberlappung))
        return {400, meldung(*fehler)};
    return {200, core::json_text(antwort_zeilen(zeilen, spalten_lesen(param(req, "columns")),
                                                einstellungen_.mit_luecken.count(name) > 0))};
}

Attrappe::Antwort Attrappe::anlegen(const std::string& klasse, const std::string& body) {
    if (einstellungen_.verboten.count(klasse)) return {403, meldung("Keine Rechte")};
    auswahlen_.clear();
    Zeile zeile;
    if (!ohne_leerraum(body).empty()) {
        json::value wert = core::json_lesen(body, "Anfrage");
        if (!wert.is_object()) return {400, meldung("Objekt erwartet")};
        zeile = std::move(wert.get_object());
    }
    std::string id = neue_uuid();
    zeile["ID"] = id;
    // An object of a configuration item is read back through its data definitions: each member
    // that is an object is the object's fragment in the data definition of that name, under the
    // same id. Without this a second import would never see the findings the first one created.
    for (const auto& m : zeile) {
        const json::object* teil = m.value().if_object();
        if (!teil || !ist_name(m.key())) continue;
        Zeile fragment = *teil;
        fragment["ID"] = id;
        einstellungen_.daten[std::string(m.key())].push_back(std::move(fragment));
    }
    einstellungen_.daten[klasse].push_back(zeile);
    angelegt_.push_back({klasse, std::move(zeile)});
    return {200, core::json_string(id)};
}

// The client changes an object by sending it with its id; only members sent are replaced.
Attrappe::Antwort Attrappe::aendern(const std::string& klasse, const std::string& body) {
    if (einstellungen_.verboten.count(klasse)) return {403, meldung("Keine Rechte")};
    auswahlen_.clear();
    json::value wert = core::json_lesen(body, "Anfrage");
    if (!wert.is_object()) return {400, meldung("Objekt erwartet")};
    const json::object& neu = wert.get_object();
    const json::value* id = core::feld_oder_null(neu, "ID");
    if (!id) id = core::feld_oder_null(neu, "Id");
    if (!id || id->is_null()) return {400, meldung("ID fehlt")};
    std::string gesucht = core::klein(core::textform(*id));
    auto gefunden = einstellungen_.daten.find(klasse);
    if (gefunden != einstellungen_.daten.end()) {
        for (Zeile& z : gefunden->second) {
            auto alt = z.find("ID");
            if (alt == z.end()) continue;
            // Taken before the members change: a new member can rehash the object, after
            // which `alt` points into freed storage.
            const std::string bisherige_id = core::textform(alt->value());
            if (core::klein(bisherige_id) != gesucht) continue;
            for (const auto& m : neu)
                if (m.key() != "ID" && m.key() != "Id") z[m.key()] = m.value();
            return {200, core::json_string(bisherige_id)};
        }
    }
    return {404, meldung("Objekt nicht gefunden")};
}

}  // namespace nimbo
