/*
 * Turns one raw JSON row of a log source into a uniform event. The entry point normalisieren calls
 * the source's own normaliser through q.normal, which picks level, kind, text and object from the
 * row's columns, and then adds source, id, time and a grouping key itself. The normalisers share
 * small helpers that read columns, look up display texts and derive a level from words in a text.
 * The only state kept between calls is a handful of compiled expressions, built on first use and
 * only read afterwards. Text from a row has to pass through gueltig before it reaches them,
 * because matching skips PCRE2's own UTF-8 check.
 */
#include "nimbo/protokoll/logquellen.h"

#include <pcre2.h>

#include <charconv>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "core/textform.h"
#include "core/zeit.h"

namespace nimbo {

using detail::gekuerzt;

namespace json = boost::json;

namespace {

// ---- regular expressions ----

// One compiled expression, shared by all threads: PCRE2 code is read-only while matching, and
// every match gets match data of its own.
class Muster {
public:
    explicit Muster(const char* muster) {
        int fehler = 0;
        PCRE2_SIZE stelle = 0;
        // PCRE2_UTF makes a count such as {0,200} count characters, not bytes. PCRE2_UCP lets \s,
        // \d and \b follow Unicode, so a no-break space counts as white space and digits of other
        // scripts count as digits.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(muster), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP,
                              &fehler, &stelle, nullptr);
        // The expressions are fixed texts of this file: one that does not compile is a bug.
        if (!code_) throw std::logic_error(std::string("Regulärer Ausdruck ungültig: ") + muster);
        // Without JIT support the interpreter runs the same expression, only slower.
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    }
    ~Muster() { pcre2_code_free(code_); }
    // The object owns code_ and frees it once; a copy would free the same code a second time.
    Muster(const Muster&) = delete;
    Muster& operator=(const Muster&) = delete;

    // Every match replaced by `durch` (taken literally). `text` must be valid UTF-8.
    std::string ersetzen(std::string_view text, std::string_view durch) const {
        // A first guess that usually spares a second round: 100 bytes of text get a buffer of 166.
        // The added 16 keep it from being empty when the text is.
        std::string aus(text.size() + text.size() / 2 + 16, '\0');
        for (;;) {
            PCRE2_SIZE laenge = aus.size();
            // PCRE2_SUBSTITUTE_LITERAL keeps a "$" in `durch` from being read as a group
            // reference. PCRE2_SUBSTITUTE_OVERFLOW_LENGTH makes a call whose buffer is too small
            // go on counting and leave the needed size in `laenge`, instead of just giving up.
            const int rc = pcre2_substitute(
                code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_LITERAL | PCRE2_NO_UTF_CHECK,
                nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(durch.data()), durch.size(),
                reinterpret_cast<PCRE2_UCHAR*>(aus.data()), &laenge);
            if (rc >= 0) {
                // On success `laenge` leaves out the closing zero, so this cuts the buffer to the
                // result. No match gives rc 0 and a plain copy of the text.
                aus.resize(laenge);
                return aus;
            }
            if (rc != PCRE2_ERROR_NOMEMORY) throw std::runtime_error(fehlertext(rc));
            // Here `laenge` is the needed size with the closing zero, so the next round, with the
            // same input, fits.
            aus.resize(laenge);
        }
    }

    // The first capture group of the first match, none without a match.
    std::optional<std::string_view> gruppe(std::string_view text) const {
        pcre2_match_data* daten = pcre2_match_data_create_from_pattern(code_, nullptr);
        if (!daten) throw std::bad_alloc();
        const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                   PCRE2_NO_UTF_CHECK, daten, nullptr);
        std::optional<std::string_view> ergebnis;
        // rc is one more than the highest group that was set: 1 means the match alone, 2 or more
        // that group 1 may be read. Its byte offsets stand at o[2] and o[3], after the pair for
        // the whole match.
        if (rc >= 2) {
            const PCRE2_SIZE* o = pcre2_get_ovector_pointer(daten);
            // The result is a view into `text`, not a copy, so the caller must keep that text
            // alive while using it.
            ergebnis = text.substr(o[2], o[3] - o[2]);
        }
        // Freed before the error check below, so that the throw does not leak the match data.
        pcre2_match_data_free(daten);
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) throw std::runtime_error(fehlertext(rc));
        return ergebnis;
    }

