// json_zufuhr — hands a JSON text that arrives in parts (a file read piece by piece, a pipe) to
// Boost's basic_parser, for readers with a handler of their own, and words a fault.
// The parser gets pieces of fixed sizes (1 MiB unless a test sets others), each moved back to end
// on a whole UTF-8 character: Boost 1.81 misreads a character split between two calls when more
// multi-byte text follows (it writes past a buffer on its stack). The cut places depend only on
// the offsets in the text, so core::json_lesen, which reads through the same feeder, and every
// reader of a file or pipe name a fault at the same place.
// A fault is worded from what the feeder keeps of the text already seen (line and column counts,
// its last bytes) and from the rest of the text, which after a fault is only checked for UTF-8,
// as json_lesen words it: invalid UTF-8 anywhere first ("ungültiges UTF-8 bei Byte …"), else the
// parser's fault ("ungültiges JSON in Zeile …, Spalte …: …"). Nothing is read twice, and memory
// stays that of one piece whatever the text's length. Failure: core::WertFehler from ende().
// One feeder per text and thread; its parser must outlive it.
#pragma once
#include <boost/json/basic_parser.hpp>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// For tests and fuzzing harnesses only: the sizes of the pieces, taken in turn and then again
// from the first, instead of 1 MiB each; an empty list restores that. Not while a text is read.
void json_stueckgroessen_setzen(std::vector<std::size_t> groessen);

class JsonZufuhrBasis {
public:
    // Room for the next bytes of the text, to be read straight into it (never empty).
    std::span<char> platz();
    // The first n bytes of platz() now hold the text's next bytes.
    void gelesen(std::size_t n);
    // The next bytes from memory; the view must stay valid until the next call.
    void text(std::string_view daten);
    // The text is complete: the last piece goes to the parser; throws WertFehler on any fault.
    void ende();
    // The verdict is settled (a fault in the UTF-8): the rest of the text need not be read.
    bool entschieden() const { return _utf8_fehler; }
    // The text is refused, by a fault of its JSON or its UTF-8; only an invalid UTF-8 further on
    // could still change the message. A reader of a text that may never end (a device, a pipe)
    // stops here and takes the message as it stands.
    bool abgelehnt() const { return _json_fehler || _utf8_fehler; }

protected:
    using Schreiben = std::size_t (*)(void* parser, const char* daten, std::size_t n, bool mehr,
                                      boost::system::error_code& ec);
    using Ueberlauf = bool (*)(void* parser);
    JsonZufuhrBasis(std::string_view quelle, void* parser, Schreiben schreiben, Ueberlauf ueberlauf);
    ~JsonZufuhrBasis();
    JsonZufuhrBasis(const JsonZufuhrBasis&) = delete;
    JsonZufuhrBasis& operator=(const JsonZufuhrBasis&) = delete;

private:
    void stueck(std::string_view daten, bool mehr);
    std::size_t bis_grenze() const { return _grenze - _gesehen; }
    void bom_pruefen(bool endgueltig);
    void fehler_merken(boost::system::error_code ec, std::string_view stueck, std::size_t stelle);
    void verlauf_fortschreiben(std::string_view stueck);
    [[noreturn]] void melden() const;

    std::string _quelle;
    void* _parser;
    Schreiben _schreiben;
    Ueberlauf _ueberlauf;

    std::size_t _k = 0;              // number of the piece being filled
    std::size_t _gesehen = 0;        // text bytes before the piece being filled
    std::size_t _grenze = 0;         // where the piece being filled ends before its cut
    std::unique_ptr<char[]> _puffer; // the piece being filled, when it does not lie in memory
    std::size_t _kapazitaet = 0, _fuell = 0;
    std::string_view _rest;          // the part of the last text() that went to no piece yet
    bool _bom_offen = true;
    std::size_t _bom = 0;

    // What the feeder keeps of the text before the piece being filled.
    std::size_t _zeilen = 0;         // line breaks
    std::size_t _spalte = 0;         // code points after the last line break
    std::string _zuletzt;            // its last bytes (at most 64)
    std::size_t _striche_davor = 0;  // backslashes right before `_zuletzt`
    std::size_t _ziffern_davor = 0;  // number characters right before `_zuletzt`

    bool _json_fehler = false, _utf8_fehler = false, _utf8_begonnen = false;
    std::size_t _zeile_fehler = 0, _spalte_fehler = 0;
    std::size_t _utf8_zeile = 0, _utf8_spalte = 0, _byte_fehler = 0;
    std::string _was;
};

// `Handler` has the member `ueberlauf`, set when a number beyond the range of a double stopped
// the parser, so that the fault is named at the number's first character.
template <class Handler>
class JsonZufuhr : public JsonZufuhrBasis {
public:
    JsonZufuhr(boost::json::basic_parser<Handler>& parser, std::string_view quelle)
        : JsonZufuhrBasis(quelle, &parser, &schreiben_in, &ueberlauf_von) {}

private:
    static std::size_t schreiben_in(void* p, const char* daten, std::size_t n, bool mehr, boost::system::error_code& ec) {
        return static_cast<boost::json::basic_parser<Handler>*>(p)->write_some(mehr, daten, n, ec);
    }
    static bool ueberlauf_von(void* p) { return static_cast<boost::json::basic_parser<Handler>*>(p)->handler().ueberlauf; }
};

}  // namespace core
