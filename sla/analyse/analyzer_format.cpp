// Display texts of the analysis: durations, factors, unit texts and pseudonyms.
#include <openssl/evp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/fehler.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zahlen.h"
#include "sla/analyse/analyzer.h"

namespace sla {

std::string fmt_dauer(std::optional<double> minuten) {
    if (!minuten) return "–";
    // Rounded before the unit is chosen, so 59.7 minutes become "1 h" and not "60 min". Negative
    // values stay in minutes through the next test.
    const std::int64_t m = core::runden_int(*minuten);
    if (m < 60) return std::to_string(m) + " min";
    const std::int64_t stunden = m / 60, rest = m % 60;
    if (m < 1440) {
        if (rest == 0) return std::to_string(stunden) + " h";
        // Two digits with a leading zero: 125 minutes give 2 and 5, shown as "2 h 05".
        const char ziffern[3] = {char('0' + rest / 10), char('0' + rest % 10), 0};
        return std::to_string(stunden) + " h " + ziffern;
    }
    // From one day up to 100 hours a decimal replaces the minutes: 1530 becomes "25,5 h", 1440
    // stays "24 h".
    if (m < 6000) {
        if (rest == 0) return std::to_string(stunden) + " h";
        return core::komma_text(static_cast<double>(m) / 60.0, 1) + " h";
    }
    // From 100 hours on only whole hours are shown: 100,000 minutes give "1.667 h".
    return core::tausender_text(core::runden_int(static_cast<double>(m) / 60.0)) + " h";
}

std::string fmt_faktor(double f) {
    if (f < 100) return core::komma_text(f, 1) + "x";
    return core::tausender_text(core::runden_int(f)) + "x";
}

std::string standard_salz() {
    const char* eigenes = std::getenv("TARVIK_SLA_SALZ");
    // A variable that is set but empty counts as unset.
    if (eigenes && *eigenes) return eigenes;
    return std::string(STANDARD_SALZ);
}

std::string pseudonym(std::string_view id, std::string_view salz) {
    std::string eingabe;
    eingabe.reserve(salz.size() + 1 + id.size());
    // The separator keeps salt and id apart: "a" with "b1" and "ab" with "1" hash different texts.
    eingabe.append(salz).append("|").append(id);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    // EVP_Digest returns 1 on success; otherwise the digest must not be read.
    if (EVP_Digest(eingabe.data(), eingabe.size(), digest, &laenge, EVP_sha256(), nullptr) != 1)
        throw core::Fehler("SHA-256 nicht verfügbar");
    std::string code = "P-";
    // Three bytes at two digits each make the six digits of the code.
    for (int i = 0; i < 3; ++i) core::hex_anhaengen(code, digest[i], 2, core::Hex::gross);
    return code;
}

std::string einheit_text(const boost::json::value& wert, const boost::json::value& einheit) {
    std::string wort = core::textform(einheit);
    // Null, booleans, lists and objects skip the lookup and keep their text form, as does a number
    // that EINHEIT does not hold.
    if (einheit.is_int64() || einheit.is_uint64() || einheit.is_double() || einheit.is_string()) {
        // A unit that is no number has no word; its own text stands.
        if (const auto nummer = core::int_versuchen(einheit)) {
            auto it = EINHEIT.find(static_cast<int>(*nummer));
            if (it != EINHEIT.end()) wort = it->second;
        }
    }
    return core::textform(wert) + " " + wort;
}

}  // namespace sla
