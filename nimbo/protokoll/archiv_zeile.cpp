#include "nimbo/protokoll/archiv_zeile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include <boost/json/basic_parser_impl.hpp>

#include "core/fehler.h"
#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"

namespace nimbo {

namespace json = boost::json;

namespace {

std::string_view string_feld(const json::object& o, std::string_view schluessel) {
    const json::value* v = o.if_contains(schluessel);
    if (!v) return {};
    if (const json::string* s = v->if_string()) return std::string_view(*s);
    return {};
}

// A month line straight into its event, without building the line's JSON value: the raw row
// is only checked, the event's members are set as the parser meets them. It takes the plain
// form the archive writes (texts as texts or null, the two flags as true/false, each member
// once); a line outside that form, or no valid JSON at all, fails here, and the line is read
// again through the general reader, which gives the same event or the same error.
class Direktleser {
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    void beginnen(Ereignis& ziel) {
        ziel_ = &ziel;
        tiefe_ = 0;
        im_e_ = false;
        e_gesehen_ = false;
        naechstes_e_ = false;
        feld_ = KEIN;
        naechstes_feld_ = 0;
        gesehen_ = 0;
        puffer_.clear();
        zahl_.clear();
    }

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code& ec) { return e_gesehen_ || anders(ec); }
    bool on_object_begin(boost::system::error_code& ec) {
        if (tiefe_ == 1 && naechstes_e_) {
            naechstes_e_ = false;
            im_e_ = true;
            e_gesehen_ = true;
        } else if (tiefe_ == 2 && im_e_ && feld_ != KEIN) {
            return anders(ec);
        } else if (tiefe_ == 0) {
            // the line itself
        } else if (tiefe_ == 1) {
            naechstes_e_ = false;
        }
        ++tiefe_;
        return true;
    }
    bool on_object_end(std::size_t, boost::system::error_code&) {
        if (--tiefe_ == 1) im_e_ = false;
        return true;
    }
    bool on_array_begin(boost::system::error_code& ec) {
        if (tiefe_ == 0 || naechstes_e_ || (tiefe_ == 2 && im_e_ && feld_ != KEIN)) return anders(ec);
        ++tiefe_;
        return true;
    }
    bool on_array_end(std::size_t, boost::system::error_code&) {
        --tiefe_;
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&) {
        if (tiefe_ <= 2) puffer_.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, boost::system::error_code& ec) {
        if (tiefe_ > 2) return true;
        std::string_view k(s.data(), s.size());
        if (!puffer_.empty()) {
            puffer_.append(s.data(), s.size());
            k = puffer_;
        }
        bool gut = true;
        if (tiefe_ == 1) {
            naechstes_e_ = k == "e";
            if (naechstes_e_ && e_gesehen_) gut = false;
        } else if (im_e_) {
            feld_ = ereignisfeld(k, naechstes_feld_);
            if (feld_ != KEIN) {
                naechstes_feld_ = feld_ + 1;
                const unsigned bit = 1u << feld_;
                if (gesehen_ & bit) gut = false;
                gesehen_ |= bit;
            }
        }
        puffer_.clear();
        return gut || anders(ec);
    }
    bool on_string_part(json::string_view s, std::size_t, boost::system::error_code&) {
        if (ziel_feld()) puffer_.append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t, boost::system::error_code& ec) {
        if (tiefe_ == 1 && naechstes_e_) return anders(ec);
        if (!ziel_feld()) return true;
        std::string_view t(s.data(), s.size());
        if (!puffer_.empty()) {
            puffer_.append(s.data(), s.size());
            t = puffer_;
        }
        std::string* text = text_ziel();
        if (!text) return anders(ec);
        text->assign(t);
        puffer_.clear();
        feld_ = KEIN;
        return true;
    }
    bool on_number_part(json::string_view s, boost::system::error_code&) {
        zahl_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t, json::string_view, boost::system::error_code& ec) {
        zahl_.clear();
        return skalar(ec);
    }
    bool on_uint64(std::uint64_t, json::string_view, boost::system::error_code& ec) {
        zahl_.clear();
        return skalar(ec);
    }
    // Raw rows carry numbers with fractions (durations, shares): checked with the general
    // reader's range rule, so a line it refuses goes to it for its error.
    bool on_double(double d, json::string_view s, boost::system::error_code& ec) {
        std::string_view text(s.data(), s.size());
        if (!zahl_.empty()) {
            zahl_.append(s.data(), s.size());
            text = zahl_;
        }
        const bool im_bereich = core::double_genau(text, d).has_value();
        zahl_.clear();
        return im_bereich ? skalar(ec) : anders(ec);
    }
    bool on_bool(bool b, boost::system::error_code& ec) {
        if (tiefe_ == 1 && naechstes_e_) return anders(ec);
        if (!ziel_feld()) return true;
        const Ereignisfeld& f = EREIGNIS_FELDER[feld_];
        if (f.form == Feldform::wahrheit)
            ziel_->*f.wahrheit = b;
        else if (f.form == Feldform::wahrheit_oder_fehlt)
            ziel_->*f.optionale_wahrheit = b;
        else
            return anders(ec);
        feld_ = KEIN;
        return true;
    }
    bool on_null(boost::system::error_code& ec) {
        if (tiefe_ == 1 && naechstes_e_) return anders(ec);
        if (!ziel_feld()) return true;
        const Ereignisfeld& f = EREIGNIS_FELDER[feld_];
        switch (f.form) {
            case Feldform::text: (ziel_->*f.text).clear(); break;
            case Feldform::text_oder_fehlt:
            case Feldform::text_oder_null: (ziel_->*f.optionaler_text).reset(); break;
            case Feldform::wahrheit_oder_fehlt: break;   // a null flag is an unset flag
            case Feldform::wahrheit:
            case Feldform::roh: return anders(ec);
        }
        feld_ = KEIN;
        return true;
    }
    bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(json::string_view, boost::system::error_code&) { return true; }

private:
    // The index in EREIGNIS_FELDER of the member whose value comes; none: KEIN.
    static constexpr std::size_t KEIN = EREIGNIS_FELDZAHL;
    static_assert(EREIGNIS_FELDZAHL <= 32, "one bit per member in gesehen_");

