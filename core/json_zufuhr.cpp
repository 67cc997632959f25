#include "core/json_zufuhr.h"

#include <boost/json/error.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"

namespace core {

namespace {

namespace json = boost::json;

constexpr std::size_t STUECK = std::size_t(1) << 20;
constexpr std::string_view BOM = "\xEF\xBB\xBF";
// Enough of the text before a piece for every fault that is named a few bytes before the place
// where the parser stopped.
constexpr std::size_t ZULETZT = 64;

std::vector<std::size_t>& stueckgroessen() {
    static std::vector<std::size_t> groessen;
    return groessen;
}

std::size_t groesse(std::size_t k) {
    const std::vector<std::size_t>& g = stueckgroessen();
    return g.empty() ? STUECK : std::max<std::size_t>(1, g[k % g.size()]);
}

std::size_t groesste() {
    const std::vector<std::size_t>& g = stueckgroessen();
    return g.empty() ? STUECK : std::max<std::size_t>(1, *std::max_element(g.begin(), g.end()));
}

// Where a piece of `ende` bytes is cut: before the first byte of a character that would not be
// complete in it, else at its end. A byte that starts no valid character counts by its high bits.
std::size_t schnitt(const char* daten, std::size_t ende) {
    for (std::size_t i = ende; i > 0 && ende - i < 3; --i) {
        const unsigned char b = static_cast<unsigned char>(daten[i - 1]);
        if (b >= 0xC0) {
            const std::size_t laenge = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            return i - 1 + laenge > ende ? i - 1 : ende;
        }
    }
    return ende;
}

// Counted in blocks of a fixed length, which the compiler turns into vector instructions: the
// counts of every piece are kept, so they must cost little beside the parse.
template <class Zaehlt>
std::size_t zaehlen(std::string_view text, Zaehlt zaehlt) {
    constexpr std::size_t BLOCK = 240;
    std::size_t n = 0, i = 0;
    for (; i + BLOCK <= text.size(); i += BLOCK) {
        // A byte-wide sum keeps the vector lanes bytes; a block's count fits in it.
        std::uint8_t block = 0;
        for (std::size_t j = 0; j < BLOCK; ++j)
            block = static_cast<std::uint8_t>(block + (zaehlt(static_cast<unsigned char>(text[i + j])) ? 1 : 0));
        n += block;
    }
    for (; i < text.size(); ++i) n += zaehlt(static_cast<unsigned char>(text[i])) ? 1 : 0;
    return n;
}

std::size_t zeilenumbrueche(std::string_view text) {
    return zaehlen(text, [](unsigned char b) { return b == '\n'; });
}

// Code points of valid UTF-8: every byte that does not continue a character.
std::size_t zeichen(std::string_view text) {
    return zaehlen(text, [](unsigned char b) { return (b & 0xC0) != 0x80; });
}

bool ist_strich(char c) { return c == '\\'; }
bool ist_zahlzeichen(char c) { return c != '\0' && std::strchr("0123456789+-.eE", c) != nullptr; }

// The text before a place in the piece being fed, as far as the feeder keeps it: the piece
// itself and the last bytes before it. Offsets are relative to the piece; negative ones lie in
// `zuletzt`.
struct Davor {
    std::string_view zuletzt, stueck;

