// umgebung — environment variables as UTF-8 text on every system (on Windows read as UTF-16
// and converted, so a path with umlauts in a variable arrives whole).
#pragma once
#include <optional>
#include <string>

namespace core {

// The value of the variable, std::nullopt when it is not set.
std::optional<std::string> umgebung(const std::string& name);

}  // namespace core