    // A value of a member of `e` the event takes.
    bool ziel_feld() const { return tiefe_ == 2 && im_e_ && feld_ != KEIN; }

    // The text the value of the member goes to; none for a member that holds no text.
    std::string* text_ziel() {
        const Ereignisfeld& f = EREIGNIS_FELDER[feld_];
        switch (f.form) {
            case Feldform::text: return &(ziel_->*f.text);
            case Feldform::text_oder_fehlt:
            case Feldform::text_oder_null: return &(ziel_->*f.optionaler_text).emplace();
            default: return nullptr;
        }
    }

    bool skalar(boost::system::error_code& ec) {
        if ((tiefe_ == 1 && naechstes_e_) || ziel_feld()) return anders(ec);
        return true;
    }

    static bool anders(boost::system::error_code& ec) {
        ec = json::error::syntax;
        return false;
    }

    Ereignis* ziel_ = nullptr;
    int tiefe_ = 0;
    bool im_e_ = false;         // inside the line's member `e`
    bool e_gesehen_ = false;
    bool naechstes_e_ = false;  // the value that comes is the line's member `e`
    std::size_t feld_ = KEIN;   // the member of `e` whose value comes
    std::size_t naechstes_feld_ = 0;   // where the search for the next key of `e` begins
    unsigned gesehen_ = 0;      // members of `e` met so far
    std::string puffer_;        // a key or text that arrives in pieces
    std::string zahl_;          // a number that arrives in pieces
};

// The parser of one thread, reused from line to line.
class Zeilenparser {
public:
    Zeilenparser() : parser_(optionen()) {}
    // False when the line is not in the plain form (the event is then unspecified).
    bool lesen(std::string_view zeile, Ereignis& ziel) {
        // A byte-order mark opens a document for the general reader as well.
        if (zeile.starts_with("\xEF\xBB\xBF")) zeile.remove_prefix(3);
        // Valid UTF-8, as the general reader requires it.
        if (core::utf8_fehlerstelle(zeile) != std::string_view::npos) return false;
        parser_.reset();
        parser_.handler().beginnen(ziel);
        boost::system::error_code ec;
        const std::size_t gelesen = parser_.write_some(false, zeile.data(), zeile.size(), ec);
        return !ec && gelesen == zeile.size();
    }

private:
    // The general reader's nesting limit, so a deeply nested raw row stays on this path.
    static json::parse_options optionen() {
        json::parse_options o;
        o.max_depth = core::JSON_MAX_TIEFE;
        return o;
    }
    json::basic_parser<Direktleser> parser_;
};

}  // namespace

bool nur_leerraum(std::string_view zeile) {
    return std::all_of(zeile.begin(), zeile.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; });
}

const json::object* archiviertes_ereignis(const json::value& zeile) {
    const json::object* objekt = zeile.if_object();
    const json::value* e = objekt ? objekt->if_contains("e") : nullptr;
    return e ? e->if_object() : nullptr;
}

class Zeilenleser::Parser : public Zeilenparser {};

Zeilenleser::Zeilenleser() : parser_(std::make_unique<Parser>()) {}
Zeilenleser::~Zeilenleser() = default;

bool Zeilenleser::lesen(std::string_view zeile, bool offen, std::string_view grenze, std::string_view datei,
                        const std::function<std::size_t()>& zeilennummer, Ereignis& ziel) {
    if (parser_->lesen(zeile, ziel)) return grenze.empty() || ziel.zeit_text() >= grenze;
    json::value wert;
    try {
        wert = core::json_lesen(zeile, datei);
    } catch (const core::WertFehler&) {
        if (offen) return false;
        core::json_lesen(zeile, std::string(datei) + " Zeile " + std::to_string(zeilennummer()));
        throw;
    }
    const json::object* e = archiviertes_ereignis(wert);
    if (!e)
        throw core::WertFehler(std::string(datei) + " Zeile " + std::to_string(zeilennummer()) +
                               ": kein archiviertes Ereignis");
    if (!grenze.empty() && string_feld(*e, "zeit") < grenze) return false;
    // The fast path may have left a part of the line in the place.
    ziel = Ereignis();
    ereignis_aus_json(*e, ziel);
    return true;
}

}  // namespace nimbo
