// analyse_intern — helpers the modules of the analysis share: table access of the inventory's
// small tables, minute arithmetic, the JSON form of optional values, the key of a priority group.
// Internal to the analysis; pure functions.
#pragma once
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/fehler.h"
#include "core/json.h"
#include "sla/analyse/analyzer.h"

namespace sla::analyse {

namespace json = boost::json;

// A table of the inventory; an empty one when it is missing or no list.
inline const json::array& tabelle(const json::object& inv, std::string_view name) {
    static const json::array LEER;
    auto it = inv.find(name);
    if (it == inv.end() || !it->value().is_array()) return LEER;
    return it->value().get_array();
}

inline const json::object& als_zeile(const json::value& v, std::string_view tabellen_name) {
    if (!v.is_object()) throw core::WertFehler("'" + std::string(tabellen_name) + "': Zeile ist kein Objekt.");
    return v.get_object();
}

inline Dauer minuten_dauer(double minuten) { return Dauer(static_cast<std::int64_t>(std::llround(minuten * 60e6))); }

inline double in_minuten(Dauer d) { return static_cast<double>(d.count()) / 60e6; }

inline json::value opt(const std::optional<double>& v, const json::storage_ptr& sp = {}) {
    return v ? json::value(*v, sp) : json::value(nullptr, sp);
}
inline json::value opt(const std::optional<std::string>& v, const json::storage_ptr& sp = {}) {
    return v ? json::value(json::string_view(*v), sp) : json::value(nullptr, sp);
}
inline json::value opt(const std::optional<Minutenzeit>& v, const json::storage_ptr& sp = {}) {
    return v ? json::value(json::string(v->text(), sp)) : json::value(nullptr, sp);
}
inline json::value opt(const std::optional<bool>& v, const json::storage_ptr& sp = {}) {
    return v ? json::value(*v, sp) : json::value(nullptr, sp);
}

// The group key of a priority: number, blank, label ("2 Mittel").
std::string prio_schluessel(const Settings& settings, std::int64_t p);

}  // namespace sla::analyse
