/*
 * Turns JSON rows into compact ticket and journal records whose texts are replaced by numbers from
 * two pools, `kennungen` for ticket identifiers and `texte` for the rest. For each row,
 * inventar_aus_json sorts the members into slots by name, and ticket_anhaengen or
 * journal_anhaengen converts the slots. A value that cannot be converted does not stop the
 * reading: its exception is stored, and Inventar::wirf throws a ticket's later on request. Parts
 * read separately are joined by inventar_anfuegen, which translates the part's numbers into those
 * of the target. Tickets and journal rows share the pool `kennungen`, so equal numbers mean the
 * same ticket.
 */
#include "sla/inventar/inventar.h"

#include <functional>
#include <optional>

#include "core/fehler.h"
#include "core/text.h"
#include "core/zahlen.h"
#include "sla/inventar/werte.h"

namespace sla {

namespace json = boost::json;
using namespace werte;

namespace {

std::size_t hash_von(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

// Linear probing: returns the slot that holds the text or, if it is new, the free slot where it
// belongs. A slot holds 0 when free, otherwise the text's number plus 1. The table must not be
// empty, its size must be a power of two for the mask to work, and at least one slot must be free
// or the search for a new text would not end; keeping it at most half full ensures the last.
std::size_t Vorrat::platz(std::string_view text, std::size_t hash) const {
    const std::size_t maske = _plaetze.size() - 1;
    for (std::size_t i = hash & maske;; i = (i + 1) & maske) {
        const std::uint32_t eintrag = _plaetze[i];
        if (eintrag == 0) return i;
        // The stored hash is compared first, so texts are compared only when the full hashes
        // agree.
        if (_hashes[eintrag - 1] == hash && _texte[eintrag - 1] == text) return i;
    }
}

// Only the slots are laid out anew, from the stored hashes; numbers already given out stay valid.
// No text is compared, since the pooled texts are all different. `plaetze` must be a power of two
// and larger than the number of texts.
void Vorrat::wachsen(std::size_t plaetze) {
    std::vector<std::uint32_t> neu(plaetze, 0);
    const std::size_t maske = plaetze - 1;
    for (std::size_t n = 0; n < _hashes.size(); ++n) {
        std::size_t i = _hashes[n] & maske;
        while (neu[i] != 0) i = (i + 1) & maske;
        neu[i] = static_cast<std::uint32_t>(n + 1);
    }
    _plaetze = std::move(neu);
}

void Vorrat::reservieren(std::size_t n) {
    // At most half the slots used.
    std::size_t plaetze = 16;
    while (plaetze < 2 * n) plaetze *= 2;
    // For n = 100 the size doubles from 16 to 256, the first power of two not below 200. A table
    // that is already larger is left alone.
    if (plaetze > _plaetze.size()) wachsen(plaetze);
    _hashes.reserve(n);
}

// `platz` must be the free slot just found for this very text, with no insertion in between,
// because growing moves the slots.
std::uint32_t Vorrat::eintragen(std::string&& text, std::size_t hash, std::size_t platz) {
    const auto n = static_cast<std::uint32_t>(_texte.size());
    _texte.push_back(std::move(text));
    _hashes.push_back(hash);
    // The slot is filled before the table may grow, as its index means nothing in the new layout.
    // With 16 slots the ninth text triggers the growth to 32.
    _plaetze[platz] = n + 1;
    if (2 * _texte.size() > _plaetze.size()) wachsen(2 * _plaetze.size());
    return n;
}

// Numbers count from 0 in order of first appearance, and a known text gets its old number back.
std::uint32_t Vorrat::nummer(std::string_view text) {
    if (_plaetze.empty()) wachsen(16);
    const std::size_t hash = hash_von(text);
    const std::size_t i = platz(text, hash);
    if (_plaetze[i] != 0) return _plaetze[i] - 1;
    return eintragen(std::string(text), hash, i);
}

// Never adds the text, unlike `nummer`.
std::optional<std::uint32_t> Vorrat::finden(std::string_view text) const {
    if (_plaetze.empty()) return std::nullopt;
    const std::size_t i = platz(text, hash_von(text));
    if (_plaetze[i] == 0) return std::nullopt;
    return _plaetze[i] - 1;
}

// Returns, for each old number of `teil`, the number here. If this pool holds "a", "b" and the
// part holds "b", "c", the result is {1, 2}: "b" is found and "c" is added.
std::vector<std::uint32_t> Vorrat::aufnehmen(Vorrat&& teil) {
    if (_plaetze.empty()) wachsen(16);
    std::vector<std::uint32_t> neu(teil._texte.size());
    for (std::size_t n = 0; n < neu.size(); ++n) {
        const std::size_t hash = teil._hashes[n];
        const std::size_t i = platz(teil._texte[n], hash);
        neu[n] = _plaetze[i] != 0 ? _plaetze[i] - 1 : eintragen(std::move(teil._texte[n]), hash, i);
    }
    // Texts have been moved out, so the part's hashes no longer match its texts; it is reset to an
    // empty pool.
    teil = Vorrat{};
    return neu;
}

// Ends in an exception either way: the stored one, or core::Fehler if none is stored for this
// ticket and field. `ticket` counts from 0, the message from 1.
void Inventar::wirf(std::size_t ticket, TicketFeld feld) const {
    for (const Fehlerstelle& f : ticket_fehler)
        if (f.ticket == ticket && f.feld == feld) std::rethrow_exception(f.fehler);
    throw core::Fehler("Inventar: kein Fehler für Ticket " + std::to_string(ticket + 1) + " gespeichert.");
}

namespace {

// An object with static lifetime, because `an` returns a reference to it.
const json::value NULLWERT = nullptr;

// Field numbers, in the order of TICKET_FELDER and JOURNAL_FELDER.
enum T { T_ID, T_NUMMER, T_TYP, T_PRIO, T_SLA, T_ERSTELLT, T_GESCHLOSSEN, T_ANGENOMMEN, T_REAKTION_FRIST,
         T_LOESUNG_FRIST, T_REAKTION_ESK, T_LOESUNG_ESK, T_SERVICE, T_TEAM, T_PERSON };
enum J { J_TICKET, J_AKTION, J_ERSTELLT };

// A missing member reads like a JSON null. Code that must tell the two apart looks at the slot
// pointer itself.
template <std::size_t N>
const json::value& an(const Zeilenwerte<N>& werte, int feld) {
    const json::value* w = werte[static_cast<std::size_t>(feld)];
    return w ? *w : NULLWERT;
}

// Every member name of every row is looked up: length and first letter pick the one candidate
// before any text is compared.
constexpr std::uint32_t marke(std::string_view name) {
    // "Id" gives 2 * 256 + 73 = 585. Two names may share a mark without harm, since feld_von
    // compares the text as well.
    return name.empty() ? 0 : static_cast<std::uint32_t>(name.size()) << 8 | static_cast<unsigned char>(name[0]);
}

template <std::size_t N>
constexpr std::array<std::uint32_t, N> marken(const std::array<std::string_view, N>& namen) {
    std::array<std::uint32_t, N> m{};
    for (std::size_t i = 0; i < N; ++i) m[i] = marke(namen[i]);
    return m;
}

// Returns the index in `namen`, or -1 for an unknown name; upper and lower case count as
// different.
template <std::size_t N>
int feld_von(const std::array<std::string_view, N>& namen, const std::array<std::uint32_t, N>& m,
             std::string_view name) {
    const std::uint32_t gesucht = marke(name);
    for (std::size_t i = 0; i < N; ++i)
        if (m[i] == gesucht && namen[i] == name) return static_cast<int>(i);
    return -1;
}

constexpr auto TICKET_MARKEN = marken(TICKET_FELDER);
constexpr auto JOURNAL_MARKEN = marken(JOURNAL_FELDER);

// -1 for null or missing, 1 for a true value, 0 for any other.
std::int8_t flagge(const json::value& v) { return v.is_null() ? -1 : core::wahr(v) ? 1 : 0; }

// A text value that trimming leaves as it is: it begins and ends with a visible ASCII character.
// Nearly every text of an inventory is one, and it is stored without a copy being made first.
std::optional<std::string_view> ungetrimmt(const json::value& v) {
    if (!v.is_string() || v.get_string().empty()) return std::nullopt;
    const std::string_view t(v.get_string().data(), v.get_string().size());
    // Both comparisons are needed: whether `char` is signed depends on the platform, and the
    // second one also excludes the DEL character. Text with a non-ASCII character at either end
    // therefore takes the slower way through core::strip.
    const auto sichtbar = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7f; };
    if (!sichtbar(t.front()) || !sichtbar(t.back())) return std::nullopt;
    return t;
}

// The text under which a member appears in the records: true values trimmed, or the fallback.
std::uint32_t getrimmt(Vorrat& texte, const json::value& v, std::string_view sonst) {
    if (const auto t = ungetrimmt(v)) return texte.nummer(*t);
    // A text of blanks only is empty after trimming and so gets the fallback as well.
    std::string t = core::strip(text_oder(v, ""));
    return texte.nummer(t.empty() ? sonst : std::string_view(t));
}

// The text of a value, as `text` gives it, without a copy for a text value.
std::uint32_t als_text(Vorrat& texte, const json::value& v) {
    if (v.is_string()) return texte.nummer(std::string_view(v.get_string().data(), v.get_string().size()));
    return texte.nummer(text(v));
}

}  // namespace

int ticket_feld(std::string_view name) { return feld_von(TICKET_FELDER, TICKET_MARKEN, name); }
int journal_feld(std::string_view name) { return feld_von(JOURNAL_FELDER, JOURNAL_MARKEN, name); }

// The pointers in `w` need to live only during the call. `klein` is a scratch buffer the caller
// passes in again for each row, so its memory is reused; its content is overwritten here.
void ticket_anhaengen(Inventar& inv, const Zeilenwerte<15>& w, std::string& klein) {
    TicketZeile& t = inv.tickets.emplace_back();
    const std::size_t index = inv.tickets.size() - 1;
    // Each field is converted on its own, so one bad value costs only that field: its bit is set
    // in `t.fehler`, the exception is stored with the ticket's index, and the following fields are
    // still read.
    const auto versuche = [&](TicketFeld feld, auto&& umwandeln) {
        try {
            umwandeln();
        } catch (const std::exception&) {
            t.fehler |= static_cast<std::uint16_t>(1u << static_cast<unsigned>(feld));
            inv.ticket_fehler.push_back({index, feld, std::current_exception()});
        }
    };
    const auto zeit = [&](TicketFeld feld, int nr, Zeitpunkt& ziel) {
        // An empty result of parse_ts becomes KEIN_ZEITPUNKT. If it throws, the assignment is not
        // reached and the field keeps its initial value.
        versuche(feld, [&] { ziel = parse_ts(an(w, nr)).value_or(KEIN_ZEITPUNKT); });
    };
    id_klein_in(klein, an(w, T_ID));
    // Must come before the next id_klein_in, which overwrites `klein` with the SLA's id.
    t.id = inv.kennungen.nummer(klein);
    id_klein_in(klein, an(w, T_SLA));
    t.sla = inv.texte.nummer(klein);
    const json::value& typ = an(w, T_TYP);
    t.typ = core::wahr(typ) ? als_text(inv.texte, typ) : inv.texte.nummer("");
    t.service = getrimmt(inv.texte, an(w, T_SERVICE), "(ohne Service)");
    t.team = getrimmt(inv.texte, an(w, T_TEAM), "(ohne Team)");
    if (const json::value& person = an(w, T_PERSON); core::wahr(person)) t.person = als_text(inv.texte, person);
    zeit(TicketFeld::erstellt, T_ERSTELLT, t.erstellt);
    versuche(TicketFeld::prioritaet, [&] { t.prioritaet = int_oder_0(an(w, T_PRIO)); });
    zeit(TicketFeld::geschlossen, T_GESCHLOSSEN, t.geschlossen);
    zeit(TicketFeld::angenommen, T_ANGENOMMEN, t.angenommen);
    versuche(TicketFeld::nummer, [&] {
        const json::value& nummer = an(w, T_NUMMER);
        if (core::wahr(nummer)) {
            t.nummer = text(nummer);
        } else {
            // Without a ticket number the id stands in for it. The slot is checked directly
            // because `an` would turn a missing Id into null; a missing one is recorded as a
            // failure of the field `nummer`.
            if (!w[T_ID]) throw core::SchluesselFehlt("Id");
            t.nummer = text(*w[T_ID]);
        }
    });
    zeit(TicketFeld::reaktion_frist, T_REAKTION_FRIST, t.reaktion_frist);
    zeit(TicketFeld::loesung_frist, T_LOESUNG_FRIST, t.loesung_frist);
    t.reaktion_eskaliert = flagge(an(w, T_REAKTION_ESK));
    t.loesung_eskaliert = flagge(an(w, T_LOESUNG_ESK));
}

// A row that is no object still takes its place among the tickets, so later tickets keep their
// position, and it carries only the `zeile` failure bit.
void ticket_ohne_zeile(Inventar& inv) {
    TicketZeile& t = inv.tickets.emplace_back();
    t.id = inv.kennungen.nummer("");
    t.fehler = 1u << static_cast<unsigned>(TicketFeld::zeile);
    inv.ticket_fehler.push_back({inv.tickets.size() - 1, TicketFeld::zeile,
                                 std::make_exception_ptr(core::WertFehler("'tickets': Zeile ist kein Objekt."))});
}

void journal_anhaengen(Inventar& inv, const Zeilenwerte<3>& w, std::string& klein) {
    // The first failure ends the journal: the rows before it stay, all later ones are ignored.
    if (inv.journal_fehler) return;
    try {
        const auto t = parse_ts(an(w, J_ERSTELLT));
        // A row without a time is skipped before its other members are looked at, so a missing
        // Action there is no failure.
        if (!t) return;
        id_klein_in(klein, an(w, J_TICKET));
        if (!w[J_AKTION]) throw core::SchluesselFehlt("Action");
        // Converted before the identifier is numbered, so a failing row adds nothing to the pool.
        const std::int64_t aktion = core::als_int(*w[J_AKTION]);
        // The rows of one ticket mostly follow each other: the previous row's number is tried first.
        std::uint32_t nummer;
        if (!inv.journal.empty() && inv.kennungen.text(inv.journal.back().ticket) == klein)
            nummer = inv.journal.back().ticket;
        else
            nummer = inv.kennungen.nummer(klein);
        inv.journal.push_back({*t, aktion, nummer});
    } catch (const std::exception&) {
        inv.journal_fehler = std::current_exception();
    }
}

void journal_ohne_zeile(Inventar& inv) {
    if (!inv.journal_fehler)
        inv.journal_fehler = std::make_exception_ptr(core::WertFehler("'journal': Zeile ist kein Objekt."));
}

// Parts must be joined in the order of their rows in the source, since numbers, ticket positions
// and the first journal failure all depend on it. `teil.tabellen` is not carried over.
void inventar_anfuegen(Inventar& ziel, Inventar&& teil) {
    // The part's numbers are in order of first appearance in the part; taken over in that order
    // (Vorrat::aufnehmen), every text new to `ziel` gets the number one pass would have given it.
    // Rows after the first failing journal row are not kept, nor are their identifiers.
    const bool journal_behalten = !ziel.journal_fehler;
    if (teil.tickets.empty() && !journal_behalten) return;
    const std::vector<std::uint32_t> kennung = ziel.kennungen.aufnehmen(std::move(teil.kennungen));
    const std::vector<std::uint32_t> text = ziel.texte.aufnehmen(std::move(teil.texte));
    // Taken before tickets are added: with 100 tickets in `ziel`, a failure at index 3 of the part
    // moves to index 103.
    const std::size_t basis = ziel.tickets.size();
    for (TicketZeile& t : teil.tickets) {
        t.id = kennung[t.id];
        t.sla = text[t.sla];
        t.typ = text[t.typ];
        t.service = text[t.service];
        t.team = text[t.team];
        // KEIN_TEXT marks a ticket without a person and is not a number of the pool, so it must
        // not be looked up.
        if (t.person != KEIN_TEXT) t.person = text[t.person];
        ziel.tickets.push_back(std::move(t));
    }
    for (Inventar::Fehlerstelle& f : teil.ticket_fehler)
        ziel.ticket_fehler.push_back({basis + f.ticket, f.feld, std::move(f.fehler)});
    if (!journal_behalten) return;
    for (JournalZeile& j : teil.journal) {
        j.ticket = kennung[j.ticket];
        ziel.journal.push_back(j);
    }
    // The part's rows before its own failure have been kept above; taking the failure over makes
    // later parts leave out their journal rows.
    ziel.journal_fehler = std::move(teil.journal_fehler);
}

Inventar inventar_aus_json(const json::object& quelle) {
    Inventar inv;
    std::string klein;
    for (const auto& [name, wert] : quelle) {
        if (name == "tickets" || name == "journal") continue;
        inv.tabellen[name] = wert;
    }
    // Tickets come before the journal whatever the order of the members in `quelle`, so their
    // identifiers are numbered first.
    if (const json::value* tickets = quelle.if_contains("tickets"); tickets && tickets->is_array()) {
        inv.tickets.reserve(tickets->get_array().size());
        for (const json::value& zeile : tickets->get_array()) {
            if (!zeile.is_object()) {
                ticket_ohne_zeile(inv);
                continue;
            }
            Zeilenwerte<15> werte{};
            // Slots point into `quelle`, nothing is copied; members with unknown names are passed
            // over.
            for (const auto& [k, v] : zeile.get_object())
                if (const int f = ticket_feld(k); f >= 0) werte[static_cast<std::size_t>(f)] = &v;
            ticket_anhaengen(inv, werte, klein);
        }
    }
    if (const json::value* journal = quelle.if_contains("journal"); journal && journal->is_array()) {
        inv.journal.reserve(journal->get_array().size());
        for (const json::value& zeile : journal->get_array()) {
            if (!zeile.is_object()) {
                journal_ohne_zeile(inv);
                continue;
            }
            Zeilenwerte<3> werte{};
            for (const auto& [k, v] : zeile.get_object())
                if (const int f = journal_feld(k); f >= 0) werte[static_cast<std::size_t>(f)] = &v;
            journal_anhaengen(inv, werte, klein);
        }
    }
    return inv;
}

}  // namespace sla
