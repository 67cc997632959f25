#include "findings/befund.h"

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"

namespace befunde {

std::string ampel_wort(const json::value& ampel) {
    if (const auto* s = ampel.if_string())
        if (const std::optional<Ampel> farbe = ampel_aus_schluessel(*s)) return std::string(wort(*farbe));
    const std::string grau(wort(Ampel::grau));
    if (ampel.is_null()) return grau;
    // A value of blanks would be stripped to an empty field later; it means "no rating" as
    // much as an empty one does.
    std::string text = core::strip(core::textform(ampel));
    return text.empty() ? grau : text;
}

json::object row(const json::value& addon, const json::value& titel, const json::value& objekt,
                 const json::value& ampel, const json::value& bereich, const json::value& begr,
                 const json::value& empf) {
    const json::value ampel_text(ampel_wort(ampel));
    const json::value* werte[] = {&titel, &addon, &objekt, &ampel_text, &bereich, &begr, &empf};
    json::object zeile;
    zeile.reserve(FELDER.size());
    for (std::size_t i = 0; i < FELDER.size(); ++i) {
        const json::value& wert = *werte[i];
        std::string text = core::strip(core::text_von(wert));
        zeile[FELDER[i].schluessel] = core::kuerzen(text, FELDER[i].grenze);
    }
    return zeile;
}

json::object row_aus_eintrag(const json::value& addon, const json::object& eintrag) {
    auto w = [&](std::string_view schluessel) -> const json::value& {
        return core::wert_oder_null(eintrag, schluessel);
    };
    return row(addon, w("titel"), w("objekt"), w("ampel"), w("bereich"), w("begruendung"),
               w("empfehlung"));
}

std::string befunde_text(const json::array& zeilen) {
    return core::json_text(zeilen, core::JsonForm::kompakt());
}

void befunde_schreiben(const std::filesystem::path& pfad, const json::array& zeilen) {
    core::json_schreiben(pfad, zeilen, core::JsonForm::kompakt());
}

json::array befunde_lesen(const std::filesystem::path& pfad) {
    json::value dokument = core::json_datei_lesen(pfad, core::GRENZE_ERGEBNISDATEI);
    auto* zeilen = dokument.if_array();
    if (zeilen == nullptr)
        throw core::WertFehler(core::pfad_text(pfad) + ": eine Befunddatei muss eine JSON-Liste sein");
    for (const auto& z : *zeilen)
        if (!z.is_object())
            throw core::WertFehler(core::pfad_text(pfad) + ": jeder Befund muss ein JSON-Objekt sein");
    return std::move(*zeilen);
}

}  // namespace befunde
