#include "nimbo/protokoll/archiv.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <boost/json/basic_parser_impl.hpp>

#include "core/betriebssystem.h"
#include "core/datei.h"
#include "core/dateipuffer.h"
#include "core/json.h"
#include "core/parallel.h"
#include "core/pfad.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/threadzahl.h"
#include "nimbo/protokoll/logquellen.h"

namespace nimbo {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

constexpr std::string_view STAND = "stand.json";
constexpr std::string_view SCHLUESSEL = "schluessel.txt";
constexpr std::string_view SPERRE = ".sperre";
constexpr std::string_view ENDUNG = ".jsonl";
constexpr std::int64_t ARCHIV_ZEILEN = 50000;

// An empty folder text means the current folder, as everywhere else in the suite.
fs::path ordner_pfad(const fs::path& ordner) { return ordner.empty() ? fs::path(".") : ordner; }

[[noreturn]] void ordnerfehler(const fs::path& ordner, const std::error_code& ec) {
    throw core::DateiFehler("Ordner kann nicht angelegt werden: " + core::pfad_text(ordner) + " (" + ec.message() + ")");
}

void ordner_anlegen(const fs::path& ordner) {
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) ordnerfehler(ordner, ec);
}

using core::betriebssystem::ist_verknuepfung;

// What the archive writes, cuts or deletes is its own, never the file or folder a link names.
void eigen(const fs::path& ordner, const fs::path& pfad) {
    if (ist_verknuepfung(pfad)) throw ArchivVerknuepfung(ordner, pfad);
}

// Whether a file is one of the archive's month files, named "YYYY-MM.jsonl" as a fetch names
// them. Anything else in a source folder (notes, a copy "2026-10 kopie.jsonl", a backup
// "2026-10.jsonl.bak.jsonl") belongs to whoever put it there: it is neither read, nor taken as
// a source of keys, nor removed by the retention.
bool ist_monatsdatei(const fs::path& pfad) {
    const std::string name = core::pfad_text(pfad.filename());
    const auto ziffer = [&](std::size_t i) { return core::ist_ziffer(name[i]); };
    if (name.size() != 7 + ENDUNG.size() || !name.ends_with(ENDUNG)) return false;
    if (!ziffer(0) || !ziffer(1) || !ziffer(2) || !ziffer(3) || name[4] != '-' || !ziffer(5) || !ziffer(6)) return false;
    const int monat = (name[5] - '0') * 10 + (name[6] - '0');
    return monat >= 1 && monat <= 12;
}

// Refuses an archive with a link where a fetch or a clean-up writes, cuts or deletes: the state
// file, a source folder (a link that names no plain file may be one), a key file, a month file.
// Checked before anything changes, so a refused run leaves the archive as it was.
void verknuepfungen_abweisen(const fs::path& ordner) {
    eigen(ordner, ordner / STAND);
    std::error_code ec;
    for (const fs::directory_entry& unter : fs::directory_iterator(ordner)) {
        const std::string name = core::pfad_text(unter.path().filename());
        if (name.starts_with('.')) continue;
        if (ist_verknuepfung(unter.path())) {
            if (!fs::is_regular_file(unter.path(), ec)) throw ArchivVerknuepfung(ordner, unter.path());
            continue;
        }
        if (!unter.is_directory(ec)) continue;
        for (const fs::directory_entry& datei : fs::directory_iterator(unter.path()))
            if (datei.path().filename() == fs::path(SCHLUESSEL) || ist_monatsdatei(datei.path())) eigen(ordner, datei.path());
    }
}

// The exclusive lock of one archive folder for as long as the object lives. The lock belongs to
// the open file, so it also ends when the process dies: a killed run never blocks the archive.
class Sperre {
public:
    explicit Sperre(const fs::path& ordner) {
        const fs::path datei = ordner / SPERRE;
        // Opening creates the file: through a link it would appear wherever the link points.
        eigen(ordner, datei);
        std::string grund;
        switch (sperre_.nehmen(datei, grund)) {
            case core::betriebssystem::Sperrdatei::Stand::gehalten: return;
            case core::betriebssystem::Sperrdatei::Stand::belegt: throw ArchivGesperrt(ordner);
            case core::betriebssystem::Sperrdatei::Stand::nicht_offen:
                throw core::DateiFehler("Sperrdatei kann nicht geöffnet werden: " + core::pfad_text(datei) + " (" +
                                        grund + ")");
            case core::betriebssystem::Sperrdatei::Stand::nicht_sperrbar:
                throw core::DateiFehler("Archiv kann nicht gesperrt werden: " + core::pfad_text(datei) + " (" + grund +
                                        ")");
        }
    }
    Sperre(const Sperre&) = delete;
    Sperre& operator=(const Sperre&) = delete;

private:
    core::betriebssystem::Sperrdatei sperre_;
};

using core::text_von;

std::string_view string_feld(const json::object& o, std::string_view schluessel) {
    const json::value* v = o.if_contains(schluessel);
    if (!v) return {};
    if (const json::string* s = v->if_string()) return std::string_view(*s);
    return {};
}

json::object stand_lesen(const fs::path& pfad) {
    std::error_code ec;
    if (!fs::exists(pfad, ec)) return json::object{{"quellen", json::object{}}};
    json::value wert = core::json_datei_lesen(pfad, core::GRENZE_HANDDATEI);
    if (!wert.is_object()) throw core::WertFehler(core::pfad_text(pfad) + ": kein JSON-Objekt");
    json::object stand = std::move(wert.get_object());
    json::value& quellen = stand["quellen"];
    if (!quellen.is_object()) {
        if (!quellen.is_null()) throw core::WertFehler(core::pfad_text(pfad) + ": 'quellen' ist kein JSON-Objekt");
        quellen = json::object{};
    }
    return stand;
}

// The identity of one archived row: a row without its own time is archived once; a row with a
// time again whenever that time changes (a connector's next run).
std::string identitaet(const Ereignis& e) {
    std::string k = e.id;
    k += '|';
    if (!e.zeit_geschaetzt) k += e.zeit_text();
    return k;
}

