// The fetch of `sla analyze --quelle api`: the tenant opened with the connector's options (or,
// with --demo, the imitation serving the example inventory), its inventory read through the map.
// The imitation runs only while the fetch lasts and is stopped however the fetch ends.
#include <chrono>
#include <memory>

#include "core/json.h"
#include "core/zeit.h"
#include "nimbo/attrappe/attrappe.h"
#include "nimbo/attrappe/sla_daten.h"
#include "nimbo/verbindung/api.h"
#include "nimbo/verbindung/modus.h"
#include "sla/befehle/cli.h"
#include "sla/cloud/abruf.h"

namespace sla {

Abruf api_abruf(const AnalyzeAuftrag& auftrag, const Karte& karte) {
    return [&auftrag, karte]() {
        const nimbo::Verbindung& v = auftrag.verbindung;
        // Cloud mode locks every SQL access for the rest of the run, as in nimbo.
        if (nimbo::modus_waehlen(v) == nimbo::Modus::cloud) nimbo::setze_cloud();
        nimbo::QuellOptionen o;
        o.nur_lesen = true;
        std::unique_ptr<nimbo::Attrappe> attrappe;
        if (v.demo) {
            nimbo::AttrappeEinstellungen e;
            e.daten = mandant_aus_inventar(
                core::json_lesen(nimbo::sla_beispielinventar(), "sla-inventory-beispiel.json").as_object(), karte);
            attrappe = std::make_unique<nimbo::Attrappe>(std::move(e));
            o.url = attrappe->start();
            // Wrapped like a real token, so that it is redacted like one.
            o.token = nimbo::token_von(nimbo::Geheimnis(attrappe->api_token()));
            o.unsicher_http = true;
        } else {
            nimbo::api_ziel_setzen(v, o);
        }
        std::unique_ptr<nimbo::Quelle> quelle = nimbo::oeffnen(nimbo::Quellart::api, o);
        const std::string herkunft = v.demo ? std::string(DEMO_HERKUNFT) : quelle->beschreibung();
        return inventar_abrufen(*quelle, karte, {auftrag.von, auftrag.bis}, herkunft,
                                std::chrono::floor<std::chrono::seconds>(core::jetzt_utc()));
    };
}

}  // namespace sla
