#include "nimbo/import/importer.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/parallel.h"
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

namespace {

// The error text of a row that could not be created, nothing when it was created.
std::optional<std::string> anlegen(Quelle& quelle, const Importzeile& r) {
    try {
        quelle.objekt_anlegen(std::string(CI), koerper(r));
        return std::nullopt;
    } catch (const QuelleFehler& e) {
        return _text(core::wert_oder_null(r, "ZELTA_AddOn")) + " / " + _text(core::wert_oder_null(r, "ZELTA_Titel")) +
               ": " + e.what();
    }
}

// Creates rows `von` (from 0) to the end on side sources of `quelle`, `gleichzeitig` at once,
// and records them as the loop one after the other does: errors in row order, progress in
// order as the rows before it are done. False when the source has no side sources (nothing
// sent then). The first failure that is no QuelleFehler, in row order, travels up once all
// are done.
bool nebeneinander_anlegen(Quelle& quelle, const std::vector<const Importzeile*>& neue, std::size_t von,
                           std::size_t gleichzeitig, Ergebnis& ergebnis, const std::function<void(std::size_t)>& melden) {
    std::mutex sperre;
    std::vector<std::unique_ptr<Quelle>> leser;
    for (std::size_t i = 0; i < gleichzeitig; ++i) {
        std::unique_ptr<Quelle> neben = quelle.nebenquelle([&sperre, &quelle](const std::string& zeile) {
            std::lock_guard<std::mutex> l(sperre);
            quelle.protokollieren(zeile);
        });
        if (!neben) return false;
        leser.push_back(std::move(neben));
    }
    const std::size_t anzahl = neue.size() - von;
    std::vector<std::optional<std::string>> fehler(anzahl);
    std::vector<std::exception_ptr> ausnahmen(anzahl);
    std::vector<bool> fertig(anzahl, false);
    std::size_t vorne = 0;
    core::bloecke_verteilen(anzahl, leser.size(), [&](std::size_t i, std::size_t arbeiter) {
        std::optional<std::string> f;
        std::exception_ptr a;
        try {
            f = anlegen(*leser[arbeiter], *neue[von + i]);
        } catch (...) {
            a = std::current_exception();
        }
        std::lock_guard<std::mutex> l(sperre);
        fehler[i] = std::move(f);
        ausnahmen[i] = a;
        fertig[i] = true;
        for (; vorne < anzahl && fertig[vorne]; ++vorne)
            if (!ausnahmen[vorne]) melden(von + vorne + 1);
    });
    for (std::size_t i = 0; i < anzahl; ++i) {
        if (ausnahmen[i]) std::rethrow_exception(ausnahmen[i]);
        if (fehler[i])
            ergebnis.fehler.push_back(std::move(*fehler[i]));
        else
            ++ergebnis.angelegt;
    }
    return true;
}

}  // namespace

Ergebnis importieren(Quelle& quelle, const std::vector<Importzeile>& rows, bool schreiben,
                     const ImportFortschritt& fortschritt, std::size_t gleichzeitig) {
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
    const auto melden = [&](std::size_t nr) {
        if (nr % 50 == 0 && fortschritt) fortschritt(std::to_string(nr) + " / " + anzahl);
    };
    // One after the other until the first object is created: five failures before any success
    // mean missing write rights or a missing data model, not a bad row, and every further call
    // would fail the same way. After a success that rule is out of play, so the rest may be
    // sent side by side.
    bool nebeneinander_versucht = false;
    for (std::size_t nr = 1; nr <= neue.size(); ++nr) {
        if (ergebnis.angelegt > 0 && gleichzeitig > 1 && !nebeneinander_versucht) {
            nebeneinander_versucht = true;
            if (nebeneinander_anlegen(quelle, neue, nr - 1, gleichzeitig, ergebnis, melden)) return ergebnis;
        }
        if (std::optional<std::string> fehler = anlegen(quelle, *neue[nr - 1])) {
            ergebnis.fehler.push_back(std::move(*fehler));
            if (ergebnis.fehler.size() >= 5 && ergebnis.angelegt == 0) {
                ergebnis.fehler.push_back("Abbruch nach 5 Fehlern ohne Erfolg.");
                break;
            }
        } else {
            ++ergebnis.angelegt;
        }
        melden(nr);
    }
    return ergebnis;
}

}  // namespace nimbo::importer
