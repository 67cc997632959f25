// version — nimbo's program version, as --version prints it and the report names it. A header of
// its own below every room, so that the report need not reach up to the command line for it.
#pragma once
#include <string_view>

namespace nimbo {

inline constexpr std::string_view VERSION = "0.1.0";

}  // namespace nimbo
