/*
 * Opens a data source by its kind and supplies the base behaviour that sources share. oeffnen
 * picks the implementation, asking sql_erlaubt first for SQL; the optional operations of Quelle
 * refuse with the source's own art() until a derived class overrides them. Rows are pulled one at
 * a time through Fragmente, and alle drains such a sequence into a list.
 */
#include "nimbo/verbindung/quelle.h"

#include <deque>

#include "core/text.h"
#include "nimbo/verbindung/api.h"
#include "nimbo/verbindung/modus.h"
#include "nimbo/verbindung/sqlquelle.h"

namespace nimbo {

// The queue sits behind a shared_ptr, so copies of the lambda draw from the same rows and each row
// is handed out once, by move.
Fragmente Fragmente::aus(Zeilen zeilen) {
    auto rest = std::make_shared<std::deque<Zeile>>(std::make_move_iterator(zeilen.begin()),
                                                    std::make_move_iterator(zeilen.end()));
    return Fragmente([rest]() -> std::optional<Zeile> {
        if (rest->empty()) return std::nullopt;
        Zeile zeile = std::move(rest->front());
        rest->pop_front();
        return zeile;
    });
}

// After the first nullopt the producer is not called again, however often the caller asks.
std::optional<Zeile> Fragmente::naechste() {
    if (fertig_) return std::nullopt;
    std::optional<Zeile> zeile = erzeuger_();
    if (!zeile) fertig_ = true;
    return zeile;
}

Fragmente::iterator& Fragmente::iterator::operator++() {
    aktuell_ = folge_->naechste();
    // A null folge_ marks the end; advancing once more would dereference it.
    if (!aktuell_) folge_ = nullptr;
    return *this;
}

// Static, because a reference is returned and must outlive the call.
const std::set<std::string>& Quelle::faehigkeiten() const {
    static const std::set<std::string> KEINE;
    return KEINE;
}

Zeilen Quelle::alle(const std::string& dd, const FragmentOptionen& optionen) {
    Zeilen zeilen;
    Fragmente folge = fragmente(dd, optionen);
    while (std::optional<Zeile> zeile = folge.naechste()) zeilen.push_back(std::move(*zeile));
    return zeilen;
}

Zeilen Quelle::sql(const std::string&) {
    throw NichtUnterstuetzt("Rohes SQL ist mit der Quelle '" + art() + "' nicht moeglich.");
}

std::string Quelle::objekt_anlegen(const std::string&, const boost::json::object&) {
    throw NichtUnterstuetzt("Objekte anlegen ist mit der Quelle '" + art() + "' nicht moeglich.");
}

void Quelle::objekt_aendern(const std::string&, const boost::json::object&) {
    throw NichtUnterstuetzt("Objekte aendern ist mit der Quelle '" + art() + "' nicht moeglich.");
}

std::string Quelle::beschreibung() const { return art(); }

void Quelle::anmelden() {
    throw NichtUnterstuetzt("Anmelden ist mit der Quelle '" + art() + "' nicht moeglich.");
}

// nullptr means that this source cannot be read in parallel, so callers must test the result.
std::unique_ptr<Quelle> Quelle::nebenquelle(Protokoll) { return nullptr; }

void Quelle::protokollieren(const std::string&) {}

namespace {

struct Quellwort {
    Quellart art;
    std::string_view wort;
};
// In the order the refusal lists them.
constexpr Quellwort QUELLWOERTER[] = {{Quellart::api, "api"}, {Quellart::sql, "sql"}};

}  // namespace

std::string_view quellart_text(Quellart art) {
    for (const Quellwort& q : QUELLWOERTER)
        if (q.art == art) return q.wort;
    return {};
}

// The list of allowed words grows during the search and is complete, "api, sql", exactly when no
// word matched. The message quotes the input as given, not its trimmed lower-case form.
Quellart quellart_lesen(std::string_view wort) {
    const std::string klein = core::klein(core::strip(wort));
    std::string erlaubt;
    for (const Quellwort& q : QUELLWOERTER) {
        if (q.wort == klein) return q.art;
        if (!erlaubt.empty()) erlaubt += ", ";
        erlaubt += q.wort;
    }
    throw core::WertFehler("Unbekannte Quelle '" + std::string(wort) + "' - erlaubt: " + erlaubt);
}

std::unique_ptr<Quelle> oeffnen(Quellart art, const QuellOptionen& optionen) {
    if (art == Quellart::sql) {
        // Comes before the construction, so in cloud mode the exception leaves before an SqlQuelle
        // exists.
        sql_erlaubt();
        return std::make_unique<SqlQuelle>(optionen);
    }
    return std::make_unique<ApiQuelle>(optionen);
}

std::unique_ptr<Quelle> oeffnen(std::string_view art, const QuellOptionen& optionen) {
    return oeffnen(quellart_lesen(art), optionen);
}

}  // namespace nimbo
