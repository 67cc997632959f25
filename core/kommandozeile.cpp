/*
 * Turns a declared set of options, positions and nested sub-commands into a parser for command
 * lines, and builds the usage and help texts from the same declarations. A program first declares
 * everything on a Kommandozeile, whose methods return references so that settings can be chained;
 * lesen then starts one KommandozeileLauf, which walks the arguments left to right and descends
 * into the sub-command named. What it finds collects in one Argumente shared by the levels of
 * commands, which the caller afterwards asks by declared name. Mistakes of the user surface as
 * ArgumentFehler with the usage of the command concerned, mistakes in the declarations mostly as
 * std::logic_error. A request for help or version ends the parse early with its text in the
 * result.
 */
#include "core/kommandozeile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "core/text.h"

namespace core {

namespace {

constexpr std::size_t BREITE = 80;
// Column where help texts start; umbrechen assumes that the caller has already filled the line up
// to here.
constexpr std::size_t HILFE_SPALTE = 24;

std::string aufzaehlung(const std::vector<std::string>& teile) { return verbinden(teile, ", "); }

// Help texts wrap at blanks into the column right of the option names.
std::string umbrechen(const std::string& text) {
    std::string ergebnis;
    std::size_t spalte = HILFE_SPALTE;
    for (const auto& wort : teilen(text, " ")) {
        std::size_t l = laenge(wort);
        // The first word never breaks, since the column then still equals HILFE_SPALTE; a word too
        // long for the line therefore overflows instead of leaving an empty line. At column 70 a
        // word of length 9 still fits (70 + 1 + 9 = 80), one of length 10 moves to the next line.
        if (spalte > HILFE_SPALTE && spalte + 1 + l > BREITE) {
            ergebnis += "\n" + std::string(HILFE_SPALTE, ' ');
            spalte = HILFE_SPALTE;
        } else if (spalte > HILFE_SPALTE) {
            ergebnis += " ";
            ++spalte;
        }
        ergebnis += wort;
        spalte += l;
    }
    return ergebnis;
}

bool ist_ganzzahl_text(std::string_view text) {
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    // Refuses the empty text and a lone sign: for "-" both i and the size are 1.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (!ist_ziffer(text[i])) return false;
    return true;
}

// The value of a text that ist_ganzzahl_text accepts; none when it does not fit 64 bits.
std::optional<std::int64_t> ganzzahl_wert(std::string_view text) {
    // std::from_chars accepts a leading minus but no plus, so the plus has to go first. A text
    // such as "+-5" would slip through here, which is why ist_ganzzahl_text must have accepted the
    // text before.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
    // "9223372036854775808", one above the largest 64-bit value, ends here with an error code and
    // gives none.
    if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    return wert;
}

// "-5" or "-0.5" is a value, not an option, so that negative numbers can follow an option.
bool sieht_wie_zahl_aus(std::string_view text) {
    return text.size() > 1 && text[0] == '-' &&
           (ist_ziffer(text[1]) || text[1] == '.');
}

// A lone "-" is too short and counts as a value. The separator "--" does look like an option here,
// so callers compare with "--" themselves.
bool sieht_wie_option_aus(std::string_view text) {
    return text.size() > 1 && text[0] == '-' && !sieht_wie_zahl_aus(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ArgumentFehler

ArgumentFehler::ArgumentFehler(const std::string& meldung, std::string nutzung, std::string befehl)
    : Fehler(meldung), nutzung_(std::move(nutzung)), befehl_(std::move(befehl)) {}

std::string ArgumentFehler::ausgabe() const {
    return nutzung_ + "\n" + befehl_ + ": Fehler: " + what() + "\n";
}

// ---------------------------------------------------------------------------------------------
// Option

Option::Option(std::string lang, std::string kurz, Art art)
    : lang_(std::move(lang)), kurz_(std::move(kurz)), art_(art) {
    // Positions are required unless standard() or optional() says otherwise.
    if (art_ == Art::position) pflicht_ = true;
}

Option& Option::hilfe(std::string text) { hilfe_ = std::move(text); return *this; }

// A default makes a position optional, but leaves the required state of other kinds as it was. The
// order of calls matters: pflicht() after standard() makes the position required again. The text
// is not checked against choices or bounds here.
Option& Option::standard(std::string wert) {
    standard_ = std::move(wert);
    if (art_ == Art::position) pflicht_ = false;
    return *this;
}

Option& Option::pflicht() { pflicht_ = true; return *this; }
Option& Option::optional() { pflicht_ = false; return *this; }
Option& Option::auswahl(std::vector<std::string> werte) { auswahl_ = std::move(werte); return *this; }
Option& Option::ganzzahl() { ganzzahl_ = true; return *this; }
// Both bounds are inclusive. An empty range is refused at declaration, as no value could ever
// satisfy it.
Option& Option::ganzzahl(std::int64_t minimum, std::int64_t maximum) {
    if (minimum > maximum) throw std::logic_error("Option " + lang_ + ": leerer Zahlenbereich");
    ganzzahl_ = true;
    minimum_ = minimum;
    maximum_ = maximum;
    return *this;
}
// The function gets the value's text and returns a message for the user; an empty message means
// that the value is accepted.
Option& Option::pruefung(std::function<std::string(const std::string&)> pruefung) {
    pruefung_ = std::move(pruefung);
    return *this;
}
Option& Option::mehrfach() { mehrfach_ = true; return *this; }
Option& Option::metavar(std::string name) { metavar_ = std::move(name); return *this; }

// The name shown for a value in usage and help: an explicit metavar wins, then the list of
// choices, then a position's own name. Otherwise it is derived from the long name, so
// "--max-zeilen" becomes "MAX_ZEILEN".
std::string Option::platzhalter() const {
    if (!metavar_.empty()) return metavar_;
    if (!auswahl_.empty()) return "{" + verbinden(auswahl_, ",") + "}";
    if (art_ == Art::position) return lang_;
    std::string name = lang_.substr(lang_.find_first_not_of('-'));
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values, which bytes of non-ASCII characters can be.
    for (char& z : name) z = z == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(z)));
    return name;
}

// ---------------------------------------------------------------------------------------------
// Befehl

Befehl::Befehl(std::string name, std::string aufrufname, std::string beschreibung,
               const bool* abkuerzungen)
    : name_(std::move(name)),
      aufrufname_(std::move(aufrufname)),
      beschreibung_(std::move(beschreibung)),
      abkuerzungen_(abkuerzungen) {}

// Common path of option, schalter and argument. A position must not start with a dash and a long
// name must start with "--", so the two can never be confused in a lookup by name. "--help" and
// "-h" are refused because the parser answers them itself.
Option& Befehl::neue_option(std::string lang, std::string kurz, Option::Art art) {
    bool lang_ok = art == Option::Art::position ? !lang.empty() && lang[0] != '-'
                                                : beginnt_mit(lang, "--") && lang.size() > 2;
    bool kurz_ok = kurz.empty() || (kurz.size() == 2 && kurz[0] == '-' && kurz[1] != '-');
    if (!lang_ok || !kurz_ok || lang == "--help" || kurz == "-h")
        throw std::logic_error("Befehl " + aufrufname_ + ": ungeeigneter Optionsname " + lang);
    // Duplicates are sought within this command only. Empty short names are left out of the
    // comparison, since any number of options may have none.
    for (const auto& o : optionen_)
        if (o->lang() == lang || (!kurz.empty() && o->kurz() == kurz))
            throw std::logic_error("Befehl " + aufrufname_ + ": Option doppelt: " + lang);
    // Each option lives in its own allocation, so the reference returned for chaining stays valid
    // when later declarations make the vector grow.
    optionen_.push_back(std::make_unique<Option>(std::move(lang), std::move(kurz), art));
    return *optionen_.back();
}

Option& Befehl::option(std::string lang, std::string kurz) {
    return neue_option(std::move(lang), std::move(kurz), Option::Art::wert);
}

Option& Befehl::schalter(std::string lang, std::string kurz) {
    return neue_option(std::move(lang), std::move(kurz), Option::Art::schalter);
}

Option& Befehl::argument(std::string name) {
    return neue_option(std::move(name), "", Option::Art::position);
}

Befehl& Befehl::unterbefehl(std::string name, std::string hilfe) {
    for (const auto& u : unterbefehle_)
        if (u->name() == name) throw std::logic_error("Unterbefehl doppelt: " + name);
    // Built before name is moved from below. The full call, such as "prog lauf", is what the
    // sub-command shows in its usage and error messages.
    std::string aufruf = aufrufname_ + " " + name;
    unterbefehle_.push_back(std::unique_ptr<Befehl>(
        new Befehl(std::move(name), std::move(aufruf), std::move(hilfe), abkuerzungen_)));
    return *unterbefehle_.back();
}

// The pointers are borrowed: the command keeps ownership, so they must not outlive it.
std::vector<const Option*> Befehl::optionen() const {
    std::vector<const Option*> liste;
    for (const auto& o : optionen_) liste.push_back(o.get());
    return liste;
}

std::vector<const Befehl*> Befehl::unterbefehle() const {
    std::vector<const Befehl*> liste;
    for (const auto& u : unterbefehle_) liste.push_back(u.get());
    return liste;
}

Befehl& Befehl::unterbefehl_optional() {
    unterbefehl_pflicht_ = false;
    return *this;
}

// Lists options first, then positions, then the sub-commands, whatever the order of declaration.
// Parts that may be left out stand in brackets, and an option shows its short name if it has one.
std::string Befehl::nutzung() const {
    std::vector<std::string> teile{"[-h]"};
    if (version_) teile.push_back("[--version]");
    for (const auto& o : optionen_) {
        if (o->art() == Option::Art::position) continue;
        std::string t = o->kurz().empty() ? o->lang() : o->kurz();
        if (o->art() == Option::Art::wert) t += " " + o->platzhalter();
        teile.push_back(o->ist_pflicht() ? t : "[" + t + "]");
    }
    for (const auto& o : optionen_) {
        if (o->art() != Option::Art::position) continue;
        std::string t = o->platzhalter();
        // A repeatable position reads "datei [datei ...]", and "[datei [datei ...]]" when it is
        // optional too.
        if (o->ist_mehrfach()) t += " [" + o->platzhalter() + " ...]";
        teile.push_back(o->ist_pflicht() ? t : "[" + t + "]");
    }
    if (!unterbefehle_.empty()) {
        std::vector<std::string> namen;
        for (const auto& u : unterbefehle_) namen.push_back(u->name());
        std::string t = "{" + verbinden(namen, ",") + "} ...";
        teile.push_back(unterbefehl_pflicht_ ? t : "[" + t + "]");
    }
    // Wrapped lines start below the first option so the usage stays readable in a console.
    std::string kopf = "Aufruf: " + aufrufname_;
    std::string einzug(laenge(kopf) + 1, ' ');
    std::string ergebnis = kopf;
    std::size_t spalte = laenge(kopf);
    for (const auto& t : teile) {
        std::size_t l = laenge(t);
        // The second condition prevents a break before the first part. For "Aufruf: prog" the
        // column starts at 12 and the indent is 13, so the first part always stays on the
        // heading's line, however long it is.
        if (spalte + 1 + l > BREITE && spalte > einzug.size()) {
            ergebnis += "\n" + einzug + t;
            spalte = einzug.size() + l;
        } else {
            ergebnis += " " + t;
            spalte += 1 + l;
        }
    }
    return ergebnis;
}

std::string Befehl::hilfe() const {
    // One entry of the help: the left part indented by two, then the text from HILFE_SPALTE on. An
    // entry without text ends at once, which avoids trailing blanks.
    auto zeile = [](std::string links, const std::string& text) {
        std::string z = "  " + links;
        if (text.empty()) return z + "\n";
        std::size_t l = laenge(z);
        // At least two blanks must separate the left part from its text. A left part of length 22
        // with its indent still fits; from 23 on the text starts on a line of its own.
        if (l + 2 <= HILFE_SPALTE) z += std::string(HILFE_SPALTE - l, ' ');
        else z += "\n" + std::string(HILFE_SPALTE, ' ');
        return z + umbrechen(text) + "\n";
    };
    std::string ergebnis = nutzung() + "\n";
    if (!beschreibung_.empty()) ergebnis += "\n" + beschreibung_ + "\n";

    std::string argumente;
    for (const auto& o : optionen_)
        if (o->art() == Option::Art::position) argumente += zeile(o->platzhalter(), o->hilfetext());
    if (!argumente.empty()) ergebnis += "\nArgumente:\n" + argumente;

    if (!unterbefehle_.empty()) {
        ergebnis += "\nUnterbefehle:\n";
        for (const auto& u : unterbefehle_) ergebnis += zeile(u->name(), u->beschreibung_);
    }

    ergebnis += "\nOptionen:\n";
    ergebnis += zeile("-h, --help", "diese Hilfe zeigen und beenden");
    if (version_) ergebnis += zeile("--version", "Programmversion zeigen und beenden");
    for (const auto& o : optionen_) {
        if (o->art() == Option::Art::position) continue;
        std::string links = o->kurz().empty() ? o->lang() : o->kurz() + ", " + o->lang();
        if (o->art() == Option::Art::wert) links += " " + o->platzhalter();
        ergebnis += zeile(links, o->hilfetext());
    }
    return ergebnis;
}

// ---------------------------------------------------------------------------------------------
// Kommandozeile

Kommandozeile::Kommandozeile(std::string programm, std::string beschreibung)
    : Befehl(programm, programm, std::move(beschreibung), &abkuerzungen_erlaubt_) {}

// Setting the text is also what makes "--version" known to the parser, the usage and the help.
// Sub-commands do not inherit it, so the option belongs before a sub-command's name.
Kommandozeile& Kommandozeile::version(std::string text) {
    version_ = std::move(text);
    return *this;
}

// The commands hold a pointer to this flag instead of a copy, so a change also reaches
// sub-commands declared earlier.
Kommandozeile& Kommandozeile::abkuerzungen(bool erlaubt) {
    abkuerzungen_erlaubt_ = erlaubt;
    return *this;
}

// One parse: walks the arguments of one command and descends into the chosen sub-command.
struct KommandozeileLauf {
    // Both members are references: the argument list and the result must outlive the run.
    const std::vector<std::string>& args;
    Argumente& ergebnis;

