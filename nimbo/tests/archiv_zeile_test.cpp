// The event's members as one table: the JSON form, the archive's month line and both of its
// readers (the one straight into the event and the general one) go by it, so every member,
// set or unset, comes back from a month line as it went in.
#include "nimbo/protokoll/archiv_zeile.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json.h"
#include "nimbo/protokoll/archiv_dateien.h"

namespace nimbo {
namespace {

namespace json = boost::json;

// An event with every member set to a value of its own; `besetzt` says, one bit per optional
// member of the table in table order, which of them are set.
Ereignis ereignis(unsigned besetzt) {
    Ereignis e;
    e.zeit_geschaetzt = true;
    unsigned bit = 0;
    for (const Ereignisfeld& f : EREIGNIS_FELDER) {
        const std::string wert = "\"" + std::string(f.schluessel) + "\" ä\\";
        switch (f.form) {
            case Feldform::text: e.*f.text = wert; break;
            case Feldform::wahrheit: break;
            case Feldform::text_oder_fehlt:
            case Feldform::text_oder_null:
                if (besetzt & (1u << bit)) e.*f.optionaler_text = wert;
                ++bit;
                break;
            case Feldform::wahrheit_oder_fehlt:
                if (besetzt & (1u << bit)) e.*f.optionale_wahrheit = (bit % 2) == 0;
                ++bit;
                break;
            case Feldform::roh:
                if (besetzt & (1u << bit)) e.*f.roh = json::object{{"ID", "r1"}, {"Anteil", 0.25}};
                ++bit;
                break;
        }
    }
    return e;
}

unsigned optionale_felder() {
    unsigned n = 0;
    for (const Ereignisfeld& f : EREIGNIS_FELDER)
        if (f.form != Feldform::text && f.form != Feldform::wahrheit) ++n;
    return n;
}

TEST(Ereignisfelder, EveryMemberSetOrUnsetComesBackFromAMonthLine) {
    const unsigned n = optionale_felder();
    ASSERT_LE(n, 8u);
    for (unsigned besetzt = 0; besetzt < (1u << n); ++besetzt) {
        Ereignis e = ereignis(besetzt);
        const bool mit_roh = e.roh.has_value();
        Ereignis ohne_roh = e;
        ohne_roh.roh.reset();

        // The JSON form: the table's keys in its order, those of unset members left out or null.
        const json::object o = to_json(e);
        std::size_t i = 0;
        for (const auto& m : o) {
            while (i < EREIGNIS_FELDZAHL && EREIGNIS_FELDER[i].schluessel != m.key()) ++i;
            ASSERT_LT(i, EREIGNIS_FELDZAHL) << besetzt << " " << m.key();
        }
        for (const Ereignisfeld& f : EREIGNIS_FELDER) {
            const bool immer = f.form == Feldform::text || f.form == Feldform::wahrheit || f.form == Feldform::text_oder_null;
            EXPECT_TRUE(!immer || o.contains(f.schluessel)) << besetzt << " " << f.schluessel;
        }
        EXPECT_EQ(ereignis_aus_json(o), e) << besetzt;

        // The month line, through the reader straight into the event and the general one.
        const std::string zeile = archivzeile(e);
        EXPECT_FALSE(e.roh) << besetzt;
        Zeilenleser leser;
        Ereignis gelesen;
        ASSERT_TRUE(leser.lesen(zeile, false, "", "m.jsonl", [] { return std::size_t{1}; }, gelesen)) << zeile;
        EXPECT_EQ(gelesen, ohne_roh) << zeile;
        const json::value wert = core::json_lesen(zeile);
        EXPECT_EQ(ereignis_aus_json(*archiviertes_ereignis(wert)), ohne_roh) << zeile;
        EXPECT_EQ(wert.at("roh"), mit_roh ? *ereignis(besetzt).roh : json::value(nullptr)) << zeile;
    }
}

// A member the straight reader does not take in its plain form (a number for a text, a flag
// written as text) goes to the general reader, which reads it as the JSON form's reader does.
TEST(Ereignisfelder, ALineOutsideThePlainFormReadsAsTheJsonForm) {
    const std::string_view zeilen[] = {
        R"({"e": {"stufe": "Info", "id": 17, "zeit_geschaetzt": "ja", "loeschung": null, "zeit": null}, "roh": null})",
        R"({"e": {"stufe": "Info", "art": "a", "art": "b"}, "roh": null})",
        R"({"e": {"objekt": ["x"], "zeit_geschaetzt": 1}, "roh": 5})",
    };
    for (std::string_view zeile : zeilen) {
        Zeilenleser leser;
        Ereignis gelesen;
        ASSERT_TRUE(leser.lesen(zeile, false, "", "m.jsonl", [] { return std::size_t{1}; }, gelesen)) << zeile;
        const json::value wert = core::json_lesen(zeile);
        EXPECT_EQ(gelesen, ereignis_aus_json(wert.at("e"))) << zeile;
    }
}

}  // namespace
}  // namespace nimbo