private:
    static std::string fehlertext(int rc) {
        PCRE2_UCHAR puffer[256];
        pcre2_get_error_message(rc, puffer, sizeof puffer);
        return std::string("PCRE2: ") + reinterpret_cast<const char*>(puffer);
    }
    pcre2_code* code_ = nullptr;
};

// Function-local statics: compiled on first use, once, safely also when threads race there.
const Muster& tag_muster() {
    // The limit of 200 keeps a lone "<" in running text from swallowing everything up to some
    // distant ">".
    static const Muster m("<[^>]{0,200}>");
    return m;
}
const Muster& leerraum_muster() {
    static const Muster m("\\s+");
    return m;
}
const Muster& guid_muster() {
    static const Muster m(
        "\\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\b");
    return m;
}
const Muster& zitat_muster() {
    static const Muster m("'[^']{0,200}'|\"[^\"]{0,200}\"");
    return m;
}
const Muster& zahl_muster() {
    // Digit groups joined by a point, comma or colon are one match: "10:30:15" and "1.234,56" each
    // become a single "#" in schluessel, while "2024-03-01" becomes "#-#-#".
    static const Muster m("\\d+([.,:]\\d+)*");
    return m;
}
const Muster& datum_muster() {
    // Only the start is anchored, so whatever follows the digits, such as an offset in
    // "/Date(0+0100)/", is ignored. The group holds the milliseconds with their sign.
    static const Muster m("^/Date\\((-?\\d+)");
    return m;
}

// Rows from a database export are not checked for UTF-8 on their way in: a broken byte becomes
// U+FFFD here, so the expressions (which need valid UTF-8) see every row.
std::string gueltig(std::string_view text) {
    return core::gueltiges_utf8(text) ? std::string(text) : core::utf8_ersetzt(text);
}

// ---- row values ----

const json::value* wert(const Zeile& r, std::string_view spalte) { return r.if_contains(spalte); }

// None (missing or null) or the empty text (core::leer): what "X or Y" passes over.
using core::leer;

// When `a` is empty, `b` comes back unchecked and may be empty or null itself; callers hand the
// result to text_oder, which copes with both.
const json::value* oder(const json::value* a, const json::value* b) { return leer(a) ? b : a; }

// "X or empty" as text.
std::string text_oder(const json::value* v, std::string_view sonst = {}) {
    return leer(v) ? std::string(sonst) : core::textform(v);
}

// A lookup through a pickup map: the display text of the stored value, else the value itself.
// None when the value is missing or null and the map has no entry for "None".
std::optional<std::string> nachschlagen(const Zeile& r, const Pickups& p, std::string_view spalte) {
    // A missing value is looked up as well, under its text form, before it counts as none; a map
    // can thus give it a display text.
    const json::value* v = wert(r, spalte);
    const std::string schluessel = core::textform(v);
    if (auto karte = p.find(spalte); karte != p.end())
        if (auto treffer = karte->second.find(schluessel); treffer != karte->second.end()) return treffer->second;
    if (!v || v->is_null()) return std::nullopt;
    return schluessel;
}

// Feeds a failed lookup into the word search as empty text, which stufe_der_worte skips. The view
// points into `t`, which must outlive it.
std::string_view oder_leer(const std::optional<std::string>& t) { return t ? std::string_view(*t) : std::string_view(); }

// Decides whether an error code means "no error". A text must be exactly "0": "00" or "0.0" counts
// as a code other than zero.
bool ist_null_wert(const json::value* v) {
    if (leer(v)) return true;
    if (const auto* i = v->if_int64()) return *i == 0;
    if (const auto* u = v->if_uint64()) return *u == 0;
    if (const auto* d = v->if_double()) return *d == 0.0;
    if (const json::string* s = v->if_string()) return *s == "0";
    return false;
}

// Joins the texts with spaces, so that the end of one and the start of the next do not run
// together into a word, and searches them as one. None means no known word was found, which lets
// the caller try its next rule.
std::optional<std::string_view> stufe_der_worte(const std::vector<std::string_view>& texte) {
    std::string alles;
    for (std::string_view t : texte) {
        if (t.empty()) continue;
        if (!alles.empty()) alles += ' ';
        alles += t;
    }
    if (alles.empty()) return std::nullopt;
    // The search compares bytes with the lowered text, so an entry of the word lists matches only
    // if it is written in lower case. It also matches inside longer words.
    const std::string klein = core::klein(gueltig(alles));
    auto enthaelt = [&](const auto& worte) {
        for (std::string_view w : worte)
            if (klein.find(w) != std::string::npos) return true;
        return false;
    };
    // The order sets the rank: a text holding both an error word and a success word is an error.
    if (enthaelt(FEHLER_WORTE)) return STUFE_FEHLER;
    if (enthaelt(WARN_WORTE)) return STUFE_WARNUNG;
    if (enthaelt(OK_WORTE)) return STUFE_INFO;
    return std::nullopt;
}