    // Callers rely on this never returning; several use a pointer right afterwards that would
    // otherwise be null. Passing the command being read makes the message show that command's
    // usage, not the program's.
    [[noreturn]] static void fehler(const Befehl& b, const std::string& meldung) {
        throw ArgumentFehler(meldung, b.nutzung(), b.aufrufname_);
    }

    // The long option meant by `name`: an exact name, else (when allowed) the only option
    // whose name starts with it. "--help" and "--version" take part in the lookup, so that
    // "--he" means help where abbreviations are allowed.
    static const Option* lange_option(const Befehl& b, const std::string& name, bool& hilfe,
                                      bool& version) {
        hilfe = version = false;
        std::vector<std::string> namen{"--help"};
        if (b.version_) namen.push_back("--version");
        for (const auto& o : b.optionen_)
            if (o->art() != Option::Art::position) namen.push_back(o->lang());
        std::string gemeint;
        // An exact name goes first, so that "--aus" stays usable beside "--ausgabe" instead of
        // being ambiguous.
        if (std::find(namen.begin(), namen.end(), name) != namen.end()) {
            // The length test keeps a bare "--", as left over from "--=x", from matching every
            // name as a prefix.
            gemeint = name;
        } else if (*b.abkuerzungen_ && name.size() > 2) {
            std::vector<std::string> treffer;
            for (const auto& n : namen)
                if (beginnt_mit(n, name)) treffer.push_back(n);
            // With "--version" and "--verbose" both known, "--ver" is refused with the two names,
            // while "--verb" is clear.
            if (treffer.size() > 1)
                fehler(b, "mehrdeutige Option: " + name + " passt auf " + aufzaehlung(treffer));
            if (treffer.size() == 1) gemeint = treffer[0];
        }
        if (gemeint.empty()) fehler(b, "unbekannte Option: " + name);
        if (gemeint == "--help") { hilfe = true; return nullptr; }
        if (gemeint == "--version") { version = true; return nullptr; }
        // The search may run over positions too: their names never start with a dash, so none can
        // equal gemeint.
        for (const auto& o : b.optionen_)
            if (o->lang() == gemeint) return o.get();
        return nullptr;
    }

