#include "sla/inventar/inventar_leser.h"

#include <boost/json/basic_parser_impl.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/betriebssystem.h"
#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/json_zufuhr.h"
#include "core/parallel.h"
#include "core/pfad.h"
#include "core/threadzahl.h"
#include "sla/inventar/quelle.h"

namespace sla {

namespace {

namespace json = boost::json;
using boost::system::error_code;

// The small tables the analysis reads as values; every other member of the top level except the
// two tables of records is passed over.
constexpr std::string_view WERTE[] = {"profiles", "service_times", "holidays", "slas", "service_levels",
                                      "stats", "meta"};

const std::vector<std::string_view>& pflicht_felder(std::string_view tabelle) {
    for (const Tabelle& t : TABELLEN)
        if (t.name == tabelle) return t.felder;
    throw core::Fehler("Inventar: keine Tabelle " + std::string(tabelle));
}

// One table of records: the fields of the row being read and how the rows went so far.
template <std::size_t N>
struct Zeilenleser {
    const std::array<std::string_view, N>& namen;
    std::vector<int> pflicht;                     // field numbers of the required members
    std::uint32_t vorhanden = 0;                  // bit per field present in the current row
    Tabellenstand stand;

    Zeilenleser(const std::array<std::string_view, N>& n, std::string_view tabelle) : namen(n) {
        for (std::string_view f : pflicht_felder(tabelle))
            for (std::size_t i = 0; i < N; ++i)
                if (namen[i] == f) pflicht.push_back(static_cast<int>(i));
    }

    void beginnen() { vorhanden = 0; }
    // Counts the row and keeps the first one that lacks required members.
    void pruefen(bool objekt) {
        ++stand.zeilen;
        if (stand.fehler_zeile) return;
        if (!objekt) {
            stand.fehler_zeile = stand.zeilen;
            stand.fehler_kein_objekt = true;
            return;
        }
        for (int f : pflicht)
            if (!(vorhanden & (1u << f))) stand.fehlend.emplace_back(namen[static_cast<std::size_t>(f)]);
        if (!stand.fehlend.empty()) stand.fehler_zeile = stand.zeilen;
    }
};

void text_setzen(json::value& ziel, std::string_view text) {
    if (ziel.is_string())
        ziel.get_string().assign(text.data(), text.size());
    else
        ziel.emplace_string().assign(text.data(), text.size());
}

enum class Ziel { keins, wert, tickets, journal };

// Rows handed from the parser to the thread that turns them into records, in file order, in a
// compact form: scalars as they are, texts as pieces of one byte string, the rare member that is
// a list or an object as a value.
struct Rohstapel {
    enum class Art : std::uint8_t { fehlt, null, wahrheit, ganz, vorzeichenlos, zahl, text, baum };
    struct Feld {
        Art art = Art::fehlt;
        union {
            bool b;
            std::int64_t i;
            std::uint64_t u;
            double d;
            std::size_t index;   // into `baeume`
        };
        std::uint32_t anfang = 0, laenge = 0;   // of a text in `texte`
    };
    struct Roh {
        Ziel tabelle;
        bool objekt;
        std::size_t erster;   // its first field in `felder`
    };
    std::vector<Roh> zeilen;
    std::vector<Feld> felder;
    std::string texte;
    std::vector<json::value> baeume;

    void text_ablegen(Feld& f, std::string_view text) {
        f.art = Art::text;
        f.anfang = static_cast<std::uint32_t>(texte.size());
        f.laenge = static_cast<std::uint32_t>(text.size());
        texte.append(text);
    }
    void baum_ablegen(Feld& f, json::value v) {
        f.art = Art::baum;
        f.index = baeume.size();
        baeume.push_back(std::move(v));
    }
    // The field as a value in `ziel`, whose text memory is reused; false when absent.
    bool feld_holen(std::size_t n, json::value& ziel) const {
        const Feld& f = felder[n];
        switch (f.art) {
            case Art::fehlt: return false;
            case Art::null: ziel = nullptr; break;
            case Art::wahrheit: ziel = f.b; break;
            case Art::ganz: ziel = f.i; break;
            case Art::vorzeichenlos: ziel = f.u; break;
            case Art::zahl: ziel = f.d; break;
            case Art::text: text_setzen(ziel, std::string_view(texte).substr(f.anfang, f.laenge)); break;
            case Art::baum: ziel = baeume[f.index]; break;
        }
        return true;
    }
};

// The texts of a stack stay below 4 GB, the limit of its offsets.
constexpr std::size_t STAPEL_ZEILEN = 2048;
constexpr std::size_t STAPEL_TEXT = std::size_t(1) << 30;
constexpr std::size_t STAPEL_WARTEND = 4;

// The converting side's row values, reused row by row like the reader's.
struct Umwandlung {
    std::array<json::value, 15> werte;
    std::string klein;

    template <std::size_t N>
    Zeilenwerte<N> zeilenwerte(const Rohstapel& s, const Rohstapel::Roh& r) {
        Zeilenwerte<N> z{};
        for (std::size_t i = 0; i < N; ++i)
            if (s.feld_holen(r.erster + i, werte[i])) z[i] = &werte[i];
        return z;
    }

