/*
 * Finds the cloud notes below an output folder and turns each into one row. cloud_hinweise takes
 * the paths from hinweis_dateien, parses each file and passes it to hinweis_zeilen, which works
 * out which objects are notes and has zeile_von build their rows. ist_hinweisdatei answers for the
 * command line whether a target is such a file, using the same name table and search, so both
 * sides agree on what a note is.
 */
#include "findings/hinweise.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"
#include "findings/befund.h"
#include "findings/eintrag.h"

namespace befunde {

namespace {

// The order here is the order of reading within one sub-folder.
constexpr std::string_view HINWEIS_DATEIEN[] = {"cloud-hinweis.json", "tarvik-hinweis.json"};

std::string oder_leer(std::string text, const std::string& ersatz) {
    return text.empty() ? ersatz : text;
}

enum class Art { eingeschraenkt, nicht_pruefbar, information };

// nimbo writes art "eingeschraenkt" or "nicht_pruefbar"; other writers may only set the flag
// "eingeschraenkt". A note that says neither is a plain piece of information.
Art art_von(const json::object& hinweis) {
    // An art with another text is not an error; the flag decides then. A flag that is present but
    // false means nicht_pruefbar, not information.
    const std::string art = text(hinweis, "art");
    if (art == "eingeschraenkt") return Art::eingeschraenkt;
    if (art == "nicht_pruefbar") return Art::nicht_pruefbar;
    const json::value& flag = wert(hinweis, "eingeschraenkt");
    if (!flag.is_null()) return wahr(hinweis, "eingeschraenkt") ? Art::eingeschraenkt : Art::nicht_pruefbar;
    return Art::information;
}

json::object zeile_von(const json::object& hinweis, const std::string& addon_standard) {
    // The name comes from "addon", else "kuerzel", else the caller's default; an empty text counts
    // as missing.
    const std::string addon = oder_leer(text(hinweis, "addon"), oder_leer(text(hinweis, "kuerzel"), addon_standard));
    const std::string bereich = text(hinweis, "bereich");
    std::string aussage = text(hinweis, "text");
    if (aussage.empty()) aussage = text(hinweis, "hinweis");
    // Only a note with neither member fails. One whose "text" is present but empty passes and has
    // an empty statement.
    if (aussage.empty() && wert(hinweis, "text").is_null() && wert(hinweis, "hinweis").is_null())
        throw core::SchluesselFehlt("text");

    // "hinweise" lists details (texts) in nimbo's record; a list of records is handled above.
    std::vector<std::string> einzelheiten;
    const json::value& h = wert(hinweis, "hinweise");
    if (const auto* liste = h.if_array()) {
        // Objects and nulls in a mixed list are passed over, so only plain values become details.
        for (const auto& e : *liste)
            if (!e.is_object() && !e.is_null()) {
                std::string t = core::strip(core::textform(e));
                if (!t.empty()) einzelheiten.push_back(std::move(t));
            }
    }
    std::string begr = aussage;
    if (!einzelheiten.empty()) begr += " · " + core::verbinden(einzelheiten, "; ");

    const Art art = art_von(hinweis);
    const std::string gegenstand = bereich.empty() ? addon : bereich;
    // Information shares the "eingeschränkt" title; only its recommendation tells it apart.
    const std::string titel = gegenstand + (art == Art::nicht_pruefbar ? ": in der Cloud nicht prüfbar"
                                                                       : ": in der Cloud eingeschränkt");
    const char* empf = art == Art::eingeschraenkt   ? "Nur Information - Ergebnisse kritisch pruefen"
                       : art == Art::nicht_pruefbar ? "On-Prem mit SQL-Zugriff prüfbar"
                                                    : "Nur Information (Cloud ohne SQL)";
    // Orsa with the area SSRS-Reports gives "Orsa / SSRS-Reports"; without an area just "Orsa".
    const std::string objekt = bereich.empty() ? addon : addon + " / " + bereich;
    return row(Befund{addon, titel, objekt, Ampel::grau, "Cloud-Modus", begr, empf});
}

}  // namespace

json::array hinweis_zeilen(const json::value& dokument, const std::string& addon_standard) {
    // Pointers into dokument, not copies; they are used up before the function returns.
    std::vector<const json::object*> hinweise;
    auto aufnehmen = [&](const json::value& v) {
        hinweise.push_back(&als_objekt(v, "Cloud-Hinweis"));
    };
    if (const auto* liste = dokument.if_array()) {
        for (const auto& v : *liste) aufnehmen(v);
    } else {
        const json::object& obj = als_objekt(dokument, "Cloud-Hinweis");
        const json::value& innen = wert(obj, "hinweise");
        const auto* innere = innen.if_array();
        // all_of is true for an empty list, hence the separate test: {"hinweise": []} is taken as
        // one note, not as a container.
        bool sind_datensaetze = innere != nullptr && !innere->empty() &&
                                std::all_of(innere->begin(), innere->end(),
                                            [](const json::value& v) { return v.is_object(); });
        // A container of note records carries no text of its own; a record's "hinweise" are
        // its detail texts.
        if (sind_datensaetze && wert(obj, "text").is_null() && wert(obj, "hinweis").is_null()) {
            for (const auto& v : *innere) aufnehmen(v);
        } else {
            hinweise.push_back(&obj);
        }
    }
    json::array zeilen;
    for (const json::object* h : hinweise) zeilen.push_back(zeile_von(*h, addon_standard));
    return zeilen;
}

std::vector<std::filesystem::path> hinweis_dateien(const std::filesystem::path& ordner) {
    std::vector<std::filesystem::path> unterordner;
    std::error_code fehler;
    // With the error code, a folder that is missing or cannot be opened ends the loop at once and
    // gives an empty list instead of an exception.
    for (std::filesystem::directory_iterator it(ordner, fehler), ende; !fehler && it != ende;
         it.increment(fehler))
        if (it->is_directory()) unterordner.push_back(it->path());
    // The file system lists entries in no fixed order; sorting keeps the rows the same from run to
    // run.
    std::sort(unterordner.begin(), unterordner.end());

    std::vector<std::filesystem::path> dateien;
    for (const auto& u : unterordner)
        for (std::string_view name : HINWEIS_DATEIEN)
            if (core::vorhanden(u / name)) dateien.push_back(u / name);
    return dateien;
}

bool ist_hinweisdatei(const std::filesystem::path& ordner, const std::filesystem::path& datei) {
    const std::filesystem::path pfad = core::absoluter_pfad(datei), unterordner = pfad.parent_path();
    // Goes by name and place, so it also covers a note not yet written: for the folder "out",
    // out/orsa/cloud-hinweis.json matches, out/cloud-hinweis.json does not, as its grandparent is
    // not "out".
    for (std::string_view hinweis : HINWEIS_DATEIEN)
        if (core::gleiche_datei(pfad, unterordner / hinweis) && core::gleiche_datei(unterordner.parent_path(), ordner))
            return true;
    // Catches a path with another name or place that leads to an existing note, such as a link.
    for (const std::filesystem::path& hinweis : hinweis_dateien(ordner))
        if (core::gleiche_datei(datei, hinweis)) return true;
    return false;
}

json::array cloud_hinweise(const std::filesystem::path& ordner) {
    json::array zeilen;
    for (const std::filesystem::path& datei : hinweis_dateien(ordner)) {
        const json::value dokument = core::json_datei_lesen(datei, core::GRENZE_ERGEBNISDATEI);
        // The sub-folder's name is the default add-on: a note in "orsa" that names none belongs to
        // "orsa".
        for (auto& z : hinweis_zeilen(dokument, core::pfad_text(datei.parent_path().filename()))) zeilen.push_back(std::move(z));
    }
    return zeilen;
}

}  // namespace befunde
