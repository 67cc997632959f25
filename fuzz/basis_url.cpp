// Tenant addresses as a user or a settings file gives them: an accepted address is normalised
// once and for all, so it is accepted again unchanged.
#include "fuzz_hilfe.h"
#include "nimbo/verbindung/api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    if (groesse == 0) return 0;
    const bool unsicher = daten[0] & 1;
    const std::string_view url = fuzz::als_text(daten + 1, groesse - 1);
    fuzz::nur_eingabefehler([&] {
        const std::string basis = nimbo::basis_url(url, unsicher);
        std::string nochmal;
        try {
            nochmal = nimbo::basis_url(basis, unsicher);
        } catch (const core::Fehler& f) {
            fuzz::befund(std::string("angenommene Adresse wird beim zweiten Mal abgelehnt: ") + f.what(), basis);
        }
        if (nochmal != basis) fuzz::befund("Normalform ist nicht stabil", basis + " -> " + nochmal);
        if (basis.find_first_of(" \t\r\n") != std::string::npos) fuzz::befund("Leerraum in der Adresse", basis);
    });
    return 0;
}
