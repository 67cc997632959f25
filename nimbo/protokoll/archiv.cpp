/*
 * Fetches new rows into the archive folder, reads them back and clears out old months. A fetch
 * takes the lock, refuses links, loads the state, reads the sources through sammeln from start
 * times drawn from that state, appends the rows whose key is not known yet, and writes the state
 * last. The clean-up goes through the same lock and link check; lesen uses neither. Two things
 * carry over between fetches: the state says where to start, the key files which rows to skip.
 * Months are compared as YYYY-MM text, which sorts like the calendar.
 */
#include "nimbo/protokoll/archiv.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "core/betriebssystem.h"
#include "core/datei.h"
#include "core/json.h"
#include "core/pfad.h"
#include "core/textform.h"
#include "nimbo/protokoll/archiv_dateien.h"
#include "nimbo/protokoll/archiv_stand.h"
#include "nimbo/protokoll/logquellen.h"

namespace nimbo {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

constexpr std::string_view SPERRE = ".sperre";
constexpr std::int64_t ARCHIV_ZEILEN = 50000;

// An empty folder text means the current folder, as everywhere else in the suite.
fs::path ordner_pfad(const fs::path& ordner) { return ordner.empty() ? fs::path(".") : ordner; }

[[noreturn]] void ordnerfehler(const fs::path& ordner, const std::error_code& ec) {
    throw core::DateiFehler("Ordner kann nicht angelegt werden: " + core::pfad_text(ordner) + " (" + ec.message() + ")");
}

// A folder that exists already is no error, so a fetch can call this each time for the archive and
// for its source folders.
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

// Refuses an archive with a link where a fetch or a clean-up writes, cuts or deletes: the state
// file, a source folder (a link that names no plain file may be one), a key file, a month file.
// Checked before anything changes, so a refused run leaves the archive as it was.
void verknuepfungen_abweisen(const fs::path& ordner) {
    eigen(ordner, ordner / STAND_DATEI);
    std::error_code ec;
    for (const fs::directory_entry& unter : fs::directory_iterator(ordner)) {
        const std::string name = core::pfad_text(unter.path().filename());
        if (name.starts_with('.')) continue;
        if (ist_verknuepfung(unter.path())) {
            // is_regular_file follows the link, so a link to a folder and one that leads nowhere
            // are both refused. A link to a plain file is passed over, as it cannot serve as a
            // source folder.
            if (!fs::is_regular_file(unter.path(), ec)) throw ArchivVerknuepfung(ordner, unter.path());
            continue;
        }
        if (!unter.is_directory(ec)) continue;
        for (const fs::directory_entry& datei : fs::directory_iterator(unter.path()))
            if (datei.path().filename() == fs::path(SCHLUESSEL_DATEI) || ist_monatsdatei(datei.path())) eigen(ordner, datei.path());
    }
}

// The exclusive lock of one archive folder for as long as the object lives. The lock belongs to
// the open file, so it also ends when the process dies: a killed run never blocks the archive.
class Sperre {
public:
    // Returns only with the lock held; each other outcome throws, so an object that exists is
    // proof of the lock. `grund` carries the system's reason into the two file errors.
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

}  // namespace

ArchivVerknuepfung::ArchivVerknuepfung(const fs::path& ordner, const fs::path& pfad)
    : core::DateiFehler("Archiv " + core::pfad_text(ordner) + ": " + core::pfad_text(pfad) +
                        " ist eine Verknüpfung. Das Archiv schreibt, kürzt und löscht nur eigene Dateien - bitte "
                        "die Verknüpfung durch die Datei oder den Ordner selbst ersetzen.") {}

ArchivGesperrt::ArchivGesperrt(const fs::path& ordner)
    : core::Fehler("Archiv " + core::pfad_text(ordner) +
                   " ist gesperrt: ein anderer Lauf holt gerade Protokolle ab. Nichts geändert - bitte später "
                   "erneut starten.") {}

// Joins the three parts with bars and keeps the bar of an empty part: server "a", database "b" and
// an empty m42 give "a|b|". With all three empty the result is empty rather than "||", which the
// caller takes as unknown and does not compare.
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
    // The folder has to exist first, since the lock file lies in it. The object lives to the end
    // of the function, so the link check, the reading of the state and its rewriting at the end
    // all fall under one lock, also when something throws.
    const Sperre sperre(ordner);
    verknuepfungen_abweisen(ordner);
    const Anhaenger anhaengen = o.anhaengen ? o.anhaengen : Anhaenger(&core::datei_anhaengen);

    const fs::path stand_pfad = ordner / STAND_DATEI;
    Archivstand stand = stand_lesen_oder_neu(stand_pfad);

