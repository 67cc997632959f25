// Edge cases of the API client that need no imitation over HTTP: addresses whose path or query
// holds "://".
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/fehler.h"
#include "core/zeit.h"
#include "nimbo/api.h"

namespace nimbo {
namespace {

std::string fehlertext(const char* url) {
    try {
        basis_url(url);
    } catch (const core::WertFehler& f) {
        return f.what();
    }
    return "";
}

TEST(BasisUrlGrenzen, SchemeOnlyAtTheStart) {
    const std::pair<const char*, const char*> gut[] = {
        {"firma.example/anmelden?weiter=https://anders.example", "https://firma.example"},
        {"firma.example:8443/pfad://x", "https://firma.example:8443"},
        {"firma.example?u=http://x", "https://firma.example"},
        {"https://firma.example/a?b=http://c", "https://firma.example"},
    };
    for (auto [url, basis] : gut) EXPECT_EQ(basis_url(url), basis) << url;

    const std::pair<const char*, const char*> schlecht[] = {
        {"/pfad?weiter=https://firma.example", "Ungueltige Matrix42-URL: https:///pfad?weiter=https://firma.example"},
        {"?x=https://firma.example", "Ungueltige Matrix42-URL: https://?x=https://firma.example"},
        {"https://", "Ungueltige Matrix42-URL: https://"},
        {"https://:8443", "Ungueltige Matrix42-URL: https://:8443"},
        {"https://nutzer@", "Ungueltige Matrix42-URL: https://nutzer@"},
        {"ftp://firma.example/x", "Nur https erlaubt (das Token darf nicht unverschluesselt uebertragen werden)."},
    };
    for (auto [url, text] : schlecht) EXPECT_EQ(fehlertext(url), text) << url;
}

}  // namespace
}  // namespace nimbo
