/*
 * Assembles the program from its two sub-commands and runs it; what core::ausfuehren returns
 * becomes the exit code. The helpers serve the sub-commands: stichtag_lesen fixes the reference
 * instant while the request is read, and sage passes each summary line through the ASCII folding
 * before it is printed.
 */
#include "sla/befehle/cli.h"

#include <chrono>
#include <ostream>

#include "core/text.h"
#include "core/zahlen.h"

namespace sla {

namespace {

// One for one replacements of the console; everything else passes unchanged.
constexpr core::AsciiErsatz ASCII[] = {
    {U'ä', "ae"}, {U'ö', "oe"}, {U'ü', "ue"}, {U'Ä', "Ae"}, {U'Ö', "Oe"},
    {U'Ü', "Ue"}, {U'ß', "ss"}, {U'–', "-"},  {U'·', "-"}};

using core::ganz_text;

}  // namespace

core::Programm programm(const std::filesystem::path& default_settings) {
    core::Programm p;
    p.name = "sla";
    p.beschreibung = "tarvik SLA-Reaktionszeit-Bericht fuer Matrix42 Enterprise";
    p.version = "sla " + std::string(VERSION);
    p.abkuerzungen = true;
    p.unterbefehle = {analyze_befehl(default_settings), validate_befehl(default_settings)};
    return p;
}

int main(const std::vector<std::string>& argumente, const std::filesystem::path& default_settings,
         core::Konsole konsole) {
    return core::ausfuehren(programm(default_settings), argumente, konsole);
}

std::string quote_zusammenfassung(const Statistik& s) {
    if (!s.quote) return "-";
    return ganz_text(core::runden_int(*s.quote)) + " % (" + ganz_text(s.eingehalten) + "/" +
           ganz_text(s.gemessen) + ")";
}

std::string konsolentext(std::string_view text) { return core::ascii_falten(text, ASCII); }

void sage(std::ostream& aus, std::string_view zeile) { aus << konsolentext(zeile) << '\n'; }

core::Zeitpunkt stichtag_lesen(const std::optional<std::string>& text) {
    using namespace std::chrono;
    if (!text || text->empty()) return floor<seconds>(core::jetzt_utc());
    if (text->find('T') != std::string::npos) return core::iso_lesen(*text);
    // A bare date has to cover its whole day: 2024-05-31 becomes 23:59:59 of that day, so what
    // happened that afternoon lies before the reference instant, which midnight would not give.
    return core::Zeitpunkt(core::datum_lesen(*text)) + hours(23) + minutes(59) + seconds(59);
}

}  // namespace sla
