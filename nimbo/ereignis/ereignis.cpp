/*
 * Converts events and protocol statuses to and from JSON, and decides what becomes of event lists
 * at the end of a run. Events are written and read by way of EREIGNIS_FELDER: the form of an entry
 * picks the member pointer to use, so writer and reader stay in step through the table. Protocol
 * statuses have no such table; their six keys are spelled out once in to_json and once in
 * protokollstatus_aus_json, and both places must change together. The tag_invoke overloads forward
 * to these functions. prozessende_erlauben must run before ans_prozessende for a list to be kept
 * instead of freed.
 */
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

// JSON null unsets the member; anything else leaves it set, an empty string included, so "" and
// null stay distinct after reading.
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

// The result refers into `wert` and is valid only as long as that value lives unchanged.
const json::object& als_objekt(const json::value& wert, std::string_view was) {
    const json::object* o = wert.if_object();
    if (!o) throw core::WertFehler(std::string(was) + " ist kein JSON-Objekt: " + core::literal(wert));
    return *o;
}

}  // namespace

std::size_t ereignisfeld(std::string_view k, std::size_t ab) {
    for (std::size_t i = ab; i < EREIGNIS_FELDZAHL; ++i)
        if (EREIGNIS_FELDER[i].schluessel == k) return i;
    // Wraps round for keys out of table order: with ab = 5, "art" is missed by the first loop and
    // found here at index 1.
    for (std::size_t i = 0; i < ab && i < EREIGNIS_FELDZAHL; ++i)
        if (EREIGNIS_FELDER[i].schluessel == k) return i;
    return EREIGNIS_FELDZAHL;
}

json::object to_json(const Ereignis& e, RohForm roh) {
    json::object o;
    o.reserve(EREIGNIS_FELDZAHL);
    for (const Ereignisfeld& f : EREIGNIS_FELDER) {
        // Each case may follow only the pointer its form stands for; the constructors of
        // Ereignisfeld leave the other four null.
        switch (f.form) {
            case Feldform::text: o.emplace(f.schluessel, e.*f.text); break;
            case Feldform::text_oder_fehlt:
                if (const auto& t = e.*f.optionaler_text) o.emplace(f.schluessel, *t);
                break;
            case Feldform::text_oder_null:
                if (const auto& t = e.*f.optionaler_text)
                    o.emplace(f.schluessel, *t);
                else
                    o.emplace(f.schluessel, nullptr);
                break;
            case Feldform::wahrheit: o.emplace(f.schluessel, e.*f.wahrheit); break;
            case Feldform::wahrheit_oder_fehlt:
                if (const auto& b = e.*f.optionale_wahrheit) o.emplace(f.schluessel, *b);
                break;
            case Feldform::roh:
                if (roh == RohForm::mit && e.*f.roh) o.emplace(f.schluessel, *(e.*f.roh));
                break;
        }
    }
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
    // One pass over the members, each looked up from the place after the one before: an archive
    // holds hundreds of thousands of events, written in the table's order.
    std::size_t ab = 0;
    for (const auto& m : o) {
        const std::size_t i = ereignisfeld(m.key(), ab);
        // An unknown key leaves `ab` alone, so the next known key is still found at the first
        // look.
        if (i == EREIGNIS_FELDZAHL) continue;
        // After "wer" (index 4) the search starts at 5; if "ip" was left out, "loeschung" at 6
        // costs just one extra comparison.
        ab = i + 1;
        const Ereignisfeld& f = EREIGNIS_FELDER[i];
        const json::value& v = m.value();
        switch (f.form) {
            case Feldform::text: text_setzen(e.*f.text, v); break;
            case Feldform::text_oder_fehlt:
            case Feldform::text_oder_null: optional_setzen(e.*f.optionaler_text, v); break;
            case Feldform::wahrheit: e.*f.wahrheit = wahrheit(v); break;
            // A null flag is an unset flag.
            case Feldform::wahrheit_oder_fehlt:
                if (!v.is_null()) e.*f.optionale_wahrheit = wahrheit(v);
                break;
            // A JSON null is stored as a set member holding null, unlike the optional texts, which
            // it unsets.
            case Feldform::roh: e.*f.roh = v; break;
        }
    }
}

Ereignis ereignis_aus_json(const json::value& wert) { return ereignis_aus_json(als_objekt(wert, "Ereignis")); }

Protokollstatus protokollstatus_aus_json(const json::value& wert) {
    const json::object& o = als_objekt(wert, "Protokollstatus");
    Protokollstatus s;
    // Keys that do not occur leave the defaults, empty texts and 0 rows; unknown keys are passed
    // over.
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
        // Swapping with a temporary frees the events and the capacity at once and leaves the
        // caller's vector empty.
        std::vector<Ereignis>().swap(ereignisse);
        return;
    }
    // Never destroyed: the point is that nobody frees these lists before the process ends.
    static auto* behalten = new std::vector<std::vector<Ereignis>>();
    // Moving takes over the event buffer without copying an event.
    behalten->push_back(std::move(ereignisse));
}

}  // namespace nimbo
