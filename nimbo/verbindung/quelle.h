// quelle — the one data-source interface every nimbo work module reads through, its error kinds,
// and the factory that opens a source by kind. The work modules never learn whether rows come from
// the Matrix42 REST API or from the on-premises database.
// Every failure of a source operation is a QuelleFehler (or one of its kinds) carrying the HTTP
// status of the failed request, 0 when there was none. A source is used by one thread at a time.
// `fragmente` is lazy: rows are handed on while later pages are not fetched yet, so a consumer
// that stops early also stops the fetching.
#pragma once
#include <boost/json.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fehler.h"
#include "core/zeit.h"
#include "nimbo/verbindung/token.h"

namespace nimbo {

// One row: column name to value (JSON values from the API, texts from the SQL source).
using Zeile = boost::json::object;
using Zeilen = std::vector<Zeile>;

// Identifies the Matrix42 installation a run read from: members `server`, `database`, `m42`,
// plus `art` = "sql" (SQL source) or `ziel` = the tenant address (API source).
using Installationsangaben = boost::json::object;

struct QuelleFehler : core::Fehler {
    explicit QuelleFehler(const std::string& text, int status = 0) : core::Fehler(text), status(status) {}
    int status;
};
// The signed-in user lacks the right (HTTP 401/403, rejected sign-in).
struct KeineRechte : QuelleFehler {
    using QuelleFehler::QuelleFehler;
};
// Not possible with this kind of source, or writing is locked.
struct NichtUnterstuetzt : QuelleFehler {
    using QuelleFehler::QuelleFehler;
};

// The named options of `fragmente` and `alle`.
struct FragmentOptionen {
    // Every member has an initializer, so designated initializers may name only some of them.
    std::string where{};
    std::string spalten{};   // comma-separated column list
    std::string sort{};
    std::int64_t seitengroesse = 500;
    std::optional<std::int64_t> max_zeilen{};
};

// A lazy, single-pass sequence of rows. `naechste` returns the next row or nullopt at the end;
// the range form (for (auto& zeile : q.fragmente(...))) reads through the same producer.
// Errors of the source surface from `naechste` (and from the iterator's increment). A sequence
// reads through the source that made it, which must outlive it.
class Fragmente {
public:
    using Erzeuger = std::function<std::optional<Zeile>()>;
    explicit Fragmente(Erzeuger erzeuger) : erzeuger_(std::move(erzeuger)) {}
    // A sequence over rows already in memory.
    static Fragmente aus(Zeilen zeilen);

    std::optional<Zeile> naechste();

    class iterator {
    public:
        using value_type = Zeile;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(Fragmente* folge) : folge_(folge) { ++*this; }
        const Zeile& operator*() const { return *aktuell_; }
        const Zeile* operator->() const { return &*aktuell_; }
        iterator& operator++();
        void operator++(int) { ++*this; }
        bool operator==(const iterator& o) const { return folge_ == o.folge_; }

    private:
        Fragmente* folge_ = nullptr;
        std::optional<Zeile> aktuell_;
    };
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

private:
    Erzeuger erzeuger_;
    bool fertig_ = false;
};

// Receives one line per call a source makes (its call log).
using Protokoll = std::function<void(const std::string& zeile)>;

class Quelle {
public:
    virtual ~Quelle() = default;

    virtual std::string art() const { return ""; }
    virtual const std::set<std::string>& faehigkeiten() const;

    virtual Fragmente fragmente(const std::string& dd, const FragmentOptionen& optionen = {}) = 0;
    // All rows of `fragmente` with the same arguments.
    Zeilen alle(const std::string& dd, const FragmentOptionen& optionen = {});
    // Raw SQL; the base refuses with NichtUnterstuetzt naming the kind.
    virtual Zeilen sql(const std::string& abfrage);
    // Id of the new object; the base refuses with NichtUnterstuetzt.
    virtual std::string objekt_anlegen(const std::string& ci, const boost::json::object& daten);
    virtual void objekt_aendern(const std::string& ci, const boost::json::object& daten);
    virtual Installationsangaben installation() = 0;
    // One line naming the source; the base returns `art`.
    virtual std::string beschreibung() const;

    // A further source to the same place for one other thread to read through beside this
    // one, its call log going to `protokoll`; none where a kind cannot be read side by side
    // (the base). What the two share is the kind's to say.
    virtual std::unique_ptr<Quelle> nebenquelle(Protokoll protokoll);
    // Writes a line into this source's call log as if it had made the call: how a reader puts
    // the lines of its side sources back into its own order. The base has no log.
    virtual void protokollieren(const std::string& zeile);

    // Whether the source has a sign-in step (the API source has, the SQL source has not).
    virtual bool hat_anmeldung() const { return false; }
    // Signs in; the base refuses with NichtUnterstuetzt.
    virtual void anmelden();
};

// ---- seams the factory passes through to the sources ----

// One HTTP request as the API source builds it; `body` is sent only when `mit_body` is set.
struct HttpAnfrage {
    std::string methode;   // GET, POST, PUT
    std::string url;       // full URL with query
    std::vector<std::pair<std::string, std::string>> kopfzeilen;
    std::string body;
    bool mit_body = false;
};
struct HttpAntwort {
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> kopfzeilen;   // in the order received
};
// Sends a request with a time-out in seconds. Transport failures are thrown as
// VerbindungsFehler (api.h); error statuses are returned, not thrown.
using Oeffner = std::function<HttpAntwort(const HttpAnfrage&, double timeout)>;
using Pause = std::function<void(double sekunden)>;
// The current UTC instant; the token's expiry is checked against it.
using Zeitquelle = std::function<core::Zeitpunkt()>;
// The API token: asked for at each sign-in.
using TokenQuelle = std::function<Geheimnis()>;
// Runs one SQL query and returns its rows (the SQL source's executor).
using Ausfuehrer = std::function<Zeilen(const std::string& abfrage)>;

// Named options of `oeffnen`; each kind reads only its own.
// Every member has an initializer, so designated initializers may name only some of them.
struct QuellOptionen {
    // api
    std::string url{};
    TokenQuelle token{};   // empty: the sign-in fails with the empty-token error
    bool nur_lesen = true;
    double timeout = 60;
    std::optional<std::filesystem::path> ca_datei{};
    bool unsicher_http = false;
    Protokoll protokoll{};
    Oeffner opener{};
    Pause pause{};
    Zeitquelle uhr{};   // empty: the system clock
    // sql
    std::optional<std::string> sql_server{};
    std::optional<std::string> datenbank{};
    std::optional<std::filesystem::path> skript{};
    Ausfuehrer ausfuehren{};
    double sql_timeout = 600;   // seconds one query script may run
};

// The kinds of source: the Matrix42 REST API, or the on-premises database through the SQL script.
enum class Quellart { api, sql };
// The kind's word, as `Quelle::art` and the messages name it: "api" or "sql".
std::string_view quellart_text(Quellart art);
// The kind a word names (surrounding white space ignored, any letter case); any other word throws
// core::WertFehler "Unbekannte Quelle '<word>' - erlaubt: api, sql".
Quellart quellart_lesen(std::string_view wort);

// Opens a source of the kind; sql checks the SQL lock first (CloudModusFehler).
std::unique_ptr<Quelle> oeffnen(Quellart art, const QuellOptionen& optionen = {});
// The same for a kind named by a word, read by quellart_lesen.
std::unique_ptr<Quelle> oeffnen(std::string_view art, const QuellOptionen& optionen = {});

}  // namespace nimbo