    // Checks run from general to specific, and the first failure throws. The custom check comes
    // last and can thus count on a number within its bounds, or on one of the choices, where those
    // are declared.
    static void pruefen(const Befehl& b, const Option& o, const std::string& wert) {
        if (o.ist_ganzzahl()) {
            if (!ist_ganzzahl_text(wert)) fehler(b, "ungültige ganze Zahl für " + o.lang() + ": '" + wert + "'");
            const std::optional<std::int64_t> zahl = ganzzahl_wert(wert);
            // A number too large for 64 bits gives no value and is reported as out of range, not
            // as malformed. The test for a missing value must stay first, as the others
            // dereference it.
            if (!zahl || *zahl < o.minimum() || *zahl > o.maximum())
                fehler(b, "Zahl außerhalb des Bereichs für " + o.lang() + ": '" + wert + "' (erlaubt: " +
                              std::to_string(o.minimum()) + " bis " + std::to_string(o.maximum()) + ")");
        }
        const auto& auswahl = o.auswahlwerte();
        // Choices are compared as text: "05" does not match "5", even for an integer option.
        if (!auswahl.empty() && std::find(auswahl.begin(), auswahl.end(), wert) == auswahl.end()) {
            std::vector<std::string> zitiert;
            for (const auto& a : auswahl) zitiert.push_back("'" + a + "'");
            fehler(b, "ungültige Auswahl für " + (o.art() == Option::Art::position ? o.platzhalter() : o.lang()) + ": '" + wert +
                          "' (möglich: " + aufzaehlung(zitiert) + ")");
        }
        if (o.eigene_pruefung())
            if (std::string meldung = o.eigene_pruefung()(wert); !meldung.empty()) fehler(b, meldung);
    }