    void umwandeln(Inventar& inv, const Rohstapel& s) {
        for (const Rohstapel::Roh& r : s.zeilen) {
            if (r.tabelle == Ziel::tickets) {
                if (r.objekt)
                    ticket_anhaengen(inv, zeilenwerte<15>(s, r), klein);
                else
                    ticket_ohne_zeile(inv);
            } else if (r.objekt) {
                journal_anhaengen(inv, zeilenwerte<3>(s, r), klein);
            } else {
                journal_ohne_zeile(inv);
            }
        }
    }
};

// Where the parser's stacks of rows go.
class Abnehmer {
public:
    virtual void abgeben(std::unique_ptr<Rohstapel> stapel) = 0;
    // Returns once every stack handed over is dealt with.
    virtual void leeren() {}

protected:
    ~Abnehmer() = default;
};

// Keeps the stacks, for a part of the file parsed apart from the rest.
class Sammler final : public Abnehmer {
public:
    void abgeben(std::unique_ptr<Rohstapel> stapel) override { stapel_liste.push_back(std::move(stapel)); }
    std::vector<std::unique_ptr<Rohstapel>> stapel_liste;
};

// Turns the rows into records while the parser reads on: a task beside the reader, which alone
// changes the records until the reader is done, so the order of the rows is kept. With one
// thread for the run the rows are turned into records at once on the reading thread. A failure
// of the conversion (a lack of memory; a faulty row is kept as data) reaches the reader at its
// next hand-over, so the reader never waits for a converter that has stopped.
class Umwandler final : public Abnehmer {
public:
    Umwandler(Inventar& inv, bool eigener_thread) : _inv(inv) {
        if (eigener_thread) _nebenher.emplace([this] { laufen(); });
    }
    ~Umwandler() {
        anhalten();
        _nebenher.reset();
    }

    void abgeben(std::unique_ptr<Rohstapel> stapel) override {
        if (!_nebenher) {
            _umwandlung.umwandeln(_inv, *stapel);
            return;
        }
        {
            std::unique_lock sperre(_mutex);
            _frei.wait(sperre, [&] { return _gescheitert || _warten.size() < STAPEL_WARTEND; });
            if (!_gescheitert) {
                _warten.push_back(std::move(stapel));
                _da.notify_one();
                return;
            }
        }
        _nebenher->warten();
    }
    // Returns once every row handed over is a record.
    void leeren() override {
        if (!_nebenher) return;
        bool gescheitert;
        {
            std::unique_lock sperre(_mutex);
            _frei.wait(sperre, [&] { return _gescheitert || (_warten.empty() && !_arbeitet); });
            gescheitert = _gescheitert;
        }
        if (gescheitert) _nebenher->warten();
    }
    // Every row handed over a record, and the task ended; its failure is thrown here.
    void beenden() {
        if (!_nebenher) return;
        anhalten();
        _nebenher->warten();
    }

private:
    void anhalten() {
        {
            std::lock_guard sperre(_mutex);
            _ende = true;
        }
        _da.notify_one();
    }
    void laufen() {
        try {
            for (;;) {
                std::unique_ptr<Rohstapel> stapel;
                {
                    std::unique_lock sperre(_mutex);
                    _da.wait(sperre, [&] { return _ende || !_warten.empty(); });
                    if (_warten.empty()) return;
                    stapel = std::move(_warten.front());
                    _warten.pop_front();
                    _arbeitet = true;
                }
                _frei.notify_all();
                _umwandlung.umwandeln(_inv, *stapel);
                stapel.reset();
                {
                    std::lock_guard sperre(_mutex);
                    _arbeitet = false;
                }
                _frei.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard sperre(_mutex);
                _gescheitert = true;
            }
            _frei.notify_all();
            throw;
        }
    }

    Inventar& _inv;
    Umwandlung _umwandlung;
    std::mutex _mutex;
    std::condition_variable _da, _frei;
    std::deque<std::unique_ptr<Rohstapel>> _warten;
    bool _arbeitet = false;
    bool _ende = false;
    bool _gescheitert = false;
    // Last, so that it has ended before anything it uses goes.
    std::optional<core::Nebenher> _nebenher;
};

// The push parser's handler. Positions: the top-level object is depth 1, a table's list depth 2,
// a row object in it depth 3 (a table given as one object is its row, at depth 2).
struct Aufbau {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    Gelesen& gelesen;
    Inventar& inv;
    Zeilenleser<15> tickets{TICKET_FELDER, "tickets"};
    Zeilenleser<3> journal{JOURNAL_FELDER, "journal"};

    std::size_t tiefe = 0;
    Ziel ziel = Ziel::keins;
    std::string schluessel;            // the current member of the top level
    std::string teil;                  // a text or key that arrives in pieces
    std::string zahltext;              // a number that arrives in pieces

    // Values built as trees: a small table, or a row member that is itself a list or object.
    json::value_stack stapel;
    std::size_t bau_tiefe = 0;         // open containers of the tree being built
    bool baut = false;
    int baut_feld = -1;                // row field the tree is for, -1 for a small table

    std::size_t zeilen_tiefe = 0;      // depth of the open row object, 0 when none
    bool zeile_offen = false;
    int feld = -1;                     // field of the member whose value comes next, -1 none
    bool ueberlauf = false;
    bool tickets_gesehen = false, journal_gesehen = false;

    Abnehmer& abnehmer;
    std::unique_ptr<Rohstapel> stapel_roh = std::make_unique<Rohstapel>();

    Aufbau(Gelesen& g, Abnehmer& a) : gelesen(g), inv(g.inventar), abnehmer(a) {}

