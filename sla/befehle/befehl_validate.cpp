// `sla validate`: loads the settings and, when given, the holidays file, and prints what it found.
#include "core/pfad.h"
#include "sla/analyse/settings.h"
#include "sla/befehle/cli.h"

namespace sla {

// Ties three steps together: declaring the options, reading them into the request, running it. The
// default path is captured by value, so the lambda does not depend on the caller's reference.
core::Unterbefehl validate_befehl(const std::filesystem::path& default_settings) {
    return core::unterbefehl<ValidateAuftrag>(
        "validate", "Einstellungen (und Feiertagsdatei) pruefen",
        [default_settings](core::Befehl& b) {
            b.option("--settings", "-s").standard(core::pfad_text(default_settings));
            b.option("--feiertage", "-f");
        },
        validate_auftrag, validate_ausfuehren);
}

ValidateAuftrag validate_auftrag(const core::Argumente& args) {
    ValidateAuftrag auftrag;
    auftrag.settings = core::pfad_aus_text(args.text("--settings"));
    if (std::optional<std::string> pfad = args.wert("--feiertage")) auftrag.feiertage = core::pfad_aus_text(*pfad);
    return auftrag;
}

// The exit code does not depend on the lines returned; a failure leaves this function only as an
// exception.
int validate_ausfuehren(const ValidateAuftrag& auftrag, core::Konsole konsole) {
    for (const std::string& zeile : validate(auftrag.settings, auftrag.feiertage)) sage(konsole.aus, zeile);
    return core::ERFOLG;
}

}  // namespace sla