    const json::object* installation = nullptr;
    if (o.meta)
        if (const json::value* v = o.meta->if_contains("installation")) installation = v->if_object();
    const std::string diese = installations_id(installation);
    // Compared only when both sides are known: an archive without an id takes on this run's id
    // further down. Stands before the read, so a foreign archive costs no requests and gets no
    // rows.
    if (!diese.empty() && !stand.installation_id.empty() && diese != stand.installation_id)
        throw FremdesArchiv("Archiv " + core::pfad_text(ordner_text) + " gehoert zu Installation " +
                            stand.installation_id + ", nicht zu " + diese + ".");

    SammelOptionen s;
    s.ids = o.ids;
    s.tage = o.erst_tage;
    s.max_zeilen = ARCHIV_ZEILEN;
    s.bis = o.jetzt;
    s.fortschritt = o.fortschritt;
    s.gleichzeitig = o.gleichzeitig;
    // A source with a newest archived time starts UEBERLAPPUNG_MIN before it: 12:00:00 gives
    // 11:50:00. Rows in that overlap arrive again and are dropped by their keys. Sources without
    // such a time fall back to `erst_tage`.
    for (const auto& [id, zustand] : stand.quellen)
        if (zustand.letzte_zeit)
            s.seit.emplace(id, *core::iso_versuchen(*zustand.letzte_zeit) - std::chrono::minutes(UEBERLAPPUNG_MIN));
    // The whole read is over before the first month or key file is touched, so a failure
    // travelling up from here leaves those files as they were.
    Gesammelt gesammelt = sammeln(quelle, s);

    // Events grouped by source, sources in order of their first event.
    std::vector<std::pair<std::string, std::vector<Ereignis*>>> gruppen;
    // Holds places in `gruppen`, not pointers, because that vector moves its elements as it grows.
    // The event pointers stay valid since `gesammelt.ereignisse` is not resized after this.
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
        // Asked again although the folder was checked at the start: that check lets a link to a
        // plain file pass, and here its name could be a source id.
        eigen(ordner, unter);
        ordner_anlegen(unter);
        const fs::path schluessel_pfad = unter / SCHLUESSEL_DATEI;
        eigen(ordner, schluessel_pfad);
        // The order of these three steps matters. The open end is closed or cut first, so that
        // appended keys do not run into it; then the keys are read; then those missing for
        // archived lines are added to both file and set, before any new row is tested.
        schluesselende_sichern(schluessel_pfad, anhaengen);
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
            // "2026-10-17T12:00:00" goes to month "2026-10"; an event without time goes to the
            // month of the fetch.
            std::string monat(e->zeit_text().substr(0, 7));
            if (monat.empty()) monat = jetzt_text.substr(0, 7);
            auto ziel = std::find_if(monate.begin(), monate.end(), [&](const auto& m) { return m.first == monat; });
            if (ziel == monate.end()) ziel = monate.insert(monate.end(), {monat, std::string()});
            // archivzeile moves the raw row out of the event, so `roh` is gone afterwards. The
            // loop over the states below needs only the times, which stay.
            ziel->second += archivzeile(*e);
            ziel->second += '\n';
            schluessel_text += *k;
            schluessel_text += '\n';
            ++anzahl;
        }
        // Lines before keys: an interruption in between leaves whole lines without their keys,
        // which the next fetch takes back from the month files instead of archiving them again.
        for (auto& [monat, text] : monate) {
            const fs::path pfad = monatsdatei(unter, monat);
            eigen(ordner, pfad);
            // Without this the first new line would be glued to an unfinished last line and both
            // would be unreadable.
            monatsende_sichern(pfad, anhaengen);
            anhaengen(pfad, text);
        }
        if (anzahl > 0) anhaengen(schluessel_pfad, schluessel_text);
        // Recorded even when all rows were known, so a source that delivered rows shows up with 0.
        ergebnis.neu.emplace_back(id, anzahl);
    }

    for (const Protokollstatus& st : gesammelt.status) {
        Quellenstand& zustand = stand.zu(st.quelle);
        zustand.status = st.status;
        zustand.zuletzt_abgeholt = jetzt_text;
        std::int64_t neu = 0;
        for (const auto& [id, n] : ergebnis.neu)
            if (id == st.quelle) neu = n;
        zustand.neu = neu;

        const LogQuelle* q = NACH_ID.find(st.quelle);
        // A failed read keeps its old newest time, so the next fetch starts from the same point
        // again. A source without time column gets no newest time from here.
        if ((st.status != STATUS_OK && st.status != STATUS_GEKAPPT) || !q || !q->zeitspalte) continue;
        // Starts from the stored time, so the newest time can only move forward. ISO texts of one
        // form compare as text in time order.
        std::string neueste = zustand.letzte_zeit.value_or("");
        bool echte = false;
        if (auto g = gruppe_von.find(st.quelle); g != gruppe_von.end())
            for (const Ereignis* e : gruppen[g->second].second)
                if (e->echte_zeit()) {
                    echte = true;
                    if (*e->zeit > neueste) neueste = *e->zeit;
                }
        // Without a single real time nothing is stored; otherwise a source that has no newest time
        // yet would be given an empty text as one.
        if (echte) zustand.letzte_zeit = neueste;
    }

    if (o.meta) {
        if (const json::value* v = o.meta->if_contains("installation")) stand.installation = *v;
        if (const json::value* v = o.meta->if_contains("quelle"); v && !v->is_null()) stand.quelle = core::textform(*v);
    }
    // A run that does not know its installation leaves the recorded id standing.
    if (!diese.empty()) stand.installation_id = diese;
    stand.zuletzt = jetzt_text;
    // Set but not reset here: a later fetch without `demo` leaves the mark in place.
    if (o.demo) stand.demo = true;
    // Comes after all month and key files. If a run ends before this, the old newest times remain,
    // the next fetch reads the same span again and the keys hold back what was already archived.
    stand_schreiben(stand_pfad, stand);

    ergebnis.status = std::move(gesammelt.status);
    ergebnis.stand = stand_json(stand);
    return ergebnis;
}