std::unordered_set<std::string> bekannte_schluessel(const fs::path& pfad) {
    std::unordered_set<std::string> bekannt;
    std::error_code ec;
    if (!fs::exists(pfad, ec)) return bekannt;
    const std::string inhalt = core::datei_lesen(pfad);
    std::size_t von = 0;
    while (von <= inhalt.size()) {
        std::size_t bis = inhalt.find('\n', von);
        if (bis == std::string::npos) bis = inhalt.size();
        bekannt.emplace(inhalt, von, bis - von);
        von = bis + 1;
    }
    return bekannt;
}

bool nur_leerraum(std::string_view zeile) {
    return std::all_of(zeile.begin(), zeile.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; });
}

// The month files of one source folder, appended to `dateien` in no particular order.
void monate_von(const fs::path& unter, std::vector<fs::path>& dateien) {
    for (const fs::directory_entry& datei : fs::directory_iterator(unter))
        if (datei.is_regular_file() && ist_monatsdatei(datei.path())) dateien.push_back(datei.path());
}

// Month files of the archive ("*/YYYY-MM.jsonl", folders starting with a dot left out), in
// path order.
std::vector<fs::path> monatsdateien(const fs::path& ordner) {
    std::vector<fs::path> dateien;
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return dateien;
    for (const fs::directory_entry& unter : fs::directory_iterator(ordner)) {
        if (!unter.is_directory() || core::pfad_text(unter.path().filename()).starts_with('.')) continue;
        monate_von(unter.path(), dateien);
    }
    std::sort(dateien.begin(), dateien.end(),
              // UTF-8 with "/" on every system: the same order everywhere, and no code-page conversion
              // that a folder name outside the code page would make throw on Windows.
              [](const fs::path& a, const fs::path& b) { return a.generic_u8string() < b.generic_u8string(); });
    return dateien;
}

// A month line is whole when it is a JSON text of its own; an interrupted append leaves a
// first part of one, which never is.
bool ganze_zeile(std::string_view zeile) {
    if (nur_leerraum(zeile)) return false;
    try {
        (void)core::json_lesen(zeile);
        return true;
    } catch (const core::WertFehler&) {
        return false;
    }
}

// A key is whole when it ends in "|" (a row without its own time) or in "|" and a whole time.
// A cut key that happens to end in "|" stands for no row of a source with times; that row's
// own key is taken back from its month line, so nothing is lost either way.
bool ganzer_schluessel(std::string_view zeile) {
    const std::size_t strich = zeile.rfind('|');
    if (strich == std::string_view::npos) return false;
    const std::string_view zeit = zeile.substr(strich + 1);
    return zeit.empty() || (zeit.size() == 19 && core::iso_versuchen(zeit).has_value());
}

// A stream that failed to open sets errno; one that read short may leave an older value or
// none, and a stale reason would mislead more than none.
core::DateiFehler lesefehler(const fs::path& pfad, int fehlernummer) {
    std::string text = "Datei kann nicht gelesen werden: " + core::pfad_text(pfad);
    if (fehlernummer != 0) text += " (" + std::generic_category().message(fehlernummer) + ")";
    return core::DateiFehler(text);
}

// Calls `zeile` with the lines of a file from the last to the first, without their line breaks
// (a last line without one included, the empty rest after a final line break left out), until
// it returns false. Reads from the end in blocks, so a walk that stops early reads little.
template <typename F>
void rueckwaerts(const fs::path& pfad, F&& zeile) {
    errno = 0;
    std::ifstream ein(pfad, std::ios::binary | std::ios::ate);
    if (!ein) throw lesefehler(pfad, errno);
    std::uintmax_t vor = static_cast<std::uintmax_t>(ein.tellg());   // bytes before `rest`
    std::string rest;   // the end of the file not handed out yet, from a line's beginning or less
    bool letzte = true;
    for (;;) {
        for (std::size_t umbruch; (umbruch = rest.rfind('\n')) != std::string::npos; rest.resize(umbruch)) {
            const std::string_view z(rest.data() + umbruch + 1, rest.size() - umbruch - 1);
            const bool auslassen = letzte && z.empty();
            letzte = false;
            if (!auslassen && !zeile(z)) return;
        }
        if (vor == 0) {
            if (!(letzte && rest.empty())) zeile(std::string_view(rest));
            return;
        }
        const std::uintmax_t stueck = std::min<std::uintmax_t>(65536, vor);
        vor -= stueck;
        std::string block(static_cast<std::size_t>(stueck), '\0');
        errno = 0;
        ein.seekg(static_cast<std::streamoff>(vor));
        ein.read(block.data(), static_cast<std::streamsize>(stueck));
        if (!ein) throw lesefehler(pfad, errno);
        rest.insert(0, block);
    }
}

// Before text is appended: a last line without its line break gets one when it is whole, as an
// editor or a copy leaves a file, and is cut when it is not, as an interrupted append leaves it.
void zeilenende_sichern(const fs::path& pfad, bool (*ganz)(std::string_view), const Anhaenger& anhaengen) {
    std::error_code ec;
    const std::uintmax_t groesse = fs::file_size(pfad, ec);
    if (ec || groesse == 0) return;
    {
        errno = 0;
        std::ifstream ein(pfad, std::ios::binary);
        ein.seekg(static_cast<std::streamoff>(groesse - 1));
        const int letztes = ein.get();
        if (!ein) throw lesefehler(pfad, errno);
        if (letztes == '\n') return;
    }
    std::string offen;
    rueckwaerts(pfad, [&](std::string_view zeile) {
        offen = zeile;
        return false;
    });
    if (ganz(offen)) {
        anhaengen(pfad, "\n");
        return;
    }
    fs::resize_file(pfad, groesse - offen.size(), ec);
    if (ec) throw core::DateiFehler("Datei kann nicht gekürzt werden: " + core::pfad_text(pfad) + " (" + ec.message() + ")");
}

// The identity key of the row a month line holds; none for a blank, cut or foreign line.
std::optional<std::string> schluessel_der_zeile(std::string_view zeile) {
    if (nur_leerraum(zeile)) return std::nullopt;
    try {
        const json::value wert = core::json_lesen(zeile);
        const json::object* objekt = wert.if_object();
        const json::value* e = objekt ? objekt->if_contains("e") : nullptr;
        if (!e || !e->is_object()) return std::nullopt;
        return identitaet(ereignis_aus_json(e->get_object()));
    } catch (const core::WertFehler&) {
        return std::nullopt;
    }
}