    // The option at args[i] and its value (which may be the next argument; i then moves on to
    // it). False when it was help or version, which end the parse with their text.
    bool option_lesen(const Befehl& b, std::size_t& i) {
        const std::string& arg = args[i];
        const Option* o = nullptr;
        // Kept optional to tell "--name=", which gives an empty value, from "--name", which gives
        // none.
        std::optional<std::string> wert;
        std::string genannt = arg;
        if (beginnt_mit(arg, "--")) {
            // Only the first equals sign separates: "--def=a=b" gives the name "--def" and the
            // value "a=b".
            auto gleich = arg.find('=');
            std::string name = arg.substr(0, gleich);
            if (gleich != std::string::npos) wert = arg.substr(gleich + 1);
            bool hilfe = false, version = false;
            o = lange_option(b, name, hilfe, version);
            if (hilfe || version) {
                // Help and version take effect where they stand: later arguments are not read and
                // required ones not demanded. A fault further left has already thrown by then.
                ergebnis.beenden_ = true;
                ergebnis.ausgabe_ = hilfe ? b.hilfe() : *b.version_ + "\n";
                return false;
            }
            genannt = name;
        } else {
            std::string kurz = arg.substr(0, 2);
            if (kurz == "-h" && arg.size() == 2) {
                ergebnis.beenden_ = true;
                ergebnis.ausgabe_ = b.hilfe();
                return false;
            }
            // Options without a short name cannot match, because kurz has two characters here: the
            // caller passes only arguments longer than one.
            for (const auto& k : b.optionen_)
                if (k->kurz() == kurz) o = k.get();
            // Short switches cannot be joined: "-vx" is refused as unknown even if "-v" and "-x"
            // both exist. For an option with a value the remainder is that value.
            if (o == nullptr || (o->art() == Option::Art::schalter && arg.size() > 2))
                fehler(b, "unbekannte Option: " + arg);
            // "-n5" and "-n=5" both give "5".
            if (arg.size() > 2) wert = arg.substr(arg[2] == '=' ? 3 : 2);
            genannt = kurz;
        }
        if (o->art() == Option::Art::schalter) {
            if (wert) fehler(b, "die Option " + o->lang() + " nimmt keinen Wert an");
            // For a switch only the presence of the entry counts; the empty text carries no
            // meaning.
            ergebnis.gegeben_[o->lang()] = "";
            return true;
        }
        if (!wert) {
            // The next argument is not taken if it looks like an option, so a forgotten value is
            // noticed instead of swallowing the option after it. "-5" and "-" are taken; a value
            // such as "-x" has to be written "--name=-x".
            if (i + 1 >= args.size() || args[i + 1] == "--" || sieht_wie_option_aus(args[i + 1]))
                fehler(b, "die Option " + genannt + " verlangt einen Wert");
            // Moves the caller's index as well, so that the loop in befehl_lesen does not read the
            // value again as a position.
            wert = args[++i];
        }
        pruefen(b, *o, *wert);
        // Stored only after the check. Given repeatedly, an option keeps its last value.
        ergebnis.gegeben_[o->lang()] = *wert;
        return true;
    }

