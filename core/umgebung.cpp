/*
 * Passes the name to betriebssystem::umgebungswert and returns its answer unchanged.
 */
#include "core/umgebung.h"

#include "core/betriebssystem.h"

namespace core {

std::optional<std::string> umgebung(const std::string& name) { return betriebssystem::umgebungswert(name); }

}  // namespace core
