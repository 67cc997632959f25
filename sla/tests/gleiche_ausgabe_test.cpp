// Every byte `sla analyze` writes, held against fingerprints of outputs kept from an earlier
// build: the sample inventory, and inventories of a few thousand tickets made by the generator at
// test time (same seed, same bytes), each run with one thread and with several. A change in the
// reader, the measurement or a writer that moves a single byte of any file shows up here.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/datei.h"
#include "sla/cli.h"
#include "testhilfe/testhilfe.h"

namespace fs = std::filesystem;

namespace {

using testhilfe::quelltext;

std::string sha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    EVP_Digest(text.data(), text.size(), digest, &laenge, EVP_sha256(), nullptr);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string aus;
    for (unsigned int i = 0; i < laenge; ++i) {
        aus += HEX[digest[i] >> 4];
        aus += HEX[digest[i] & 0x0f];
    }
    return aus;
}

// The console summary without its last line, which names the (temporary) output folder.
std::string ohne_letzte_zeile(const std::string& text) {
    const std::size_t ende = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    return ende == std::string::npos ? std::string() : text.substr(0, ende + 1);
}

struct Fall {
    const char* name;
    const char* inventar;                  // "beispiel" or generator arguments
    std::vector<std::string> optionen;
    std::map<std::string, std::string> erwartet;   // file (or "konsole") -> SHA-256
};

const Fall FAELLE[] = {
    {"Beispielinventar",
     "beispiel",
     {"--today", "2026-10-17", "--customer", "Beispiel GmbH"},
     {{"konsole", "f5d5f1155aa662c0b08ef99792f7b87111a0475d0f23fbe1c3208ad72df07bd5"},
      {"befunde-sla.json", "c778891cda4c0a233683700ffff78669d007649cbba7dc89dc2ebc2d5e51d938"},
      {"results.json", "49129927ba09954b09bba265e5195e49581cbeb5a23d4225ebcc11c1b95af1fd"},
      {"sla-befunde.csv", "276799f0a633cd12c2739fbf08a353191647d20288cbb9e4fd8368a8aae83d7d"},
      {"sla-gruppen.csv", "b277a09a3111d8dc1c9245ccce0bbd9c84845eeaa4a995d5554cf16621be29cc"},
      {"sla-report.html", "4d32667e5702bf375120e6546502634af63f2ea7662d53ed19035cd49d0d4bb0"},
      {"sla-tickets.csv", "a60d55f37ef27c0fc962f6413ac27be826fd718b40a1f954681d2662ce9d1a12"}}},
    // Three thousand tickets: more than one block of tickets per thread.
    {"Erzeugt",
     "--tickets 3000 --seed 4711 --heute 2026-10-17",
     {"--today", "2026-10-17", "--customer", "Beispiel GmbH"},
     {{"konsole", "334af2716c805de42029857688f21da4ea41dd142deda3b2008aa776071b7bea"},
      {"befunde-sla.json", "6a4022b718d5497f15596cbfdafe0cc3868c2ff9fd3a322c9bb28f643cde0a6a"},
      {"results.json", "de325ff422f09b0e9f5e6017f8b696e44afe3334f458e01b68d69c01f0ce8f2d"},
      {"sla-befunde.csv", "ee7b547f5f65805f6c1e34fda4899469e55cc8ba9cff6d8e50c973998d53ecd6"},
      {"sla-gruppen.csv", "510eb4ac29b489b48818008f4e22fcc8bff5a811a746c747e1cdde87557d5822"},
      {"sla-report.html", "61e1bacb68142c6c3f776facd94ee5280e7e2464bd927e27abcecc7d79c4e4bd"},
      {"sla-tickets.csv", "1ff4a56db1ba6ac742e2e889dc56c3355f2ba161f1c5a252d1477a9dee041ae7"}}},
    // Persons, a period that leaves tickets out, a reference instant inside a day.
    {"ErzeugtMitPersonenUndZeitraum",
     "--tickets 3000 --seed 4711 --heute 2026-10-17",
     {"--today", "2026-10-17T12:00", "--pseudonym", "--von", "2026-01-01", "--bis", "2026-08-31"},
     {{"konsole", "05321b0f52344e5429453009cfcb77ec9e8c81d384b38499cf58bb9cb021a2ee"},
      {"befunde-sla.json", "a05ed716754622405e0b1b06fab60179d97d211f0aa4fcc57d7fdd96297ab229"},
      {"results.json", "0faa725606207dd71d08b0cf395a47d36e5bbbeacfba82e714a237f07b99bba2"},
      {"sla-befunde.csv", "7a3ae016a64a982eb3f493d05535ff0c563907e40880202187a3c0f42320b237"},
      {"sla-gruppen.csv", "1bc034879295003f01d9d378cf7719b19888bd4103efc5c632e87bed1de4e218"},
      {"sla-report.html", "e903fc784691966613e048ff19323982523246519bce7fe7089f8d585e113591"},
      {"sla-tickets.csv", "582a482a057a0faff1ffa2142ae0f07a355e8d1e45db18c161a2ac47c62d05d3"}}},
};

