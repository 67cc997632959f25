// The filter language from both sides. The input read as a where text must be refused with an
// input error or give a filter that can be tested against a row. The input taken as a text
// (an add-on or page name from outside) and placed into the filters the tool builds must give a
// filter that reads back with that text as one literal: it selects the row holding exactly that
// text and no row holding anything else.
#include "core/text.h"
#include "fuzz_hilfe.h"
#include "nimbo/import/builder_cloud.h"
#include "nimbo/import/importer.h"
#include "nimbo/verbindung/filter.h"

namespace {

nimbo::Zeile mit_name(const std::string& feld, std::string_view wert) {
    nimbo::Zeile z;
    z["ID"] = "1";
    z[feld] = wert;
    return z;
}

void pruefen(const std::string& where, const nimbo::Zeile& passend, const nimbo::Zeile& anders) {
    nimbo::Ausdruck filter;
    try {
        filter = nimbo::filter_lesen(where);
    } catch (const core::Fehler& e) {
        fuzz::befund("built filter refused", where + "\n" + e.what());
    }
    if (!nimbo::erfuellt(passend, filter)) fuzz::befund("built filter misses its own text", where);
    if (nimbo::erfuellt(anders, filter)) fuzz::befund("built filter selects another text", where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    static const nimbo::Zeile zeile = [] {
        nimbo::Zeile z;
        z["ID"] = "1";
        z["Name"] = "Müller";
        z["Zahl"] = 42;
        z["Datum"] = "2026-03-02T09:00:00";
        z["Leer"] = nullptr;
        return z;
    }();
    const std::string_view text = fuzz::als_text(daten, groesse);
    fuzz::nur_eingabefehler([&] {
        const nimbo::Ausdruck filter = nimbo::filter_lesen(text);
        (void)nimbo::erfuellt(zeile, filter);
    });

    // Boost.JSON holds only valid UTF-8, as every row the imitation serves does.
    if (!core::gueltiges_utf8(text)) return 0;
    const std::string name(text);
    const std::string anderer = name + "x";
    pruefen(nimbo::importer::addon_filter({name, anderer + "y"}), mit_name("ZELTA_AddOn", name),
            mit_name("ZELTA_AddOn", anderer));
    pruefen(nimbo::builder_cloud::seiten_filter({name}), mit_name("Name", name), mit_name("Name", anderer));
    pruefen("Name = " + nimbo::text_literal(name) + " OR Zahl = 1", mit_name("Name", name), mit_name("Name", anderer));
    if (!nimbo::erfuellt(mit_name("Name", name), nimbo::filter_lesen("Name LIKE " + nimbo::text_literal(name))))
        fuzz::befund("a text does not match itself as a pattern", name);
    return 0;
}
