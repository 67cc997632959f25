// A JSON text that arrives a few bytes at a time, as from a pipe, or in several parts from
// memory, reads as the same text given at once: the same value or the same message, whatever
// the sizes of the reads and of the pieces the parser gets.
#include "core/json_zufuhr.h"

#include <gtest/gtest.h>

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <cstring>

#include "core/fehler.h"
#include "core/json.h"
#include "testhilfe/testhilfe.h"

namespace core {
namespace {

using boost::system::error_code;

// Builds the value, as a reader of its own would.
struct Baum {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    json::value_stack stapel;
    bool ueberlauf = false;
    std::string zahl;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_array_begin(error_code&) { return true; }
    bool on_array_end(std::size_t n, error_code&) { return stapel.push_array(n), true; }
    bool on_object_begin(error_code&) { return true; }
    bool on_object_end(std::size_t n, error_code&) { return stapel.push_object(n), true; }
    bool on_string_part(json::string_view s, std::size_t, error_code&) { return stapel.push_chars(s), true; }
    bool on_string(json::string_view s, std::size_t, error_code&) { return stapel.push_string(s), true; }
    bool on_key_part(json::string_view s, std::size_t, error_code&) { return stapel.push_chars(s), true; }
    bool on_key(json::string_view s, std::size_t, error_code&) { return stapel.push_key(s), true; }
    bool on_number_part(json::string_view s, error_code&) { return zahl.append(s.data(), s.size()), true; }
    bool on_int64(std::int64_t i, json::string_view, error_code&) { return zahl.clear(), stapel.push_int64(i), true; }
    bool on_uint64(std::uint64_t u, json::string_view, error_code&) { return zahl.clear(), stapel.push_uint64(u), true; }
    bool on_double(double d, json::string_view s, error_code& ec) {
        zahl.append(s.data(), s.size());
        const std::optional<double> genau = double_genau(zahl, d);
        zahl.clear();
        if (!genau) {
            ueberlauf = true;
            ec = json::error::exponent_overflow;
            return false;
        }
        return stapel.push_double(*genau), true;
    }
    bool on_bool(bool b, error_code&) { return stapel.push_bool(b), true; }
    bool on_null(error_code&) { return stapel.push_null(), true; }
    bool on_comment_part(json::string_view, error_code&) { return true; }
    bool on_comment(json::string_view, error_code&) { return true; }
};

// The value's text, or the message, of `text` read `lese` bytes at a time (0: in three parts
// from memory).
std::string lesen(std::string_view text, std::size_t lese) {
    json::parse_options optionen;
    optionen.max_depth = JSON_MAX_TIEFE;
    json::basic_parser<Baum> parser(optionen);
    JsonZufuhr<Baum> zufuhr(parser, "Rohr");
    try {
        if (lese == 0) {
            const std::size_t drittel = text.size() / 3;
            zufuhr.text(text.substr(0, drittel));
            zufuhr.text(text.substr(drittel, drittel));
            zufuhr.text(text.substr(2 * drittel));
        } else {
            for (std::size_t i = 0; i < text.size() && !zufuhr.entschieden();) {
                const std::span<char> platz = zufuhr.platz();
                const std::size_t n = std::min({lese, platz.size(), text.size() - i});
                std::memcpy(platz.data(), text.data() + i, n);
                zufuhr.gelesen(n);
                i += n;
            }
        }
        zufuhr.ende();
    } catch (const WertFehler& f) {
        return f.what();
    }
    return json_text(parser.handler().stapel.release());
}

TEST(JsonZufuhr, ReadsOfAnySizeGiveWhatTheWholeTextGives) {
    const std::string texte[] = {
        "\xEF\xBB\xBF{\"a\": [1, -2.5, 18446744073709551615, \"x\\u00e4\\ud83d\\ude00\xE4\xB8\xAD\"], \"b\": null}",
        "\xEF\xBB\xBF", "\xEF\xBB", "\xEF", "", "  \n[]\n  ", "\xEF\xBB\xBF\xEF\xBB\xBF[]",
        "{\"a\": 1e999}", "\xEF\xBB\xBF[\"\xFF\"]", "[1,\n 2,\n x]", "[\"\xE4\xB8\"]", "[1] x", "[tru", "[\"\\uDC00\"]",
    };
    for (const std::string& text : texte) {
        const std::string ganz = testhilfe::fehlertext<WertFehler>([&] { json_text(json_lesen(text, "Rohr")); });
        const std::string erwartet = ganz == testhilfe::KEIN_FEHLER ? json_text(json_lesen(text, "Rohr")) : ganz;
        for (const std::vector<std::size_t>& stuecke : std::vector<std::vector<std::size_t>>{{}, {1}, {2, 5}, {4}}) {
            json_stueckgroessen_setzen(stuecke);
            for (std::size_t lese : {0, 1, 2, 3, 7, 100})
                EXPECT_EQ(lesen(text, lese), erwartet) << "'" << text << "', Lesen " << lese << ", Stuecke " << stuecke.size();
        }
        json_stueckgroessen_setzen({});
    }
}

// The parser checks the UTF-8 of texts itself and the feeder checks the rest only after a fault,
// so the two must agree on every sequence: the invalid ones are named at their first byte, the
// valid ones at the edges of the ranges read.
TEST(JsonZufuhr, InvalidUtf8InTextsIsNamedAtItsFirstByte) {
    const char* ungueltig[] = {
        "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80",
        "\xED\xBF\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xFF", "\xC3", "\xE4\xB8", "\xF0\x9F\x98", "\xC3\x28", "\xE4\x28\xAD"};
    for (const char* folge : ungueltig)
        for (const std::vector<std::size_t>& stuecke : std::vector<std::vector<std::size_t>>{{}, {1}, {3}, {5}}) {
            json_stueckgroessen_setzen(stuecke);
            EXPECT_EQ(testhilfe::fehlertext<WertFehler>([&] { json_lesen(std::string("[\"ab") + folge + "cd\"]", "x"); }),
                      "x: ungültiges UTF-8 bei Byte 4 (Zeile 1, Spalte 5)")
                << folge;
        }
    json_stueckgroessen_setzen({});
    const char* gueltig[] = {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                             "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"};
    for (const char* folge : gueltig) {
        const std::string text = std::string("[\"ab") + folge + "cd\"]";
        EXPECT_EQ(json_lesen(text).as_array().at(0).as_string(), std::string("ab") + folge + "cd");
    }
}

}  // namespace
}  // namespace core
