/*
 * Values are lower-cased, hashed with HMAC-SHA-256 and cut to a short code behind a prefix. The
 * in-place pass over the entries uses this through a cache that lives for one call. The caller
 * draws the key once and passes it to every call whose codes have to match.
 */
#include "nimbo/auswertung/pseudonym.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <optional>
#include <unordered_map>

#include "core/fehler.h"
#include "core/text.h"

namespace nimbo::auswertung {

std::string pseudonym(std::string_view wert, std::string_view praefix, std::string_view salz) {
    if (wert.empty()) return {};
    const std::string klein = core::klein(wert);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    if (!HMAC(EVP_sha256(), salz.data(), static_cast<int>(salz.size()),
              reinterpret_cast<const unsigned char*>(klein.data()), klein.size(), digest, &laenge))
        throw core::NichtVerfuegbar("HMAC-SHA-256 nicht verfügbar");
    std::string code(praefix);
    // Four digest bytes give eight digits, high half first: a byte 0x3f adds "3", then "f". The
    // second call passes the whole byte and relies on hex_ziffer using its low four bits.
    for (int i = 0; i < 4; ++i) {
        code += core::hex_ziffer(digest[i] >> 4);
        code += core::hex_ziffer(digest[i]);
    }
    return code;
}

void pseudonymisieren(std::vector<Ereignis>& ereignisse, std::string_view salz) {
    // Accounts and addresses repeat across thousands of entries: each is hashed once.
    std::unordered_map<std::string, std::string> codes;
    const auto ersetzen = [&](std::optional<std::string>& wert, std::string_view praefix) {
        if (!wert || wert->empty()) return;
        // The prefix is part of the cache key because the same text gets a different code as
        // account and as address. Spellings that differ in case take separate cache slots but end
        // in equal codes.
        std::string schluessel(praefix);
        schluessel.append(*wert);
        auto it = codes.find(schluessel);
        if (it == codes.end()) it = codes.emplace(std::move(schluessel), pseudonym(*wert, praefix, salz)).first;
        *wert = it->second;
    };
    for (Ereignis& e : ereignisse) {
        ersetzen(e.wer, "Konto-");
        ersetzen(e.ip, "IP-");
        // Using the account prefix here gives an account the same code in `objekt` as in `wer`.
        if (e.quelle == "login" || e.quelle == "entra") ersetzen(e.objekt, "Konto-");
    }
}

std::string neues_salz() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw core::NichtVerfuegbar("Die sichere Zufallsquelle des Systems liefert keine Daten.");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace nimbo::auswertung
