#include "nimbo/attrappe/sla_daten.h"

namespace nimbo {

namespace {
// One raw string literal with the example file, written by CMake.
constexpr char TEXT[] =
#include "nimbo/attrappe/sla_beispielinventar.inc"
    ;
}  // namespace

std::string_view sla_beispielinventar() { return {TEXT, sizeof(TEXT) - 1}; }

}  // namespace nimbo
