/*
 * Holds the built-in map from inventory columns to Matrix42 fields, lays the settings entry over a
 * copy of it, and renders the result for requests and for `meta`. Control starts in karte_aus,
 * which checks and merges; the fetch then picks a table with tabelle, asks for its columns with
 * spaltenliste and names filter fields with quelle_von and feldname. Lookups scan the vectors from
 * the front, and the lists keep their stored order. No state is shared except the standard map,
 * which is constant.
 */
#include "sla/cloud/karte.h"

#include "core/fehler.h"
#include "core/text.h"

namespace sla {

namespace json = core::json;

namespace {

// Two columns may read the same field: Team and RecipientRole both come from RecipientRole.Name.
// Each is still an entry of its own, so a setting that redirects Team leaves RecipientRole where
// it was.
Karte standard() {
    return {
        {"profiles",
         "SVMServiceTimeProfileClassBase",
         {{"Id", "Expression-ObjectID"},
          {"Name", "Name"},
          {"TimeZoneName", "TimeZone.DisplayString"},
          {"ApplyRegionalHolidays", "ApplyRegionalHolidays"},
          {"Country", "Country"}}},
        {"service_times",
         "SLMConfigClassBase",
         {{"ProfileId", "Expression-ObjectID"},
          {"WeekDayNumber", "WeekDayNumber"},
          {"StartTime", "StartTime"},
          {"EndTime", "EndTime"}}},
        {"holidays",
         "SVMCalendarEntryClassBase",
         {{"DateFrom", "DateFrom"},
          {"DateTo", "DateTo"},
          {"Country", "Country"},
          {"UseInEscalation", "useInEscalationManager"}}},
        {"slas", "SVCServiceLevelAgreementClassBase", {{"Id", "Expression-ObjectID"}, {"Number", "SLA_Type"}, {"Name", "Name"}}},
        {"service_levels",
         "SVCServiceLevelAgreementClassServiceLevels",
         {{"SlaId", "Expression-ObjectID"},
          {"TicketType", "TicketType"},
          {"Priority", "Priority"},
          {"ReactionTime", "ReactionTime"},
          {"ReactionTimeUnit", "ReactionTimeUnit"},
          {"SolutionTime", "SolutionTime"},
          {"SolutionTimeUnit", "SolutionTimeUnit"},
          {"ProfileId", "ServiceTimeProfile"}}},
        {"tickets",
         "SPSActivityClassBase",
         {{"Id", "Expression-ObjectID"},
          {"TicketNumber", "TicketNumber"},
          {"TypeName", "T(SPSCommonClassBase).TypeID.Name"},
          {"Priority", "Priority"},
          {"SlaId", "SLA"},
          {"CreatedDate", "CreatedDate"},
          {"ClosedDate", "ClosedDate"},
          {"AcceptedDate", "AcceptedDate"},
          {"ReactionPoint", "ReactionPoint"},
          {"SolutionPoint", "SolutionPoint"},
          {"ReactionTimeEscalated", "ReactionTimeEscalated"},
          {"SolutionTimeEscalated", "SolutionTimeEscalated"},
          {"Service", "Service.Name"},
          {"Team", "RecipientRole.Name"},
          {"Category", "Category.Name"},
          {"RecipientRole", "RecipientRole.Name"},
          {"ResponsibleId", "T(SPSCommonClassBase).Responsible"},
          {"State", "T(SPSCommonClassBase).State"}}},
        {"journal",
         "SPSActivityClassUnitOfWork",
         {{"TicketId", "Expression-ObjectID"}, {"Action", "ActivityAction"}, {"CreatedDate", "CreatedDate"}}},
    };
}

// `wo` brings its own leading space, as in " 'tickets' dd", so an empty `wo` still gives a
// well-formed message. Because this never returns, callers may use the checked value right after
// the call, for example dereference `t` in karte_aus.
[[noreturn]] void falsch(const std::string& wo, const std::string& was) {
    throw core::WertFehler("Einstellung 'api_karte'" + wo + ": " + was);
}

// Text of nothing but blanks is refused like a wrong type, and the accepted text is returned
// trimmed.
std::string text_oder_fehler(const json::value& wert, const std::string& wo) {
    if (!wert.is_string() || core::strip(std::string_view(wert.get_string())).empty())
        falsch(wo, "Text erwartet.");
    return core::strip(std::string_view(wert.get_string()));
}

}  // namespace

const Karte& standard_karte() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const Karte KARTE = standard();
    return KARTE;
}

