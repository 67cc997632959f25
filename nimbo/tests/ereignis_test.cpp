/*
 * Checks how log entries and the status records of the logs are turned into JSON and read back. A
 * helper supplies a filled login entry, and the tests add or change what they need. Written text
 * is compared whole, so the order of the keys is fixed along with their values. Round trips go
 * through the direct functions, the Boost.JSON conversions and, for an entry without time, through
 * serialised text. The remaining cases cover foreign input and the difference between a real, an
 * estimated and a missing time.
 */
#include "nimbo/ereignis/ereignis.h"

#include <gtest/gtest.h>

#include "core/fehler.h"
#include "core/json.h"

namespace nimbo {
namespace {

namespace json = boost::json;

// The deletion flag and the raw row stay unset, so a test that needs them sets them on its own
// copy.
Ereignis anmeldung() {
    Ereignis e;
    e.stufe = "Warnung";
    e.art = "Anmeldung fehlgeschlagen";
    e.text = "Anmeldung fehlgeschlagen (Administrator)";
    e.objekt = "admin";
    e.wer = "admin";
    e.ip = "203.0.113.50";
    e.quelle = "login";
    e.quelle_titel = "Anmeldungen (Self Service/Portal)";
    e.id = "a1";
    e.zeit = "2026-10-14T02:10:00";
    e.schluessel = "login|Anmeldung fehlgeschlagen|anmeldung fehlgeschlagen (administrator)";
    return e;
}

TEST(EreignisJson, KeysInTheirFixedOrderOptionalOnesOnlyWhenSet) {
    Ereignis e = anmeldung();
    e.roh = json::object{{"ID", "a1"}, {"Success", false}};
    EXPECT_EQ(core::json_text(to_json(e, RohForm::ohne)),
              "{\"stufe\": \"Warnung\", \"art\": \"Anmeldung fehlgeschlagen\", "
              "\"text\": \"Anmeldung fehlgeschlagen (Administrator)\", \"objekt\": \"admin\", "
              "\"wer\": \"admin\", \"ip\": \"203.0.113.50\", \"quelle\": \"login\", "
              "\"quelle_titel\": \"Anmeldungen (Self Service/Portal)\", \"id\": \"a1\", "
              "\"zeit\": \"2026-10-14T02:10:00\", \"zeit_geschaetzt\": false, "
              "\"schluessel\": \"login|Anmeldung fehlgeschlagen|anmeldung fehlgeschlagen (administrator)\"}");
    EXPECT_EQ(to_json(e).at("_roh"), e.roh);
    // The twelve keys of the text above plus `_roh`, which the default form includes.
    EXPECT_EQ(to_json(e).size(), 13u);

    // An entry without time and without the optional keys: `zeit` stays as null, the
    // others are left out, and the deletion flag sits between the address and the source.
    Ereignis ohne;
    ohne.stufe = "Fehler";
    ohne.quelle = "wf_fehler";
    ohne.zeit_geschaetzt = true;
    // False is a set value here: the key is written, while an unset flag leaves it out.
    ohne.loeschung = false;
    EXPECT_EQ(core::json_text(to_json(ohne)),
              "{\"stufe\": \"Fehler\", \"art\": \"\", \"text\": \"\", \"loeschung\": false, "
              "\"quelle\": \"wf_fehler\", \"quelle_titel\": \"\", \"id\": \"\", \"zeit\": null, "
              "\"zeit_geschaetzt\": true, \"schluessel\": \"\"}");
}

TEST(EreignisJson, ReadsBackWhatItWrites) {
    Ereignis e = anmeldung();
    e.loeschung = true;
    e.roh = json::value(nullptr);   // a raw row given as null is still a raw value
    EXPECT_EQ(ereignis_aus_json(json::value(to_json(e))), e);
    EXPECT_EQ(json::value_to<Ereignis>(json::value_from(e)), e);

    Ereignis ohne_zeit;
    ohne_zeit.zeit_geschaetzt = true;
    // This trip goes through text, so the null written for the missing time has to come back as
    // unset and not as an empty string.
    const Ereignis zurueck = ereignis_aus_json(core::json_lesen(core::json_text(to_json(ohne_zeit))));
    EXPECT_FALSE(zurueck.zeit.has_value());
    EXPECT_FALSE(zurueck.objekt.has_value());
    EXPECT_FALSE(zurueck.roh.has_value());
    EXPECT_EQ(zurueck, ohne_zeit);
}

TEST(EreignisJson, LenientWithForeignValues) {
    // A number is accepted as the id and turned into text, 1 counts as true, and the unknown key
    // "neu" is ignored. This leniency covers the values only: a document that is not an object is
    // refused.
    const Ereignis e = ereignis_aus_json(core::json_lesen(
        R"({"stufe": "Info", "id": 17, "objekt": null, "wer": "", "zeit_geschaetzt": 1,
            "loeschung": null, "neu": "unbekannt", "text": "ä – ü"})"));
    EXPECT_EQ(e.id, "17");
    EXPECT_FALSE(e.objekt.has_value());
    ASSERT_TRUE(e.wer.has_value());   // an empty account is kept as set
    EXPECT_EQ(*e.wer, "");
    EXPECT_TRUE(e.zeit_geschaetzt);
    EXPECT_FALSE(e.loeschung.has_value());
    EXPECT_FALSE(e.zeit.has_value());   // missing, as null
    EXPECT_EQ(e.text, "ä – ü");
    EXPECT_THROW(ereignis_aus_json(json::value(json::array{})), core::WertFehler);
}

TEST(EreignisZeit, SetEstimatedOrMissing) {
    struct Fall {
        std::optional<std::string> zeit;
        bool geschaetzt;
        bool hat, echt;
    };
    // A time counts as present when it is set and not empty; it counts as real only if it is also
    // not marked as estimated.
    const Fall faelle[] = {
        {"2026-10-14T02:10:00", false, true, true},
        {"2026-10-14T02:10:00", true, true, false},   // first-fetched time
        {std::nullopt, true, false, false},           // live read of a timeless source
        {"", false, false, false},
    };
    for (const Fall& f : faelle) {
        Ereignis e;
        e.zeit = f.zeit;
        e.zeit_geschaetzt = f.geschaetzt;
        EXPECT_EQ(e.hat_zeit(), f.hat) << f.zeit.value_or("null");
        EXPECT_EQ(e.echte_zeit(), f.echt) << f.zeit.value_or("null");
    }
}

TEST(ProtokollstatusJson, KeyOrderAndRoundTrip) {
    const Protokollstatus s{"journal", "Ticket-Journal", "SPSActivityClassUnitOfWork", 50000, "gekappt",
                            "groß – nur Zeitfenster lesen; nur die ersten 50000 Zeilen gelesen"};
    EXPECT_EQ(core::json_text(to_json(s)),
              "{\"quelle\": \"journal\", \"titel\": \"Ticket-Journal\", \"dd\": \"SPSActivityClassUnitOfWork\", "
              "\"zeilen\": 50000, \"status\": \"gekappt\", "
              "\"hinweis\": \"groß – nur Zeitfenster lesen; nur die ersten 50000 Zeilen gelesen\"}");
    EXPECT_EQ(protokollstatus_aus_json(json::value(to_json(s))), s);
    EXPECT_EQ(json::value_to<Protokollstatus>(json::value_from(s)), s);
    // The row count is strict, unlike the id of an entry: text that is no number is refused.
    EXPECT_THROW(protokollstatus_aus_json(core::json_lesen(R"({"zeilen": "viele"})")), core::WertFehler);
}

}  // namespace
}  // namespace nimbo
