// schritte — the evaluation's steps after the pass over the entries (zaehlung.h): the finding of
// every error spike, the most frequent error groups and the repeated ones, the sign-in table with
// its series and sums, the process areas, mass deletions, unreadable protocols, and the one green
// finding when there is no other. They work on the counts alone and never on the entries' order;
// the findings come in the order of the steps, each made with `befund`, so they fit the Matrix42
// fields. Used by auswerten; not meant for callers outside this room. A sign-in or deletion
// time that does not parse has already thrown in the pass, so the steps themselves do not fail.
#pragma once
#include "nimbo/auswertung/auswertung.h"
#include "nimbo/auswertung/zaehlung.h"

namespace nimbo::auswertung {

// Adds the tables and findings of the steps to `erg`, which already holds the figures of the
// pass, the day axis, the spikes and the read status. Sorts the count's accounts, addresses and
// deletion times in place; the count is of no further use afterwards.
void befunde_bilden(Auswertungsergebnis& erg, Teilzaehlung& zaehlung);

}  // namespace nimbo::auswertung