    // The fields of a row go straight into the stack being filled; it is handed over only
    // between rows, so their places stay put while the row is read.
    std::size_t zeile_erster = 0;
    void zeile_anlegen(std::size_t felder) {
        zeile_erster = stapel_roh->felder.size();
        stapel_roh->felder.resize(zeile_erster + felder);
    }
    Rohstapel::Feld& rohfeld() {
        if (ziel == Ziel::tickets)
            tickets.vorhanden |= 1u << feld;
        else
            journal.vorhanden |= 1u << feld;
        return stapel_roh->felder[zeile_erster + static_cast<std::size_t>(feld)];
    }
    void roh_abgeben(bool objekt) {
        Rohstapel& s = *stapel_roh;
        s.zeilen.push_back({ziel, objekt, objekt ? zeile_erster : s.felder.size()});
        if (s.zeilen.size() == STAPEL_ZEILEN || s.texte.size() >= STAPEL_TEXT) stapel_weitergeben();
    }
    void stapel_weitergeben() {
        if (stapel_roh->zeilen.empty()) return;
        abnehmer.abgeben(std::move(stapel_roh));
        stapel_roh = std::make_unique<Rohstapel>();
    }

    // ---- helpers ----

    bool in_tabelle() const { return ziel == Ziel::tickets || ziel == Ziel::journal; }
    // The position of a row: inside the table's list, or the table's own object.
    bool ist_zeilenplatz(bool objekt) const {
        if (!in_tabelle() || zeile_offen) return false;
        return tiefe == 2 || (objekt && tiefe == 1);
    }
    // A value at the position of a row member.
    bool ist_feldplatz() const { return zeile_offen && tiefe == zeilen_tiefe; }

    void tabelle_beginnen(Ziel z) {
        ziel = z;
        bool& gesehen = z == Ziel::tickets ? tickets_gesehen : journal_gesehen;
        Tabellenstand& stand = z == Ziel::tickets ? tickets.stand : journal.stand;
        stand = Tabellenstand{};
        stand.vorhanden = true;
        if (!gesehen) {
            gesehen = true;
            return;
        }
        // A repeated member keeps its last value: the rows of an earlier one go, once every row
        // handed over is a record.
        stapel_weitergeben();
        abnehmer.leeren();
        if (z == Ziel::tickets) {
            inv.tickets.clear();
            inv.ticket_fehler.clear();
        } else {
            inv.journal.clear();
            inv.journal_fehler = nullptr;
        }
    }

    void kein_zeilenobjekt() {
        if (ziel == Ziel::tickets) {
            tickets.pruefen(false);
        } else {
            journal.pruefen(false);
        }
        roh_abgeben(false);
    }

    void zeile_beenden() {
        zeile_offen = false;
        if (ziel == Ziel::tickets) {
            tickets.pruefen(true);
        } else {
            journal.pruefen(true);
        }
        roh_abgeben(true);
    }


    void bau_beginnen(int fuer_feld) {
        stapel.reset();
        baut = true;
        bau_tiefe = 0;
        baut_feld = fuer_feld;
    }
    void bau_beenden() {
        baut = false;
        json::value v = stapel.release();
        if (baut_feld >= 0) {
            stapel_roh->baum_ablegen(rohfeld(), std::move(v));
            feld = -1;
        } else {
            inv.tabellen[schluessel] = std::move(v);
            ziel = Ziel::keins;
        }
    }

    // A scalar at the current position; `setzen` stores it into a row field, `schieben` onto
    // the tree being built.
    template <class Setzen, class Schieben>
    void skalar(bool ist_null, Setzen setzen, Schieben schieben) {
        if (baut) {
            schieben();
            if (bau_tiefe == 0) bau_beenden();
            return;
        }
        if (tiefe == 1) {
            // A top-level member that is a scalar: a small table as a value, a table of rows as
            // null (absent) or no list.
            if (ziel == Ziel::wert) {
                bau_beginnen(-1);
                schieben();
                bau_beenden();
            } else if (in_tabelle()) {
                Tabellenstand& stand = ziel == Ziel::tickets ? tickets.stand : journal.stand;
                if (ist_null)
                    stand.vorhanden = false;
                else
                    stand.liste = false;
                ziel = Ziel::keins;
            } else {
                ziel = Ziel::keins;
            }
            return;
        }
        if (ist_zeilenplatz(false)) {
            kein_zeilenobjekt();
            return;
        }
        if (ist_feldplatz() && feld >= 0) {
            setzen(rohfeld());
            feld = -1;
        }
    }

    bool container_beginnen(bool objekt) {
        if (baut) {
            ++bau_tiefe;
            ++tiefe;
            return true;
        }
        if (tiefe == 0) {
            gelesen.objekt = objekt;
        } else if (tiefe == 1 && ziel == Ziel::wert) {
            bau_beginnen(-1);
            ++bau_tiefe;
        } else if (ist_zeilenplatz(objekt)) {
            if (objekt) {
                zeile_offen = true;
                zeilen_tiefe = tiefe + 1;
                feld = -1;
                if (ziel == Ziel::tickets) {
                    tickets.beginnen();
                    zeile_anlegen(TICKET_FELDER.size());
                } else {
                    journal.beginnen();
                    zeile_anlegen(JOURNAL_FELDER.size());
                }
            } else if (tiefe == 2) {
                kein_zeilenobjekt();   // a list in place of a row; its content is passed over
            }
        } else if (ist_feldplatz() && feld >= 0) {
            bau_beginnen(feld);
            ++bau_tiefe;
        }
        ++tiefe;
        return true;
    }

    bool container_beenden(bool objekt, std::size_t n) {
        --tiefe;
        if (baut) {
            if (objekt) stapel.push_object(n); else stapel.push_array(n);
            if (--bau_tiefe == 0) bau_beenden();
            return true;
        }
        if (zeile_offen && objekt && tiefe + 1 == zeilen_tiefe) zeile_beenden();
        if (tiefe == 1) ziel = Ziel::keins;
        return true;
    }

