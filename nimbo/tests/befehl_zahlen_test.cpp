// The number options of every sub-command: a value outside its range is an argument error (usage,
// exit code 2) found when the arguments are read, before anything is fetched or written; a value
// inside it reaches the request as written, never cut to 32 bits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "nimbo/attrappe/beispiel.h"
#include "nimbo/tests/befehl_hilfe.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Zahloption {
    const char* befehl;
    const char* option;
    std::int64_t minimum, maximum;
};

const Zahloption OPTIONEN[] = {
    {"logs", "--tage", 0, MAX_TAGE},
    {"logs", "--max-zeilen", 1, MAX_ZEILEN},
    {"logs", "--gleichzeitig", 1, MAX_GLEICHZEITIG},
    {"archiv", "--erst-tage", 1, MAX_TAGE},
    {"archiv", "--aufbewahren-monate", 0, MAX_MONATE},
    {"archiv", "--gleichzeitig", 1, MAX_GLEICHZEITIG},
    {"import", "--gleichzeitig", 1, MAX_GLEICHZEITIG},
};

// The texts every option is tried with: the edges of its range and beyond, the 32-bit wrap
// (2^32 + 1 once read as 1), the 64-bit ends and forms that are no whole number.
std::vector<std::string> werte(const Zahloption& o) {
    return {"0", "-1", std::to_string(o.minimum), std::to_string(o.maximum), std::to_string(o.maximum + 1),
            std::to_string(o.minimum - 1), "4294967297", "4294967298", "2147483647", "9223372036854775807",
            "9223372036854775808", "-9223372036854775808", "viele", "1.5", "", "3e3"};
}

std::optional<std::int64_t> erwartet(const Zahloption& o, const std::string& text) {
    std::int64_t n = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    if (n < o.minimum || n > o.maximum) return std::nullopt;
    return n;
}

std::vector<std::string> grundargumente(const Zahloption& o, const fs::path& ordner) {
    if (std::string(o.befehl) == "logs") return {"logs", "--out", (ordner / "out").string(), "--protokoll"};
    if (std::string(o.befehl) == "import") return {"import", (ordner / "befunde.json").string(), "--schreiben"};
    return {"archiv", "--ordner", (ordner / "archiv").string()};
}

std::int64_t im_auftrag(const Zahloption& o, const std::vector<std::string>& argumente) {
    const core::Argumente a = core::kommandozeile(programm())->lesen(argumente);
    const std::string option = o.option;
    if (std::string(o.befehl) == "logs") {
        const LogsAuftrag l = logs_auftrag(a);
        return option == "--tage" ? l.tage : option == "--gleichzeitig" ? l.gleichzeitig : l.max_zeilen;
    }
    if (std::string(o.befehl) == "import") return import_auftrag(a).gleichzeitig;
    const ArchivAuftrag r = archiv_auftrag(a);
    if (option == "--gleichzeitig") return r.gleichzeitig;
    return option == "--erst-tage" ? r.erst_tage : r.aufbewahren_monate.value_or(-999);
}

TEST(Zahloptionen, OutsideTheirRangeAreArgumentErrorsBeforeAnythingIsFetched) {
    AttrappeEinstellungen e;
    e.daten = daten();
    test::TlsAttrappe t(std::move(e));
    for (const Zahloption& o : OPTIONEN) {
        for (const std::string& wert : werte(o)) {
            test::Ordner ordner;
            std::vector<std::string> argumente = grundargumente(o, ordner.pfad());
            argumente.insert(argumente.end(), {o.option, wert});
            const std::string fall = std::string(o.befehl) + " " + o.option + " '" + wert + "'";
            if (const std::optional<std::int64_t> n = erwartet(o, wert)) {
                EXPECT_EQ(im_auftrag(o, argumente), *n) << fall;
                continue;
            }
            t.attrappe().anfragen_leeren();
            const test::Ausgabe a = test::nimbo_lauf(test::mit(argumente, t));
            EXPECT_EQ(a.code, 2) << fall << "\n" << a.aus << a.fehler;
            EXPECT_EQ(a.aus, "") << fall;
            EXPECT_THAT(a.fehler, HasSubstr("Aufruf: nimbo " + std::string(o.befehl))) << fall;
            EXPECT_THAT(a.fehler, HasSubstr(std::string(o.option) + ": '" + wert + "'")) << fall;
            EXPECT_TRUE(t.attrappe().anfragen().empty()) << fall;
            EXPECT_TRUE(fs::is_empty(ordner.pfad())) << fall;
        }
    }
}

// A number option added later without bounds, or with other bounds than this table tries, fails
// here instead of reaching the work unchecked.
TEST(Zahloptionen, EveryNumberOptionIsInTheTableWithItsBounds) {
    const std::unique_ptr<core::Kommandozeile> kz = core::kommandozeile(programm());
    std::size_t gefunden = 0;
    for (const core::Befehl* b : kz->unterbefehle())
        for (const core::Option* o : b->optionen()) {
            if (!o->ist_ganzzahl()) continue;
            ++gefunden;
            const auto zeile = std::find_if(std::begin(OPTIONEN), std::end(OPTIONEN), [&](const Zahloption& z) {
                return b->name() == z.befehl && o->lang() == z.option;
            });
            ASSERT_NE(zeile, std::end(OPTIONEN)) << b->name() << " " << o->lang();
            EXPECT_EQ(o->minimum(), zeile->minimum) << o->lang();
            EXPECT_EQ(o->maximum(), zeile->maximum) << o->lang();
        }
    EXPECT_EQ(gefunden, std::size(OPTIONEN));
}

}  // namespace
}  // namespace nimbo
