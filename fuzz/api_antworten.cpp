// Answers of the Matrix42 API or of whatever proxy stands in front of it: the sign-in answer,
// then data pages, each part of the input one answer whose first byte picks its status. The
// client signs in, reads all rows of a class and creates an object; it may refuse an answer
// with the project's errors or the transport error, never otherwise.
#include "fuzz_hilfe.h"
#include "nimbo/verbindung/api.h"

namespace {

constexpr int STATUS[] = {200, 200, 200, 201, 204, 301, 400, 401, 403, 404, 429, 500, 503};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::vector<std::string_view> teile = fuzz::teile(fuzz::als_text(daten, groesse), fuzz::TRENNER);
    std::size_t naechste = 0;
    nimbo::QuellOptionen o;
    o.url = "https://firma.example";
    o.token = nimbo::token_von(nimbo::Geheimnis("api-token-fuzz-1"));
    o.nur_lesen = false;
    o.pause = [](double) {};
    o.uhr = [] { return core::iso_lesen("2026-03-01T08:00:00"); };
    o.opener = [&](const nimbo::HttpAnfrage&, double) {
        // When the input runs out, the server answers with an empty page.
        if (naechste >= teile.size() || naechste > 64) return nimbo::HttpAntwort{200, "[]", {}};
        std::string_view teil = teile[naechste++];
        int status = 200;
        if (!teil.empty()) {
            status = STATUS[static_cast<unsigned char>(teil[0]) % std::size(STATUS)];
            teil.remove_prefix(1);
        }
        return nimbo::HttpAntwort{status, std::string(teil), {{"Location", "https://anders.example/"}}};
    };
    const auto versuchen = [](auto&& f) {
        try {
            f();
        } catch (const core::Fehler&) {
        } catch (const nimbo::VerbindungsFehler&) {
        }
    };
    nimbo::ApiQuelle quelle(o);
    versuchen([&] { quelle.anmelden(); });
    versuchen([&] { (void)quelle.alle("SPSUserClassBase"); });
    versuchen([&] { (void)quelle.objekt_anlegen("SPSDing", {{"Name", "x"}}); });
    versuchen([&] { (void)quelle.installation(); });
    return 0;
}
