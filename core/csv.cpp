#include "core/csv.h"

#include "core/datei.h"
#include "core/fehler.h"

namespace core {

std::string csv_zelle(std::string_view zelle) {
    if (zelle.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(zelle);
    std::string aus = "\"";
    for (char c : zelle) {
        if (c == '"') aus += '"';
        aus += c;
    }
    aus += '"';
    return aus;
}

std::string csv_text(const std::vector<CsvZeile>& zeilen) {
    std::string aus = "\xEF\xBB\xBF";
    for (const CsvZeile& zeile : zeilen) {
        // A row of one empty cell would be an empty line, which readers skip: quote it.
        if (zeile.size() == 1 && zeile[0].empty()) {
            aus += "\"\"\r\n";
            continue;
        }
        for (std::size_t i = 0; i < zeile.size(); ++i) {
            if (i > 0) aus += ';';
            aus += csv_zelle(zeile[i]);
        }
        aus += "\r\n";
    }
    return aus;
}

void csv_schreiben(const std::filesystem::path& pfad, const std::vector<CsvZeile>& zeilen) {
    datei_schreiben(pfad, csv_text(zeilen));
}

CsvTabelle csv_lesen(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    std::vector<CsvZeile> zeilen;
    CsvZeile zeile;
    std::string zelle;
    std::size_t zeilennummer = 1;
    std::size_t pos = 0;
    bool zeile_begonnen = false;
    bool zellenanfang = true;   // a quote here opens a quoted cell; elsewhere it is a character

    const auto zelle_fertig = [&] {
        zeile.push_back(std::move(zelle));
        zelle.clear();
    };
    const auto zeile_fertig = [&] {
        // Empty lines carry no row.
        if (zeile_begonnen) {
            zelle_fertig();
            zeilen.push_back(std::move(zeile));
            zeile.clear();
        }
        zeile_begonnen = false;
        ++zeilennummer;
    };
    const auto zeilenende = [&](char c) {
        if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        zeile_fertig();
    };

    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"' && zellenanfang) {
            zeile_begonnen = true;
            zellenanfang = false;
            const std::size_t anfangszeile = zeilennummer;
            for (;;) {
                if (pos >= text.size())
                    throw WertFehler("CSV: Anführungszeichen aus Zeile " + std::to_string(anfangszeile) +
                                     " wird nicht geschlossen");
                const char d = text[pos++];
                if (d == '"') {
                    if (pos < text.size() && text[pos] == '"') {
                        zelle += '"';
                        ++pos;
                        continue;
                    }
                    break;
                }
                if (d == '\n') ++zeilennummer;
                zelle += d;
            }
            if (pos < text.size() && text[pos] != ';' && text[pos] != '\r' && text[pos] != '\n')
                throw WertFehler("CSV: Zeichen nach dem schließenden Anführungszeichen in Zeile " +
                                 std::to_string(zeilennummer));
            continue;
        }
        if (c == ';') {
            zeile_begonnen = true;
            zellenanfang = true;
            zelle_fertig();
        } else if (c == '\r' || c == '\n') {
            zellenanfang = true;
            zeilenende(c);
        } else {
            zeile_begonnen = true;
            zellenanfang = false;
            zelle += c;
        }
    }
    zeile_fertig();

    CsvTabelle tabelle;
    if (!zeilen.empty()) {
        tabelle.kopf = std::move(zeilen.front());
        tabelle.zeilen.assign(std::make_move_iterator(zeilen.begin() + 1), std::make_move_iterator(zeilen.end()));
    }
    return tabelle;
}

}  // namespace core