std::vector<Ereignis> lesen(const fs::path& ordner_text, std::optional<int> tage, std::optional<core::Zeitpunkt> bis) {
    return lesen(ordner_text, tage, bis, Leseportionen{});
}

std::vector<Ereignis> lesen(const fs::path& ordner_text, std::optional<int> tage, std::optional<core::Zeitpunkt> bis,
                            const Leseportionen& portionen) {
    std::string grenze;
    // An empty `grenze` stands for no limit, and 0 days means the same as no number. With `bis`
    // 2026-10-17T12:00:00 and 30 days it becomes 2026-09-17T12:00:00.
    if (tage && *tage != 0) grenze = core::iso_text(bis.value_or(jetzt()) - std::chrono::days(*tage));
    // Whole files are sorted out by month first: for a limit in 2026-09 the file 2026-08 is not
    // opened. The month of the limit itself is kept, and `grenze` is passed on for its single
    // lines.
    const std::string grenz_monat = grenze.substr(0, 7);

    std::vector<fs::path> pfade;
    for (fs::path& pfad : monatsdateien(ordner_pfad(ordner_text)))
        if (grenze.empty() || core::pfad_text(pfad.stem()) >= grenz_monat) pfade.push_back(std::move(pfad));
    return monatsdateien_lesen(std::move(pfade), grenze, portionen);
}

std::vector<fs::path> aufraeumen(const fs::path& ordner_text, int monate, std::optional<core::Zeitpunkt> heute) {
    if (monate < 0)
        throw core::WertFehler("Aufbewahrung in Monaten darf nicht negativ sein: " + std::to_string(monate));
    const fs::path ordner = ordner_pfad(ordner_text);
    std::error_code ec;
    // Tested before the lock, because taking the lock creates a file and a missing folder has
    // nothing to clear.
    if (!fs::is_directory(ordner, ec)) return {};
    const Sperre sperre(ordner);
    verknuepfungen_abweisen(ordner);

    const std::chrono::year_month_day tag{core::datum_von(heute.value_or(jetzt()))};
    // Months counted from year 0, so any number of months steps back across years at once.
    const long long index = static_cast<long long>(static_cast<int>(tag.year())) * 12 +
                            static_cast<unsigned>(tag.month()) - 1 - monate;
    // Rounds down for negative values too, so the month below stays within 1 to 12: index -1 gives
    // year -1 and month 12. In the usual case, February 2026 less 3 months is 2026 * 12 + 1 - 3 =
    // 24310, hence year 2025, remainder 10, month 11.
    const long long jahr = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const unsigned monat = static_cast<unsigned>(index - jahr * 12) + 1;
    if (jahr < 1) return {};   // nothing is that old
    const std::string grenze =
        core::datum_text(std::chrono::sys_days{std::chrono::year{static_cast<int>(jahr)} / monat / 1}).substr(0, 7);

    std::vector<fs::path> entfernt;
    for (const fs::path& pfad : monatsdateien(ordner)) {
        // The limit month itself stays: with 2025-11 as the limit, 2025-10 goes and 2025-11 is
        // kept. With `monate` 0 everything before the current month goes.
        if (core::pfad_text(pfad.stem()) >= grenze) continue;
        // remove also returns false, without an error, for a file that is already gone; that
        // counts as removed. A real error stops the run, and files removed before it stay removed.
        if (!fs::remove(pfad, ec) && ec)
            throw core::DateiFehler("Datei kann nicht entfernt werden: " + core::pfad_text(pfad) + " (" + ec.message() + ")");
        entfernt.push_back(pfad);
    }
    return entfernt;
}

}  // namespace nimbo
