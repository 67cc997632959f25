// speicherquelle — a data source over rows in memory for the work modules' tests: it serves the
// rows of a data definition as they are (the filter is recorded, not applied), refuses the names
// it is told to with the error kind it is told to, and creates objects through a function the
// test gives. Every read is recorded with its options.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "nimbo/attrappe/attrappe.h"
#include "nimbo/verbindung/quelle.h"

namespace nimbo::test {

struct Lesung {
    std::string dd;
    FragmentOptionen optionen;
};

class SpeicherQuelle : public Quelle {
public:
    enum class Fehlerart { keine_rechte, quelle, nicht_unterstuetzt };

    explicit SpeicherQuelle(Datenbestand daten = {}) : daten(std::move(daten)) {}

    std::string art() const override { return "speicher"; }

    Fragmente fragmente(const std::string& dd, const FragmentOptionen& optionen = {}) override {
        lesungen.push_back({dd, optionen});
        if (auto f = verboten.find(dd); f != verboten.end()) {
            switch (f->second) {
                case Fehlerart::keine_rechte: throw KeineRechte("Keine Rechte: GET " + dd + " (HTTP 403).", 403);
                case Fehlerart::nicht_unterstuetzt: throw NichtUnterstuetzt("nicht mit dieser Quelle");
                case Fehlerart::quelle: throw QuelleFehler(fehlertext, 500);
            }
        }
        auto it = daten.find(dd);
        if (it == daten.end()) throw QuelleFehler("GET " + dd + " -> HTTP 500: Data Definition not found", 500);
        Zeilen zeilen = it->second;
        if (optionen.max_zeilen && static_cast<std::int64_t>(zeilen.size()) > *optionen.max_zeilen)
            zeilen.resize(static_cast<std::size_t>(*optionen.max_zeilen));
        return Fragmente::aus(std::move(zeilen));
    }

    std::string objekt_anlegen(const std::string& ci, const boost::json::object& daten_) override {
        angelegt.push_back({ci, daten_});
        if (anlegen) return anlegen(angelegt.size());
        return "id-" + std::to_string(angelegt.size());
    }

    Installationsangaben installation() override { return {{"server", "speicher"}}; }

    // The reads of one data definition, in order.
    std::vector<Lesung> lesungen_von(const std::string& dd) const {
        std::vector<Lesung> aus;
        for (const Lesung& l : lesungen)
            if (l.dd == dd) aus.push_back(l);
        return aus;
    }

    Datenbestand daten;
    std::map<std::string, Fehlerart> verboten;
    std::string fehlertext = "GET fehlgeschlagen";
    // Called with the number of the creation call (from 1); throws to refuse it.
    std::function<std::string(std::size_t nr)> anlegen;
    std::vector<Lesung> lesungen;
    std::vector<std::pair<std::string, boost::json::object>> angelegt;
};

}  // namespace nimbo::test