    // ---- events ----

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_array_begin(error_code&) { return container_beginnen(false); }
    bool on_array_end(std::size_t n, error_code&) { return container_beenden(false, n); }
    bool on_object_begin(error_code&) { return container_beginnen(true); }
    bool on_object_end(std::size_t n, error_code&) { return container_beenden(true, n); }

    bool on_string_part(json::string_view s, std::size_t, error_code&) {
        if (baut) stapel.push_chars(s); else teil.append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t, error_code&) {
        std::string_view text(s.data(), s.size());
        if (!baut && !teil.empty()) {
            teil.append(text);
            text = teil;
        }
        // Outside a tree `text` is the whole text joined from its pieces, also for a small table
        // that is one text; inside one the tree's stack holds the earlier pieces and `text` is
        // the last, as push_string wants it.
        skalar(false, [&](Rohstapel::Feld& f) { stapel_roh->text_ablegen(f, text); },
               [&] { stapel.push_string(json::string_view(text.data(), text.size())); });
        teil.clear();
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, error_code&) {
        if (baut) stapel.push_chars(s); else teil.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, error_code&) {
        if (baut) {
            stapel.push_key(s);
            return true;
        }
        std::string_view name(s.data(), s.size());
        if (!teil.empty()) {
            teil.append(name);
            name = teil;
        }
        if (tiefe == 1 && gelesen.objekt) {
            schluessel.assign(name);
            if (name == "tickets") {
                tabelle_beginnen(Ziel::tickets);
            } else if (name == "journal") {
                tabelle_beginnen(Ziel::journal);
            } else {
                ziel = Ziel::keins;
                for (std::string_view w : WERTE)
                    if (w == name) ziel = Ziel::wert;
            }
        } else if (ist_feldplatz()) {
            feld = ziel == Ziel::tickets ? ticket_feld(name) : journal_feld(name);
        }
        teil.clear();
        return true;
    }
    bool on_number_part(json::string_view s, error_code&) {
        zahltext.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, json::string_view, error_code&) {
        zahltext.clear();
        skalar(false, [&](Rohstapel::Feld& f) { f.art = Rohstapel::Art::ganz; f.i = i; }, [&] { stapel.push_int64(i); });
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, error_code&) {
        zahltext.clear();
        skalar(false, [&](Rohstapel::Feld& f) { f.art = Rohstapel::Art::vorzeichenlos; f.u = u; },
               [&] { stapel.push_uint64(u); });
        return true;
    }
    bool on_double(double d, json::string_view s, error_code& ec) {
        // Read again from its text as core/json reads it, so both readers give the same double
        // and refuse the same numbers.
        std::string_view text(s.data(), s.size());
        if (!zahltext.empty()) {
            zahltext.append(text);
            text = zahltext;
        }
        const std::optional<double> genau = core::double_genau(text, d);
        if (!genau) {
            ueberlauf = true;
            ec = json::error::exponent_overflow;
            return false;
        }
        d = *genau;
        zahltext.clear();
        skalar(false, [&](Rohstapel::Feld& f) { f.art = Rohstapel::Art::zahl; f.d = d; }, [&] { stapel.push_double(d); });
        return true;
    }
    bool on_bool(bool b, error_code&) {
        skalar(false, [&](Rohstapel::Feld& f) { f.art = Rohstapel::Art::wahrheit; f.b = b; }, [&] { stapel.push_bool(b); });
        return true;
    }
    bool on_null(error_code&) {
        skalar(true, [&](Rohstapel::Feld& f) { f.art = Rohstapel::Art::null; }, [&] { stapel.push_null(); });
        return true;
    }
    bool on_comment_part(json::string_view, error_code&) { return true; }
    bool on_comment(json::string_view, error_code&) { return true; }
};

json::parse_options optionen() {
    json::parse_options o;
    // Deeper files then fail in core/json with its message.
    o.max_depth = core::JSON_MAX_TIEFE;
    return o;
}

// The parser and its state, fed piece by piece.
class Leser {
public:
    explicit Leser(std::string_view quelle)
        : _umwandler(_gelesen.inventar, core::thread_zahl() > 1), _parser(optionen(), _gelesen, _umwandler), _zufuhr(_parser, quelle) {}
    core::JsonZufuhr<Aufbau>& zufuhr() { return _zufuhr; }
    void vorbereiten(std::size_t tickets) { _gelesen.inventar.kennungen.reservieren(tickets); }
    Gelesen fertig() {
        // Every row read so far turned into its record.
        _parser.handler().stapel_weitergeben();
        _umwandler.beenden();
        Gelesen g = std::move(_gelesen);
        g.tickets = std::move(_parser.handler().tickets.stand);
        g.journal = std::move(_parser.handler().journal.stand);
        return g;
    }

private:
    Gelesen _gelesen;
    Umwandler _umwandler;
    json::basic_parser<Aufbau> _parser;
    core::JsonZufuhr<Aufbau> _zufuhr;
};


// ---- the rows parsed on several threads ----
//
// A quick scan of the text finds the rows of the two tables (objects in the lists of the top-level
// members "tickets" and "journal"); they are parsed in batches on worker threads, each batch as a
// document of its own that puts the rows at the depth they have in the file, with the handler
// the single pass uses, and their records made there, numbered on their own. The rest of the
// file, the two lists left empty, goes through the single pass's parser on the reading thread,
// and the batches' records are added to the inventory in file order. A valid file gives exactly what the single pass gives. Anything the scan is not sure
// of (a table that is no list or named twice, a row that is no object, a key with an escape at
// the top level, a fault anywhere) gives up: the caller then reads the text again in the single
// pass, which words the fault, so that a broken file is refused as before. Only a text that can
// be read again takes this way.

constexpr std::size_t STAPEL_BYTES_STANDARD = std::size_t(256) << 10;
constexpr std::size_t LESEBLOCK = std::size_t(4) << 20;
std::atomic<std::size_t> stapel_bytes_wert{STAPEL_BYTES_STANDARD};
std::size_t stapel_bytes() { return stapel_bytes_wert.load(std::memory_order_relaxed); }

// The scan is unsure: the single pass decides.
struct Unsicher {};

constexpr std::string_view TICKETS_KOPF = "{\"tickets\":[";
constexpr std::string_view JOURNAL_KOPF = "{\"journal\":[";
constexpr std::string_view STAPEL_ENDE = "]}";

bool ist_leerraum(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

struct Stapelauftrag {
    Ziel tabelle = Ziel::keins;
    std::string text;   // the batch as a document: head, rows joined by commas, end
};

struct Stapelergebnis {
    bool gut = false;
    Ziel tabelle = Ziel::keins;
    Inventar teil;          // the batch's records, numbered on their own
    Tabellenstand stand;
};

// Parses a batch and makes its records; the batch's text is released as soon as it is parsed.
Stapelergebnis stapel_parsen(Stapelauftrag auftrag) {
    Stapelergebnis erg;
    erg.tabelle = auftrag.tabelle;
    try {
        Gelesen g;
        Sammler sammler;
        json::basic_parser<Aufbau> parser(optionen(), g, sammler);
        error_code ec;
        const std::size_t n = parser.write_some(false, auftrag.text.data(), auftrag.text.size(), ec);
        if (ec || n != auftrag.text.size() || !parser.done()) return erg;
        std::string().swap(auftrag.text);
        Aufbau& aufbau = parser.handler();
        aufbau.stapel_weitergeben();
        erg.stand = std::move(auftrag.tabelle == Ziel::tickets ? aufbau.tickets.stand : aufbau.journal.stand);
        Umwandlung umwandlung;
        for (std::unique_ptr<Rohstapel>& s : sammler.stapel_liste) {
            umwandlung.umwandeln(erg.teil, *s);
            s.reset();
        }
        erg.gut = true;
    } catch (...) {
        // The single pass meets the same and reports it.
        erg.gut = false;
    }
    return erg;
}

// Adds a batch's count of rows and its first faulty row, as the single pass counts them.
void stand_anfuegen(Tabellenstand& summe, const Tabellenstand& teil) {
    if (!summe.fehler_zeile && teil.fehler_zeile) {
        summe.fehler_zeile = summe.zeilen + *teil.fehler_zeile;
        summe.fehler_kein_objekt = teil.fehler_kein_objekt;
        summe.fehlend = teil.fehlend;
    }
    summe.zeilen += teil.zeilen;
}

// Parses the batches and makes their records on the threads of a Werkstatt, and adds them to the
// inventory in file order: the thread that finishes the batch next in line adds it and the ones
// after it that are finished already, so no thread of its own only waits to add. Its tasks end
// by themselves: a batch that cannot be parsed or added gives the work up, and the reader then
// reads again in the single pass, which meets the same and reports it.
class Stapelwerk {
public:
    Stapelwerk(Inventar& inv, std::size_t arbeiter)
        : _inv(inv), _grenze(2 * arbeiter + 2), _werkstatt(arbeiter + 1, nullptr) {}
    // The Werkstatt, the last member, goes first: it drops the batches not begun and waits for
    // the running ones, which see the work given up.
    ~Stapelwerk() { aufgeben(); }

    // Waits while too many batches are not yet records; false once the work has given up.
    bool einreichen(Stapelauftrag auftrag) {
        std::size_t nummer;
        {
            std::unique_lock sperre(_mutex);
            _platz.wait(sperre, [&] { return _abbruch || _eingereicht - _umgewandelt < _grenze; });
            if (_abbruch) return false;
            nummer = _eingereicht++;
        }
        _werkstatt.auftrag(_gruppe, [this, nummer, auftrag = std::move(auftrag)]() mutable {
            bearbeiten(nummer, std::move(auftrag));
        });
        return true;
    }
    // Every batch a record (the calling thread parses along meanwhile); false when a batch could
    // not be parsed.
    bool abschliessen() {
        _werkstatt.warten(_gruppe);
        std::lock_guard sperre(_mutex);
        return !_abbruch && _umgewandelt == _eingereicht;
    }
    Tabellenstand tickets, journal;

private:
    void bearbeiten(std::size_t nummer, Stapelauftrag auftrag) {
        try {
            Stapelergebnis erg = stapel_parsen(std::move(auftrag));
            if (!erg.gut) {
                aufgeben();
                return;
            }
            std::unique_lock sperre(_mutex);
            if (_abbruch) return;
            _fertig.emplace(nummer, std::move(erg));
            if (_fuegt_an) return;   // the thread adding now takes this one when its turn comes
            _fuegt_an = true;
            while (!_abbruch) {
                const auto stelle = _fertig.find(_umgewandelt);
                if (stelle == _fertig.end()) break;
                Stapelergebnis naechstes = std::move(stelle->second);
                _fertig.erase(stelle);
                sperre.unlock();
                stand_anfuegen(naechstes.tabelle == Ziel::tickets ? tickets : journal, naechstes.stand);
                inventar_anfuegen(_inv, std::move(naechstes.teil));
                sperre.lock();
                ++_umgewandelt;
                _platz.notify_one();
            }
            _fuegt_an = false;
        } catch (...) {
            // Only a lack of memory gets here; the single pass meets it again and reports it.
            aufgeben();
        }
    }
    void aufgeben() {
        {
            std::lock_guard sperre(_mutex);
            _abbruch = true;
        }
        _platz.notify_all();
    }

    Inventar& _inv;
    const std::size_t _grenze;
    std::mutex _mutex;
    // Room for the reading thread.
    std::condition_variable _platz;
    std::map<std::size_t, Stapelergebnis> _fertig;
    std::size_t _eingereicht = 0, _umgewandelt = 0;
    bool _fuegt_an = false, _abbruch = false;
    core::Werkstatt::Gruppe _gruppe;
    core::Werkstatt _werkstatt;
};

using Lesefunktion = std::function<std::size_t(char*, std::size_t)>;

// Where the scan of a row stands: inside a text or not, and the open brackets.
struct Zeilenstand {
    bool im_text = false;
    std::size_t tiefe = 0;
};

// From p[i] on, the place right behind the bracket that closes the row (z.tiefe then 0), or,
// when the row goes on beyond `ende`, where to go on once more bytes are there (at `ende`, or one
// behind it when the last byte is a backslash that escapes the next). Only quotes, backslashes
// and brackets count: what else a row holds is the parser's to check.
std::size_t zeile_ende(const char* p, std::size_t i, std::size_t ende, Zeilenstand& z) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: most of a row is text and names between quotes.
    const __m128i anf = _mm_set1_epi8('"'), strich = _mm_set1_epi8('\\');
    const __m128i auf1 = _mm_set1_epi8('{'), auf2 = _mm_set1_epi8('['), zu1 = _mm_set1_epi8('}'), zu2 = _mm_set1_epi8(']');
    while (i + 16 <= ende) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto maske = [&](__m128i a) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, a))); };
        const unsigned quote = maske(anf), striche = maske(strich);
        const unsigned auf = maske(auf1) | maske(auf2), zu = maske(zu1) | maske(zu2);
        unsigned offen = z.im_text ? quote | striche : quote | auf | zu;
        std::size_t weiter = 16;
        while (offen) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(offen));
            const unsigned bit = 1u << k;
            // The bits above k (and above k + 1 behind a backslash).
            const unsigned danach = ~((bit << 1) - 1), nach_folge = ~((bit << 2) - 1);
            if (z.im_text) {
                if (striche & bit) {
                    if (k == 15) weiter = 17;
                    offen = (quote | striche) & nach_folge & 0xFFFFu;
                } else {
                    z.im_text = false;
                    offen = (quote | auf | zu) & danach;
                }
            } else if (quote & bit) {
                z.im_text = true;
                offen = (quote | striche) & danach;
            } else if (auf & bit) {
                ++z.tiefe;
                offen &= offen - 1;
            } else {
                if (--z.tiefe == 0) return i + k + 1;
                offen &= offen - 1;
            }
        }
        i += weiter;
    }
