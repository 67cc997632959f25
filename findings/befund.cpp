/*
 * Builds findings from JSON values, turns them into rows and stores lists of rows in files. Values
 * pass through befund_aus_werten, where ampel_setzen splits the rating into a colour and an
 * optional text; row then clips a copy and writes the seven fields. Reading and writing files
 * handle finished rows and do not clip them again.
 */
#include "findings/befund.h"

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"

namespace befunde {

// Stripping comes first, so padding does not count towards the limit and cannot cause a cut.
std::string zugeschnitten(std::string_view text, std::size_t grenze) {
    return core::kuerzen(core::strip(text), grenze);
}

Befund zugeschnitten(Befund b) {
    // The pointers must follow the order of FELDER, title before add-on, and not that of Befund's
    // members, or a text is cut to another field's limit. They point into the by-value parameter,
    // so the caller's finding is untouched.
    std::string* texte[] = {&b.titel, &b.addon, &b.objekt, &b.ampel_text, &b.bereich, &b.begruendung, &b.empfehlung};
    for (std::size_t i = 0; i < FELDER.size(); ++i) *texte[i] = zugeschnitten(*texte[i], FELDER[i].grenze);
    return b;
}

std::string_view ampel_wort(const Befund& b) {
    return b.ampel_text.empty() ? wort(b.ampel) : std::string_view(b.ampel_text);
}

void ampel_setzen(Befund& b, const json::value& ampel) {
    // Both parts are reset first: a text left from an earlier rating would otherwise hide the new
    // colour, since ampel_wort prefers ampel_text.
    b.ampel = Ampel::grau;
    b.ampel_text.clear();
    if (const auto* s = ampel.if_string())
        if (const std::optional<Ampel> farbe = ampel_aus_schluessel(*s)) {
            b.ampel = *farbe;
            return;
        }
    // A value of blanks would be stripped to an empty field; it means "no rating" as much as an
    // empty one does.
    if (!ampel.is_null()) b.ampel_text = core::strip(core::textform(ampel));
}

json::object row(const Befund& befund) {
    const Befund b = zugeschnitten(befund);
    // These views, also in FELDER order, point into the clipped copy `b`, which must outlive the
    // loop below that copies them into the row.
    const std::string_view werte[] = {b.titel, b.addon, b.objekt, ampel_wort(b), b.bereich, b.begruendung,
                                      b.empfehlung};
    json::object zeile;
    zeile.reserve(FELDER.size());
    for (std::size_t i = 0; i < FELDER.size(); ++i) zeile[FELDER[i].schluessel] = werte[i];
    return zeile;
}

namespace {

std::string feldtext(const json::value& wert) { return core::text_von(wert); }

}  // namespace

Befund befund_aus_werten(const json::value& addon, const json::value& titel, const json::value& objekt,
                         const json::value& ampel, const json::value& bereich, const json::value& begr,
                         const json::value& empf) {
    // All parameters have the same type, so swapped arguments would compile; the order is that of
    // Befund, with the add-on first.
    Befund b{feldtext(addon),   feldtext(titel), feldtext(objekt), Ampel::grau,
             feldtext(bereich), feldtext(begr),  feldtext(empf)};
    ampel_setzen(b, ampel);
    return b;
}

json::object row(const json::value& addon, const json::value& titel, const json::value& objekt,
                 const json::value& ampel, const json::value& bereich, const json::value& begr,
                 const json::value& empf) {
    return row(befund_aus_werten(addon, titel, objekt, ampel, bereich, begr, empf));
}

Befund befund_aus_eintrag(const json::value& addon, const json::object& eintrag) {
    auto w = [&](std::string_view schluessel) -> const json::value& {
        return core::wert_oder_null(eintrag, schluessel);
    };
    return befund_aus_werten(addon, w("titel"), w("objekt"), w("ampel"), w("bereich"), w("begruendung"),
                             w("empfehlung"));
}

json::object row_aus_eintrag(const json::value& addon, const json::object& eintrag) {
    return row(befund_aus_eintrag(addon, eintrag));
}

std::string befunde_text(const json::array& zeilen) {
    return core::json_text(zeilen, core::JsonForm::kompakt());
}

// The rows are written as given, so they must already come from row.
void befunde_schreiben(const std::filesystem::path& pfad, const json::array& zeilen) {
    core::json_schreiben(pfad, zeilen, core::JsonForm::kompakt());
}

json::array befunde_lesen(const std::filesystem::path& pfad) {
    json::value dokument = core::json_datei_lesen(pfad, core::GRENZE_ERGEBNISDATEI);
    auto* zeilen = dokument.if_array();
    if (zeilen == nullptr)
        throw core::WertFehler(core::pfad_text(pfad) + ": eine Befunddatei muss eine JSON-Liste sein");
    // Only the kind of each element is checked, not its keys; an empty list is accepted.
    for (const auto& z : *zeilen)
        if (!z.is_object())
            throw core::WertFehler(core::pfad_text(pfad) + ": jeder Befund muss ein JSON-Objekt sein");
    return std::move(*zeilen);
}

}  // namespace befunde
