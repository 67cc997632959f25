#include "nimbo/protokoll/archiv_lesen.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/betriebssystem.h"
#include "core/dateipuffer.h"
#include "core/parallel.h"
#include "core/pfad.h"
#include "core/threadzahl.h"
#include "nimbo/protokoll/archiv_zeile.h"

namespace nimbo {

namespace fs = std::filesystem;

namespace {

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
        Zeilenleser leser;
        // The place of the next event; one that a line filled and then did not keep is emptied
        // again for the next.
        bool benutzt = false;
        std::size_t anfang = 0;
        const std::function<std::size_t()> nummer = [&] { return zeilennummer(inhalt, anfang); };
        for (std::size_t von = s.von; von < s.bis;) {
            std::size_t ende = inhalt.find('\n', von);
            const bool offen = ende == std::string_view::npos;
            if (offen) ende = inhalt.size();
            const std::string_view zeile(inhalt.data() + von, ende - von);
            anfang = von;
            von = ende + 1;
            if (nur_leerraum(zeile)) continue;
            Ereignis& ziel = platz[s.anzahl];
            if (benutzt) ziel = Ereignis();
            benutzt = true;
            if (leser.lesen(zeile, offen, grenze, m.name, nummer, ziel)) {
                ++s.anzahl;
                benutzt = false;
            }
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

std::vector<Ereignis> monatsdateien_lesen(std::vector<fs::path> pfade, const std::string& grenze,
                                          const Leseportionen& portionen) {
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

}  // namespace nimbo
