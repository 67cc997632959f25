/*
 * Turns numbers, quotes, states and dimension names into the short texts that the CSV and HTML
 * writers share, so both show a value alike.
 */
#include "sla/bericht/report_form.h"

#include "core/zahlen.h"

namespace sla::report_form {

std::string zahl_zelle(std::optional<double> w) { return w ? core::komma_text(*w, 1) : std::string(); }

std::string zahl_zelle_aus_wert(const core::json::value& w) {
    if (w.is_double()) return zahl_zelle(w.get_double());
    if (w.is_int64()) return zahl_zelle(static_cast<double>(w.get_int64()));
    if (w.is_uint64()) return zahl_zelle(static_cast<double>(w.get_uint64()));
    return {};
}

std::string quote_text(double quote) { return ganz_text(core::runden_int(quote)); }

std::string status_label(Status s) { return std::string(STATUS_LABEL[static_cast<std::size_t>(s)].label); }

// An unlisted dimension appears under its own name, so a new one works before it has a label.
std::string dimension_label(std::string_view dimension) {
    for (const auto& [schluessel, label] : DIMENSIONEN)
        if (schluessel == dimension) return std::string(label);
    return std::string(dimension);
}

}  // namespace sla::report_form
