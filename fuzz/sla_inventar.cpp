// The SLA inventory through its streaming reader and the structural check, then the whole
// analysis with the shipped settings and every file text it writes. The reader takes the input
// in pieces whose sizes, down to single bytes, are drawn from the input itself, so that texts,
// keys, numbers, escapes and characters are cut anywhere: it must give the results.json of the
// input read as one piece (or refuse it alike), and exactly what the whole-document reader
// fed the same pieces gives; the rows parsed in small batches on several threads give what one
// thread gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/json_zufuhr.h"
#include "sla/inventar/inventar_leser.h"
#include "sla/inventar/quelle.h"
#include "sla_gemeinsam.h"

namespace {

// The same input always gets the same pieces (FNV-1a of its bytes).
std::vector<std::size_t> stueckgroessen(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return {1 + h % 4, 1 + (h >> 8) % 61, 1 + (h >> 20) % 4099, 1 + (h >> 40) % 3};
}

// What a reading gives: the text of results.json, or the refusal.
template <typename F>
std::string urteil(F&& lesen) {
    try {
        const sla::Inventar inventar = lesen();
        const sla::Result ergebnis = sla::analyze(inventar, fuzz::standard_settings(), core::iso_lesen("2026-12-01T12:00:00"),
                                                  nullptr, true, std::nullopt, std::nullopt);
        return core::json_text(core::json::value(ergebnis.to_dict(true)), core::JsonForm::eingerueckt(2));
    } catch (const core::Fehler& f) {
        return std::string("Fehler: ") + f.what();
    }
}

// Boost names a few faults at the start of a literal or an escape when it sees them whole, and
// at the character that is wrong when they are cut; line and kind of the fault stay the same.
std::string ohne_spalte(const std::string& meldung) {
    if (meldung.find(": ungültiges JSON in Zeile ") == std::string::npos) return meldung;
    const std::size_t spalte = meldung.rfind(", Spalte ");
    if (spalte == std::string::npos) return meldung;
    const std::size_t ende = meldung.find(':', spalte);
    return meldung.substr(0, spalte) + meldung.substr(ende == std::string::npos ? meldung.size() : ende);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::string_view text = fuzz::als_text(daten, groesse);
    const auto pfad = fuzz::temp_datei("inventar.json", text);
    core::json_stueckgroessen_setzen({});
    const std::string ganz = urteil([&] { return sla::aus_datei(pfad); });

    // The pieces cut differently, and the rows of the tables parsed in batches of a few rows on
    // several threads (one batch per row when the size is 1).
    core::json_stueckgroessen_setzen(stueckgroessen(text));
    sla::inventar_stapelgroesse_setzen(stueckgroessen(text)[1]);
    ::setenv("TARVIK_THREADS", "3", 1);
    const std::string stuecke = urteil([&] { return sla::aus_datei(pfad); });
    ::setenv("TARVIK_THREADS", "1", 1);
    const std::string einzeln = urteil([&] { return sla::aus_datei(pfad); });
    ::unsetenv("TARVIK_THREADS");
    sla::inventar_stapelgroesse_setzen(0);
    const std::string dokument =
        urteil([&] { return sla::inventar_aus_json(sla::pruefen(core::json_lesen(text, pfad.string()))); });
    fuzz::nur_eingabefehler([&] {
        const sla::Inventar inventar = sla::aus_datei(pfad);
        fuzz::analysieren_und_schreiben(inventar, fuzz::standard_settings(), nullptr);
    });
    core::json_stueckgroessen_setzen({});

    if (stuecke != einzeln)
        fuzz::befund("Stapel auf mehreren Threads geben anderes als ein Thread", stuecke + "\n----\n" + einzeln);
    if (stuecke != dokument)
        fuzz::befund("Streamleser und Dokumentleser geben auf dieselben Stuecke anderes", stuecke + "\n----\n" + dokument);
    if (ganz != stuecke && ohne_spalte(ganz) != ohne_spalte(stuecke))
        fuzz::befund("Stuecke anderer Groesse geben anderes als ein Stueck", ganz + "\n----\n" + stuecke);
    return 0;
}
