// verwaist — the parent's removal, at its start, of the extraction folders that earlier runs
// left in the temporary folder because they were ended without their clean-up (killed, or
// terminated by another process). A folder goes only when its name is one the launcher makes,
// it is a folder of this user that no one else may write (never a link), and no process of its
// run can still be alive: its parent is gone, or that id now belongs to a process started after
// the folder was made, and no child of the run lives on without its parent. Every other entry
// stays untouched, a live run's folder above all, and so does every folder of this process's
// id. One start removes folders for about 50 ms (at least one folder); what is left then goes at
// the next starts. Nothing here prints, stops the run or reports a failure. Main thread of the
// parent only.
#ifndef TARVIK_LAUNCHER_VERWAIST_H
#define TARVIK_LAUNCHER_VERWAIST_H

#include <cstdint>

namespace launcher {

// How long a start may spend removing, in 100-ns units; the first folder goes whatever it takes.
// A pile that killed runs have left over months (a folder of 17 files costs about half a
// millisecond on Linux, tens of milliseconds under wine) is then cleared over a few starts,
// instead of holding up the one tool a user wants to run now.
inline constexpr int64_t ENTFERNEN_FRIST = 50 * 10000LL;

// Removes the left-over folders beside `eigener_ordner`, this run's extraction folder (an
// absolute path, made or not yet made), for at most `frist` once the first one is gone.
void verwaiste_entfernen(const char* eigener_ordner, int64_t frist = ENTFERNEN_FRIST);

// Slack when a process's start is compared with a folder's making, in 100-ns units: the folder's
// time follows the file system's coarse clock, a process's start on Linux is kept to the clock
// tick and turned into wall-clock time through the clocks as they read now.
inline constexpr int64_t ZEIT_SPIELRAUM = 2 * 10000000LL;

// Whether the process with the folder's parent id, started at `beginn` (as
// plattform::prozess_beginn answers: 0 gone, -1 unknown), may be the parent that made the folder
// at `angelegt`. A parent starts before it makes its folder; a process that got the id of an
// ended parent starts after that one's end, and so after the folder was made.
bool eltern_moeglich(int64_t beginn, int64_t angelegt);
// Whether a live process that names the folder's parent as its own, started at `beginn`, may be
// a child of that run: a run starts its child after making the folder, so one started before
// it is the child of an earlier process with the same id.
bool nachfahre_moeglich(int64_t beginn, int64_t angelegt);

}  // namespace launcher

#endif
