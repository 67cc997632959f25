#include "nimbo/ereignis/ereignis.h"

#include "core/fehler.h"
#include "core/json.h"
#include "core/textform.h"

namespace nimbo {

namespace json = boost::json;

namespace {

using core::text_von;

void text_setzen(std::string& ziel, const json::value& v) {
    if (const json::string* s = v.if_string())
        ziel.assign(s->data(), s->size());
    else
        ziel = text_von(v);
}

void optional_setzen(std::optional<std::string>& ziel, const json::value& v) {
    if (v.is_null())
        ziel.reset();
    else
        text_setzen(ziel.emplace(), v);
}

bool wahrheit(const json::value& v) {
    if (const bool* b = v.if_bool()) return *b;
    return core::wahr(v);
}

std::int64_t ganzzahl(const json::value& v, std::string_view schluessel) {
    if (const auto* i = v.if_int64()) return *i;
    if (const auto* u = v.if_uint64()) return static_cast<std::int64_t>(*u);
    if (const auto* d = v.if_double()) return static_cast<std::int64_t>(*d);
    if (v.is_null()) return 0;
    throw core::WertFehler("'" + std::string(schluessel) + "' ist keine Zahl: " + core::textform(v));
}

const json::object& als_objekt(const json::value& wert, std::string_view was) {
    const json::object* o = wert.if_object();
    if (!o) throw core::WertFehler(std::string(was) + " ist kein JSON-Objekt: " + core::literal(wert));
    return *o;
}

}  // namespace

json::object to_json(const Ereignis& e, RohForm roh) {
    json::object o;
    o.reserve(14);
    o.emplace("stufe", e.stufe);
    o.emplace("art", e.art);
    o.emplace("text", e.text);
    if (e.objekt) o.emplace("objekt", *e.objekt);
    if (e.wer) o.emplace("wer", *e.wer);
    if (e.ip) o.emplace("ip", *e.ip);
    if (e.loeschung) o.emplace("loeschung", *e.loeschung);
    o.emplace("quelle", e.quelle);
    o.emplace("quelle_titel", e.quelle_titel);
    o.emplace("id", e.id);
    if (e.zeit)
        o.emplace("zeit", *e.zeit);
    else
        o.emplace("zeit", nullptr);
    o.emplace("zeit_geschaetzt", e.zeit_geschaetzt);
    o.emplace("schluessel", e.schluessel);
    if (roh == RohForm::mit && e.roh) o.emplace("_roh", *e.roh);
    return o;
}

json::object to_json(const Protokollstatus& s) {
    json::object o;
    o.reserve(6);
    o.emplace("quelle", s.quelle);
    o.emplace("titel", s.titel);
    o.emplace("dd", s.dd);
    o.emplace("zeilen", s.zeilen);
    o.emplace("status", s.status);
    o.emplace("hinweis", s.hinweis);
    return o;
}

Ereignis ereignis_aus_json(const json::object& o) {
    Ereignis e;
    ereignis_aus_json(o, e);
    return e;
}

void ereignis_aus_json(const json::object& o, Ereignis& e) {
    // One pass over the members: an archive holds hundreds of thousands of events, and a lookup
    // per key would search the object thirteen times.
    for (const auto& m : o) {
        const std::string_view k = m.key();
        const json::value& v = m.value();
        switch (k.size()) {
            case 2:
                if (k == "id") text_setzen(e.id, v);
                else if (k == "ip") optional_setzen(e.ip, v);
                break;
            case 3:
                if (k == "art") text_setzen(e.art, v);
                else if (k == "wer") optional_setzen(e.wer, v);
                break;
            case 4:
                if (k == "text") text_setzen(e.text, v);
                else if (k == "zeit") optional_setzen(e.zeit, v);
                else if (k == "_roh") e.roh = v;
                break;
            case 5:
                if (k == "stufe") text_setzen(e.stufe, v);
                break;
            case 6:
                if (k == "objekt") optional_setzen(e.objekt, v);
                else if (k == "quelle") text_setzen(e.quelle, v);
                break;
            case 9:
                if (k == "loeschung" && !v.is_null()) e.loeschung = wahrheit(v);
                break;
            case 10:
                if (k == "schluessel") text_setzen(e.schluessel, v);
                break;
            case 12:
                if (k == "quelle_titel") text_setzen(e.quelle_titel, v);
                break;
            case 15:
                if (k == "zeit_geschaetzt") e.zeit_geschaetzt = wahrheit(v);
                break;
            default:
                break;
        }
    }
}

Ereignis ereignis_aus_json(const json::value& wert) { return ereignis_aus_json(als_objekt(wert, "Ereignis")); }

Protokollstatus protokollstatus_aus_json(const json::value& wert) {
    const json::object& o = als_objekt(wert, "Protokollstatus");
    Protokollstatus s;
    for (const auto& m : o) {
        const std::string_view k = m.key();
        if (k == "quelle") s.quelle = text_von(m.value());
        else if (k == "titel") s.titel = text_von(m.value());
        else if (k == "dd") s.dd = text_von(m.value());
        else if (k == "zeilen") s.zeilen = ganzzahl(m.value(), k);
        else if (k == "status") s.status = text_von(m.value());
        else if (k == "hinweis") s.hinweis = text_von(m.value());
    }
    return s;
}

void tag_invoke(json::value_from_tag, json::value& wert, const Ereignis& e) { wert = to_json(e); }
Ereignis tag_invoke(json::value_to_tag<Ereignis>, const json::value& wert) { return ereignis_aus_json(wert); }
void tag_invoke(json::value_from_tag, json::value& wert, const Protokollstatus& s) { wert = to_json(s); }
Protokollstatus tag_invoke(json::value_to_tag<Protokollstatus>, const json::value& wert) {
    return protokollstatus_aus_json(wert);
}

namespace {

bool& prozessende_ist_erlaubt() {
    static bool erlaubt = false;
    return erlaubt;
}

}  // namespace

void prozessende_erlauben() { prozessende_ist_erlaubt() = true; }

void ans_prozessende(std::vector<Ereignis>&& ereignisse) {
    if (!prozessende_ist_erlaubt()) {
        std::vector<Ereignis>().swap(ereignisse);
        return;
    }
    // Never destroyed: the point is that nobody frees these lists before the process ends.
    static auto* behalten = new std::vector<std::vector<Ereignis>>();
    behalten->push_back(std::move(ereignisse));
}

}  // namespace nimbo