    // Gathers all missing names before throwing, so the user sees them in one message. A default
    // does not count as given: an option that is both required and has a default must still be
    // named.
    void pflichtangaben_pruefen(const Befehl& b) const {
        std::vector<std::string> fehlend;
        for (const auto& o : b.optionen_)
            if (o->ist_pflicht() && !ergebnis.gegeben_.contains(o->lang()))
                fehlend.push_back(o->art() == Option::Art::position ? o->platzhalter() : o->lang());
        if (!fehlend.empty()) fehler(b, "diese Angaben fehlen: " + aufzaehlung(fehlend));
    }

    // The sub-command of that name (the last one declared, should two share it).
    static const Befehl& unterbefehl(const Befehl& b, const std::string& name) {
        for (auto u = b.unterbefehle_.rbegin(); u != b.unterbefehle_.rend(); ++u)
            if ((*u)->name() == name) return **u;
        fehler(b, "unbekannter Unterbefehl: '" + name + "' (möglich: " + aufzaehlung(unterbefehl_namen(b)) + ")");
    }

    // The arguments of `b` from args[i]: options, then positions in their order; the first
    // other argument names a sub-command, whose arguments follow.
    void befehl_lesen(const Befehl& b, std::size_t i) {
        // Registered before any argument is read, so that Argumente can answer for declared
        // options that were not given. Options of sub-commands that were not chosen are not
        // registered.
        for (const auto& o : b.optionen_) ergebnis.bekannt_.emplace(o->lang(), *o);

        std::vector<const Option*> positionen;
        for (const auto& o : b.optionen_)
            if (o->art() == Option::Art::position) positionen.push_back(o.get());
        std::size_t naechste_position = 0;
        bool nur_positionen = false;
        const Befehl* unter = nullptr;

        for (; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // Only the first "--" is a separator; a second one is read as an ordinary argument.
            if (!nur_positionen && arg == "--") {
                nur_positionen = true;
                continue;
            }
            if (!nur_positionen && sieht_wie_option_aus(arg)) {
                // Returns without the check for required options, so that help works on an
                // otherwise incomplete command line.
                if (!option_lesen(b, i)) return;
                continue;
            }
            if (naechste_position < positionen.size()) {
                const Option* p = positionen[naechste_position];
                // A repeatable position is never left again: it takes all further arguments that
                // are not options, and positions or sub-commands after it get none.
                if (!p->ist_mehrfach()) ++naechste_position;
                pruefen(b, *p, arg);
                // try_emplace keeps the first value while the list gets them all: for "a b c" at a
                // repeatable position, wert gives "a" and werte gives all three.
                ergebnis.gegeben_.try_emplace(p->lang(), arg);
                ergebnis.positionen_[p->lang()].push_back(arg);
                continue;
            }
            // Sub-commands are considered only once the positions are used up, and not after "--",
            // where a further argument is surplus.
            if (!b.unterbefehle_.empty() && !nur_positionen) {
                unter = &unterbefehl(b, arg);
                break;
            }
            fehler(b, "überzähliges Argument: '" + arg + "'");
        }

        // Runs before the descent, so this command's options must stand before the sub-command's
        // name; behind it only the sub-command's own are looked up.
        pflichtangaben_pruefen(b);
        if (unter != nullptr) {
            // Each level overwrites the name, so after nested sub-commands the innermost one
            // remains.
            ergebnis.unterbefehl_ = unter->name();
            // The loop was left by break, so i still points at the sub-command's name and its
            // arguments start one further.
            befehl_lesen(*unter, i + 1);
        } else if (!b.unterbefehle_.empty() && b.unterbefehl_pflicht_) {
            fehler(b, "ein Unterbefehl ist erforderlich (möglich: " +
                          aufzaehlung(unterbefehl_namen(b)) + ")");
        }
    }