// Takes back into the key file the keys of whole month lines an interruption left without one
// (a full disk, a killed run between the lines and their keys). Lines go before keys and each
// fetch appends at the ends of its month files, so such lines are the last of their files,
// after the last line whose key the file holds: each month file is walked from its end to that
// line, which normally is its last one.
void schluessel_nachtragen(const fs::path& unter, std::unordered_set<std::string>& bekannt,
                           const Anhaenger& anhaengen) {
    std::vector<fs::path> dateien;
    monate_von(unter, dateien);
    std::sort(dateien.begin(), dateien.end());   // the keys in one order whatever the folder's
    std::unordered_set<std::string> nachgetragen;
    std::string text;
    for (const fs::path& pfad : dateien) {
        rueckwaerts(pfad, [&](std::string_view zeile) {
            std::optional<std::string> k = schluessel_der_zeile(zeile);
            if (!k) return true;
            if (bekannt.contains(*k)) return false;
            if (nachgetragen.insert(*k).second) {
                text += *k;
                text += '\n';
            }
            return true;
        });
    }
    if (text.empty()) return;
    anhaengen(unter / SCHLUESSEL, text);
    bekannt.merge(nachgetragen);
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
            feld_ = feld_von(k);
            if (feld_ != KEIN) {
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
        if (feld_ == LOESCHUNG)
            ziel_->loeschung = b;
        else if (feld_ == ZEIT_GESCHAETZT)
            ziel_->zeit_geschaetzt = b;
        else
            return anders(ec);
        feld_ = KEIN;
        return true;
    }
    bool on_null(boost::system::error_code& ec) {
        if (tiefe_ == 1 && naechstes_e_) return anders(ec);
        if (!ziel_feld()) return true;
        switch (feld_) {
            case OBJEKT: ziel_->objekt.reset(); break;
            case WER: ziel_->wer.reset(); break;
            case IP: ziel_->ip.reset(); break;
            case ZEIT: ziel_->zeit.reset(); break;
            case LOESCHUNG: break;   // a null flag is an unset flag
            case ZEIT_GESCHAETZT:
            case ROH: return anders(ec);
            default: text_ziel()->clear(); break;
        }
        feld_ = KEIN;
        return true;
    }
    bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(json::string_view, boost::system::error_code&) { return true; }

private:
    enum Feld : int { STUFE, ART, TEXT, OBJEKT, WER, IP, LOESCHUNG, QUELLE, QUELLE_TITEL, ID, ZEIT,
                      ZEIT_GESCHAETZT, SCHLUESSEL, ROH, KEIN };

    static Feld feld_von(std::string_view k) {
        static constexpr std::pair<std::string_view, Feld> FELDER[] = {
            {"stufe", STUFE},   {"art", ART},   {"text", TEXT},         {"objekt", OBJEKT},
            {"wer", WER},       {"ip", IP},     {"loeschung", LOESCHUNG}, {"quelle", QUELLE},
            {"quelle_titel", QUELLE_TITEL},     {"id", ID},             {"zeit", ZEIT},
            {"zeit_geschaetzt", ZEIT_GESCHAETZT}, {"schluessel", SCHLUESSEL}, {"_roh", ROH}};
        for (const auto& [name, feld] : FELDER)
            if (name == k) return feld;
        return KEIN;
    }

    // A value of a member of `e` the event takes.
    bool ziel_feld() const { return tiefe_ == 2 && im_e_ && feld_ != KEIN; }

    std::string* text_ziel() {
        switch (feld_) {
            case STUFE: return &ziel_->stufe;
            case ART: return &ziel_->art;
            case TEXT: return &ziel_->text;
            case OBJEKT: return &ziel_->objekt.emplace();
            case WER: return &ziel_->wer.emplace();
            case IP: return &ziel_->ip.emplace();
            case QUELLE: return &ziel_->quelle;
            case QUELLE_TITEL: return &ziel_->quelle_titel;
            case ID: return &ziel_->id;
            case ZEIT: return &ziel_->zeit.emplace();
            case SCHLUESSEL: return &ziel_->schluessel;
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
    Feld feld_ = KEIN;          // the member of `e` whose value comes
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

// The part of an identity key that tells two lines of one source folder apart: the same id
// and the same own time (none for an estimated one).
std::string_view eigene_zeit(const Ereignis& e) { return e.zeit_geschaetzt ? std::string_view() : e.zeit_text(); }

std::uint64_t identitaet_hash(const Ereignis& e) {
    const std::uint64_t a = std::hash<std::string_view>{}(e.id);
    return a ^ (std::hash<std::string_view>{}(eigene_zeit(e)) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// Every thread allocates in a memory arena of its own, which glibc extends a page at a time, and
// each step changes the process's memory map under its exclusive lock: with several threads
// filling events at once, these steps wait for each other and for every page fault of the
// others, and a large part of the reading went to that waiting. An arena extended once in large
// steps keeps that reach after the blocks are given back (their pages go back to the system),
// so the events' texts afterwards only fault their pages in. Blocks stay below the size that
// malloc maps on its own, so they come from the arena; each holds the address of the one
// before, so the head start itself needs no memory of its own and cannot fail.
void arena_vorbereiten(std::size_t bytes) noexcept { core::betriebssystem::zuteiler_vorbereiten(bytes); }

// Faults in the pages of [von, von + bytes) on the Werkstatt's threads, in tasks of `gruppe`,
// without changing a byte: places made there afterwards are then written, not faulted in, on
// the one thread that makes them. Where the system cannot do this the pages are faulted in when
// they are written, as without it, so its answer is not needed.
void vorbelegen(core::Werkstatt& werkstatt, core::Werkstatt::Gruppe& gruppe, void* von, std::size_t bytes) {
    if (!core::betriebssystem::kann_vorbelegen()) return;
    constexpr std::uintptr_t SEITE = core::betriebssystem::SEITE;
    constexpr std::size_t TEIL = std::size_t{2} << 20;
    const std::uintptr_t anfang = (reinterpret_cast<std::uintptr_t>(von) + SEITE - 1) & ~(SEITE - 1);
    const std::uintptr_t ende = (reinterpret_cast<std::uintptr_t>(von) + bytes) & ~(SEITE - 1);
    for (std::uintptr_t teil = anfang; teil < ende; teil += TEIL) {
        const std::size_t laenge = std::min<std::uintptr_t>(TEIL, ende - teil);
        werkstatt.auftrag(gruppe, [teil, laenge] { core::betriebssystem::seiten_vorbelegen(reinterpret_cast<void*>(teil), laenge); });
    }
}

// The list of events is hundreds of megabytes: in pages of 2 MiB instead of 4 KiB it costs a
// few hundred page faults instead of tens of thousands, here and when the process ends. Where
// the system has no such pages the list keeps small ones, so its answer is not needed.
void grosse_seiten(void* von, std::size_t bytes) {
    core::betriebssystem::grosse_seiten(von, bytes);
}

// Consecutive whole lines [von, bis) of one month file. Its events go straight to their places
// in the archive's list: from `erstes` on, at most one per line that is not blank, the first
// `anzahl` of them kept.
struct Stueck {
    std::size_t von = 0;
    std::size_t bis = 0;
    std::size_t zeilen = 0;   // lines that are not blank, the most events the piece can hold
    std::size_t erstes = 0;
    std::size_t anzahl = 0;
    std::vector<std::uint64_t> identitaeten;   // identitaet_hash of each event
    std::exception_ptr fehler;   // the piece's first bad line ends it
};

// One month file being read: its text while its lines are parsed, its pieces, or the error that
// reading it raised.
struct Monat {
    fs::path pfad;
    std::string name;
    std::uintmax_t groesse = 0;   // as listed before reading
    core::Dateipuffer puffer;
    std::string_view inhalt;      // in `puffer`
    std::vector<Stueck> stuecke;
    std::exception_ptr fehler;
    std::atomic<std::size_t> offen{0};   // pieces not parsed yet; the last gives the buffer back
};

// Buffers of month files whose lines are parsed, kept for the files read next: their memory is
// then reused instead of being given back to the system and asked for again.
class Puffervorrat {
public:
    // The smallest buffer that holds `bytes` without growing, else the largest: a buffer that
    // has to grow is replaced, and its pages fault in once more.
    core::Dateipuffer nehmen(std::uintmax_t bytes) {
        const std::lock_guard sperre(mutex_);
        if (puffer_.empty()) return {};
        auto wahl = puffer_.begin();
        for (auto p = puffer_.begin(); p != puffer_.end(); ++p) {
            const bool passt = p->kapazitaet() >= bytes;
            const bool wahl_passt = wahl->kapazitaet() >= bytes;
            if (passt ? !wahl_passt || p->kapazitaet() < wahl->kapazitaet() : !wahl_passt && p->kapazitaet() > wahl->kapazitaet())
                wahl = p;
        }
        core::Dateipuffer p = std::move(*wahl);
        puffer_.erase(wahl);
        return p;
    }
    void zurueck(core::Dateipuffer p) {
        const std::lock_guard sperre(mutex_);
        if (!geschlossen_) puffer_.push_back(std::move(p));
    }
    // No file is read any more: kept buffers and those given back from now on are freed, so
    // they do not add to the memory held when the last events are made.
    void schliessen() {
        std::vector<core::Dateipuffer> weg;
        const std::lock_guard sperre(mutex_);
        geschlossen_ = true;
        weg.swap(puffer_);
    }

private:
    std::mutex mutex_;
    std::vector<core::Dateipuffer> puffer_;
    bool geschlossen_ = false;
};

std::size_t zeilennummer(std::string_view inhalt, std::size_t stelle) {
    return static_cast<std::size_t>(std::count(inhalt.begin(), inhalt.begin() + static_cast<std::ptrdiff_t>(stelle), '\n')) + 1;
}

// The pieces of a month file that was read, with their lines counted. Pieces end just after a
// line break, so no line is split between two of them.
void stuecke_schneiden(Monat& m, std::size_t stueck_bytes) {
    const std::string_view inhalt = m.inhalt;
    for (std::size_t von = 0; von < inhalt.size();) {
        std::size_t bis = std::min(inhalt.size(), von + std::max<std::size_t>(1, stueck_bytes));
        if (bis < inhalt.size()) {
            const std::size_t umbruch = inhalt.find('\n', bis - 1);
            bis = umbruch == std::string_view::npos ? inhalt.size() : umbruch + 1;
        }
        Stueck& s = m.stuecke.emplace_back();
        s.von = von;
        s.bis = bis;
        // Lines are long: the search for each line break is quicker than a look at every byte.
        // Blank lines hold no event and get no place: a file that ends in megabytes of line
        // breaks would otherwise make room for an event per break.
        for (std::size_t z = von; z < bis;) {
            const std::size_t ende = std::min(inhalt.find('\n', z), bis);
            if (!nur_leerraum(inhalt.substr(z, ende - z))) ++s.zeilen;
            z = ende + 1;
        }
        von = bis;
    }
}

// `platz`: the piece's places in the list, each holding a default-constructed event.
void stueck_lesen(const Monat& m, const std::string& grenze, Stueck& s, Ereignis* platz) {
    const std::string_view inhalt = m.inhalt;
    try {
        Zeilenparser parser;
        // The place of the next event; one that a line filled and then did not keep is emptied
        // again for the next.
        bool benutzt = false;
        const auto naechster = [&]() -> Ereignis& {
            Ereignis& ziel = platz[s.anzahl];
            if (benutzt) ziel = Ereignis();
            benutzt = true;
            return ziel;
        };
        const auto behalten = [&] {
            ++s.anzahl;
            benutzt = false;
        };
        for (std::size_t von = s.von; von < s.bis;) {
            std::size_t ende = inhalt.find('\n', von);
            // A last line without its line break is being appended, or was cut by an
            // interrupted fetch that archives its row again.
            const bool offen = ende == std::string_view::npos;
            if (offen) ende = inhalt.size();
            const std::string_view zeile(inhalt.data() + von, ende - von);
            const std::size_t anfang = von;
            von = ende + 1;
            if (nur_leerraum(zeile)) continue;
            Ereignis& ziel = naechster();
            if (parser.lesen(zeile, ziel)) {
                if (grenze.empty() || ziel.zeit_text() >= grenze) behalten();
                continue;
            }
            json::value wert;
            try {
                wert = core::json_lesen(zeile, m.name);
            } catch (const core::WertFehler&) {
                if (offen) continue;
                core::json_lesen(zeile, m.name + " Zeile " + std::to_string(zeilennummer(inhalt, anfang)));
                throw;
            }
            const json::object* objekt = wert.if_object();
            const json::value* e = objekt ? objekt->if_contains("e") : nullptr;
            if (!e || !e->is_object())
                throw core::WertFehler(m.name + " Zeile " + std::to_string(zeilennummer(inhalt, anfang)) +
                                       ": kein archiviertes Ereignis");
            if (!grenze.empty() && string_feld(e->get_object(), "zeit") < grenze) continue;
            // The fast path may have left a part of the line in the place.
            ziel = Ereignis();
            ereignis_aus_json(e->get_object(), ziel);
            behalten();
        }
    } catch (...) {
        s.fehler = std::current_exception();
    }
}

// The month files read and parsed on the Werkstatt's threads, their events in `ereignisse` in
// file order and line order. Batches of files are read while the batches before them are
// parsed; every line is a document of its own, so the threads share nothing but the files'
// texts, which nobody changes meanwhile, and each piece's own places in the list. The first
// failing file or line in file order is thrown; files after one that failed need not be read.
// `je_datei` gets the number of events of each file, `identitaeten` the identitaet_hash of each
// event.
// The batches are about portionen.stapel_bytes each: every thread stays busy without the whole
// archive's text in memory at once; up to three batches are held at a time (one being parsed,
// one waiting, one being read). A piece of about portionen.stueck_bytes is small enough to
// share a batch evenly among the threads.
void monate_lesen(std::vector<Monat>& monate, const std::string& grenze, const Leseportionen& portionen,
                  core::Werkstatt& werkstatt, Puffervorrat& vorrat, std::vector<Ereignis>& ereignisse,
                  std::vector<std::size_t>& je_datei, std::vector<std::uint64_t>& identitaeten) {
    std::uintmax_t gesamt = 0;
    for (const Monat& m : monate) gesamt += m.groesse;
    // Batches as [first file, end).
    std::vector<std::pair<std::size_t, std::size_t>> stapel;
    std::uintmax_t im_stapel = 0;
    for (std::size_t i = 0; i < monate.size(); ++i) {
        if (stapel.empty() || im_stapel >= portionen.stapel_bytes) {
            stapel.emplace_back(i, i);
            im_stapel = 0;
        }
        ++stapel.back().second;
        im_stapel += monate[i].groesse;
    }

    // The first file in file order known to have failed; later files are no longer worked on.
    std::atomic<std::size_t> erster_fehler{monate.size()};
    const auto fehler_bei = [&](std::size_t i) {
        std::size_t bisher = erster_fehler.load();
        while (i < bisher && !erster_fehler.compare_exchange_weak(bisher, i)) {
        }
    };
    const auto puffer_zurueck = [&](Monat& m) {
        m.inhalt = {};
        vorrat.zurueck(std::move(m.puffer));
    };
    std::vector<core::Werkstatt::Gruppe> gelesen(stapel.size());
    const auto lesen_beginnen = [&](std::size_t k) {
        for (std::size_t i = stapel[k].first; i < stapel[k].second; ++i)
            werkstatt.auftrag(gelesen[k], [&, i] {
                Monat& m = monate[i];
                if (i > erster_fehler.load()) return;
                try {
                    m.puffer = vorrat.nehmen(m.groesse);
                    m.inhalt = m.puffer.lesen(m.pfad);
                    stuecke_schneiden(m, portionen.stueck_bytes);
                } catch (...) {
                    m.fehler = std::current_exception();
                    fehler_bei(i);
                }
            });
    };

    // The reading of a batch is given right after the parsing of the batch two before it: it
    // then runs behind that parsing, so a batch is read by the time its turn comes, without the
    // reading filling memory far ahead of the parsing.
    core::Werkstatt::Gruppe geparst;
    for (std::size_t k = 0; k < std::min<std::size_t>(2, stapel.size()); ++k) lesen_beginnen(k);
    std::uintmax_t gelesen_bytes = 0;
    for (std::size_t k = 0; k < stapel.size(); ++k) {
        werkstatt.warten(gelesen[k]);
        if (k + 1 == stapel.size()) vorrat.schliessen();
        if (erster_fehler.load() < stapel[k].first) break;
        std::size_t plaetze = ereignisse.size();
        for (std::size_t i = stapel[k].first; i < stapel[k].second; ++i) {
            gelesen_bytes += monate[i].groesse;
            for (Stueck& s : monate[i].stuecke) {
                s.erstes = plaetze;
                plaetze += s.zeilen;
            }
        }
        if (ereignisse.capacity() < plaetze) {
            // No piece writes to its places while the list moves.
            werkstatt.warten(geparst);
            // Room for the whole archive at the rate of the lines read so far: growing by
            // doubling would move every event read before once more and hold both copies at the
            // peak. Pages of the reserve not reached stay untouched, so it is generous.
            const double je_byte = static_cast<double>(plaetze) / static_cast<double>(std::max<std::uintmax_t>(1, gelesen_bytes));
            const auto schaetzung = static_cast<std::size_t>(je_byte * static_cast<double>(gesamt) * 1.25);
            ereignisse.reserve(std::max(plaetze, schaetzung));
            grosse_seiten(ereignisse.data(), ereignisse.capacity() * sizeof(Ereignis));
            core::Werkstatt::Gruppe seiten;
            vorbelegen(werkstatt, seiten, ereignisse.data() + ereignisse.size(),
                       (plaetze - ereignisse.size()) * sizeof(Ereignis));
            werkstatt.warten(seiten);
        }
        // The places are made while the batches before are parsed: no piece writes beyond its
        // own places, and no place moves while the capacity suffices.
        ereignisse.resize(plaetze);
        Ereignis* const liste = ereignisse.data();
        // The next batch's places, as many as its bytes make at the rate so far, are faulted in
        // before its lines wait for them; in the same group as the parsing, so the list never
        // moves meanwhile. Beyond the last batch nothing is faulted in.
        if (k + 1 < stapel.size()) {
            std::uintmax_t naechste_bytes = 0;
            for (std::size_t i = stapel[k + 1].first; i < stapel[k + 1].second; ++i) naechste_bytes += monate[i].groesse;
            const double je_byte = static_cast<double>(plaetze) / static_cast<double>(std::max<std::uintmax_t>(1, gelesen_bytes));
            const auto erwartet = static_cast<std::size_t>(je_byte * static_cast<double>(naechste_bytes) * 1.1);
            vorbelegen(werkstatt, geparst, liste + plaetze,
                       std::min(erwartet, ereignisse.capacity() - plaetze) * sizeof(Ereignis));
        }
        for (std::size_t i = stapel[k].first; i < stapel[k].second; ++i) {
            Monat& m = monate[i];
            m.offen.store(m.stuecke.size());
            if (m.stuecke.empty()) {
                puffer_zurueck(m);
                continue;
            }
            for (std::size_t j = 0; j < m.stuecke.size(); ++j)
                werkstatt.auftrag(geparst, [&, i, j, liste] {
                    Monat& m = monate[i];
                    Stueck& s = m.stuecke[j];
                    if (i <= erster_fehler.load()) {
                        stueck_lesen(m, grenze, s, liste + s.erstes);
                        if (s.fehler) fehler_bei(i);
                        // While the piece's events are at hand: the search for rows read twice
                        // then works on these numbers and seldom touches an event again.
                        s.identitaeten.reserve(s.anzahl);
                        for (std::size_t e = s.erstes; e < s.erstes + s.anzahl; ++e)
                            s.identitaeten.push_back(identitaet_hash(liste[e]));
                    }
                    if (m.offen.fetch_sub(1) == 1) puffer_zurueck(m);
                });
        }
        if (k + 2 < stapel.size()) lesen_beginnen(k + 2);
    }
    werkstatt.warten(geparst);

    // In file order: the first failing file or piece holds the first error.
    std::size_t anzahl = 0;
    for (const Monat& m : monate) {
        if (m.fehler) std::rethrow_exception(m.fehler);
        std::size_t in_datei = 0;
        for (const Stueck& s : m.stuecke) {
            if (s.fehler) std::rethrow_exception(s.fehler);
            in_datei += s.anzahl;
        }
        je_datei.push_back(in_datei);
        anzahl += in_datei;
    }
    // Places of lines that held no event kept (empty lines, events before the period) close up.
    identitaeten.reserve(anzahl);
    std::size_t ziel = 0;
    for (Monat& m : monate)
        for (Stueck& s : m.stuecke) {
            if (ziel != s.erstes)
                std::move(ereignisse.begin() + static_cast<std::ptrdiff_t>(s.erstes),
                          ereignisse.begin() + static_cast<std::ptrdiff_t>(s.erstes + s.anzahl),
                          ereignisse.begin() + static_cast<std::ptrdiff_t>(ziel));
            ziel += s.anzahl;
            identitaeten.insert(identitaeten.end(), s.identitaeten.begin(), s.identitaeten.end());
            std::vector<std::uint64_t>().swap(s.identitaeten);
        }
    ereignisse.resize(ziel);
}

// Keeps the first line of each row within each source folder: an archive a fetch doubled before
// rows were taken back from their month lines (or one put together by hand) counts each event
// once. `ordner_grenzen` are the indexes where the events of one folder end. The folders are
// independent, so they are searched side by side; what stays is the same for any thread count.
// One flat table per folder: the pass costs little beside the reading.
void doppelte_entfernen(std::vector<Ereignis>& ereignisse, const std::vector<std::uint64_t>& identitaeten,
                        const std::vector<std::size_t>& ordner_grenzen, core::Werkstatt& werkstatt) {
    std::vector<char> doppelt(ereignisse.size(), 0);
    std::atomic<bool> gefunden{false};
    core::Werkstatt::Gruppe gruppe;
    for (std::size_t i = 0; i < ordner_grenzen.size(); ++i) werkstatt.auftrag(gruppe, [&, i] {
        const std::size_t von = i == 0 ? 0 : ordner_grenzen[i - 1];
        const std::size_t bis = ordner_grenzen[i];
        std::size_t groesse = 16;
        while (groesse < 2 * (bis - von)) groesse *= 2;
        // Slot: the hash and the event's index plus one (0: empty).
        std::vector<std::pair<std::uint64_t, std::size_t>> tafel(groesse, {0, 0});
        for (std::size_t j = von; j < bis; ++j) {
            const std::uint64_t h = identitaeten[j];
            for (std::size_t platz = h & (groesse - 1);; platz = (platz + 1) & (groesse - 1)) {
                auto& [hash, index] = tafel[platz];
                if (index == 0) {
                    hash = h;
                    index = j + 1;
                    break;
                }
                if (hash != h) continue;
                const Ereignis& e = ereignisse[j];
                const Ereignis& frueher = ereignisse[index - 1];
                if (frueher.id == e.id && eigene_zeit(frueher) == eigene_zeit(e)) {
                    doppelt[j] = 1;
                    gefunden.store(true, std::memory_order_relaxed);
                    break;
                }
            }
        }
    });
    werkstatt.warten(gruppe);
    if (!gefunden.load()) return;
    std::size_t ziel = 0;
    for (std::size_t j = 0; j < ereignisse.size(); ++j)
        if (!doppelt[j]) {
            if (ziel != j) ereignisse[ziel] = std::move(ereignisse[j]);
            ++ziel;
        }
    ereignisse.erase(ereignisse.begin() + static_cast<std::ptrdiff_t>(ziel), ereignisse.end());
}

}  // namespace

ArchivVerknuepfung::ArchivVerknuepfung(const fs::path& ordner, const fs::path& pfad)
    : core::DateiFehler("Archiv " + core::pfad_text(ordner) + ": " + core::pfad_text(pfad) +
                        " ist eine Verknüpfung. Das Archiv schreibt, kürzt und löscht nur eigene Dateien - bitte "
                        "die Verknüpfung durch die Datei oder den Ordner selbst ersetzen.") {}

ArchivGesperrt::ArchivGesperrt(const fs::path& ordner)
    : core::Fehler("Archiv " + core::pfad_text(ordner) +
                   " ist gesperrt: ein anderer Lauf holt gerade Protokolle ab. Nichts geändert - bitte später "
                   "erneut starten.") {}

std::string installations_id(const json::object* installation) {
    if (!installation) return {};
    const std::string server = text_von(installation->if_contains("server"));
    const std::string datenbank = text_von(installation->if_contains("database"));
    const std::string m42 = text_von(installation->if_contains("m42"));
    if (server.empty() && datenbank.empty() && m42.empty()) return {};
    return server + "|" + datenbank + "|" + m42;
}

ArchivErgebnis abholen_ins_archiv(Quelle& quelle, const fs::path& ordner_text, const ArchivOptionen& o) {
    const fs::path ordner = ordner_pfad(ordner_text);
    ordner_anlegen(ordner);
    const Sperre sperre(ordner);
    verknuepfungen_abweisen(ordner);
    const Anhaenger anhaengen = o.anhaengen ? o.anhaengen : Anhaenger(&core::datei_anhaengen);

    const fs::path stand_pfad = ordner / STAND;
    json::object stand = stand_lesen(stand_pfad);

    const json::object* installation = nullptr;
    if (o.meta)
        if (const json::value* v = o.meta->if_contains("installation")) installation = v->if_object();
    const std::string diese = installations_id(installation);
    const std::string_view bisher = string_feld(stand, "installation_id");
    if (!diese.empty() && !bisher.empty() && diese != bisher)
        throw FremdesArchiv("Archiv " + core::pfad_text(ordner_text) + " gehoert zu Installation " + std::string(bisher) +
                            ", nicht zu " + diese + ".");

    SammelOptionen s;
    s.ids = o.ids;
    s.tage = o.erst_tage;
    s.max_zeilen = ARCHIV_ZEILEN;
    s.bis = o.jetzt;
    s.fortschritt = o.fortschritt;
    for (const auto& [id, zustand] : stand.at("quellen").get_object()) {
        const json::object* z = zustand.if_object();
        const std::string_view letzte = z ? string_feld(*z, "letzte_zeit") : std::string_view();
        if (letzte.empty()) continue;
        const std::optional<core::Zeitpunkt> t = core::iso_versuchen(letzte);
        if (!t)
            throw core::WertFehler(core::pfad_text(stand_pfad) + ": letzte_zeit von '" + std::string(id) +
                                   "' ist keine Zeitangabe: '" + std::string(letzte) + "'");
        s.seit.emplace(std::string(id), *t - std::chrono::minutes(UEBERLAPPUNG_MIN));
    }
    Gesammelt gesammelt = sammeln(quelle, s);

    // Events grouped by source, sources in order of their first event.
    std::vector<std::pair<std::string, std::vector<Ereignis*>>> gruppen;
    std::unordered_map<std::string, std::size_t> gruppe_von;
    for (Ereignis& e : gesammelt.ereignisse) {
        auto [platz, neu] = gruppe_von.try_emplace(e.quelle, gruppen.size());
        if (neu) gruppen.emplace_back(e.quelle, std::vector<Ereignis*>{});
        gruppen[platz->second].second.push_back(&e);
    }

    const core::Zeitpunkt jetzt_zeit = o.jetzt.value_or(jetzt());
    const std::string jetzt_text = core::iso_text(jetzt_zeit);

    ArchivErgebnis ergebnis;
    for (auto& [id, ereignisse] : gruppen) {
        const fs::path unter = ordner / id;
        eigen(ordner, unter);
        ordner_anlegen(unter);
        const fs::path schluessel_pfad = unter / SCHLUESSEL;
        eigen(ordner, schluessel_pfad);
        zeilenende_sichern(schluessel_pfad, ganzer_schluessel, anhaengen);
        std::unordered_set<std::string> bekannt = bekannte_schluessel(schluessel_pfad);
        schluessel_nachtragen(unter, bekannt, anhaengen);
        // Month to its lines, months in order of their first line.
        std::vector<std::pair<std::string, std::string>> monate;
        std::string schluessel_text;
        std::int64_t anzahl = 0;
        for (Ereignis* e : ereignisse) {
            // A row the source delivers twice in one fetch is archived once, as across fetches.
            const auto [k, neu] = bekannt.insert(identitaet(*e));
            if (!neu) continue;
            std::string monat(e->zeit_text().substr(0, 7));
            if (monat.empty()) monat = jetzt_text.substr(0, 7);
            auto ziel = std::find_if(monate.begin(), monate.end(), [&](const auto& m) { return m.first == monat; });
            if (ziel == monate.end()) ziel = monate.insert(monate.end(), {monat, std::string()});
            json::object zeile;
            zeile.reserve(2);
            zeile.emplace("e", to_json(*e, RohForm::ohne));
            if (e->roh)
                zeile.emplace("roh", std::move(*e->roh));
            else
                zeile.emplace("roh", nullptr);
            e->roh.reset();
            ziel->second += core::json_text(zeile);
            ziel->second += '\n';
            schluessel_text += *k;
            schluessel_text += '\n';
            ++anzahl;
        }
        // Lines before keys: an interruption in between leaves whole lines without their keys,
        // which the next fetch takes back from the month files instead of archiving them again.
        for (auto& [monat, text] : monate) {
            const fs::path pfad = unter / (monat + std::string(ENDUNG));
            eigen(ordner, pfad);
            zeilenende_sichern(pfad, ganze_zeile, anhaengen);
            anhaengen(pfad, text);
        }
        if (anzahl > 0) anhaengen(schluessel_pfad, schluessel_text);
        ergebnis.neu.emplace_back(id, anzahl);
    }

    json::object& quellen = stand.at("quellen").get_object();
    for (const Protokollstatus& st : gesammelt.status) {
        json::value& platz = quellen[st.quelle];
        if (!platz.is_object()) platz = json::object{};
        json::object& zustand = platz.get_object();
        zustand["status"] = st.status;
        zustand["zuletzt_abgeholt"] = jetzt_text;
        std::int64_t neu = 0;
        for (const auto& [id, n] : ergebnis.neu)
            if (id == st.quelle) neu = n;
        zustand["neu"] = neu;

        const LogQuelle* q = NACH_ID.find(st.quelle);
        if ((st.status != STATUS_OK && st.status != STATUS_GEKAPPT) || !q || !q->zeitspalte) continue;
        std::string neueste(string_feld(zustand, "letzte_zeit"));
        bool echte = false;
        if (auto g = gruppe_von.find(st.quelle); g != gruppe_von.end())
            for (const Ereignis* e : gruppen[g->second].second)
                if (e->echte_zeit()) {
                    echte = true;
                    if (*e->zeit > neueste) neueste = *e->zeit;
                }
        if (echte) zustand["letzte_zeit"] = neueste;
    }

    if (o.meta) {
        if (const json::value* v = o.meta->if_contains("installation")) stand["installation"] = *v;
        if (const json::value* v = o.meta->if_contains("quelle")) stand["quelle"] = *v;
    }
    if (!diese.empty()) stand["installation_id"] = diese;
    stand["zuletzt"] = jetzt_text;
    if (o.demo) stand["demo"] = true;
    core::json_schreiben(stand_pfad, stand, core::JsonForm::eingerueckt(1));

    ergebnis.status = std::move(gesammelt.status);
    ergebnis.stand = std::move(stand);
    return ergebnis;
}

std::vector<Ereignis> lesen(const fs::path& ordner_text, std::optional<int> tage, std::optional<core::Zeitpunkt> bis) {
    return lesen(ordner_text, tage, bis, Leseportionen{});
}

std::vector<Ereignis> lesen(const fs::path& ordner_text, std::optional<int> tage, std::optional<core::Zeitpunkt> bis,
                            const Leseportionen& portionen) {
    std::string grenze;
    if (tage && *tage != 0) grenze = core::iso_text(bis.value_or(jetzt()) - std::chrono::days(*tage));
    const std::string grenz_monat = grenze.substr(0, 7);

    std::vector<fs::path> pfade;
    for (fs::path& pfad : monatsdateien(ordner_pfad(ordner_text)))
        if (grenze.empty() || core::pfad_text(pfad.stem()) >= grenz_monat) pfade.push_back(std::move(pfad));
    std::vector<Monat> monate(pfade.size());
    for (std::size_t i = 0; i < pfade.size(); ++i) {
        Monat& m = monate[i];
        m.pfad = std::move(pfade[i]);
        m.name = core::pfad_text(m.pfad);
        std::error_code ec;
        const std::uintmax_t groesse = fs::file_size(m.pfad, ec);
        m.groesse = ec ? 0 : groesse;
    }

    std::vector<Ereignis> ereignisse;
    std::vector<std::size_t> je_datei;
    std::vector<std::uint64_t> identitaeten;
    Puffervorrat vorrat;
    // Last, so that its threads end before anything their tasks use.
    const std::size_t faeden = core::thread_zahl(core::SPEICHERARBEIT_FAEDEN_HOECHSTENS);
    std::uintmax_t gesamt = 0;
    for (const Monat& m : monate) gesamt += m.groesse;
    // The events keep a part of their lines' text; an arena never holds more than 64 MiB.
    const std::size_t vorrat_je_faden =
        static_cast<std::size_t>(std::min<std::uintmax_t>(gesamt / faeden, std::uintmax_t{48} << 20));
    core::Werkstatt werkstatt(faeden, [vorrat_je_faden] { arena_vorbereiten(vorrat_je_faden); });
    monate_lesen(monate, grenze, portionen, werkstatt, vorrat, ereignisse, je_datei, identitaeten);
    // Path order keeps the files of one source folder together.
    std::vector<std::size_t> ordner_grenzen;
    std::size_t ende = 0;
    for (std::size_t i = 0; i < monate.size(); ++i) {
        ende += je_datei[i];
        if (i + 1 == monate.size() || monate[i + 1].pfad.parent_path() != monate[i].pfad.parent_path())
            ordner_grenzen.push_back(ende);
    }
    doppelte_entfernen(ereignisse, identitaeten, ordner_grenzen, werkstatt);
    return ereignisse;
}

std::vector<fs::path> aufraeumen(const fs::path& ordner_text, int monate, std::optional<core::Zeitpunkt> heute) {
    if (monate < 0)
        throw core::WertFehler("Aufbewahrung in Monaten darf nicht negativ sein: " + std::to_string(monate));
    const fs::path ordner = ordner_pfad(ordner_text);
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return {};
    const Sperre sperre(ordner);
    verknuepfungen_abweisen(ordner);

    const std::chrono::year_month_day tag{core::datum_von(heute.value_or(jetzt()))};
    // Months counted from year 0, so any number of months steps back across years at once.
    const long long index = static_cast<long long>(static_cast<int>(tag.year())) * 12 +
                            static_cast<unsigned>(tag.month()) - 1 - monate;
    const long long jahr = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const unsigned monat = static_cast<unsigned>(index - jahr * 12) + 1;
    if (jahr < 1) return {};   // nothing is that old
    const std::string grenze =
        core::datum_text(std::chrono::sys_days{std::chrono::year{static_cast<int>(jahr)} / monat / 1}).substr(0, 7);

    std::vector<fs::path> entfernt;
    for (const fs::path& pfad : monatsdateien(ordner)) {
        if (core::pfad_text(pfad.stem()) >= grenze) continue;
        if (!fs::remove(pfad, ec) && ec)
            throw core::DateiFehler("Datei kann nicht entfernt werden: " + core::pfad_text(pfad) + " (" + ec.message() + ")");
        entfernt.push_back(pfad);
    }
    return entfernt;
}

}  // namespace nimbo
