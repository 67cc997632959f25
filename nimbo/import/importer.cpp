#include "nimbo/import/importer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"
#include "findings/ampel.h"
#include "findings/befund.h"
#include "nimbo/verbindung/filter.h"

namespace nimbo::importer {

namespace json = boost::json;

namespace {

// Full field name and the short key a file row may use instead, in the row's order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> KURZ{{
    {"ZELTA_Titel", "titel"},
    {"ZELTA_AddOn", "addon"},
    {"ZELTA_Objekt", "objekt"},
    {"ZELTA_Ampel", "ampel"},
    {"ZELTA_Bereich", "bereich"},
    {"ZELTA_Begruendung", "begruendung"},
    {"ZELTA_Empfehlung", "empfehlung"},
}};

std::string _text(const json::value& v) { return core::strip(core::text_von(v)); }

std::size_t _grenze(std::string_view feld) {
    for (const befunde::Feld& f : befunde::FELDER)
        if (f.schluessel == feld) return f.grenze;
    return std::string_view::npos;
}

// Files of people and of other tools write the colour keys in any letter case ("Red"), so the
// lookup is done in lower case, unlike the exact one of the row builder.
std::string _ampel(const json::value& v) {
    std::string text = _text(v);
    const std::string klein = core::klein(text);
    if (const std::optional<befunde::Ampel> a = befunde::ampel_aus_schluessel(klein))
        return std::string(befunde::wort(*a));
    return text.empty() ? std::string(befunde::wort(befunde::Ampel::grau)) : text;
}

}  // namespace

std::vector<Importzeile> laden(const std::vector<std::filesystem::path>& dateien) {
    std::vector<Importzeile> rows;
    for (const std::filesystem::path& pfad : dateien) {
        json::value dokument = core::json_datei_lesen(pfad, core::GRENZE_ERGEBNISDATEI);
        const json::array* liste = nullptr;
        if (const json::object* o = dokument.if_object()) {
            const json::value* befunde = o->if_contains("befunde");
            if (befunde && !befunde->is_null()) {
                liste = befunde->if_array();
                if (!liste) throw core::WertFehler(core::pfad_text(pfad) + ": 'befunde' muss eine JSON-Liste sein");
            }
        } else {
            liste = dokument.if_array();
            if (!liste)
                throw core::WertFehler(core::pfad_text(pfad) +
                                       ": eine Befunddatei ist eine JSON-Liste oder ein Objekt mit 'befunde'");
        }
        if (!liste) continue;
        for (const json::value& r : *liste) {
            const json::object* o = r.if_object();
            if (!o) throw core::WertFehler(core::pfad_text(pfad) + ": jeder Befund muss ein JSON-Objekt sein");
            rows.push_back(zeile(*o));
        }
    }
    return rows;
}

Importzeile zeile(const json::object& r) {
    Importzeile z;
    z.reserve(KURZ.size());
    for (const auto& [voll, kurz] : KURZ) {
        const json::value* v = r.if_contains(voll);
        if (!v || v->is_null()) v = &core::wert_oder_null(r, kurz);
        std::string text = voll == "ZELTA_Ampel" ? _ampel(*v) : _text(*v);
        z[voll] = core::kuerzen(text, _grenze(voll));
    }
    return z;
}

json::object koerper(const Importzeile& r) {
    json::object klasse;
    klasse["ZELTA_Titel"] = core::wert_oder_null(r, "ZELTA_Titel");
    json::object befund;
    for (const auto& [voll, kurz] : KURZ)
        if (voll != "ZELTA_Titel") befund[voll] = core::wert_oder_null(r, voll);
    json::object body;
    body[F_KLASSE] = std::move(klasse);
    body[F_BEFUND] = std::move(befund);
    return body;
}

Schluessel schluessel(const json::object& r) {
    auto teil = [&](std::string_view feld) { return core::klein(_text(core::wert_oder_null(r, feld))); };
    return {teil("ZELTA_AddOn"), teil("ZELTA_Objekt"), teil("ZELTA_Bereich"), teil("ZELTA_Begruendung")};
}

std::string addon_filter(const std::vector<std::string>& addons) {
    std::vector<std::string> namen = addons;
    std::sort(namen.begin(), namen.end());
    namen.erase(std::unique(namen.begin(), namen.end()), namen.end());
    if (namen.empty()) return "";
    std::vector<std::string> teile;
    for (const std::string& name : namen) teile.push_back(text_literal(name));
    return "ZELTA_AddOn IN (" + core::verbinden(teile, ", ") + ")";
}

std::set<Schluessel> vorhandene(Quelle& quelle, const std::vector<std::string>& addons) {
    FragmentOptionen optionen;
    optionen.where = addon_filter(addons);
    optionen.spalten = "ZELTA_AddOn, ZELTA_Objekt, ZELTA_Bereich, ZELTA_Begruendung";
    optionen.seitengroesse = 500;
    std::set<Schluessel> schluessel_menge;
    Fragmente folge = quelle.fragmente(std::string(F_BEFUND), optionen);
    while (std::optional<Zeile> z = folge.naechste()) schluessel_menge.insert(schluessel(*z));
    return schluessel_menge;
}

Ergebnis importieren(Quelle& quelle, const std::vector<Importzeile>& rows, bool schreiben,
                     const ImportFortschritt& fortschritt) {
    std::vector<std::string> addons;
    for (const Importzeile& r : rows) addons.push_back(_text(core::wert_oder_null(r, "ZELTA_AddOn")));
    std::set<Schluessel> bekannt = vorhandene(quelle, addons);

    Ergebnis ergebnis;
    ergebnis.gesamt = rows.size();
    ergebnis.geschrieben = schreiben;
    std::vector<const Importzeile*> neue;
    for (const Importzeile& r : rows) {
        if (bekannt.insert(schluessel(r)).second)
            neue.push_back(&r);
        else
            ++ergebnis.vorhanden;
    }
    ergebnis.neu = neue.size();
    if (!schreiben) return ergebnis;

    const std::string anzahl = std::to_string(neue.size());
    for (std::size_t nr = 1; nr <= neue.size(); ++nr) {
        const Importzeile& r = *neue[nr - 1];
        try {
            quelle.objekt_anlegen(std::string(CI), koerper(r));
            ++ergebnis.angelegt;
        } catch (const QuelleFehler& e) {
            ergebnis.fehler.push_back(_text(core::wert_oder_null(r, "ZELTA_AddOn")) + " / " + _text(core::wert_oder_null(r, "ZELTA_Titel")) + ": " +
                                      e.what());
            // Five failures before any success mean missing write rights or a missing data
            // model, not a bad row: every further call would fail the same way.
            if (ergebnis.fehler.size() >= 5 && ergebnis.angelegt == 0) {
                ergebnis.fehler.push_back("Abbruch nach 5 Fehlern ohne Erfolg.");
                break;
            }
        }
        if (nr % 50 == 0 && fortschritt) fortschritt(std::to_string(nr) + " / " + anzahl);
    }
    return ergebnis;
}

}  // namespace nimbo::importer
