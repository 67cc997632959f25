// pseudonym — replaces the accounts and IP addresses of a run's entries by pseudonyms that are
// stable within the run and differ from every other run's: an HMAC-SHA-256 code under a key of
// 16 random bytes that each run takes anew (`neues_salz`) and never stores. The only part of the
// evaluation that changes entries: `pseudonymisieren` rewrites them in place, before they are
// evaluated or written. Pure apart from the random key; failures of the system's cryptography
// throw core::NichtVerfuegbar.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "nimbo/ereignis/ereignis.h"

namespace nimbo::auswertung {

// The pseudonym of one value: `praefix` and the first 8 lower-case hex digits of HMAC-SHA-256
// keyed with `salz` over the lower-cased value; an empty value stays empty.
std::string pseudonym(std::string_view wert, std::string_view praefix, std::string_view salz);

// Replaces accounts and IP addresses in place: `wer` by "Konto-…", `ip` by "IP-…", and for the
// sign-in sources ("login", "entra") a non-empty `objekt` by "Konto-…". The same value gives
// the same pseudonym within one key whatever its letter case.
void pseudonymisieren(std::vector<Ereignis>& ereignisse, std::string_view salz);

// 16 bytes from the system's secure random source, new for every call; a run takes one so that
// its pseudonyms are stable within it and differ from every other run's. Throws
// core::NichtVerfuegbar when the source cannot deliver.
std::string neues_salz();

}  // namespace nimbo::auswertung