#endif
    while (i < ende) {
        const char c = p[i++];
        if (z.im_text) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                z.im_text = false;
        } else if (c == '"') {
            z.im_text = true;
        } else if (c == '{' || c == '[') {
            ++z.tiefe;
        } else if ((c == '}' || c == ']') && --z.tiefe == 0) {
            return i;
        }
    }
    return i;
}

// The scan over the text as it is read, and the parts it hands on.
class Vorlauf {
public:
    Vorlauf(std::string_view quelle, std::size_t arbeiter)
        : _parser(optionen(), _haupt, _leer), _zufuhr(_parser, quelle), _werk(_inventar, arbeiter) {}

    void vorbereiten(std::size_t tickets) { _inventar.kennungen.reservieren(tickets); }

    Gelesen lesen(const Lesefunktion& lesen) {
        for (;;) {
            platz_schaffen();
            const std::size_t alt = _puffer.size();
            _puffer.resize(alt + LESEBLOCK);
            const std::size_t n = lesen(_puffer.data() + alt, LESEBLOCK);
            _puffer.resize(alt + n);
            if (n == 0) break;
            abtasten();
        }
        if (_lage != Lage::haupt) throw Unsicher{};
        haupt_weitergeben();
        try {
            _zufuhr.ende();
        } catch (const core::WertFehler&) {
            throw Unsicher{};
        }
        Aufbau& aufbau = _parser.handler();
        aufbau.stapel_weitergeben();
        if (!_leer.stapel_liste.empty() || !_werk.abschliessen()) throw Unsicher{};
        Gelesen g;
        g.objekt = _haupt.objekt;
        g.inventar = std::move(_inventar);
        g.inventar.tabellen = std::move(_haupt.inventar.tabellen);
        g.tickets = zusammen(aufbau.tickets.stand, _werk.tickets);
        g.journal = zusammen(aufbau.journal.stand, _werk.journal);
        return g;
    }

private:
    enum class Lage { haupt, vor_zeile, nach_komma, nach_zeile, zeile };

