#include "core/csv.h"

#include <cstdint>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/text.h"

namespace core {

namespace {

// Offset of the first character that makes a cell quoted (the separator, the quote, CR, LF), or
// the text's size. Cells are mostly long texts without any: eight bytes at a time, each byte
// compared with the four at once.
std::size_t erstes_besonderes(std::string_view text) {
    return wort::erste_marke(text, 0, [](std::uint64_t acht) {
        return wort::gleich(acht, ';') | wort::gleich(acht, '"') | wort::gleich(acht, '\r') | wort::gleich(acht, '\n');
    });
}

// A plain decimal number as the suite writes them: an optional minus, digits, an optional
// fraction after "," or ".", an optional exponent. A spreadsheet reads it as that number.
bool zahlform(std::string_view z) {
    std::size_t i = z.starts_with('-') ? 1 : 0;
    const auto ziffern = [&] {
        const std::size_t anfang = i;
        while (i < z.size() && ist_ziffer(z[i])) ++i;
        return i > anfang;
    };
    if (!ziffern()) return false;
    if (i < z.size() && (z[i] == ',' || z[i] == '.')) {
        ++i;
        if (!ziffern()) return false;
    }
    if (i < z.size() && (z[i] == 'e' || z[i] == 'E')) {
        ++i;
        if (i < z.size() && (z[i] == '+' || z[i] == '-')) ++i;
        if (!ziffern()) return false;
    }
    return i == z.size();
}

// Whether a spreadsheet program would take the cell for a formula: it begins with "=", "+",
// "-", "@", a tab or a carriage return. A negative number the tools wrote is no formula.
bool formelanfang(std::string_view z) {
    if (z.empty()) return false;
    switch (z.front()) {
        case '=': case '+': case '@': case '\t': case '\r': return true;
        case '-': return !zahlform(z);
        default: return false;
    }
}

// Appends the cell's text to `aus`: as it is, or quoted with its quotes doubled. One scan finds
// the first special character; the text before it and between quotes is copied at once.
void zelle_anhaengen(std::string& aus, std::string_view roh) {
    std::string puffer;
    std::string_view zelle = ausgabe_text(roh, puffer);
    if (formelanfang(zelle)) {
        // The apostrophe makes the cell text to the spreadsheet and is not shown.
        if (zelle.data() != puffer.data()) puffer.assign(zelle);
        puffer.insert(puffer.begin(), '\'');
        zelle = puffer;
    }
    std::size_t i = erstes_besonderes(zelle);
    if (i == zelle.size()) {
        aus.append(zelle);
        return;
    }
    aus += '"';
    std::size_t stueck = 0;   // start of the part not yet copied
    for (i = zelle.find('"', i); i != std::string_view::npos; i = zelle.find('"', i + 1)) {
        aus.append(zelle.substr(stueck, i + 1 - stueck));
        aus += '"';
        stueck = i + 1;
    }
    aus.append(zelle.substr(stueck));
    aus += '"';
}

}  // namespace

std::string csv_zelle(std::string_view zelle) {
    std::string aus;
    zelle_anhaengen(aus, zelle);
    return aus;
}

namespace {

template <typename Zellen>
void zeile_anhaengen(std::string& aus, const Zellen& zeile) {
    // A row of one empty cell would be an empty line, which readers skip: quote it. A cell of
    // NUL bytes only is empty too once they are dropped.
    std::string puffer;
    if (zeile.size() == 1 && ausgabe_text(zeile[0], puffer).empty()) {
        aus += "\"\"\r\n";
        return;
    }
    for (std::size_t i = 0; i < zeile.size(); ++i) {
        if (i > 0) aus += ';';
        zelle_anhaengen(aus, zeile[i]);
    }
    aus += "\r\n";
}

}  // namespace

void csv_zeile_anhaengen(std::string& aus, std::span<const std::string_view> zellen) {
    zeile_anhaengen(aus, zellen);
}

std::string csv_text(const std::vector<CsvZeile>& zeilen) {
    std::string aus(CSV_BOM);
    for (const CsvZeile& zeile : zeilen) zeile_anhaengen(aus, zeile);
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