    static std::vector<std::string> unterbefehl_namen(const Befehl& b) {
        std::vector<std::string> namen;
        for (const auto& u : b.unterbefehle_) namen.push_back(u->name());
        return namen;
    }
};

Argumente Kommandozeile::lesen(const std::vector<std::string>& argumente) const {
    Argumente ergebnis;
    KommandozeileLauf lauf{argumente, ergebnis};
    lauf.befehl_lesen(*this, 0);
    return ergebnis;
}

Argumente Kommandozeile::lesen(int argc, char** argv) const {
    std::vector<std::string> argumente;
    // Starts at 1 because argv[0] is the program's name; the name shown in messages comes from the
    // constructor instead.
    for (int i = 1; i < argc; ++i) argumente.emplace_back(argv[i]);
    return lesen(argumente);
}

// ---------------------------------------------------------------------------------------------
// Argumente

const Option& Argumente::deklaration(std::string_view name) const {
    // The name must be spelled as declared, dashes included. An unknown one is a mistake in the
    // program, hence logic_error and not a message for the user.
    auto it = bekannt_.find(name);
    if (it == bekannt_.end())
        throw std::logic_error("Kommandozeile: nicht deklariert: " + std::string(name));
    return it->second;
}

bool Argumente::gegeben(std::string_view name) const {
    // Called only for its exception, so that a misspelt name does not pass as "not given".
    deklaration(name);
    return gegeben_.contains(name);
}

std::optional<std::string> Argumente::wert(std::string_view name) const {
    const Option& o = deklaration(name);
    // A given value wins over the default, even when it is empty.
    if (auto it = gegeben_.find(name); it != gegeben_.end()) return it->second;
    return o.standardwert();
}

// Gives the empty text both for an empty value and for none at all; wert keeps the two apart.
std::string Argumente::text(std::string_view name) const { return wert(name).value_or(""); }

std::int64_t Argumente::zahl(std::string_view name) const {
    auto w = wert(name);
    if (!w) throw std::logic_error("Kommandozeile: kein Wert für " + std::string(name));
    // A default is not checked by the parser; a declaration whose default breaks its own bounds
    // is refused here as the mistake it is.
    const Option& o = deklaration(name);
    // ganzzahl_wert requires a text that ist_ganzzahl_text accepts, hence the order. This matters
    // for defaults and for options not declared with ganzzahl(), whose texts may be anything.
    const std::optional<std::int64_t> zahl = ist_ganzzahl_text(*w) ? ganzzahl_wert(*w) : std::nullopt;
    if (!zahl) throw WertFehler("ungültige ganze Zahl für " + std::string(name) + ": '" + *w + "'");
    if (o.ist_ganzzahl() && (*zahl < o.minimum() || *zahl > o.maximum()))
        throw std::logic_error("Kommandozeile: Standardwert außerhalb des Bereichs: " + std::string(name));
    return *zahl;
}

bool Argumente::schalter(std::string_view name) const { return gegeben(name); }

std::vector<std::string> Argumente::werte(std::string_view name) const {
    const Option& o = deklaration(name);
    // The list is filled for positions alone. If none was given, the default stands in as a single
    // element, and without a default the result is empty.
    if (auto it = positionen_.find(name); it != positionen_.end()) return it->second;
    if (o.standardwert()) return {*o.standardwert()};
    return {};
}

}  // namespace core
