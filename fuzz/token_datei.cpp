// The API token file: a token that is accepted never shows in redacted text.
#include "core/text.h"
#include "fuzz_hilfe.h"
#include "nimbo/verbindung/token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const auto pfad = fuzz::temp_datei("m42-token.txt", fuzz::als_text(daten, groesse));
    fuzz::nur_eingabefehler([&] {
        const nimbo::Geheimnis token = nimbo::laden(pfad);
        const std::string text = "Anmeldung mit " + token.wert() + " fehlgeschlagen";
        // Secrets of at least 8 characters are registered for redaction.
        if (core::laenge(token.wert()) >= 8 && nimbo::schwaerzen(text).find(token.wert()) != std::string::npos)
            fuzz::befund("Token steht nach dem Schwaerzen noch im Text", text);
    });
    return 0;
}