    static Tabellenstand zusammen(const Tabellenstand& haupt, Tabellenstand zeilen) {
        zeilen.vorhanden = haupt.vorhanden;
        zeilen.liste = haupt.liste;
        return zeilen;
    }

    // The main text scanned so far goes to the parser; the buffer keeps only what is still open.
    void platz_schaffen() {
        if (_lage == Lage::haupt) haupt_weitergeben();
        const std::size_t behalten = _lage == Lage::zeile ? _zeile_anfang : _pos;
        _puffer.erase(0, behalten);
        _pos -= behalten;
        if (_lage == Lage::zeile) _zeile_anfang = 0;
        _haupt_anfang = _pos;
    }

    void haupt_weitergeben() {
        std::string_view rest(_puffer.data() + _haupt_anfang, _pos - _haupt_anfang);
        while (!rest.empty()) {
            const std::span<char> frei = _zufuhr.platz();
            const std::size_t n = std::min(frei.size(), rest.size());
            std::memcpy(frei.data(), rest.data(), n);
            rest.remove_prefix(n);
            _zufuhr.gelesen(n);
        }
        _haupt_anfang = _pos;
    }

    void abtasten() {
        const std::size_t ende = _puffer.size();
        while (_pos < ende) {
            switch (_lage) {
                case Lage::haupt: haupt_abtasten(ende); break;
                case Lage::zeile: zeile_abtasten(ende); break;
                default: zwischen_zeilen(); break;
            }
        }
    }

