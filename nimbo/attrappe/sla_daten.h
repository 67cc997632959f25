// sla_daten — the example SLA inventory (examples/sla-inventory-beispiel.json) carried in the
// program, so that the imitation can serve an SLA tenant's data without a file beside the tool.
// Built from that file at configure time; the text is the file's bytes unchanged.
#pragma once
#include <string_view>

namespace nimbo {

std::string_view sla_beispielinventar();

}  // namespace nimbo
