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
#include "sla/befehle/cli.h"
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
      {"sla-report.html", "0d17538a026041c70f85d7b94e6c717fa1a8520583b887cd2930e886682fbac9"},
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
      {"sla-report.html", "21632fe8f505946077c989f11ec6f091e1af9308f81a7df2841c23e0c7121cd0"},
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
      {"sla-report.html", "c5080fe938c6be2c771b95d21cd7c4b50cddfe183156be2a09dbdf0f163e20d4"},
      {"sla-tickets.csv", "582a482a057a0faff1ffa2142ae0f07a355e8d1e45db18c161a2ac47c62d05d3"}}},
    // The generator's other shapes: short and long texts, 1 to 20 journal rows a ticket, ten
    // profiles with holidays and switches, escaped and non-ASCII texts.
    {"ErzeugtKurz",
     "--form kurz --tickets 2500 --seed 4711 --heute 2026-10-17",
     {"--today", "2026-10-17", "--customer", "Beispiel GmbH"},
     {{"konsole", "d37e5d43b79f7d620224adf67e39916811834f8bc8a8f582c5bfb3be217c542d"},
      {"befunde-sla.json", "6534ed0aa035346e7de64b5327cf91fd3cc3f9e3ae5b394b233be1284eef3e89"},
      {"results.json", "04c7003754e10d173a7708c57a95a3bca4f4545397b6606291411b6bd53390ee"},
      {"sla-befunde.csv", "a1091f857af61d73a9ff7eab45272346e38ee169ae9a8b4501c199e6cef56620"},
      {"sla-gruppen.csv", "c32e1ebbcab443dd325ba3719746754f48f8f7ef5ef8f48dc22019efc907b6a9"},
      {"sla-report.html", "c2b62f4d4fc17a8da1ac5ed8d714d5c8cc0d856ac078646e8bdedf7bdbfcffc6"},
      {"sla-tickets.csv", "cf991870acfe2b2ef50d8fa0cecfc458005154ce12cd5853c427cb54ce0aea42"}}},
    {"ErzeugtLang",
     "--form lang --tickets 2500 --seed 4711 --heute 2026-10-17",
     {"--today", "2026-10-17", "--customer", "Beispiel GmbH"},
     {{"konsole", "d37e5d43b79f7d620224adf67e39916811834f8bc8a8f582c5bfb3be217c542d"},
      {"befunde-sla.json", "728b52445f0a28de4331356d128f61bd05454a283ca685fd47237d1acb1badc0"},
      {"results.json", "2d7fbae2737558e9c49ae08bb451df5c9bae49403d885bab26191702510d4b62"},
      {"sla-befunde.csv", "b1cf0a76a7c10bef85454475bf118a4f057940f4bd633e5c3d4cf299c9baa93f"},
      {"sla-gruppen.csv", "c056c4ea7c7f4651a26a68adb506f0a93c992a30e87dc9d22e0216932646012d"},
      {"sla-report.html", "a2b25809cd89e8f0060d706613d6790cf069e608ee2d855d36a9078ae760eb6d"},
      {"sla-tickets.csv", "c333caaadecccf4d233ca6287761b9d9e35aa6b35de293dd8f9eea6340001dca"}}},
    {"ErzeugtJournalJeTicketEinsBisZwanzig",
     "--form journal --tickets 2500 --seed 4711 --heute 2026-10-17",
     {"--today", "2026-10-17", "--customer", "Beispiel GmbH"},
     {{"konsole", "ce7dc23973891ea0430315159507f0e475a45017abeec8dd77e3ce19379934fa"},
      {"befunde-sla.json", "f3a75b1cfac36d1ba0ee15e22745bfdd41bf7d58369e8af9ad66425dd0563cf5"},
      {"results.json", "fb4381472e45f4dc9b4f280b1960aa2081b553c5cce8e3236e1d7d9f3c98b188"},
      {"sla-befunde.csv", "106a49204cb54ef6ba0634ae98b839acce1f4e52b13dccf3eb902576fb4a67a2"},
      {"sla-gruppen.csv", "e605ae4f50f6791c446998d197758ff5f8bb02abad657644fe0729dff0073493"},
      {"sla-report.html", "0cee44cf0120603bcd03f75e97fe87a202968134681eb040457f1fa78e533b55"},
      {"sla-tickets.csv", "f18384a61444c7fc0e060a7408a34c595b76a4d675b131b6d41897c3f139acb9"}}},
    {"ErzeugtZehnProfile",
     "--form profile --tickets 2500 --seed 4711 --heute 2026-10-17",
     {"--today", "2026-10-17", "--customer", "Beispiel GmbH"},
     {{"konsole", "79cb1eb0627f5dd10da104257d29376cf584b1c6439130e0867136df45bb1fa4"},
      {"befunde-sla.json", "12c257da58e8ca7b2cb220dd0b778fa17dcdb7372fffeef13183c072a1f0fd29"},
      {"results.json", "88b2767e236849bde790988f6c9ad08bc3e966bf2714867491386cf804e44f1b"},
      {"sla-befunde.csv", "3630f86bc142f9221d9be90b6a4e0d287f85c6061344a429e14dddd0f877ccc9"},
      {"sla-gruppen.csv", "be176954b0e3a0f4d5f17bda09caefb149e75d1e4b5e7c144402a4cb360b9179"},
      {"sla-report.html", "00807272f68c367859633ed9eebaad15eee46d2586927901962cc308e6c62dba"},
      {"sla-tickets.csv", "eeb7222372670c5429029ce2fd34599ff40b313d82758fb9887979fe5559289a"}}},
    {"ErzeugtMaskiert",
     "--form maskiert --tickets 2500 --seed 4711 --heute 2026-10-17",
     {"--today", "2026-10-17", "--customer", "Beispiel GmbH"},
     {{"konsole", "d37e5d43b79f7d620224adf67e39916811834f8bc8a8f582c5bfb3be217c542d"},
      {"befunde-sla.json", "0eb218e6b7378596f0840cd9934b2a9c394b54e5643fbf966911fc75556899f1"},
      {"results.json", "5ed8491788237fb34e702717d41748560d59db1426e6dee55297b55db8324f31"},
      {"sla-befunde.csv", "0289b53a5bb9c660eb14243fdc0dfc1e22f8ec87a2a80f866397909e36fcb597"},
      {"sla-gruppen.csv", "ca744a4a85ae613331ed6d7c440bdce5c0fc66ed19456114bbcdc161c52073ee"},
      {"sla-report.html", "265e07db22c3d3fa18e2a3c506dcc0081f899dec9faf361f4551af45a53f2611"},
      {"sla-tickets.csv", "573d4d92b1b75a34efeb1a3bb9eedbe611285b6449669295df456bfb0aff5bcb"}}},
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

