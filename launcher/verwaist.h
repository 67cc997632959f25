// verwaist — the parent's removal of the extraction folders that earlier runs left in the
// temporary folder because they were ended without their clean-up (killed, or terminated by
// another process). A folder goes only when its name is one the launcher makes, it is a folder
// of this user that no one else may write (never a link), and no process of its run can still
// be alive: its parent is gone, or that id now belongs to a process started after the folder
// was made, and no child of the run lives on without its parent. Every other entry stays
// untouched, a live run's folder above all, and so does every folder of this process's id, its
// own extraction folder with it.
// The whole pile goes while the parent waits for its child anyway: the sweep runs after the
// child has been started, removes one folder in any case and stops before the next once the
// child has ended, so the child's exit code reaches the caller at most one folder's removal
// later (with a child that is gone at once: the checks up to the first folder and its removal).
// Before its own extraction a start removes only when the temporary folder's disk is short of
// the space the payload needs, and then for a few milliseconds. Nothing here prints, stops the
// run or reports a failure. Main thread of the parent only.
#ifndef TARVIK_LAUNCHER_VERWAIST_H
#define TARVIK_LAUNCHER_VERWAIST_H

#include <cstdint>

namespace launcher {

// No time limit for a pass: it goes on until every folder is done or `weiter` says stop.
inline constexpr int64_t OHNE_FRIST = INT64_MAX;

// How long a start short of space may spend removing before its own extraction, in 100-ns units;
// the first folder goes whatever it takes. A disk that the pile has filled makes every
// extraction fail, and a run whose extraction failed never reaches the sweep beside its child,
// so only a start that frees some space itself gets out of that; the rest goes beside the child
// of the first run that has room again.
inline constexpr int64_t ENTFERNEN_FRIST = 10 * 10000LL;

// Space a start wants free beside the attached payload's length: the payload unpacks to a few
// times its compressed size (modules and libraries, zstd at a high level).
inline constexpr uint64_t PLATZ_FAKTOR = 8;

// Removes the left-over folders beside `eigener_ordner`, this run's extraction folder (an
// absolute path, made or not yet made). The first one goes in any case; after it, for at most
// `frist` and while `weiter(kontext)`, asked before each further folder is removed, answers
// true (nullptr: always).
void verwaiste_entfernen(const char* eigener_ordner, int64_t frist, bool (*weiter)(void* kontext) = nullptr,
                         void* kontext = nullptr);

// Before the run's own extraction: removes for ENTFERNEN_FRIST, but only when the disk of the
// temporary folder has less than `noetig` bytes free for this user (a disk whose free space
// cannot be read counts as having enough).
void verwaiste_entfernen_bei_platzmangel(const char* eigener_ordner, uint64_t noetig);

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