    // The top level and the small tables: strings, depth and the members of the top level.
    void haupt_abtasten(std::size_t ende) {
        while (_pos < ende && _lage == Lage::haupt) {
            const char c = _puffer[_pos];
            if (_im_text) {
                if (_strich) {
                    _strich = false;
                } else if (c == '\\') {
                    _strich = true;
                    if (_sammelt) throw Unsicher{};
                } else if (c == '"') {
                    _im_text = false;
                    if (_sammelt) schluessel_fertig();
                } else if (_sammelt) {
                    _schluessel += c;
                }
                ++_pos;
                continue;
            }
            if (_anfang) {
                // A byte-order mark goes to the parser like the rest.
                if (_bom < 3 && static_cast<unsigned char>(c) == static_cast<unsigned char>("\xEF\xBB\xBF"[_bom])) {
                    ++_bom;
                    ++_pos;
                    continue;
                }
                if (ist_leerraum(c)) {
                    ++_pos;
                    continue;
                }
                if (c != '{') throw Unsicher{};
                _anfang = false;
            }
            if (_wert_erwartet != Ziel::keins && !ist_leerraum(c)) {
                if (c != '[') throw Unsicher{};
                // The list's bracket goes to the parser; its rows to the workers.
                ++_pos;
                ++_tiefe;
                _tabelle = _wert_erwartet;
                _wert_erwartet = Ziel::keins;
                haupt_weitergeben();
                stapel_beginnen();
                _lage = Lage::vor_zeile;
                return;
            }
            switch (c) {
                case '"':
                    _im_text = true;
                    if (_tiefe == 1 && _schluessel_erwartet) {
                        _sammelt = true;
                        _schluessel.clear();
                        _schluessel_erwartet = false;
                    }
                    break;
                case '{':
                case '[':
                    ++_tiefe;
                    _schluessel_erwartet = _tiefe == 1;
                    break;
                case '}':
                case ']':
                    --_tiefe;
                    _schluessel_erwartet = false;
                    break;
                case ',':
                    if (_tiefe == 1) _schluessel_erwartet = true;
                    _doppelpunkt_fuer = Ziel::keins;
                    break;
                case ':':
                    _wert_erwartet = _doppelpunkt_fuer;
                    _doppelpunkt_fuer = Ziel::keins;
                    break;
                default: break;
            }
            ++_pos;
        }
    }

    void schluessel_fertig() {
        _sammelt = false;
        Ziel z = Ziel::keins;
        if (_schluessel == "tickets") z = Ziel::tickets;
        if (_schluessel == "journal") z = Ziel::journal;
        if (z == Ziel::keins) return;
        bool& gesehen = z == Ziel::tickets ? _tickets_gesehen : _journal_gesehen;
        // A repeated table replaces the earlier one in the single pass.
        if (gesehen) throw Unsicher{};
        gesehen = true;
        _doppelpunkt_fuer = z;
    }

    // Between the rows of a table: blanks, one comma between two rows, the list's end.
    void zwischen_zeilen() {
        const char c = _puffer[_pos];
        if (ist_leerraum(c)) {
            ++_pos;
            return;
        }
        if (c == '{' && _lage != Lage::nach_zeile) {
            _lage = Lage::zeile;
            _zeile_anfang = _pos;
            _zeile = Zeilenstand{};
            return;
        }
        if (c == ',' && _lage == Lage::nach_zeile) {
            _lage = Lage::nach_komma;
            ++_pos;
            return;
        }
        if (c == ']' && _lage != Lage::nach_komma) {
            stapel_einreichen();
            // The bracket itself is scanned as main text, which closes the list's depth.
            _lage = Lage::haupt;
            _haupt_anfang = _pos;
            return;
        }
        throw Unsicher{};
    }

    // One row object: up to its closing brace, texts passed over whole.
    void zeile_abtasten(std::size_t ende) {
        const char* p = _puffer.data();
        const std::size_t bis = zeile_ende(p, _pos, ende, _zeile);
        if (bis > ende || _zeile.tiefe != 0) {
            // The row goes on in the next bytes read (past an escape's backslash, maybe).
            _pos = bis;
            return;
        }
        if (_stapel.text.size() > kopf().size()) _stapel.text += ',';
        _stapel.text.append(p + _zeile_anfang, bis - _zeile_anfang);
        _lage = Lage::nach_zeile;
        _pos = bis;
        if (_stapel.text.size() >= stapel_bytes()) stapel_einreichen();
    }

