// The findings rows and the writers of the report files; results.json and the ticket table are
// written ticket by ticket, in blocks made on all threads.
#include "sla/bericht/report.h"

#include <algorithm>
#include <functional>

#include "core/csv.h"
#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/parallel.h"
#include "core/threadzahl.h"
#include "findings/befund.h"
#include "sla/bericht/report_form.h"

namespace sla {

namespace json = boost::json;
using namespace report_form;

namespace {

constexpr auto& wert = core::wert_oder_null;

Ampel ampel_von(const json::value& ampel) {
    const std::optional<Ampel> a =
        ampel.is_string() ? befunde::ampel_aus_schluessel(ampel.get_string()) : std::nullopt;
    return a.value_or(Ampel::grau);
}

json::array zelta_rows(const Result& ergebnis) {
    json::array zeilen;
    zeilen.reserve(ergebnis.befunde.size());
    for (const Befund& b : ergebnis.befunde) zeilen.push_back(zelta_row(b));
    return zeilen;
}

// Tickets per block of text made on one thread.
constexpr std::size_t TEXT_BLOCK = 1024;

// The tickets' texts in blocks: `block(anfang, ende, text)` makes the text of tickets
// [anfang, ende) and `weiter` takes the blocks in ticket order. With more than one thread the
// calling thread hands the blocks on while the others make the following ones, at most a window
// of blocks ahead of it, so the whole text is never held at once and the file is written while
// the texts are made. A failure is that of the earliest block that failed, raised after the
// blocks before it went on.
void in_bloecken(std::size_t anzahl, std::size_t threads,
                 const std::function<void(std::size_t, std::size_t, std::string&)>& block,
                 const std::function<void(std::string&, std::size_t)>& weiter) {
    const std::size_t bloecke = (anzahl + TEXT_BLOCK - 1) / TEXT_BLOCK;
    const auto umfang = [&](std::size_t b) { return std::min(anzahl, (b + 1) * TEXT_BLOCK) - b * TEXT_BLOCK; };
    // The calling thread only hands on while the others make the blocks, up to two more blocks
    // ahead than there are makers, so a maker rarely waits while a block is being handed on.
    const std::size_t erzeuger = threads > 1 ? threads - 1 : 0;
    core::geordnet_erzeugen(
        bloecke, erzeuger, threads + 2,
        [&](std::size_t b, std::string& text) { block(b * TEXT_BLOCK, b * TEXT_BLOCK + umfang(b), text); },
        [&](std::size_t b, std::string& text) { weiter(text, umfang(b)); });
}

void results_schreiben(const Result& ergebnis, const std::filesystem::path& datei, std::size_t threads) {
    // "tickets" is the last member of to_dict(true); the members before it are those without tickets.
    std::string text;
    core::JsonObjektText aus(text, core::JsonForm::eingerueckt(2));
    for (const auto& [schluessel, w] : ergebnis.to_dict(false)) aus.feld(schluessel, w);
    aus.liste_beginnen("tickets");
    core::DateiInTeilen teile(datei, core::Zeilenende::plattform);
    in_bloecken(
        ergebnis.tickets.size(), threads,
        [&](std::size_t anfang, std::size_t ende, std::string& block) {
            // Each ticket straight as text: no value is built per ticket.
            const core::JsonForm form = core::JsonForm::eingerueckt(2);
            core::JsonSchreiber schreiber(block, form, 2);
            for (std::size_t i = anfang; i < ende; ++i) {
                core::JsonObjektText::element_anfang(block, form, i == 0);
                ergebnis.tickets[i].als_json_schreiben(schreiber);
            }
        },
        [&](std::string& block, std::size_t anzahl) {
            aus.elemente_anhaengen(block, anzahl);
            teile.anhaengen(text);
            text.clear();
        });
    aus.liste_beenden();
    aus.beenden();
    teile.anhaengen(text);
    teile.abschliessen();
}

void tickets_schreiben(const Result& ergebnis, const std::filesystem::path& datei, std::size_t threads) {
    const bool mit_person = mit_personen(ergebnis);
    // The header is a table of its own; each block's rows continue it without the byte-order mark.
    core::DateiInTeilen teile(datei);
    teile.anhaengen(core::csv_text({tickets_kopf(mit_person)}));
    in_bloecken(
        ergebnis.tickets.size(), threads,
        [&](std::size_t anfang, std::size_t ende, std::string& block) {
            TicketZellen platz;
            for (std::size_t i = anfang; i < ende; ++i) tickets_zeile_anhaengen(block, ergebnis.tickets[i], mit_person, platz);
        },
        [&](std::string& block, std::size_t) { teile.anhaengen(block); });
    teile.abschliessen();
}

void html_schreiben(const Result& ergebnis, const std::filesystem::path& datei, std::string_view kunde,
                    std::size_t threads) {
    const std::size_t anzahl = ergebnis.tickets.size();
    const std::size_t bloecke = (anzahl + TEXT_BLOCK - 1) / TEXT_BLOCK;
    std::vector<Vergleich> teile(bloecke);
    core::bloecke_verteilen(bloecke, threads, [&](std::size_t b, std::size_t) {
        for (std::size_t i = b * TEXT_BLOCK; i < std::min(anzahl, (b + 1) * TEXT_BLOCK); ++i)
            teile[b].hinzu(ergebnis.tickets[i]);
    });
    Vergleich vergleich;
    for (const Vergleich& v : teile) vergleich.anschliessen(v);
    core::datei_schreiben(datei, html_seite(ergebnis, kunde, vergleich), core::Zeilenende::plattform);
}

}  // namespace

// ---- findings rows ---------------------------------------------------------------------------

json::object zelta_row(const json::object& befund) {
    befunde::Befund b = befunde::befund_aus_werten(json::value(ADDON), wert(befund, "titel"), wert(befund, "objekt"),
                                                   nullptr, wert(befund, "bereich"), wert(befund, "begruendung"),
                                                   wert(befund, "empfehlung"));
    // The shared row builder keeps any non-empty colour; this report knows only its four keys
    // and writes every other value as grey.
    b.ampel = ampel_von(wert(befund, "ampel"));
    return befunde::row(b);
}

json::object zelta_row(const Befund& b) { return befunde::row(b); }

std::string befunde_text(const Result& ergebnis) { return befunde::befunde_text(zelta_rows(ergebnis)); }

// ---- writers ---------------------------------------------------------------------------------

void write_json(const Result& ergebnis, const std::filesystem::path& datei) {
    results_schreiben(ergebnis, datei, core::thread_zahl());
}

void write_befunde(const Result& ergebnis, const std::filesystem::path& datei) {
    befunde::befunde_schreiben(datei, zelta_rows(ergebnis));
}

void write_csv(const Result& ergebnis, const std::filesystem::path& ordner) {
    tickets_schreiben(ergebnis, ordner / "sla-tickets.csv", core::thread_zahl());
    core::datei_schreiben(ordner / "sla-gruppen.csv", gruppen_csv_text(ergebnis));
    core::datei_schreiben(ordner / "sla-befunde.csv", befunde_csv_text(ergebnis));
}

void write_html(const Result& ergebnis, const std::filesystem::path& datei, std::string_view kunde) {
    html_schreiben(ergebnis, datei, kunde, core::thread_zahl());
}

void write_all(const Result& ergebnis, const std::filesystem::path& ordner, std::string_view kunde) {
    // The six files are independent: each is written in one pass by its own writer, side by
    // side; the two long ones share the threads for their texts, results.json, whose tickets
    // take nearly twice the work of their table rows, the larger part. A failure is reported
    // in the order of the files.
    const std::size_t threads = core::thread_zahl();
    const std::size_t fuer_tabelle = std::max<std::size_t>(threads / 3, 1);
    const std::size_t fuer_results = std::max<std::size_t>(threads - fuer_tabelle, 1);
    const std::vector<std::function<void()>> schreiber = {
        [&] { results_schreiben(ergebnis, ordner / "results.json", fuer_results); },
        [&] { write_befunde(ergebnis, ordner / "befunde-sla.json"); },
        [&] { tickets_schreiben(ergebnis, ordner / "sla-tickets.csv", fuer_tabelle); },
        [&] { core::datei_schreiben(ordner / "sla-gruppen.csv", gruppen_csv_text(ergebnis)); },
        [&] { core::datei_schreiben(ordner / "sla-befunde.csv", befunde_csv_text(ergebnis)); },
        [&] { html_schreiben(ergebnis, ordner / "sla-report.html", kunde, 1); },
    };
    core::aufgaben_ausfuehren(schreiber, threads);
}

}  // namespace sla
