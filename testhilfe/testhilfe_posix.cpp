// testhilfe on POSIX systems: statuses as waitpid reports them, the shell /bin/sh.
#include <sys/wait.h>

#include "core/betriebssystem.h"
#include "testhilfe/testhilfe.h"

namespace testhilfe {

namespace detail {

void lauf_pruefen(const Lauf::Optionen&) {}

// The status waitpid reported, made again from its parts (without the core-dump bit).
int status(const core::betriebssystem::KindEnde& ende) { return ende.signal ? ende.signal : ende.code << 8; }

}  // namespace detail

bool Ergebnis::beendet_mit(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool Ergebnis::getoetet_durch(int signal_nr) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal_nr; }

int Ergebnis::code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

Ergebnis befehl(const std::string& zeile) { return ausfuehren("/bin/sh", {"-c", zeile}); }

}  // namespace testhilfe
