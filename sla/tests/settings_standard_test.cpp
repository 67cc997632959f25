// The optional settings: a file without them gets the defaults, a file with them keeps its own
// values unconverted (the analysis converts them where it uses them).
#include <gtest/gtest.h>

#include <functional>

#include "core/json.h"
#include "sla/analyse/settings.h"

namespace {

using Zugriff = std::function<core::json::value(const sla::Settings&)>;

}  // namespace

TEST(SettingsStandard, DefaultsOnlyWhereTheFileIsSilent) {
    struct Fall {
        const char* schluessel;
        Zugriff zugriff;
        core::json::value standard;
        core::json::value gegeben;
    };
    const Fall faelle[] = {
        {"pause_aktion", &sla::Settings::pause_aktion, 5, 7},
        {"toleranz_minuten", &sla::Settings::toleranz_minuten, 2, 0.5},
        {"ausreisser_faktor", &sla::Settings::ausreisser_faktor, 3, "4"},   // a text stays a text
        {"ausreisser_max", &sla::Settings::ausreisser_max, 25, 0},
        {"feiertage_aus_db", &sla::Settings::feiertage_aus_db, true, false},
    };
    const sla::Settings leer(core::json::object{});
    for (const Fall& f : faelle) {
        EXPECT_EQ(f.zugriff(leer), f.standard) << f.schluessel;
        const sla::Settings mit(core::json::object{{f.schluessel, f.gegeben}});
        EXPECT_EQ(f.zugriff(mit), f.gegeben) << f.schluessel;
        // An explicit null is the file's own value, not a missing one.
        const sla::Settings null(core::json::object{{f.schluessel, nullptr}});
        EXPECT_TRUE(f.zugriff(null).is_null()) << f.schluessel;
    }
}