class GleicheAusgabe : public ::testing::Test {
protected:
    void SetUp() override {
        // The pseudonyms' salt and the thread count come from the environment; the fingerprints
        // hold for the default salt.
        ::unsetenv("TARVIK_SLA_SALZ");
    }
    void TearDown() override {
        ::unsetenv("TARVIK_THREADS");
    }

    fs::path inventar(const Fall& fall) {
        if (std::string(fall.inventar) == "beispiel") return quelltext() / "examples/sla-inventory-beispiel.json";
        const fs::path pfad = ordner / "inventar.json";
        if (!fs::exists(pfad)) {
            std::vector<std::string> argumente;
            std::istringstream woerter(fall.inventar);
            for (std::string wort; woerter >> wort;) argumente.push_back(wort);
            argumente.insert(argumente.end(), {"-o", pfad.string()});
            const testhilfe::Ergebnis e = testhilfe::ausfuehren(SLA_INVENTAR_GENERATOR, argumente);
            EXPECT_TRUE(e.beendet_mit(0)) << fall.inventar << ": " << e.fehler;
        }
        return pfad;
    }

    testhilfe::TempOrdner temp{"sla-gleich"};
    const fs::path ordner = temp.pfad();
};

}  // namespace

TEST_F(GleicheAusgabe, EveryFileForOneAndSeveralThreads) {
    for (const Fall& fall : FAELLE) {
        const fs::path eingabe = inventar(fall);
        for (const char* threads : {"1", "2", "7"}) {
            ::setenv("TARVIK_THREADS", threads, 1);
            const fs::path aus = ordner / (std::string(fall.name) + "-" + threads);
            std::vector<std::string> argumente = {"analyze", "-i", eingabe.string(), "-o", aus.string()};
            argumente.insert(argumente.end(), fall.optionen.begin(), fall.optionen.end());
            std::ostringstream konsole, fehler;
            ASSERT_EQ(sla::main(argumente, quelltext() / "sla/settings/default.json", {konsole, fehler}), 0)
                << fall.name << ": " << fehler.str();
            std::size_t dateien = 0;
            for (const auto& eintrag : fs::directory_iterator(aus)) {
                (void)eintrag;
                ++dateien;
            }
            EXPECT_EQ(dateien, fall.erwartet.size() - 1) << fall.name;
            for (const auto& [datei, hash] : fall.erwartet) {
                const std::string inhalt =
                    datei == "konsole" ? ohne_letzte_zeile(konsole.str()) : core::datei_lesen(aus / datei);
                EXPECT_EQ(sha256(inhalt), hash) << fall.name << ", " << datei << ", " << threads << " Threads";
            }
        }
        fs::remove(ordner / "inventar.json");
    }
}