std::string stufe_oder(std::optional<std::string_view> a, std::optional<std::string_view> b, std::string_view sonst) {
    if (a) return std::string(*a);
    if (b) return std::string(*b);
    return std::string(sonst);
}

// Fills the members the normalisers have in common. Who, address and the deletion flag are added
// by the normaliser where the row has them; source, id, time and key by normalisieren.
Ereignis teil(std::string_view stufe, std::string art, std::string text, std::string objekt) {
    Ereignis e;
    e.stufe = stufe;
    e.art = std::move(art);
    e.text = std::move(text);
    e.objekt = std::move(objekt);
    return e;
}

}  // namespace

const LogQuelle& NachId::at(std::string_view id) const {
    if (const LogQuelle* q = find(id)) return *q;
    throw std::out_of_range("Unbekanntes Protokoll '" + std::string(id) + "'");
}

std::string quellen_ids(std::string_view trenner) {
    std::string aus;
    for (const LogQuelle& q : QUELLEN) {
        if (!aus.empty()) aus += trenner;
        aus += q.id;
    }
    return aus;
}

// ---- text rules ----

std::optional<std::string_view> stufe_aus_text(std::initializer_list<std::string_view> texte) {
    return stufe_der_worte(std::vector<std::string_view>(texte));
}

std::optional<std::string_view> stufe_aus_text(std::initializer_list<const json::value*> werte) {
    std::vector<std::string> texte;
    for (const json::value* v : werte)
        if (!leer(v)) texte.push_back(core::textform(v));
    // The views are taken only once `texte` is complete: a push_back that reallocates would move
    // short strings and leave earlier views dangling.
    return stufe_der_worte(std::vector<std::string_view>(texte.begin(), texte.end()));
}

// Tries three readings in turn: "/Date(ms)" with milliseconds since 1970, the whole text as an ISO
// time, then its first 32 characters. None means unreadable, and normalisieren then falls back to
// the time the row was seen.
std::optional<std::string> zeit(std::string_view roh) {
    const std::string text = core::strip(gueltig(roh));
    if (text.empty()) return std::nullopt;
    if (const auto ms_text = datum_muster().gruppe(text)) {
        long long ms = 0;
        const auto [ende, fehler] = std::from_chars(ms_text->data(), ms_text->data() + ms_text->size(), ms);
        // Both checks are needed: the first refuses a number too large for long long, the second a
        // digit of another script, which the expression accepts but from_chars stops at.
        if (fehler != std::errc() || ende != ms_text->data() + ms_text->size()) return std::nullopt;
        // Whole seconds toward the past, as the calendar counts a moment before 1970.
        const std::chrono::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(ms)};
        const auto tag = std::chrono::floor<std::chrono::days>(t);
        const int jahr = static_cast<int>(std::chrono::year_month_day(tag).year());
        if (jahr < 1 || jahr > 9999) return std::nullopt;
        // For -1500 ms floor gives -2 s, which is 23:59:58 on 31 December 1969; a plain cast would
        // cut to -1 s and give 23:59:59.
        return core::iso_text(std::chrono::floor<std::chrono::seconds>(t));
    }
    // The whole value first: a .NET time ("2024-03-01T10:00:00.1234567Z") is longer than the
    // 32 characters the rule below keeps once "Z" became "+00:00", and would lose its offset.
    if (const std::optional<core::Zeitpunkt> t = core::iso_weit_versuchen(text)) return core::iso_text(*t);
    // A time with something after it (a remark, a zone name) still reads by its first 32
    // characters, as it always did.
    std::string iso;
    iso.reserve(text.size() + 8);
    for (char c : text) {
        // Each "Z" grows from one character to six. "2024-03-01T10:00:00Z" becomes 25 characters
        // and fits the 32 below; with seven decimals it becomes 33 and would lose the last digit
        // of its offset.
        if (c == 'Z')
            iso += "+00:00";
        else
            iso += c;
    }
    const std::optional<core::Zeitpunkt> t = core::iso_versuchen(core::anfang(iso, 32));
    if (!t) return std::nullopt;
    return core::iso_text(*t);
}

