#include "sla/inventar_leser.h"

#include <boost/json/basic_parser_impl.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/datei.h"
#include "core/fehler.h"
#include "core/json.h"
#include "core/json_zufuhr.h"
#include "sla/parallel.h"
#include "sla/quelle.h"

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
                    ticket_anhaengen(inv, zeilenwerte<15>(s, r));
                else
                    ticket_ohne_zeile(inv);
            } else if (r.objekt) {
                journal_anhaengen(inv, zeilenwerte<3>(s, r));
            } else {
                journal_ohne_zeile(inv);
            }
        }
    }
};

// Turns the rows into records while the parser reads on: one thread of its own, which alone
// changes the records until the reader is done, so the order of the rows is kept. With one
// thread for the run the rows are turned into records at once on the reading thread.
class Umwandler {
public:
    Umwandler(Inventar& inv, bool eigener_thread) : _inv(inv) {
        if (eigener_thread) _thread = std::jthread([this] { laufen(); });
    }
    ~Umwandler() { beenden(); }

    void abgeben(std::unique_ptr<Rohstapel> stapel) {
        if (!_thread.joinable()) {
            _umwandlung.umwandeln(_inv, *stapel);
            return;
        }
        std::unique_lock sperre(_mutex);
        _frei.wait(sperre, [&] { return _warten.size() < STAPEL_WARTEND; });
        _warten.push_back(std::move(stapel));
        _da.notify_one();
    }
    // Returns once every row handed over is a record.
    void leeren() {
        if (!_thread.joinable()) return;
        std::unique_lock sperre(_mutex);
        _frei.wait(sperre, [&] { return _warten.empty() && !_arbeitet; });
    }
    void beenden() {
        if (!_thread.joinable()) return;
        {
            std::lock_guard sperre(_mutex);
            _ende = true;
        }
        _da.notify_one();
        _thread.join();
    }

private:
    void laufen() {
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
    }

    Inventar& _inv;
    Umwandlung _umwandlung;
    std::mutex _mutex;
    std::condition_variable _da, _frei;
    std::deque<std::unique_ptr<Rohstapel>> _warten;
    bool _arbeitet = false;
    bool _ende = false;
    std::jthread _thread;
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

    Umwandler umwandler;
    std::unique_ptr<Rohstapel> stapel_roh = std::make_unique<Rohstapel>();

    explicit Aufbau(Gelesen& g) : gelesen(g), inv(g.inventar), umwandler(g.inventar, thread_zahl() > 1) {}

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
        umwandler.abgeben(std::move(stapel_roh));
        stapel_roh = std::make_unique<Rohstapel>();
    }
    // Every row read so far turned into its record.
    void abschliessen() {
        stapel_weitergeben();
        umwandler.beenden();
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
        umwandler.leeren();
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
    explicit Leser(std::string_view quelle) : _parser(optionen(), _gelesen), _zufuhr(_parser, quelle) {}
    core::JsonZufuhr<Aufbau>& zufuhr() { return _zufuhr; }
    void vorbereiten(std::size_t tickets) { _gelesen.inventar.kennungen.reservieren(tickets); }
    Gelesen fertig() {
        _parser.handler().abschliessen();
        Gelesen g = std::move(_gelesen);
        g.tickets = std::move(_parser.handler().tickets.stand);
        g.journal = std::move(_parser.handler().journal.stand);
        return g;
    }

private:
    Gelesen _gelesen;
    json::basic_parser<Aufbau> _parser;
    core::JsonZufuhr<Aufbau> _zufuhr;
};

}  // namespace

Gelesen inventar_lesen_text(std::string_view text, std::string_view quelle) {
    auto leser = std::make_unique<Leser>(quelle);
    leser->zufuhr().text(text);
    leser->zufuhr().ende();
    return leser->fertig();
}

Gelesen inventar_lesen(const std::filesystem::path& pfad) {
#ifdef _WIN32
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> datei(::_wfopen(pfad.c_str(), L"rb"), &std::fclose);
#else
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> datei(std::fopen(pfad.c_str(), "rb"), &std::fclose);
#endif
    std::error_code ec;
    // Anything but a readable regular file is named by core's reader, with its message.
    if (!datei || std::filesystem::is_directory(pfad, ec)) {
        core::datei_lesen(pfad);
        throw core::DateiFehler("Datei kann nicht gelesen werden: " + pfad.string());
    }
    auto leser = std::make_unique<Leser>(pfad.string());
    // A ticket row with its journal takes about a kilobyte: the identifier table is sized once
    // from the file instead of growing by rehashing.
    if (const auto groesse = std::filesystem::file_size(pfad, ec); !ec) leser->vorbereiten(groesse / 1024);
    // Read straight into the feeder's piece; a fault is worded from this one pass, also for a
    // pipe, which cannot be read again.
    core::JsonZufuhr<Aufbau>& zufuhr = leser->zufuhr();
    while (!zufuhr.entschieden()) {
        const std::span<char> platz = zufuhr.platz();
        const std::size_t n = std::fread(platz.data(), 1, platz.size(), datei.get());
        if (n < platz.size() && std::ferror(datei.get()))
            throw core::DateiFehler("Datei kann nicht gelesen werden: " + pfad.string() + " (" +
                                    std::strerror(errno) + ")");
        zufuhr.gelesen(n);
        if (n < platz.size()) break;
    }
    zufuhr.ende();
    return leser->fertig();
}

}  // namespace sla
