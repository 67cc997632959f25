/*
 * Turns the command line into an Auftrag and carries it out. programm() hands three functions to
 * the core frame: one declares the options, auftrag_lesen reads them into paths and has the target
 * checked, ausfuehren collects, writes and prints the count line. The add-on options are declared,
 * read and checked by loops over FILES, so a new table entry gets its option without a change
 * here.
 */
#include "findings/cli.h"

#include <optional>
#include <ostream>
#include <string>

#include "core/fehler.h"
#include "core/pfad.h"
#include "findings/befund.h"
#include "findings/hinweise.h"
#include "findings/zusammenfuehren.h"

namespace befunde {

namespace {

namespace fs = std::filesystem;

constexpr const char* NAME = "tarvik-befunde";

void optionen(core::Befehl& kz) {
    kz.option("--ordner", "-d").standard(".").hilfe("Ausgabeordner von tarvik-Analyse.ps1");
    kz.option("--out", "-o").hilfe("Zieldatei (Standard: <ordner>/befunde.json)");
    for (const AddOnDatei& a : FILES)
        kz.option("--" + std::string(a.code))
            .hilfe("Ergebnisdatei " + std::string(a.code) + " (Standard: <ordner>/" + std::string(a.pfad) + ")");
}

// The merged rows must not replace a file they are made of: the add-on's own results would be
// lost, and the next run would read the rows back as that add-on's (or as a note).
void eingaben_schonen(const Auftrag& auftrag, const core::Argumente& a) {
    const std::optional<std::string> out = a.wert("--out");
    std::string meldung;
    for (const AddOnDatei& addon : FILES) {
        // Compares with the file this run would use for the add-on, so a path given by its own
        // option counts as well as the default one. The first match ends the loop, since one
        // message is enough.
        if (!core::gleiche_datei(auftrag.ziel, ergebnisdatei(addon, auftrag.ordner, auftrag.dateien))) continue;
        const std::string option = "--" + std::string(addon.code);
        if (out)
            meldung = "ungültiger Wert für --out: '" + *out + "' ist die Ergebnisdatei von " +
                      std::string(addon.code) + ", die zusammengefasst wird";
        else
            // Without --out the target is <ordner>/befunde.json, which no add-on's own file is.
            meldung = "ungültiger Wert für " + option + ": '" + a.text(option) + "' ist die Zieldatei " +
                      core::pfad_text(auftrag.ziel) + "; eine andere mit --out wählen";
        break;
    }
    // Checked only while no add-on has matched, so a run reports one reason.
    if (meldung.empty() && out && ist_hinweisdatei(auftrag.ordner, auftrag.ziel))
        meldung = "ungültiger Wert für --out: '" + *out + "' ist eine Hinweisdatei, die zusammengefasst wird";
    // programm() only builds the description again for the usage text; nothing is parsed or run a
    // second time.
    if (!meldung.empty()) throw core::ArgumentFehler(meldung, core::kommandozeile(programm())->nutzung(), NAME);
}

}  // namespace

// With abbreviations allowed, each new add-on code can clash with a shortened option in use:
// "--or" fits both --ordner and --orsa.
core::Programm programm() {
    core::Programm p;
    p.name = NAME;
    p.beschreibung = "Ergebnisse der tarvik-Add-ons zu befunde.json (Import nach Matrix42) zusammenfassen";
    p.version = "tarvik-befunde " + std::string(VERSION);
    // Long options may be abbreviated, as the operators' scripts have always done.
    p.abkuerzungen = true;
    p.eigen = core::handlung<Auftrag>(optionen, auftrag_lesen, ausfuehren);
    return p;
}

Auftrag auftrag_lesen(const core::Argumente& a) {
    Auftrag auftrag;
    auftrag.ordner = core::pfad_aus_text(a.text("--ordner"));
    for (const AddOnDatei& datei : FILES)
        if (auto w = a.wert("--" + std::string(datei.code))) auftrag.dateien.emplace(datei.code, core::pfad_aus_text(*w));
    const std::optional<std::string> out = a.wert("--out");
    // With --ordner out and no --out this is out/befunde.json, made absolute.
    auftrag.ziel = core::absoluter_pfad(out ? core::pfad_aus_text(*out) : auftrag.ordner / "befunde.json");
    // Must come last: the check needs the folder, the add-on files and the target.
    eingaben_schonen(auftrag, a);
    return auftrag;
}

int ausfuehren(const Auftrag& auftrag, core::Konsole konsole) {
    Sammlung s = sammeln(auftrag.ordner, auftrag.dateien);
    // Thrown before the write, so an existing target stays as it was.
    if (s.zeilen.empty())
        throw core::DateiFehlt("keine Ergebnisse der Add-ons in " +
                               core::pfad_text(core::absoluter_pfad(auftrag.ordner)) + " gefunden.");
    befunde_schreiben(auftrag.ziel, s.zeilen);

    std::string paare;
    // The entries (orsa, 3) and (sla, 1) give "orsa 3, sla 1".
    for (const auto& [code, anzahl] : s.anzahlen)
        paare += (paare.empty() ? "" : ", ") + code + " " + std::to_string(anzahl);
    konsole.aus << s.zeilen.size() << " Befunde (" << paare << ") -> " << core::pfad_text(auftrag.ziel) << "\n";
    return core::ERFOLG;
}

int main(const std::vector<std::string>& argumente, core::Konsole konsole) {
    return core::ausfuehren(programm(), argumente, konsole);
}

}  // namespace befunde