std::optional<std::string> zeit(const json::value* v) {
    if (leer(v)) return std::nullopt;
    if (const json::string* s = v->if_string()) return zeit(std::string_view(*s));
    return zeit(core::textform(*v));
}

// Three answers: a missing or empty value stays none, the listed words are true, and other text is
// false. "Ja" gives true, "2" gives false.
std::optional<bool> wahr(const json::value* v) {
    if (v && v->is_bool()) return v->get_bool();
    if (leer(v)) return std::nullopt;
    const std::string t = core::klein(core::strip(gueltig(core::textform(v))));
    return t == "1" || t == "true" || t == "wahr" || t == "yes" || t == "ja";
}

std::string detail::gekuerzt(std::string_view t, std::size_t n) {
    if (t.empty()) return {};
    // Tags become a space rather than nothing, so "a<br>b" reads "a b" and not "ab"; the next step
    // folds the surplus spaces.
    std::string s = tag_muster().ersetzen(gueltig(t), " ");
    s = core::strip(leerraum_muster().ersetzen(s, " "));
    if (core::laenge(s) <= n) return s;
    // Without this, n - 1 would wrap around to the largest size and the text would stay uncut.
    if (n == 0) return {};
    // The ellipsis takes the place of one character, so the result keeps to `n`: with n = 60 a
    // longer text keeps 59 characters.
    return core::anfang(s, n - 1) + "…";
}

std::string detail::gekuerzt(const json::value* t, std::size_t n) {
    return leer(t) ? std::string() : gekuerzt(core::textform(t), n);
}

// Reduces a message to its pattern, so that messages differing only in ids, quoted names or
// numbers get the same key: "Import 4711 von 'A.csv' um 10:30" becomes "import # von '…' um #".
std::string schluessel(std::string_view text) {
    std::string s = tag_muster().ersetzen(gueltig(text), " ");
    // Must come after the tags, since the tag expression would remove "<id>" again, and before the
    // numbers, since "#" in place of digits would leave no id to recognise.
    s = guid_muster().ersetzen(s, "<id>");
    s = zitat_muster().ersetzen(s, "'…'");
    s = zahl_muster().ersetzen(s, "#");
    s = core::strip(leerraum_muster().ersetzen(s, " "));
    return core::anfang(core::klein(s), 160);
}

// ---- normalisers ----

Ereignis normal_login(const Zeile& r, const Pickups&) {
    const std::optional<bool> ok = wahr(wert(r, "Success"));
    std::string art = !ok ? "Anmeldung" : *ok ? "Anmeldung erfolgreich" : "Anmeldung fehlgeschlagen";
    // An unset optional is not equal to false, so a row without a Success value keeps the neutral
    // text and STUFE_INFO; only a value read as false gives the warning.
    std::string text = ok == false ? "Anmeldung fehlgeschlagen" : "Anmeldung";
    if (const json::value* typ = wert(r, "UserType"); !leer(typ)) text += " (" + core::textform(typ) + ")";
    Ereignis e = teil(ok == false ? STUFE_WARNUNG : STUFE_INFO, std::move(art), std::move(text),
                      text_oder(oder(wert(r, "UserName"), wert(r, "UserId"))));
    // Unlike the object above, this does not fall back to UserId: with an id alone, `wer` stays
    // empty.
    e.wer = text_oder(wert(r, "UserName"));
    e.ip = text_oder(wert(r, "IP"));
    return e;
}

Ereignis normal_import(const Zeile& r, const Pickups& p) {
    const std::optional<std::string> res = nachschlagen(r, p, "Result");
    std::string txt;
    for (const char* spalte : {"ImportSummary", "ValidationSummary", "MatchingSummary"}) {
        const json::value* v = wert(r, spalte);
        if (leer(v)) continue;
        if (!txt.empty()) txt += " · ";
        txt += gekuerzt(v, 160);
    }
    const std::string res_text = res.value_or("None");
    // The result's display text decides first; the summaries count only if it holds no known word.
    // They are searched in their shortened form, at most 160 characters each.
    const std::string stufe = stufe_oder(stufe_aus_text({oder_leer(res)}), stufe_aus_text({txt}), STUFE_INFO);
    std::string text = "Import nach " + text_oder(wert(r, "DestTypeName"), "?") + " – " + res_text;
    if (!txt.empty()) text += ": " + txt;
    Ereignis e = teil(stufe, "Datenimport: " + res_text, std::move(text), text_oder(wert(r, "DestTypeName")));
    e.wer = text_oder(wert(r, "Initiator"));
    return e;
}

