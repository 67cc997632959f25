/*
 * Turns the archive's JSON state file into an Archivstand and back. Reading keeps the whole parsed
 * document in `datei` and copies the members in use into typed fields beside it. Writing starts
 * from a copy of that document and lays the typed fields over it, touching a member only where its
 * reading differs, so members unknown here and the form of unchanged values survive a round trip.
 * Reader and writer therefore share the same als_… functions.
 */
#include "nimbo/protokoll/archiv_stand.h"

#include <algorithm>
#include <system_error>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/textform.h"
#include "core/zeit.h"

namespace nimbo {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// How each kind of member reads; the writer compares with the same readings.
std::optional<std::string> als_text(const json::value* v) {
    if (!v || v->is_null()) return std::nullopt;
    return core::textform(*v);
}

// Only a number held as int64 counts: 7 reads as 7, while 7.0 or an integer beyond the int64 range
// reads as unset.
std::optional<std::int64_t> als_zahl(const json::value* v) {
    if (!v || !v->is_int64()) return std::nullopt;
    return v->get_int64();
}

// An empty string or another JSON type reads as unset, so the time check in stand_lesen never sees
// it.
std::optional<std::string> als_zeittext(const json::value* v) {
    const json::string* s = v ? v->if_string() : nullptr;
    if (!s || s->empty()) return std::nullopt;
    return std::string(s->data(), s->size());
}

std::string als_kennung(const json::value* v) {
    const json::string* s = v ? v->if_string() : nullptr;
    return s ? std::string(s->data(), s->size()) : std::string();
}

bool als_wahr(const json::value* v) { return v && v->is_bool() && v->get_bool(); }

// A value that is no object gives a state with nothing set instead of an error.
Quellenstand quellenstand_von(const json::value& wert) {
    Quellenstand q;
    const json::object* o = wert.if_object();
    if (!o) return q;
    q.status = als_text(o->if_contains("status"));
    q.zuletzt_abgeholt = als_text(o->if_contains("zuletzt_abgeholt"));
    q.neu = als_zahl(o->if_contains("neu"));
    q.letzte_zeit = als_zeittext(o->if_contains("letzte_zeit"));
    return q;
}

// Sets member `name` of `o` to `wert`, unless `wert` is unset or what `o` holds reads as it already.
template <typename T, typename Lesen>
void setzen(json::object& o, std::string_view name, const std::optional<T>& wert, Lesen lesen) {
    // An unset `wert` leaves the member standing; nothing is erased here. With `wert` 7, a stored
    // 7 stays untouched, but a stored 7.0 reads as unset and is replaced by 7.
    if (!wert || lesen(o.if_contains(name)) == wert) return;
    o[name] = *wert;
}

}  // namespace

// The result points into `quellen` and is valid only as long as that entry stays in place; null
// means the id is unknown.
const Quellenstand* Archivstand::finden(std::string_view id) const {
    for (const auto& [name, q] : quellen)
        if (name == id) return &q;
    return nullptr;
}

// An unknown id is appended with nothing set, so entries keep the order in which they were added.
Quellenstand& Archivstand::zu(std::string_view id) {
    for (auto& [name, q] : quellen)
        if (name == id) return q;
    return quellen.emplace_back(std::string(id), Quellenstand{}).second;
}

Archivstand neuer_stand() {
    Archivstand s;
    s.datei = json::object{{"quellen", json::object{}}};
    return s;
}

Archivstand stand_lesen(const fs::path& datei) {
    json::value wert = core::json_datei_lesen(datei, core::GRENZE_HANDDATEI);
    if (!wert.is_object()) throw core::WertFehler(core::pfad_text(datei) + ": kein JSON-Objekt");
    Archivstand s;
    s.datei = std::move(wert.get_object());
    const json::object& o = s.datei;
    // A missing or null 'quellen' means no sources; any other type but an object is an error.
    if (const json::value* quellen = o.if_contains("quellen"); quellen && !quellen->is_null()) {
        if (!quellen->is_object()) throw core::WertFehler(core::pfad_text(datei) + ": 'quellen' ist kein JSON-Objekt");
        for (const auto& [id, zustand] : quellen->get_object()) {
            Quellenstand q = quellenstand_von(zustand);
            if (q.letzte_zeit && !core::iso_versuchen(*q.letzte_zeit))
                throw core::WertFehler(core::pfad_text(datei) + ": letzte_zeit von '" + std::string(id) +
                                       "' ist keine Zeitangabe: '" + *q.letzte_zeit + "'");
            s.quellen.emplace_back(std::string(id), std::move(q));
        }
    }
    // Copied as it stands: a member that is present but null still counts as set.
    if (const json::value* v = o.if_contains("installation")) s.installation = *v;
    s.quelle = als_text(o.if_contains("quelle"));
    s.installation_id = als_kennung(o.if_contains("installation_id"));
    s.zuletzt = als_text(o.if_contains("zuletzt"));
    s.demo = als_wahr(o.if_contains("demo"));
    return s;
}

Archivstand stand_lesen_oder_neu(const fs::path& datei) {
    std::error_code ec;
    // Only a missing file gives a fresh state; one that exists but is malformed throws from
    // stand_lesen, so it is not mistaken for an empty archive.
    if (!fs::exists(datei, ec)) return neuer_stand();
    return stand_lesen(datei);
}

json::object stand_json(const Archivstand& stand) {
    json::object o = stand.datei;
    json::value& quellen_wert = o["quellen"];
    // operator[] adds a missing member as null, which becomes an object here just like a value of
    // the wrong type.
    if (!quellen_wert.is_object()) quellen_wert = json::object{};
    json::object& quellen = quellen_wert.get_object();
    for (const auto& [id, q] : stand.quellen) {
        // Also keeps an entry that is no object, as long as nothing is set in `q`; otherwise it is
        // replaced by an object below.
        if (const json::value* alt = quellen.if_contains(id); alt && quellenstand_von(*alt) == q) continue;
        json::value& platz = quellen[id];
        if (!platz.is_object()) platz = json::object{};
        json::object& z = platz.get_object();
        setzen(z, "status", q.status, als_text);
        setzen(z, "zuletzt_abgeholt", q.zuletzt_abgeholt, als_text);
        setzen(z, "neu", q.neu, als_zahl);
        setzen(z, "letzte_zeit", q.letzte_zeit, als_zeittext);
    }
    // Adding members to `o` from here on may move its contents, so `quellen` must not be used any
    // more.
    if (stand.installation) {
        const json::value* alt = o.if_contains("installation");
        if (!alt || *alt != *stand.installation) o["installation"] = *stand.installation;
    }
    setzen(o, "quelle", stand.quelle, als_text);
    if (!stand.installation_id.empty())
        setzen(o, "installation_id", std::optional<std::string>(stand.installation_id), als_kennung);
    setzen(o, "zuletzt", stand.zuletzt, als_text);
    // The flag is only ever raised: a false `demo` does not clear a true one in the document.
    if (stand.demo && !als_wahr(o.if_contains("demo"))) o["demo"] = true;
    return o;
}

void stand_schreiben(const fs::path& datei, const Archivstand& stand) {
    core::json_schreiben(datei, stand_json(stand), core::JsonForm::eingerueckt(1));
}

}  // namespace nimbo
