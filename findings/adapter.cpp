/*
 * Converts the parsed result files of several add-ons into findings rows. Each adapter fetches its
 * list of entries, requires every entry it visits to be an object and composes texts from the
 * members. Most hand these to zeile, which builds a Befund, lets ampel_setzen read the rating and
 * has row clip and write the fields; the two general adapters go through befund_aus_eintrag or
 * befund_aus_werten instead. Defaults come from oder, and fakten leaves out absent facts. Entries
 * are referenced inside the document, not copied, so it must stay alive and unchanged while an
 * adapter runs.
 */
#include "findings/adapter.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "core/zahlen.h"
#include "findings/befund.h"
#include "findings/eintrag.h"

namespace befunde {

namespace {

constexpr std::string_view KEINE_MASSNAHME = "Keine Maßnahme nötig";
constexpr std::string_view NUR_INFORMATION = "Nur Information";

// Searches the table from the front and falls back to the key itself: "layout" gives "Layout",
// "foo" stays "foo". In the second case the result is a view of the caller's own text, so it must
// be copied before that text goes; both callers make a std::string of it at once.
template <std::size_t N>
std::string_view nachschlagen(const std::array<std::pair<std::string_view, std::string_view>, N>& tabelle,
                              std::string_view schluessel) {
    for (const auto& [s, w] : tabelle)
        if (s == schluessel) return w;
    return schluessel;
}

std::string wo(std::string_view addon, std::string_view was) {
    return std::string(addon) + ": " + std::string(was);
}

const json::object& dokument(const json::value& daten, std::string_view addon) {
    return als_objekt(daten, wo(addon, "Ergebnisdatei"));
}

// The entries of a file that is either the list itself or an object holding it under `schluessel`.
const json::array& eintraege_von(const json::value& daten, std::string_view schluessel, std::string_view addon) {
    // The bare list is tried first; anything else has to be an object that holds the list. Either
    // way the result is a reference into `daten`.
    if (const json::array* liste = daten.if_array()) return *liste;
    return pflicht_liste(dokument(daten, addon), schluessel, addon);
}

// Texts in first-seen order without repeats: several findings of one object often carry the
// same recommendation, which should appear once.
std::vector<std::string> ohne_wiederholung(const std::vector<std::string>& texte) {
    std::vector<std::string> ergebnis;
    // Empty texts are dropped too: {"A", "", "B", "A"} gives {"A", "B"}. If nothing is left, the
    // joined text is empty and the callers' oder puts KEINE_MASSNAHME in its place.
    for (const auto& t : texte)
        if (!t.empty() && std::find(ergebnis.begin(), ergebnis.end(), t) == ergebnis.end())
            ergebnis.push_back(t);
    return ergebnis;
}

// Returns a string of its own, so a temporary may be passed as `ersatz`. Calls can be nested for a
// chain of fallbacks, as halvik_adapter does for its label. A text of blanks is not empty and is
// kept.
std::string oder(std::string text, std::string_view ersatz) {
    return text.empty() ? std::string(ersatz) : text;
}

// Joins the facts that are there, so an absent one leaves no stray separator: {"A", "", "B"} gives
// "A · B". Callers can therefore pass an empty string for a fact they do not have.
std::string fakten(const std::vector<std::string>& teile) {
    std::vector<std::string> da;
    for (const auto& t : teile)
        if (!t.empty()) da.push_back(t);
    return core::verbinden(da, " · ");
}

// The row of one finding; `ampel` is the add-on's own rating value or ampel_wert of a colour.
json::object zeile(std::string_view addon, std::string titel, std::string objekt, const json::value& ampel,
                   std::string bereich, std::string begr, std::string empf) {
    // The order is that of Befund's members, add-on first, unlike FELDER, which begins with the
    // title. Ampel::grau just fills the place until ampel_setzen sets the colour and ampel_text
    // from the rating.
    Befund b{std::string(addon), std::move(titel), std::move(objekt), Ampel::grau,
             std::move(bereich), std::move(begr), std::move(empf)};
    ampel_setzen(b, ampel);
    return row(b);
}

// The rating of an object with several findings is its worst finding; a text that is no colour
// key ranks below green.
int rang_von(std::string_view ampel) {
    // Red gives 0, yellow 1, grey 2, green 3, and any other text, the empty one included, 4. A
    // search for the smallest rank can therefore start from an empty text, and any colour key
    // replaces it.
    const std::optional<Ampel> farbe = ampel_aus_schluessel(ampel);
    return farbe ? rang(*farbe) : rang(Ampel::gruen) + 1;
}

}  // namespace

json::array liste_adapter(const json::value& daten, std::string_view addon) {
    const json::array& eintraege = eintraege_von(daten, "befunde", addon);
    json::array zeilen;
    // All rows get the add-on name passed in; a name inside the entry is not read. A missing short
    // key counts as null, which gives an empty field or, for the rating, grey.
    for (const auto& e : eintraege)
        zeilen.push_back(row(befund_aus_eintrag(json::value(addon), als_objekt(e, wo(addon, "Befund")))));
    return zeilen;
}

json::array durchreich_adapter(const json::value& daten, std::string_view addon) {
    const json::array& eintraege = eintraege_von(daten, "befunde", addon);
    json::array zeilen;
    for (const auto& e : eintraege) {
        const json::object& z = als_objekt(e, wo(addon, "Befund"));
        // A finished row holds the word "Rot", not the key "red". ampel_setzen finds no key in it,
        // so it keeps the word as ampel_text, and row writes "Rot" again unchanged. `addon` serves
        // just the error texts here.
        zeilen.push_back(row(befund_aus_werten(wert(z, "ZELTA_AddOn"), wert(z, "ZELTA_Titel"), wert(z, "ZELTA_Objekt"),
                                               wert(z, "ZELTA_Ampel"), wert(z, "ZELTA_Bereich"),
                                               wert(z, "ZELTA_Begruendung"), wert(z, "ZELTA_Empfehlung"))));
    }
    return zeilen;
}

json::array orsa_adapter(const json::value& daten, std::string_view addon) {
    const json::object& doc = dokument(daten, addon);
    const json::array& artefakte = pflicht_liste(doc, "artifacts", addon);
    // Groups the findings by the artifact they belong to, so that each artifact needs one lookup
    // instead of a pass over all findings. The map holds pointers to the findings, not copies, and
    // keeps those of one artifact in file order.
    std::map<std::string, std::vector<const json::object*>> nach_artefakt;
    for (const auto& f : liste(doc, "findings", addon)) {
        const json::object& befund = als_objekt(f, wo(addon, "Eintrag von 'findings'"));
        nach_artefakt[pflicht_text(befund, "artifact_id")].push_back(&befund);
    }

    json::array zeilen;
    for (const auto& a : artefakte) {
        const json::object& art = als_objekt(a, wo(addon, "Eintrag von 'artifacts'"));
        const std::string id = pflicht_text(art, "id");
        const std::string typ = text(art, "type");
        const std::string name = oder(text(art, "name"), id);
        const std::string label = typ.empty() ? "Artefakt" : std::string(nachschlagen(ORSA_TYPES, typ));
        // operator[] adds an empty group for an artifact without findings, so the code below needs
        // no special case: the loop does nothing and the reason becomes "Kein Befund".
        const auto& befunde = nach_artefakt[id];

        std::vector<std::string> regeln, empfehlungen;
        double aufwand = 0;
        for (const json::object* b : befunde) {
            // Rules are listed once per finding, repeats included, to match the count in the
            // title; the recommendations lose their repeats later. strip removes the blank that
            // stays over when the rule's id or title is empty.
            regeln.push_back(core::strip(text(*b, "rule_id") + " " + text(*b, "rule_title")));
            aufwand += zahl(*b, "effort_pd", addon);
            empfehlungen.push_back(text(*b, "recommendation"));
        }
        std::string begr = befunde.empty() ? "Kein Befund" : core::verbinden(regeln, "; ");
        // The effort is the sum over the findings, for example 1.5 + 0.25 = 1.75. It is also
        // written for an artifact without findings, where the sum is 0.
        begr += " · Aufwand " + core::komma_text(aufwand, 2) + " PT";
        const json::value& ampel = wert(art, "severity");

        // The artifact's own severity decides the colour. When it is null the row is grey,
        // whatever the severities of its findings are; contrast halvik_adapter, which falls back
        // to the worst finding.
        zeilen.push_back(zeile(addon, name + ": " + anzahl_befunde(befunde.size()), label + " / " + name,
                               ampel.is_null() ? ampel_wert(Ampel::grau) : ampel,
                               typ == "ssrs_report" ? "SSRS-Reports" : "Layouts & Dialoge", begr,
                               oder(core::verbinden(ohne_wiederholung(empfehlungen), "; "),
                                    KEINE_MASSNAHME)));
    }
    return zeilen;
}

json::array kelmar_adapter(const json::value& daten, std::string_view addon) {
    const json::object& doc = dokument(daten, addon);
    json::array zeilen;
    for (const auto& o : pflicht_liste(doc, "objekte", addon)) {
        const json::object& obj = als_objekt(o, wo(addon, "Eintrag von 'objekte'"));
        const std::string klasse = pflicht_text(obj, "klasse");
        const std::string name = oder(text(obj, "anzeigename"), klasse);
        const std::string bezug = text(obj, "personenbezug");
        // Grey and "unbekannt" are the starting values and stay for any text other than the three
        // tested below. "moeglich" changes just the label and leaves the colour grey.
        Ampel ampel = Ampel::grau;
        std::string label_standard = "Personenbezug unbekannt";
        if (bezug == "direkt") ampel = Ampel::gelb, label_standard = "direkter Personenbezug";
        if (bezug == "moeglich") label_standard = "möglicher Personenbezug";
        if (bezug == "nein") ampel = Ampel::gruen, label_standard = "kein Personenbezug";
        // A label from the file replaces the wording but not the colour, which depends on
        // `personenbezug` alone.
        const std::string label = oder(text(obj, "personenbezug_label"), label_standard);

        std::string datensaetze;
        // Tests for null, not for zero: a data class with 0 records still shows its count, while
        // an unknown count leaves the text empty and fakten drops it.
        if (!wert(obj, "zeilen").is_null())
            datensaetze = zahl_text_kurz(zahl(obj, "zeilen", addon)) + " Datensätze";
        const std::vector<std::string> fragen = texte(obj, "checkliste");
        // A long checklist is cut by row to the 100 code points of ZELTA_Empfehlung. "Checkliste:
        // " takes 12 of them and the closing "…" one, which leaves 87 for the questions.
        const std::string empf = fragen.empty() ? "Siehe Checkliste (allgemeine Fragen)"
                                                : "Checkliste: " + core::verbinden(fragen, ", ");

        zeilen.push_back(zeile(addon, name + ": " + label, name + " (" + klasse + ")",
                               ampel_wert(ampel), oder(text(obj, "bereich"), "Datenverzeichnis"),
                               fakten({label, datensaetze}), empf));
    }
    return zeilen;
}

json::array nivora_adapter(const json::value& daten, std::string_view addon) {
    const json::object& doc = dokument(daten, addon);
    json::array zeilen;
    for (const auto& a : pflicht_liste(doc, "articles", addon)) {
        const json::object& art = als_objekt(a, wo(addon, "Eintrag von 'articles'"));
        const std::string id = pflicht_text(art, "article_id");
        const std::string betreff = oder(text(art, "subject"), "Artikel " + id);
        const std::vector<std::string> gruende = texte(art, "reasons");
        // The number of findings in the title is the number of reasons. The severity goes to
        // ampel_setzen as read: null gives grey, and a text that is no colour key appears in the
        // row as it is.
        zeilen.push_back(zeile(addon, betreff + ": " + anzahl_befunde(gruende.size()),
                               "Wissensartikel / " + id, wert(art, "severity"), "Wissensartikel",
                               oder(core::verbinden(gruende, "; "), "Kein Befund"),
                               oder(gross_anfang(text(art, "action")), KEINE_MASSNAHME)));
    }
    return zeilen;
}

json::array pandrix_adapter(const json::value& daten, std::string_view addon) {
    const json::array& eintraege = eintraege_von(daten, "audit", addon);
    json::array zeilen;
    for (const auto& e : eintraege) {
        const json::object& ein = als_objekt(e, wo(addon, "Eintrag von 'audit'"));
        const std::string regel = pflicht_text(ein, "rule");
        const std::string titel = text(ein, "title");
        const std::string person = oder(text(ein, "person"), "unbekannte Person");
        const std::vector<std::string> seiten = texte(ein, "sides");
        // Without a title the rule stands in for it in the row's title, and strip reduces the
        // first fact to the rule alone. With rule "R7", title "X" and sides "a" and "b" the reason
        // reads "R7 X · a + b".
        zeilen.push_back(zeile(addon, person + ": " + oder(titel, regel), "Person / " + person,
                               wert(ein, "sev"), oder(text(ein, "g"), "Funktionstrennung"),
                               fakten({core::strip(regel + " " + titel), core::verbinden(seiten, " + ")}),
                               oder(text(ein, "rec"), "Funktionstrennung prüfen")));
    }
    return zeilen;
}

json::array solvane_adapter(const json::value& daten, std::string_view addon) {
    const json::object* doc = daten.if_object();
    // Either member is enough to accept the format. That is why the loop below asks for "devices"
    // with liste and not with pflicht_liste: a document with just "excluded" passes this check.
    if (doc == nullptr || (!doc->contains("devices") && !doc->contains("excluded")))
        throw core::WertFehler(
            "ergebnis.json stammt von einer aelteren Solvane-Version - bitte solvane analyze neu "
            "laufen lassen.");
    json::array zeilen;
    for (const auto& g : liste(*doc, "devices", addon)) {
        const json::object& geraet = als_objekt(g, wo(addon, "Eintrag von 'devices'"));
        const std::string modell = oder(text(geraet, "model"), "Unbekanntes Modell");
        const std::string kategorie = oder(text(geraet, "category_label"), "Gerät");
        // The retired flag wins over the state: a device with state "ok" and the flag set is shown
        // as "Ausgemustert" in grey.
        const std::string zustand = wahr(geraet, "retired") ? "retired" : text(geraet, "state");
        std::string bereich = oder(zustand, "Sonstige");
        Ampel ampel = Ampel::grau;
        // A state missing from the table keeps the values set above: "broken" becomes the area
        // "broken" in grey, and an empty state becomes "Sonstige". The area found here is used in
        // the title, the area field and the reason.
        for (const auto& z : SOLVANE_STATE)
            if (z.zustand == zustand) bereich = z.bereich, ampel = z.ampel;

        std::string begr = core::komma_text(zahl(geraet, "total_kg", addon), 1) + " kg CO2e/Jahr";
        if (!wert(geraet, "age_years").is_null())
            begr += " · Alter " + zahl_text_kurz(zahl(geraet, "age_years", addon)) + " J.";
        begr += " · " + bereich;

        std::vector<std::string> massnahmen;
        // These codes are separate from the states, though "replace" occurs in both tables: as a
        // state it reads "Austausch fällig", as a code "Durch effizienteres Gerät ersetzen".
        for (const auto& code : texte(geraet, "recommendations"))
            massnahmen.emplace_back(nachschlagen(SOLVANE_CODES, code));
        zeilen.push_back(zeile(addon, modell + ": " + bereich, kategorie + " / " + modell,
                               ampel_wert(ampel), bereich, begr,
                               oder(core::verbinden(ohne_wiederholung(massnahmen), "; "),
                                    KEINE_MASSNAHME)));
    }
    return zeilen;
}

namespace {

// Deletions of object types outside the configured snapshot, known only from Matrix42's log.
void weitere_loeschungen(const json::array& liste_, std::string_view addon, json::array& zeilen) {
    // Appends to the caller's rows, so the position of the call decides where these rows stand.
    // Their colour is fixed to grey and does not depend on the count.
    for (const auto& s : liste_) {
        const json::object& sonst = als_objekt(s, wo(addon, "Eintrag von 'sonstige_loeschungen'"));
        const std::string typ = pflicht_text(sonst, "typ");
        const std::string anzahl = zahl_text_kurz(zahl(sonst, "anzahl", addon));
        zeilen.push_back(zeile(addon, "Weitere Löschungen: " + typ, "Matrix42-Protokoll / " + typ,
                               ampel_wert(Ampel::grau), "Matrix42-Protokoll",
                               anzahl + " gelöschte Objekte vom Typ " + typ +
                                   " laut Matrix42-Protokoll (nicht im Schnappschuss konfiguriert)",
                               "Typ bei Bedarf in den Schnappschuss aufnehmen"));
    }
}

}  // namespace

json::array quendra_adapter(const json::value& daten, std::string_view addon) {
    const json::object& doc = dokument(daten, addon);
    json::array zeilen;
    for (const auto& e : pflicht_liste(doc, "eintraege", addon)) {
        const json::object& ein = als_objekt(e, wo(addon, "Eintrag von 'eintraege'"));
        const std::string name = pflicht_text(ein, "bereich_name");
        const double treffer = zahl(ein, "treffer", addon);
        const std::string zeitraum = text(ein, "zeitraum");

        // Both variants end in a blank for the period to follow; strip removes it when the period
        // is empty.
        std::string geloescht = treffer > 0 ? zahl_text_kurz(treffer) + " gelöschte Objekte "
                                            : std::string("Keine gelöschten Objekte ");
        geloescht = core::strip(geloescht + zeitraum);
        std::string schnappschuss;
        if (!wert(ein, "gelesen").is_null()) {
            schnappschuss = zahl_text_kurz(zahl(ein, "gelesen", addon)) + " Objekte im Schnappschuss";
            // The basis only explains the number read, so it is left out when that number is
            // absent.
            if (const std::string basis = text(ein, "basis"); !basis.empty())
                schnappschuss += " (" + basis + ")";
        }
        std::string nachher;
        if (!wert(ein, "nachher").is_null())
            nachher = "nachher " + zahl_text_kurz(zahl(ein, "nachher", addon)) + " Objekte";

        const json::value& schwere_ = wert(ein, "severity");
        // A severity in the file wins even when it does not match the hits; otherwise hits give
        // yellow and none give green. Title, reason and recommendation follow the hits alone, so
        // with 0 hits a recommendation from the file is ignored in favour of NUR_INFORMATION.
        const json::value ampel = !schwere_.is_null() ? schwere_
                                  : treffer > 0       ? ampel_wert(Ampel::gelb)
                                                      : ampel_wert(Ampel::gruen);
        zeilen.push_back(zeile(addon,
                               treffer > 0 ? name + ": " + zahl_text_kurz(treffer) + " gelöschte Objekte"
                                           : name + ": keine Löschungen",
                               "Bereich " + name, ampel, "Löschungen",
                               fakten({geloescht, schnappschuss, nachher}),
                               treffer > 0 ? oder(text(ein, "empfehlung"),
                                                  "Löschungen mit den Verantwortlichen klären")
                                           : std::string(NUR_INFORMATION)));
        // The further deletions of an entry follow its own row directly; those of the whole
        // document come last.
        weitere_loeschungen(liste(ein, "sonstige_loeschungen", addon), addon, zeilen);
    }
    weitere_loeschungen(liste(doc, "sonstige_loeschungen", addon), addon, zeilen);
    return zeilen;
}

json::array halvik_adapter(const json::value& daten, std::string_view addon) {
    const json::object& doc = dokument(daten, addon);
    json::array zeilen;
    for (const auto& o : pflicht_liste(doc, "objects", addon)) {
        const json::object& obj = als_objekt(o, wo(addon, "Eintrag von 'objects'"));
        // Skipped before the mandatory workflow is read, so an excluded object may lack it without
        // failing the whole file.
        if (wahr(obj, "excluded")) continue;
        const std::string workflow = pflicht_text(obj, "workflow");
        const std::string art = text(obj, "kind");
        const std::string label = oder(text(obj, "type_label"), oder(art, "Workflow"));

        std::vector<std::string> befunde, empfehlungen;
        std::string schlimmste;
        for (const auto& f : liste(obj, "findings", addon)) {
            const json::object& b = als_objekt(f, wo(addon, "Eintrag von 'findings'"));
            const std::string regel = text(b, "rule");
            const std::string was = oder(text(b, "title"), text(b, "text"));
            // When one part is empty, the plain concatenation is just the other part, without a
            // stray colon; "H1" and "Timeout" give "H1: Timeout".
            befunde.push_back(regel.empty() || was.empty() ? regel + was : regel + ": " + was);
            empfehlungen.push_back(text(b, "recommendation"));
            const std::string s = text(b, "severity");
            // With severities "yellow", "blue", "red" the ranks are 1, 4, 0: `schlimmste` becomes
            // "yellow", stays so, then becomes "red". A text that is no colour key has rank 4, the
            // same as the empty start, and is never taken.
            if (rang_von(s) < rang_von(schlimmste)) schlimmste = s;
        }
        const std::vector<std::string> signale = texte(obj, "signals");

        // A copy, because a null rating is replaced below: by the worst finding's colour, by green
        // when there are no findings, or by yellow when there are findings but none has a colour
        // key. The signals appear in the reason and do not affect the colour.
        json::value ampel = wert(obj, "severity");
        if (ampel.is_null())
            ampel = !schlimmste.empty() ? json::value(schlimmste)
                    : befunde.empty()   ? ampel_wert(Ampel::gruen)
                                        : ampel_wert(Ampel::gelb);
        const std::string kopf = art.empty() ? workflow : workflow + " [" + art + "]";
        zeilen.push_back(zeile(addon, kopf + ": " + anzahl_befunde(befunde.size()), label + " / " + workflow,
                               ampel, label,
                               fakten({oder(core::verbinden(befunde, "; "), "Kein Befund"),
                                       signale.empty() ? "" : "Signale: " + core::verbinden(signale, ", ")}),
                               oder(core::verbinden(ohne_wiederholung(empfehlungen), "; "),
                                    KEINE_MASSNAHME)));
    }
    return zeilen;
}

}  // namespace befunde
