// zeitfolge — the time order of a run's entries, which the evaluation and the event table share:
// entries without a time first, then by `zeit` ascending as text; equal times keep their input
// order. Only pointers are ordered; the entries themselves are never changed or copied. For many
// entries the order is made on up to eight threads of its own, which only read the entries, and
// the result is the same for any number of threads.
#pragma once
#include <vector>

#include "nimbo/ereignis/ereignis.h"

namespace nimbo::auswertung {

// The events in time order; the pointers point into `ereignisse`, which must outlive them.
std::vector<const Ereignis*> nach_zeit(const std::vector<Ereignis>& ereignisse);

}  // namespace nimbo::auswertung