    std::ptrdiff_t anfang() const { return -static_cast<std::ptrdiff_t>(zuletzt.size()); }
    char an(std::ptrdiff_t i) const {
        return i >= 0 ? stueck[static_cast<std::size_t>(i)] : zuletzt[zuletzt.size() - static_cast<std::size_t>(-i)];
    }
    // The bytes right before `bis` for which `klasse` holds; `davor` is that count right before
    // `zuletzt`, which counts when the run reaches back so far.
    std::size_t lauf(std::ptrdiff_t bis, bool (*klasse)(char), std::size_t davor) const {
        std::size_t n = 0;
        for (std::ptrdiff_t i = bis; i > anfang(); --i, ++n)
            if (!klasse(an(i - 1))) return n;
        return n + davor;
    }
    std::string bytes(std::ptrdiff_t von, std::ptrdiff_t bis) const {
        std::string aus;
        for (std::ptrdiff_t i = std::max(von, anfang()); i < bis; ++i) aus += an(i);
        return aus;
    }
};

std::string fehlertext(const boost::system::error_code& ec) {
    using json::error;
    if (ec == error::syntax) return "Syntaxfehler";
    if (ec == error::extra_data) return "weitere Zeichen nach dem Ende des Werts";
    if (ec == error::incomplete) return "unerwartetes Ende, der Text ist unvollständig";
    if (ec == error::exponent_overflow) return "Exponent zu groß";
    if (ec == error::too_deep)
        return "zu tief verschachtelt (mehr als " + std::to_string(JSON_MAX_TIEFE) + " Ebenen)";
    if (ec == error::illegal_leading_surrogate || ec == error::illegal_trailing_surrogate ||
        ec == error::expected_utf16_escape)
        return "ungültiges UTF-16-Ersatzzeichenpaar in einer \\u-Folge";
    if (ec == error::expected_hex_digit) return "Hexadezimalziffer in einer \\u-Folge erwartet";
    if (ec == error::object_too_large || ec == error::array_too_large ||
        ec == error::key_too_large || ec == error::string_too_large)
        return "Wert zu groß";
    return ec.message();
}

// Boost reports a high surrogate escape followed by anything but a second escape as a plain
// syntax error at the character after it; the escape itself is what is wrong. `folge` is the
// six bytes before that place, `striche` the backslashes right before them: an even number
// leaves the escape's own backslash unescaped.
bool einzelnes_ersatzzeichen(std::string_view folge, std::size_t striche) {
    if (folge.size() != 6 || folge[0] != '\\' || folge[1] != 'u' || (folge[2] != 'd' && folge[2] != 'D')) return false;
    const char zweite = folge[3];
    if (zweite == '\0' || !std::strchr("89abAB", zweite)) return false;
    return striche % 2 == 0;
}

}  // namespace

void json_stueckgroessen_setzen(std::vector<std::size_t> groessen) { stueckgroessen() = std::move(groessen); }

JsonZufuhrBasis::JsonZufuhrBasis(std::string_view quelle, void* parser, Schreiben schreiben, Ueberlauf ueberlauf)
    : _quelle(quelle), _parser(parser), _schreiben(schreiben), _ueberlauf(ueberlauf), _grenze(groesse(0)) {}

JsonZufuhrBasis::~JsonZufuhrBasis() = default;

std::span<char> JsonZufuhrBasis::platz() {
    if (!_puffer) {
        // Room for the largest piece, the bytes held back from the one before and a byte-order mark.
        _kapazitaet = groesste() + 3 + BOM.size();
        _puffer = std::make_unique_for_overwrite<char[]>(_kapazitaet);
    }
    if (!_rest.empty()) {
        const std::string_view rest = _rest;
        _rest = {};
        std::memcpy(_puffer.get() + _fuell, rest.data(), rest.size());
        gelesen(rest.size());
    }
    const std::size_t bis = bis_grenze() + (_bom_offen ? BOM.size() : 0);
    return {_puffer.get() + _fuell, bis - _fuell};
}

void JsonZufuhrBasis::bom_pruefen(bool endgueltig) {
    const std::string_view da(_puffer.get(), _fuell);
    if (!endgueltig && da.size() < BOM.size() && BOM.starts_with(da)) return;
    _bom_offen = false;
    if (da.starts_with(BOM)) {
        _bom = BOM.size();
        std::memmove(_puffer.get(), _puffer.get() + _bom, _fuell - _bom);
        _fuell -= _bom;
    }
}

void JsonZufuhrBasis::gelesen(std::size_t n) {
    _fuell += n;
    if (_bom_offen) bom_pruefen(false);
    while (!_bom_offen && _fuell >= bis_grenze()) {
        const std::size_t schnitt_stelle = schnitt(_puffer.get(), bis_grenze());
        stueck({_puffer.get(), schnitt_stelle}, true);
        std::memmove(_puffer.get(), _puffer.get() + schnitt_stelle, _fuell - schnitt_stelle);
        _fuell -= schnitt_stelle;
    }
}

void JsonZufuhrBasis::text(std::string_view daten) {
    if (_fuell > 0 || !_rest.empty() || (_bom_offen && daten.size() < BOM.size() && BOM.starts_with(daten))) {
        // Joined with what came before in the feeder's own buffer.
        while (!daten.empty()) {
            const std::span<char> frei = platz();
            const std::size_t n = std::min(frei.size(), daten.size());
            std::memcpy(frei.data(), daten.data(), n);
            daten.remove_prefix(n);
            gelesen(n);
        }
        return;
    }
    if (_bom_offen) {
        _bom_offen = false;
        if (daten.starts_with(BOM)) {
            _bom = BOM.size();
            daten.remove_prefix(_bom);
        }
    }
    // Whole pieces straight from memory; the rest waits for more text or the end.
    while (daten.size() >= bis_grenze()) {
        const std::size_t schnitt_stelle = schnitt(daten.data(), bis_grenze());
        stueck(daten.substr(0, schnitt_stelle), true);
        daten.remove_prefix(schnitt_stelle);
    }
    _rest = daten;
}

void JsonZufuhrBasis::ende() {
    if (_bom_offen && _puffer) bom_pruefen(true);
    _bom_offen = false;
    if (_fuell > 0) {
        stueck({_puffer.get(), _fuell}, false);
        _fuell = 0;
    } else {
        stueck(_rest, false);
        _rest = {};
    }
    if (_json_fehler) melden();
}

void JsonZufuhrBasis::stueck(std::string_view daten, bool mehr) {
    if (!_json_fehler) {
        boost::system::error_code ec;
        const std::size_t n = _schreiben(_parser, daten.data(), daten.size(), mehr, ec);
        // The parser stops after the first complete value and its trailing white space.
        if (!ec && n < daten.size()) ec = json::error::extra_data;
        if (ec) fehler_merken(ec, daten, n);
    }
    // After a fault the text is only checked for UTF-8, whose faults are named first, wherever
    // they are. The text before this piece was valid, or the parser would have stopped there,
    // except for the last bytes of a character it was still waiting to complete: a piece is cut
    // before the last character that does not end in it, but an invalid one before that can
    // remain. So the check begins with the last three bytes before this piece, from the first
    // that starts a character.
    if (_json_fehler && !_utf8_fehler) {
        std::string_view vorn;
        std::string verbunden;
        std::string_view pruefen = daten;
        if (!_utf8_begonnen) {
            _utf8_begonnen = true;
            vorn = std::string_view(_zuletzt).substr(_zuletzt.size() - std::min<std::size_t>(3, _zuletzt.size()));
            while (!vorn.empty() && (static_cast<unsigned char>(vorn.front()) & 0xC0) == 0x80) vorn.remove_prefix(1);
            if (!vorn.empty()) {
                verbunden.append(vorn).append(daten);
                pruefen = verbunden;
            }
        }
        const std::size_t falsch = utf8_fehlerstelle(pruefen);
        if (falsch != std::string_view::npos) {
            _utf8_fehler = true;
            if (falsch < vorn.size()) {
                // Only the bytes of that one character lie between it and the piece: no line break.
                _byte_fehler = _gesehen - vorn.size() + falsch + _bom;
                _utf8_zeile = _zeilen + 1;
                _utf8_spalte = _spalte + 1 - std::min(_spalte, zeichen(vorn.substr(falsch)));
            } else {
                const std::size_t stelle = falsch - vorn.size();
                _byte_fehler = _gesehen + stelle + _bom;
                const std::string_view vor = daten.substr(0, stelle);
                const std::size_t umbrueche = zeilenumbrueche(vor);
                _utf8_zeile = _zeilen + umbrueche + 1;
                _utf8_spalte = (umbrueche ? zeichen(vor.substr(vor.rfind('\n') + 1)) : _spalte + zeichen(vor)) + 1;
            }
        }
    }
    if (mehr && !_utf8_fehler) verlauf_fortschreiben(daten);
    _gesehen += daten.size();
    _grenze += groesse(++_k);
}

void JsonZufuhrBasis::fehler_merken(boost::system::error_code ec, std::string_view daten, std::size_t stelle) {
    _json_fehler = true;
    const Davor davor{_zuletzt, daten};
    const auto bis = static_cast<std::ptrdiff_t>(stelle);
    std::size_t zurueck = 0;   // bytes before `stelle` where the fault is named, none a line break
    _was = fehlertext(ec);
    if (_ueberlauf(_parser)) {
        // The parser stops behind the number; the message points at its first character.
        zurueck = davor.lauf(bis, ist_zahlzeichen, _ziffern_davor);
        _was = "Zahl außerhalb des Wertebereichs einer Gleitkommazahl";
    } else if (ec == json::error::syntax && _gesehen + stelle >= 6) {
        const std::string folge = davor.bytes(bis - 6, bis);
        if (einzelnes_ersatzzeichen(folge, davor.lauf(bis - 6, ist_strich, _striche_davor))) {
            zurueck = 6;
            _was = "einzelnes UTF-16-Ersatzzeichen " + folge + " ohne sein Gegenstück in einer \\u-Folge";
        }
    }
    const std::string_view vor = daten.substr(0, stelle);
    const std::size_t umbrueche = zeilenumbrueche(vor);
    _zeile_fehler = _zeilen + umbrueche + 1;
    _spalte_fehler = (umbrueche ? zeichen(vor.substr(vor.rfind('\n') + 1)) : _spalte + zeichen(vor)) + 1 - zurueck;
}

void JsonZufuhrBasis::verlauf_fortschreiben(std::string_view daten) {
    const std::size_t umbrueche = zeilenumbrueche(daten);
    if (umbrueche) {
        _zeilen += umbrueche;
        _spalte = zeichen(daten.substr(daten.rfind('\n') + 1));
    } else {
        _spalte += zeichen(daten);
    }
    const Davor davor{_zuletzt, daten};
    const auto ende = static_cast<std::ptrdiff_t>(daten.size());
    const std::ptrdiff_t anfang = std::max(ende - static_cast<std::ptrdiff_t>(ZULETZT), davor.anfang());
    const std::size_t striche = davor.lauf(anfang, ist_strich, _striche_davor);
    const std::size_t ziffern = davor.lauf(anfang, ist_zahlzeichen, _ziffern_davor);
    _zuletzt = davor.bytes(anfang, ende);
    _striche_davor = striche;
    _ziffern_davor = ziffern;
}

void JsonZufuhrBasis::melden() const {
    if (_utf8_fehler)
        throw WertFehler(_quelle + ": ungültiges UTF-8 bei Byte " + std::to_string(_byte_fehler) + " (Zeile " +
                         std::to_string(_utf8_zeile) + ", Spalte " + std::to_string(_utf8_spalte) + ")");
    throw WertFehler(_quelle + ": ungültiges JSON in Zeile " + std::to_string(_zeile_fehler) + ", Spalte " +
                     std::to_string(_spalte_fehler) + ": " + _was);
}

}  // namespace core