Ereignis normal_import_zeile(const Zeile& r, const Pickups&) {
    const json::value* code = wert(r, "ErrorCode");
    // A code other than zero is an error whatever Details says. With a zero or missing code, the
    // words in Details decide.
    const std::string stufe = ist_null_wert(code)
                                  ? stufe_oder(stufe_aus_text({wert(r, "Details")}), std::nullopt, STUFE_INFO)
                                  : std::string(STUFE_FEHLER);
    std::string text = "Importzeile " + text_oder(wert(r, "SourceRow"), "?") + " (Code " + core::textform(code) +
                       "): " + gekuerzt(wert(r, "Details"), 200);
    return teil(stufe, "Datenimport: Zeile", std::move(text), text_oder(wert(r, "SourceObject")));
}

Ereignis normal_wf_fehler(const Zeile& r, const Pickups&) {
    std::string text = gekuerzt(wert(r, "Description"), 300);
    // Keeps the event's text, and with it the last part of its key, from being empty.
    if (text.empty()) text = "Workflow-Fehler ohne Text";
    return teil(STUFE_FEHLER, "Workflow-Engine-Fehler", std::move(text),
                text_oder(oder(wert(r, "SPSObject"), wert(r, "WorkflowInstance"))));
}

Ereignis normal_wf_instanz(const Zeile& r, const Pickups& p) {
    const std::optional<std::string> st = nachschlagen(r, p, "State");
    const json::value* custom = wert(r, "CustomState");
    const std::string custom_text = text_oder(custom);
    // Descriptors are object ids, whose letter case differs between the API and the database.
    std::string name;
    if (const json::value* d = wert(r, "Descriptor"); !leer(d)) {
        // The lookup uses the lowered id, so the map's keys must be in lower case. Without an
        // entry, or with an empty one, the id as stored in the row serves as the name.
        name = core::textform(d);
        if (auto karte = p.find("Descriptor"); karte != p.end())
            if (auto treffer = karte->second.find(core::klein(name)); treffer != karte->second.end() &&
                                                                       !treffer->second.empty())
                name = treffer->second;
    }
    // Both states are searched as one text, so an error word in either outranks a success word in
    // the other.
    const std::string stufe = stufe_oder(stufe_aus_text({oder_leer(st), std::string_view(custom_text)}), std::nullopt,
                                         STUFE_INFO);
    std::string text = "Workflow " + (name.empty() ? std::string("?") : name) + " – Status " + st.value_or("None");
    if (!custom_text.empty()) text += " (" + custom_text + ")";
    return teil(stufe, "Workflow: " + name, std::move(text), name);
}

Ereignis normal_wf_klassisch(const Zeile& r, const Pickups&) {
    // An empty BookmarkName leaves two spaces in a row, which gekuerzt folds into one in
    // normalisieren.
    std::string text = "Wartende Workflow-Instanz " + text_oder(wert(r, "BookmarkName")) + " auf " +
                       text_oder(wert(r, "WorkerName"), "?");
    return teil(STUFE_INFO, "Workflow (klassisch) wartet", core::strip(text), text_oder(wert(r, "Workflow")));
}

Ereignis normal_connector(const Zeile& r, const Pickups&) {
    const json::value* beschreibung = wert(r, "Description");
    const std::string ergebnis = core::textform(wert(r, "LastResult"));
    std::string stufe;
    // Words in the description take precedence over the result number. Only without a known word
    // does a result other than "0", empty or "None" give a warning, so "5" with a success word
    // stays at STUFE_INFO.
    if (const auto s = stufe_aus_text({beschreibung}))
        stufe = *s;
    else
        stufe = ergebnis == "0" || ergebnis.empty() || ergebnis == "None" ? STUFE_INFO : STUFE_WARNUNG;
    return teil(stufe, "Connector-Lauf", "Connector-Ergebnis " + ergebnis + ": " + gekuerzt(beschreibung, 200),
                gekuerzt(beschreibung, 60));
}

