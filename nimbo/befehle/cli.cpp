#include "nimbo/befehle/cli.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "core/pfad.h"
#include "core/text.h"
#include "core/zahlen.h"
#include "core/zeit.h"
#include "nimbo/attrappe/beispiel.h"
#include "nimbo/protokoll/abholen.h"
#include "nimbo/verbindung/api.h"
#include "nimbo/verbindung/modus.h"
#include "nimbo/verbindung/token.h"

namespace nimbo {

using detail::ascii_gefaltet;

namespace {

namespace fs = std::filesystem;

// One for one replacements of the console; everything else passes unchanged.
constexpr core::AsciiErsatz ASCII[] = {
    {U'ä', "ae"}, {U'ö', "oe"}, {U'ü', "ue"},  {U'Ä', "Ae"}, {U'Ö', "Oe"},
    {U'Ü', "Ue"}, {U'ß', "ss"}, {U'–', "-"},   {U'→', "->"}, {U'„', "\""},
    {U'“', "\""}, {U'…', "..."}, {U'×', "x"}, {U'·', "-"}};

// The texts of the caught kinds may hold a secret (an excerpt of a server's answer, a value the
// user gave); every one goes through the redaction before it is shown.
int gemeldet(Konsole& konsole, const std::exception& f) {
    zeile_ausgeben(konsole.aus, "Fehler: " + std::string(f.what()));
    return core::FEHLER_ERWARTET;
}

}  // namespace

std::string detail::ascii_gefaltet(std::string_view text) { return core::ascii_falten(text, ASCII); }

void zeile_ausgeben(std::ostream& aus, std::string_view text) { aus << ascii_gefaltet(schwaerzen(text)) << '\n'; }

std::string links_ausrichten(std::string_view text, std::size_t breite) {
    std::string aus(text);
    std::size_t laenge = core::laenge(text);
    if (laenge < breite) aus.append(breite - laenge, ' ');
    return aus;
}

void Fortschrittszeile::zeigen(std::string_view text) {
    if (!terminal_) return;
    std::string zeile = ascii_gefaltet(schwaerzen(text));
    // A shorter line must wipe the rest of the longer one before it.
    std::size_t breite = zeile.size();
    if (breite < breite_) zeile.append(breite_ - breite, ' ');
    breite_ = breite;
    *terminal_ << '\r' << zeile << std::flush;
}

void Fortschrittszeile::fertig() {
    if (!terminal_ || breite_ == 0) return;
    *terminal_ << '\r' << std::string(breite_, ' ') << '\r' << std::flush;
    breite_ = 0;
}

void fortschritt_zeigen(Fortschrittszeile& zeile, const Fortschritt& f) {
    zeile.zeigen("[" + core::ganz_text(static_cast<std::int64_t>(f.nummer)) + "/" +
                 core::ganz_text(static_cast<std::int64_t>(f.anzahl)) + "] " + std::string(f.quelle->titel) + ": " +
                 core::ganz_text(f.zeilen) + " Zeilen" + (f.fertig ? "" : " ..."));
}

std::vector<std::string> quellen_auswahl(std::string_view text) {
    std::vector<std::string> ids;
    for (const std::string& teil : core::teilen(text, ",")) {
        std::string id = core::strip(teil);
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    }
    return ids;
}

std::string erstellt_jetzt() {
    std::string text = core::minute_text(core::lokal_jetzt());
    text[10] = ' ';
    return text;
}

Lauf::Lauf(const Verbindung& v, bool schreiben) : demo_(v.demo), modus_(modus_waehlen(v)) {
    if (modus_ == Modus::cloud) setze_cloud();
    QuellOptionen o;
    o.nur_lesen = !schreiben;
    o.protokoll = [this](const std::string& zeile) { protokoll_.push_back(zeile); };
    if (demo_) {
        AttrappeEinstellungen e;
        e.daten = daten();
        attrappe_ = std::make_unique<Attrappe>(std::move(e));
        o.url = attrappe_->start();
        // Wrapped like a real token, so that it is redacted like one.
        o.token = token_von(Geheimnis(attrappe_->api_token()));
        o.unsicher_http = true;
        quelle_ = oeffnen(Quellart::api, o);
    } else if (modus_ == Modus::cloud) {
        api_ziel_setzen(v, o);
        quelle_ = oeffnen(Quellart::api, o);
    } else {
        o.sql_server = v.sql_server;
        o.datenbank = v.datenbank;
        quelle_ = oeffnen(Quellart::sql, o);
    }
}

void Lauf::schliessen() {
    // The source first: the imitation would otherwise wait for the connection it keeps open.
    quelle_.reset();
    if (attrappe_) attrappe_->stop();
}

Laufmetadaten Lauf::meta(const std::string& kunde) {
    Laufmetadaten m;
    m["kunde"] = kunde;
    m["quelle"] = demo_ ? std::string(DEMO_QUELLE) : quelle_->beschreibung();
    m["modus"] = modus_text(modus_);
    m["erstellt"] = erstellt_jetzt();
    m["installation"] = quelle_->installation();
    if (demo_) m["demo"] = true;
    return m;
}

int abgesichert(Konsole& konsole, const std::function<int()>& lauf) {
    int code = core::FEHLER_UNERWARTET;
    try {
        code = lauf();
    } catch (const ArgumentAbgelehnt& f) {
        konsole.aus.flush();
        konsole.fehler << f.what() << '\n';
        code = core::FEHLER_UNERWARTET;
    } catch (const QuelleFehler& f) {
        code = gemeldet(konsole, f);
    } catch (const TokenFehler& f) {
        code = gemeldet(konsole, f);
    } catch (const CloudModusFehler& f) {
        code = gemeldet(konsole, f);
    } catch (const core::WertFehler& f) {
        code = gemeldet(konsole, f);
    } catch (const std::exception& f) {
        // Not one of the expected kinds (a file that cannot be written, an archive in use): the
        // run was closed while the failure unwound; the diagnostic is redacted all the same.
        konsole.aus.flush();
        konsole.fehler << ascii_gefaltet(schwaerzen("Fehler: " + std::string(f.what()))) << '\n';
        code = core::FEHLER_UNERWARTET;
    }
    konsole.aus.flush();
    konsole.fehler.flush();
    return code;
}

std::vector<core::Unterbefehl> unterbefehle(std::ostream* fortschritt) {
    return {
        befehl_verbinden(fortschritt),
        befehl_logs(fortschritt),
        befehl_archiv(fortschritt),
        befehl_import(fortschritt),
        befehl_builder(fortschritt),
        befehl_inventar(fortschritt),
    };
}

core::Programm programm(std::ostream* fortschritt) {
    core::Programm p;
    p.name = "nimbo";
    p.beschreibung = "tarvik Cloud-Connector + Log-Auswertung (nur offizielle Matrix42-API)";
    p.version = "nimbo " + std::string(VERSION);
    p.abkuerzungen = false;
    p.unterbefehle = unterbefehle(fortschritt);
    return p;
}

int main(const std::vector<std::string>& argumente, core::Konsole konsole, std::ostream* fortschritt) {
    return core::ausfuehren(programm(fortschritt), argumente, konsole);
}

}  // namespace nimbo
