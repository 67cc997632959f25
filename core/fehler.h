// fehler — the error kinds every tool throws and its main function catches once.
// Each message is the user-facing German text; main prints "Fehler: " + what() and returns 2.
// Tools derive their own kinds from Fehler, so one catch of core::Fehler covers all expected errors.
#pragma once
#include <stdexcept>
#include <string>

namespace core {

// Base of every expected error. Anything not derived from it is a bug and is not caught as one.
struct Fehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value of the wrong kind or form: a text where a number belongs, a malformed date, bad JSON.
struct WertFehler : Fehler {
    using Fehler::Fehler;
};

// A mandatory key is missing; the message is the key in single quotes, e.g. 'ZELTA_Titel'.
struct SchluesselFehlt : Fehler {
    explicit SchluesselFehlt(const std::string& schluessel) : Fehler("'" + schluessel + "'") {}
};

// A file that must exist does not; the message is the given text (usually the path).
struct DateiFehlt : Fehler {
    using Fehler::Fehler;
};

// Something the run needs is not available (a service, a right, a source).
struct NichtVerfuegbar : Fehler {
    using Fehler::Fehler;
};

// Reading or writing a file failed for another reason than its absence.
struct DateiFehler : Fehler {
    using Fehler::Fehler;
};

}  // namespace core