Ereignis normal_scan(const Zeile& r, const Pickups&) {
    // zeit brings both times into the form of core::iso_text, so they can be compared as texts. A
    // run on 2024-03-02 after a last success on 2024-03-01 is an error, as is a run with no
    // success at all; equal times, or no LastRun, leave the level to Details.
    const std::optional<std::string> lr = zeit(wert(r, "LastRun"));
    const std::optional<std::string> ls = zeit(wert(r, "LastSuccessRun"));
    const json::value* details = wert(r, "Details");
    // A run after the last successful one failed, whatever its details say.
    const std::string stufe = lr && (!ls || *ls < *lr)
                                  ? std::string(STUFE_FEHLER)
                                  : stufe_oder(stufe_aus_text({details}), std::nullopt, STUFE_INFO);
    std::string text = "Scan zuletzt " + lr.value_or("?") + ", zuletzt erfolgreich " + ls.value_or("nie") + ": " +
                       gekuerzt(details, 160);
    return teil(stufe, "Inventar-Scan", std::move(text), text_oder(wert(r, "ScanConfiguration")));
}

Ereignis normal_journal(const Zeile& r, const Pickups& p) {
    const std::optional<std::string> akt = nachschlagen(r, p, "ActivityAction");
    const json::value* beschreibung = wert(r, "Description");
    const std::string stufe = stufe_oder(stufe_aus_text({oder_leer(akt)}), stufe_aus_text({beschreibung}), STUFE_INFO);
    std::string text = gekuerzt(beschreibung, 200);
    // A journal entry without a description shows its action instead, or "None" if that is missing
    // too.
    if (text.empty()) text = akt.value_or("None");
    return teil(stufe, "Ticket-Journal: " + akt.value_or("None"), std::move(text), std::string(oder_leer(akt)));
}

Ereignis normal_audit(const Zeile& r, const Pickups&) {
    // Compared as text, so a code stored as the number 2 and one stored as the text "2" are
    // treated alike. An unknown code is shown as it is.
    const std::string typ = core::textform(wert(r, "ChangeType"));
    const std::string a = typ == "0"   ? "angelegt"
                          : typ == "1" ? "geändert"
                          : typ == "2" ? "gelöscht"
                                       : "Änderungsart " + typ;
    const json::value* klasse = wert(r, "ClassName");
    Ereignis e = teil(STUFE_INFO, "Änderung: " + a, text_oder(klasse, "?") + " " + a, text_oder(klasse));
    e.wer = text_oder(wert(r, "UserName"));
    e.loeschung = typ == "2";
    return e;
}

Ereignis normal_entra(const Zeile& r, const Pickups&) {
    const json::value* upn = wert(r, "UserPrincipalName");
    Ereignis e = teil(STUFE_INFO, "Entra-Anmeldung (Lizenz-Nutzung)",
                      "Anmeldung an Anwendung über " + text_oder(wert(r, "ClientAppUsed"), "?"), text_oder(upn));
    e.wer = text_oder(upn);
    e.ip = text_oder(wert(r, "IpAddress"));
    return e;
}

// ---- row to event ----

Ereignis normalisieren(const LogQuelle& q, const Zeile& zeile, const Pickups& pickups,
                       const std::optional<std::string>& gesehen) {
    // Runs first because the steps below read the `art` and `text` it sets, and overwrite `text`.
    Ereignis e = q.normal(zeile, pickups);
    std::optional<std::string> z;
    if (q.zeitspalte) z = zeit(wert(zeile, *q.zeitspalte));
    e.quelle = q.id;
    e.quelle_titel = q.titel;
    e.id = text_oder(wert(zeile, "ID"));
    // Without a time column, or with an unreadable value in it, the event takes `gesehen` and is
    // marked as estimated. `gesehen` may be unset too, and then the event has no time.
    e.zeit_geschaetzt = !z.has_value();
    e.zeit = z ? std::move(z) : gesehen;
    // Shortened before the key is built, so the key follows the text the event shows.
    e.text = gekuerzt(e.text, 300);
    e.schluessel.reserve(q.id.size() + e.art.size() + e.text.size() + 2);
    // `art` enters the key unchanged and only the text is reduced to its pattern, so two rows
    // share a key only if source and kind are the same to the letter.
    e.schluessel.append(q.id).append("|").append(e.art).append("|").append(schluessel(e.text));
    return e;
}

}  // namespace nimbo