// The fingerprints are of the files' "\n" form. The JSON and HTML files end their lines as the
// platform's text files do: on Windows the file must be exactly that form with CR LF, and the
// form compared is the file with the CR of each CR LF taken out.
std::string lf_form(const std::string& datei, const std::string& inhalt) {
    if (!core::PLATTFORM_CRLF || (datei != "results.json" && datei != "sla-report.html")) return inhalt;
    std::string lf;
    for (std::size_t i = 0; i < inhalt.size(); ++i)
        if (!(inhalt[i] == '\r' && i + 1 < inhalt.size() && inhalt[i + 1] == '\n')) lf += inhalt[i];
    EXPECT_EQ(core::mit_crlf(lf), inhalt) << datei;
    return lf;
}

TEST_F(GleicheAusgabe, EveryFileForOneAndSeveralThreads) {
    for (const Fall& fall : FAELLE) {
        const fs::path eingabe = inventar(fall);
        // 100000: more than any machine has, which runs on the machine's threads.
        for (const char* threads : {"1", "2", "7", "100000"}) {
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
                EXPECT_EQ(sha256(lf_form(datei, inhalt)), hash) << fall.name << ", " << datei << ", " << threads << " Threads";
            }
        }
        fs::remove(ordner / "inventar.json");
    }
}
