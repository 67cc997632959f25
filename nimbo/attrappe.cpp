#include "nimbo/attrappe.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <random>

#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"

namespace nimbo {

namespace json = boost::json;

namespace {

constexpr std::string_view ANMELDE_ENDE = "/ApiToken/GenerateAccessTokenFromApiToken";
constexpr std::string_view FRAGMENTE = "/m42Services/api/data/fragments/";
constexpr std::string_view OBJEKTE = "/m42Services/api/data/objects/";

// Headers the HTTP library adds about the connection; they were not sent by the client.
constexpr std::string_view VERBINDUNGS_KOPF[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

bool leer_zeichen(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Bytes of non-ASCII code points count as word characters, so that field names with umlauts
// are read as one name.
bool wort_zeichen(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

char klein_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool gleich_ohne_fall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (klein_ascii(a[i]) != klein_ascii(b[i])) return false;
    return true;
}

std::string_view ohne_leerraum(std::string_view t) {
    while (!t.empty() && leer_zeichen(t.front())) t.remove_prefix(1);
    while (!t.empty() && leer_zeichen(t.back())) t.remove_suffix(1);
    return t;
}

// A name part of a path: one or more word characters or "-" (ASCII only, the path is not decoded).
bool ist_name(std::string_view t) {
    if (t.empty()) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '-';
    });
}

// Finds `wort` (any letter case) surrounded by at least one white-space character on each side,
// from position `ab`. Returns the start of the white space before it and the position after the
// white space behind it, or npos.
std::pair<std::size_t, std::size_t> wort_trenner(std::string_view text, std::string_view wort, std::size_t ab = 0) {
    std::size_t i = ab;
    while (i < text.size()) {
        if (!leer_zeichen(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && leer_zeichen(text[j])) ++j;
        if (j + wort.size() < text.size() && gleich_ohne_fall(text.substr(j, wort.size()), wort) &&
            leer_zeichen(text[j + wort.size()])) {
            std::size_t k = j + wort.size();
            while (k < text.size() && leer_zeichen(text[k])) ++k;
            return {i, k};
        }
        i = j;
    }
    return {std::string_view::npos, std::string_view::npos};
}

std::optional<std::int64_t> ganzzahl(std::string_view t) {
    std::string_view ziffern = t;
    if (!ziffern.empty() && (ziffern.front() == '+' || ziffern.front() == '-')) ziffern.remove_prefix(1);
    if (ziffern.empty() || !std::all_of(ziffern.begin(), ziffern.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool negativ = t.front() == '-';
    std::uint64_t wert = 0;
    for (char c : ziffern) {
        std::uint64_t z = static_cast<std::uint64_t>(c - '0');
        if (wert > (std::numeric_limits<std::uint64_t>::max() - z) / 10) return std::nullopt;
        wert = wert * 10 + z;
    }
    std::uint64_t grenze = negativ ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                   : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (wert > grenze) return std::nullopt;
    if (negativ) return wert == grenze ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(wert);
    return static_cast<std::int64_t>(wert);
}

std::string ohne_doppelte_quotes(std::string_view innen) {
    std::string text;
    for (std::size_t i = 0; i < innen.size(); ++i) {
        text += innen[i];
        if (innen[i] == '\'' && i + 1 < innen.size() && innen[i + 1] == '\'') ++i;
    }
    return text;
}

Literal literal_lesen(std::string_view t) {
    Literal l;
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
        l.text = ohne_doppelte_quotes(t.substr(1, t.size() - 2));
        return l;
    }
    if (auto z = ganzzahl(t)) {
        l.ist_zahl = true;
        l.zahl = *z;
        return l;
    }
    l.text = std::string(t);
    return l;
}

// The list of IN: quoted texts and runs of characters other than ",", "(", ")" and white space.
std::vector<Literal> liste_lesen(std::string_view innen) {
    std::vector<Literal> werte;
    std::size_t i = 0;
    while (i < innen.size()) {
        char c = innen[i];
        if (c == '\'') {
            std::size_t j = i + 1;
            std::string text;
            bool geschlossen = false;
            while (j < innen.size()) {
                if (innen[j] == '\'') {
                    if (j + 1 < innen.size() && innen[j + 1] == '\'') {
                        text += '\'';
                        j += 2;
                        continue;
                    }
                    geschlossen = true;
                    break;
                }
                text += innen[j++];
            }
            if (geschlossen) {
                Literal l;
                l.text = std::move(text);
                werte.push_back(std::move(l));
                i = j + 1;
                continue;
            }
            // An unclosed quote is an ordinary character of a run.
        }
        if (c == ',' || c == '(' || c == ')' || leer_zeichen(c)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < innen.size() && innen[j] != ',' && innen[j] != '(' && innen[j] != ')' && !leer_zeichen(innen[j]))
            ++j;
        werte.push_back(literal_lesen(innen.substr(i, j - i)));
        i = j;
    }
    return werte;
}

// The operator at position p, tried in this order; empty when none.
std::string_view operator_bei(std::string_view c, std::size_t p) {
    static constexpr std::string_view OPERATOREN[] = {">=", "<=", "=", ">", "<"};
    for (auto op : OPERATOREN)
        if (c.substr(p, op.size()) == op) return op;
    if (p + 2 <= c.size() && gleich_ohne_fall(c.substr(p, 2), "IN")) return c.substr(p, 2);
    return {};
}

Bedingung bedingung_lesen(std::string_view c) {
    std::size_t i = 0;
    while (i < c.size() && leer_zeichen(c[i])) ++i;
    if (i < c.size() && c[i] == '[') ++i;
    std::size_t feld_anfang = i;
    std::size_t feld_ende = i;
    while (feld_ende < c.size() && (wort_zeichen(c[feld_ende]) || c[feld_ende] == '-')) ++feld_ende;
    // A name that runs into "IN" without a blank ("NameIN (...)") gives the letters back, as a
    // backtracking pattern would.
    for (std::size_t e = feld_ende; e > feld_anfang; --e) {
        std::size_t p = e;
        if (p < c.size() && c[p] == ']') ++p;
        while (p < c.size() && leer_zeichen(c[p])) ++p;
        std::string_view op = operator_bei(c, p);
        if (op.empty()) continue;
        Bedingung b;
        b.feld = std::string(c.substr(feld_anfang, e - feld_anfang));
        b.op = op.size() == 2 && klein_ascii(op[0]) == 'i' ? "IN" : std::string(op);
        std::string_view rechts = ohne_leerraum(c.substr(p + op.size()));
        if (b.op == "IN") {
            if (rechts.size() < 2 || rechts.front() != '(' || rechts.back() != ')')
                throw core::WertFehler(std::string(c));
            b.werte = liste_lesen(rechts.substr(1, rechts.size() - 2));
        } else {
            b.werte.push_back(literal_lesen(rechts));
        }
        return b;
    }
    throw core::WertFehler(std::string(c));
}

// Three-way comparison of a stored value with a literal; nullopt when they cannot be compared
// (an integer literal against a text, for instance).
std::optional<int> vergleich(const json::value& v, const Literal& l) {
    auto vorzeichen = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (!l.ist_zahl) {
        std::string t = core::textform(v);
        int r = t.compare(l.text);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    switch (v.kind()) {
        case json::kind::int64: return vorzeichen(v.get_int64(), l.zahl);
        case json::kind::uint64:
            if (l.zahl < 0) return 1;
            return vorzeichen(v.get_uint64(), static_cast<std::uint64_t>(l.zahl));
        case json::kind::double_: return vorzeichen(v.get_double(), static_cast<double>(l.zahl));
        case json::kind::bool_: return vorzeichen(std::int64_t{v.get_bool() ? 1 : 0}, l.zahl);
        default: return std::nullopt;
    }
}

bool bedingung_gilt(const Zeile& zeile, const Bedingung& b) {
    auto it = zeile.find(b.feld);
    if (it == zeile.end() || it->value().is_null()) return false;
    const json::value& v = it->value();
    if (b.op == "IN") {
        return std::any_of(b.werte.begin(), b.werte.end(), [&](const Literal& l) {
            auto r = vergleich(v, l);
            return r && *r == 0;
        });
    }
    auto r = vergleich(v, b.werte.front());
    if (!r) return false;
    if (b.op == ">=") return *r >= 0;
    if (b.op == "<=") return *r <= 0;
    if (b.op == ">") return *r > 0;
    if (b.op == "<") return *r < 0;
    return *r == 0;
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
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (int t = 0; t < 4; ++t)
        for (int s = 28; s >= 0; s -= 4) text += HEX[(teile[t] >> s) & 0xF];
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

std::string param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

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

std::vector<Bedingung> filter_lesen(std::string_view where) {
    std::vector<Bedingung> bedingungen;
    if (ohne_leerraum(where).empty()) return bedingungen;
    std::size_t anfang = 0;
    while (true) {
        auto [vor, nach] = wort_trenner(where, "and", anfang);
        std::string_view teil = where.substr(anfang, vor == std::string_view::npos ? std::string_view::npos : vor - anfang);
        bedingungen.push_back(bedingung_lesen(teil));
        if (vor == std::string_view::npos) break;
        anfang = nach;
    }
    return bedingungen;
}

bool erfuellt(const Zeile& zeile, const std::vector<Bedingung>& bedingungen) {
    return std::all_of(bedingungen.begin(), bedingungen.end(),
                       [&](const Bedingung& b) { return bedingung_gilt(zeile, b); });
}

// ---- the server ----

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
        auto tls = std::make_unique<httplib::SSLServer>(einstellungen_.tls_zertifikat->string().c_str(),
                                                        einstellungen_.tls_schluessel->string().c_str());
        if (!tls->is_valid())
            throw AttrappeFehler("API-Attrappe: Zertifikat " + einstellungen_.tls_zertifikat->string() +
                                 " oder Schluessel " + einstellungen_.tls_schluessel->string() + " nicht nutzbar.");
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
    // Every answer closes its connection: a client holding a kept-alive connection would
    // otherwise hold a worker, and with it stop(), for the whole keep-alive time-out.
    server->set_keep_alive_max_count(1);

    int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw AttrappeFehler("API-Attrappe: kein freier Port auf 127.0.0.1.");
    server_ = std::move(server);
    port_ = port;
    httplib::Server* s = server_.get();
    faden_ = std::thread([s] { s->listen_after_bind(); });
    // The listening socket exists since the bind, so early connections wait in its queue; but
    // stop() only takes effect once the accept loop runs, so start() returns only after that.
    auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s->is_running()) {
        if (std::chrono::steady_clock::now() > frist) {
            s->stop();
            faden_.detach();
            server_.release();   // the accept loop may still touch it; leaking beats a crash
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
    if (faden_.joinable()) faden_.join();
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
    Anfrage anfrage;
    anfrage.methode = req.method;
    std::size_t frage = req.target.find('?');
    anfrage.pfad = req.target.substr(0, frage);
    if (frage != std::string::npos) anfrage.query = req.target.substr(frage + 1);
    for (const auto& [name, wert] : req.headers) {
        bool verbindung = std::any_of(std::begin(VERBINDUNGS_KOPF), std::end(VERBINDUNGS_KOPF),
                                      [&](std::string_view k) { return k == name; });
        if (!verbindung) anfrage.kopfzeilen.emplace_back(name, wert);
    }
    anfrage.body = req.body;

    Antwort antwort;
    bool mit_retry_after = false;
    std::string retry_after;
    {
        // One request at a time touches the state; the client sends one at a time anyway.
        std::lock_guard<std::mutex> lock(sperre_);
        anfragen_.push_back(anfrage);
        try {
            antwort = beantworten(anfrage, req, mit_retry_after);
        } catch (const core::Fehler& e) {
            antwort = {400, meldung(e.what())};
        }
        retry_after = einstellungen_.retry_after;
    }
    res.status = antwort.status;
    if (mit_retry_after && !retry_after.empty()) res.set_header("Retry-After", retry_after);
    res.set_content(antwort.body, "application/json");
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

    std::vector<Bedingung> bedingungen;
    try {
        bedingungen = filter_lesen(param(req, "where"));
    } catch (const core::WertFehler& e) {
        return {500, meldung(std::string("Attrappe versteht den Filter nicht: ") + e.what())};
    }
    std::vector<const Zeile*> zeilen;
    for (const Zeile& z : gefunden->second)
        if (erfuellt(z, bedingungen)) zeilen.push_back(&z);

    std::string sort = param(req, "sort");
    std::vector<std::string> worte = worte_von(std::string_view(sort).substr(0, sort.find(',')));
    if (!worte.empty()) {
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

    std::string groesse_text = param(req, "pagesize");
    if (!groesse_text.empty()) {
        auto groesse = ganzzahl(ohne_leerraum(groesse_text));
        if (!groesse) return {400, meldung("pagesize ist keine ganze Zahl: " + groesse_text)};
        std::int64_t nummer = einstellungen_.seitenbasis;
        std::string nummer_text = param(req, "pagenumber");
        if (!nummer_text.empty()) {
            auto n = ganzzahl(ohne_leerraum(nummer_text));
            if (!n) return {400, meldung("pagenumber ist keine ganze Zahl: " + nummer_text)};
            nummer = *n;
        }
        // Pages before the first count as the first. The distance is taken unsigned: a page
        // number at the edge of the integer range must not overflow the subtraction.
        const std::uint64_t index =
            nummer <= einstellungen_.seitenbasis
                ? 0
                : static_cast<std::uint64_t>(nummer) - static_cast<std::uint64_t>(std::int64_t{einstellungen_.seitenbasis});
        // Each page after the first starts `ueberlappung` rows before the end of the page before,
        // so page k covers [k * schritt, k * schritt + groesse) and every row is served. An
        // overlap of a whole page or more leaves no step: every page is the first one again,
        // as from a server that keeps answering the same full page.
        const std::int64_t anzahl = static_cast<std::int64_t>(zeilen.size());
        std::int64_t von = anzahl, bis = anzahl;
        if (*groesse > 0) {
            const std::int64_t schritt = std::max<std::int64_t>(0, *groesse - std::max(0, einstellungen_.ueberlappung));
            if (schritt == 0) von = 0;
            else if (index <= static_cast<std::uint64_t>(anzahl / schritt)) von = static_cast<std::int64_t>(index) * schritt;
            bis = *groesse >= anzahl - von ? anzahl : von + *groesse;
        }
        zeilen = std::vector<const Zeile*>(zeilen.begin() + von, zeilen.begin() + bis);
    }

    std::vector<Spalte> spalten = spalten_lesen(param(req, "columns"));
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
            o[s.name] = it == z->end() ? json::value() : it->value();
        }
        antwort.push_back(std::move(o));
    }
    return {200, core::json_text(antwort)};
}

Attrappe::Antwort Attrappe::anlegen(const std::string& klasse, const std::string& body) {
    if (einstellungen_.verboten.count(klasse)) return {403, meldung("Keine Rechte")};
    Zeile zeile;
    if (!ohne_leerraum(body).empty()) {
        json::value wert = core::json_lesen(body, "Anfrage");
        if (!wert.is_object()) return {400, meldung("Objekt erwartet")};
        zeile = std::move(wert.get_object());
    }
    std::string id = neue_uuid();
    zeile["ID"] = id;
    einstellungen_.daten[klasse].push_back(zeile);
    angelegt_.push_back({klasse, std::move(zeile)});
    return {200, core::json_string(id)};
}

// The client changes an object by sending it with its id; only members sent are replaced.
Attrappe::Antwort Attrappe::aendern(const std::string& klasse, const std::string& body) {
    if (einstellungen_.verboten.count(klasse)) return {403, meldung("Keine Rechte")};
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
