#include "sla/werte.h"

#include <cstdlib>

#include "core/fehler.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"

namespace sla::werte {

namespace json = boost::json;

const json::value& wert(const json::object& zeile, std::string_view schluessel) {
    return core::wert_oder_null(zeile, schluessel);
}

const json::value& pflicht(const json::object& zeile, std::string_view schluessel) {
    auto it = zeile.find(schluessel);
    if (it == zeile.end()) throw core::SchluesselFehlt(std::string(schluessel));
    return it->value();
}

std::string text(const json::value& v) {
    if (v.is_string()) return std::string(v.get_string());
    if (v.is_null()) return {};
    return core::textform(v);
}

std::string text_oder(const json::value& v, std::string_view sonst) {
    return core::wahr(v) ? text(v) : std::string(sonst);
}

std::int64_t int_oder_0(const json::value& v) { return core::wahr(v) ? core::als_int(v) : 0; }

double als_double(const json::value& v) {
    if (v.is_double()) return v.get_double();
    if (v.is_int64()) return static_cast<double>(v.get_int64());
    if (v.is_uint64()) return static_cast<double>(v.get_uint64());
    if (v.is_bool()) return v.get_bool() ? 1.0 : 0.0;
    if (v.is_string()) {
        const std::string s = core::strip(v.get_string());
        char* ende = nullptr;
        const double d = std::strtod(s.c_str(), &ende);
        if (!s.empty() && ende == s.c_str() + s.size()) return d;
    }
    throw core::WertFehler("Keine Zahl: " + core::literal(v));
}

// Identifiers are nearly always ASCII (GUIDs), so the Unicode path is taken only when needed.
void id_klein_in(std::string& s, const json::value& v) {
    if (v.is_string()) {
        const std::string_view quelle(v.get_string().data(), v.get_string().size());
        s.resize(quelle.size());
        char* ziel = s.data();
        unsigned char oder = 0;
        for (const char z : quelle) {
            const unsigned char c = static_cast<unsigned char>(z);
            oder |= c;
            *ziel++ = core::klein_ascii(z);
        }
        if (oder >= 0x80) s = core::klein(quelle);
        return;
    }
    s = text(v);
    for (unsigned char c : s)
        if (c >= 0x80) {
            s = core::klein(s);
            return;
        }
    for (char& c : s) c = core::klein_ascii(c);
}

std::string id_klein(const json::value& v) {
    std::string s;
    id_klein_in(s, v);
    return s;
}

const json::object& als_objekt(const json::value& v, std::string_view name) {
    static const json::object LEER;
    if (v.is_null()) return LEER;
    if (!v.is_object()) throw core::WertFehler("Einstellungen: '" + std::string(name) + "' ist kein Objekt.");
    return v.get_object();
}

}  // namespace sla::werte
