// inventar_leser — reads an inventory file in one pass, piece by piece, without holding the file
// or its document tree: the small tables become JSON values, every ticket and journal row a
// record (sla/inventar/inventar.h) as soon as the row is complete. It also notes what the structural check
// needs: whether the top level is an object, and per table of records whether it was present, a
// list and which row lacked members first. The check itself and its messages are the source's
// (sla/inventar/quelle.h).
// Numbers, texts and the UTF-8 and JSON rules are those of core/json: a file that core/json
// rejects is rejected with core/json's own message, worded from a single pass (core/json_zufuhr.h),
// so a pipe can be read, and a broken file takes no more memory than an intact one. A source
// that is no regular file (a pipe, a device) is read only up to its first fault, as it may never
// end: an invalid UTF-8 after a fault of its JSON then goes unnamed. Failures: core::DateiFehlt (missing file), core::DateiFehler (unreadable),
// core::WertFehler (bad UTF-8 or JSON).
// With one thread for the run (core/threadzahl.h) the file is parsed and its rows turned into
// records on the calling thread. With more, a regular file or a text in memory is scanned for the
// rows of the two tables, which are parsed in batches on the threads of a core::Werkstatt and
// added to the records in file order; every other part goes through the single pass on the
// calling thread. Whatever the scan is unsure of (a fault anywhere, a repeated table, a row that is no
// object) makes the reader read the text again in the single pass, which then decides, so the
// result and every message are those of one thread; a broken file therefore costs a second
// reading's time, never more memory. A pipe is read in the single pass with its records made by
// a task beside it (core::Nebenher). Every thread has ended when the reader returns or throws.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sla/inventar/inventar.h"

namespace sla {

// What the reader saw of the tickets or the journal table.
struct Tabellenstand {
    bool vorhanden = false;           // the key is there and its value is not null
    bool liste = true;                // a list or a single row object
    std::size_t zeilen = 0;
    // The first row that is no object, or that lacks required members (named in table order).
    std::optional<std::size_t> fehler_zeile;
    bool fehler_kein_objekt = false;
    std::vector<std::string> fehlend;
};

struct Gelesen {
    Inventar inventar;
    bool objekt = false;              // the top level is a JSON object
    Tabellenstand tickets;
    Tabellenstand journal;
};

Gelesen inventar_lesen(const std::filesystem::path& pfad);
// The same from a text in memory (`quelle` names it in error messages).
Gelesen inventar_lesen_text(std::string_view text, std::string_view quelle = "JSON");

// For tests and fuzzing harnesses only: the bytes of row text per batch of the parallel way
// (1 MiB unless set; 0 restores that). Not while a text is read.
void inventar_stapelgroesse_setzen(std::size_t bytes);

}  // namespace sla