    std::string_view kopf() const { return _tabelle == Ziel::tickets ? TICKETS_KOPF : JOURNAL_KOPF; }
    void stapel_beginnen() {
        _stapel = Stapelauftrag{};
        _stapel.tabelle = _tabelle;
        _stapel.text.reserve(stapel_bytes() + stapel_bytes() / 8);
        _stapel.text.assign(kopf());
    }
    // Hands the rows gathered so far to the workers; the next batch of the table begins.
    void stapel_einreichen() {
        if (_stapel.text.size() > kopf().size()) {
            _stapel.text.append(STAPEL_ENDE);
            if (!_werk.einreichen(std::move(_stapel))) throw Unsicher{};
        }
        stapel_beginnen();
    }

    Gelesen _haupt;
    Sammler _leer;
    json::basic_parser<Aufbau> _parser;
    core::JsonZufuhr<Aufbau> _zufuhr;
    Inventar _inventar;
    Stapelwerk _werk;

    std::string _puffer;
    std::size_t _pos = 0, _haupt_anfang = 0, _zeile_anfang = 0;
    Lage _lage = Lage::haupt;
    bool _anfang = true;
    std::size_t _bom = 0;
    bool _im_text = false, _strich = false, _sammelt = false, _schluessel_erwartet = false;
    std::string _schluessel;
    std::size_t _tiefe = 0;
    Zeilenstand _zeile;
    Ziel _doppelpunkt_fuer = Ziel::keins, _wert_erwartet = Ziel::keins, _tabelle = Ziel::keins;
    bool _tickets_gesehen = false, _journal_gesehen = false;
    Stapelauftrag _stapel;
};

// The rows parsed on `threads` threads; nothing when the single pass must decide.
std::optional<Gelesen> parallel_lesen(const Lesefunktion& lesen, std::string_view quelle, std::size_t threads,
                                      std::size_t tickets_etwa) {
    try {
        auto vorlauf = std::make_unique<Vorlauf>(quelle, threads);
        vorlauf->vorbereiten(tickets_etwa);
        return vorlauf->lesen(lesen);
    } catch (const Unsicher&) {
        return std::nullopt;
    }
}

}  // namespace

void inventar_stapelgroesse_setzen(std::size_t bytes) {
    stapel_bytes_wert.store(bytes == 0 ? STAPEL_BYTES_STANDARD : bytes, std::memory_order_relaxed);
}

Gelesen inventar_lesen_text(std::string_view text, std::string_view quelle) {
    if (const std::size_t threads = core::thread_zahl(); threads > 1) {
        std::string_view rest = text;
        const Lesefunktion aus_text = [&](char* ziel, std::size_t n) {
            n = std::min(n, rest.size());
            std::memcpy(ziel, rest.data(), n);
            rest.remove_prefix(n);
            return n;
        };
        if (auto g = parallel_lesen(aus_text, quelle, threads, text.size() / 1024)) return std::move(*g);
    }
    auto leser = std::make_unique<Leser>(quelle);
    leser->zufuhr().text(text);
    leser->zufuhr().ende();
    return leser->fertig();
}

Gelesen inventar_lesen(const std::filesystem::path& pfad) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> datei(core::betriebssystem::datei_oeffnen(pfad, "rb"), &std::fclose);
    std::error_code ec;
    // Anything but a readable regular file is named by core's reader, with its message.
    if (!datei || std::filesystem::is_directory(pfad, ec)) {
        core::datei_lesen(pfad);
        throw core::DateiFehler("Datei kann nicht gelesen werden: " + core::pfad_text(pfad));
    }
    const auto lesen = [&](char* ziel, std::size_t n) {
        const std::size_t gelesen = std::fread(ziel, 1, n, datei.get());
        if (gelesen < n && std::ferror(datei.get()))
            throw core::DateiFehler("Datei kann nicht gelesen werden: " + core::pfad_text(pfad) + " (" +
                                    std::strerror(errno) + ")");
        return gelesen;
    };
    // A ticket row with its journal takes about a kilobyte: the identifier table is sized once
    // from the file instead of growing by rehashing.
    std::error_code groesse_ec, art_ec;
    const auto groesse = std::filesystem::file_size(pfad, groesse_ec);
    const std::size_t tickets_etwa = groesse_ec ? 0 : static_cast<std::size_t>(groesse / 1024);
    // A file that is unsure in the parallel way is read again, in the single pass; a pipe is read
    // in the single pass at once, as it cannot be read again.
    if (const std::size_t threads = core::thread_zahl(); threads > 1 && std::filesystem::is_regular_file(pfad, art_ec)) {
        if (auto g = parallel_lesen(lesen, core::pfad_text(pfad), threads, tickets_etwa)) return std::move(*g);
        std::rewind(datei.get());
    }
    auto leser = std::make_unique<Leser>(core::pfad_text(pfad));
    leser->vorbereiten(tickets_etwa);
    // Read straight into the feeder's piece; a fault is worded from this one pass, also for a
    // pipe, which cannot be read again. What is no regular file may never end (/dev/zero): it is
    // not read on after a fault to look for an invalid UTF-8 that would be named first.
    const bool endlich = std::filesystem::is_regular_file(pfad, art_ec);
    core::JsonZufuhr<Aufbau>& zufuhr = leser->zufuhr();
    while (!zufuhr.entschieden() && (endlich || !zufuhr.abgelehnt())) {
        const std::span<char> platz = zufuhr.platz();
        const std::size_t n = std::fread(platz.data(), 1, platz.size(), datei.get());
        if (n < platz.size() && std::ferror(datei.get()))
            throw core::DateiFehler("Datei kann nicht gelesen werden: " + core::pfad_text(pfad) + " (" +
                                    std::strerror(errno) + ")");
        zufuhr.gelesen(n);
        if (n < platz.size()) break;
    }
    zufuhr.ende();
    return leser->fertig();
}

}  // namespace sla