Karte karte_aus(const json::value& eintrag) {
    // A copy, so that a settings entry never changes the shared standard map.
    Karte karte = standard_karte();
    if (eintrag.is_null()) return karte;
    if (!eintrag.is_object()) falsch("", "Objekt erwartet (Tabelle -> {\"dd\", \"spalten\"}).");
    for (const auto& [name, wert] : eintrag.get_object()) {
        const std::string wo = " '" + std::string(name) + "'";
        Tabellenquelle* t = nullptr;
        // `t` points into `karte`; it stays valid because the merge changes entries but never adds
        // or removes a table.
        for (Tabellenquelle& kandidat : karte)
            if (kandidat.tabelle == name) t = &kandidat;
        if (!t) falsch(wo, "unbekannte Tabelle.");
        if (!wert.is_object()) falsch(wo, "Objekt erwartet.");
        for (const auto& [schluessel, teil] : wert.get_object()) {
            if (schluessel == "dd") {
                t->dd = text_oder_fehler(teil, wo + " dd");
            } else if (schluessel == "spalten") {
                if (!teil.is_object()) falsch(wo + " spalten", "Objekt erwartet (Feld -> Matrix42-Feld).");
                for (const auto& [feld, quelle] : teil.get_object()) {
                    std::string q = text_oder_fehler(quelle, wo + " spalten '" + std::string(feld) + "'");
                    bool ersetzt = false;
                    for (Spalte& s : t->spalten)
                        if (s.feld == feld) s.quelle = q, ersetzt = true;
                    // A field the table does not have yet is appended, so it is requested along
                    // with the others. `q` may be moved here because it was not assigned to an
                    // existing column.
                    if (!ersetzt) t->spalten.push_back({std::string(feld), std::move(q)});
                }
            } else {
                falsch(wo, "unbekannter Schluessel '" + std::string(schluessel) + "' (moeglich: dd, spalten).");
            }
        }
    }
    return karte;
}

// The reference points into `karte`, so the map must outlive it; do not pass a temporary.
const Tabellenquelle& tabelle(const Karte& karte, std::string_view name) {
    for (const Tabellenquelle& t : karte)
        if (t.tabelle == name) return t;
    throw core::WertFehler("Einstellung 'api_karte': Tabelle '" + std::string(name) + "' fehlt.");
}

std::string quelle_von(const Tabellenquelle& t, std::string_view feld) {
    for (const Spalte& s : t.spalten)
        if (s.feld == feld) return s.quelle;
    return {};
}

// "Expression-ObjectID" becomes "[Expression-ObjectID]", while "TimeZone.DisplayString" has no
// hyphen and stays as it is.
std::string feldname(std::string_view quelle) {
    if (quelle.find('-') == std::string_view::npos) return std::string(quelle);
    return "[" + std::string(quelle) + "]";
}

// For the standard `slas` table this gives "[Expression-ObjectID] AS Id, SLA_Type AS Number, Name
// AS Name". The name after AS is the one under which the fetch looks the value up in the answer.
std::string spaltenliste(const Tabellenquelle& t) {
    std::vector<std::string> teile;
    for (const Spalte& s : t.spalten) teile.push_back(feldname(s.quelle) + " AS " + s.feld);
    return core::verbinden(teile, ", ");
}

// The result has the shape karte_aus accepts.
json::object karte_json(const Karte& karte) {
    json::object o;
    for (const Tabellenquelle& t : karte) {
        json::object spalten;
        for (const Spalte& s : t.spalten) spalten[s.feld] = s.quelle;
        o[t.tabelle] = json::object{{"dd", t.dd}, {"spalten", std::move(spalten)}};
    }
    return o;
}

}  // namespace sla
