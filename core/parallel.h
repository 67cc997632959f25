// parallel — the one way the tools use threads: work split into numbered blocks, parts made on
// workers and handed on in order, a task beside the caller, and threads that stay for many
// stages with groups of tasks. Every primitive gives the same
// result and the same error for any number of threads; only who does the work differs. Threads
// are joined before the call (or the Werkstatt) ends, on every way out, so no work outlives the
// data it reads. How many threads a run may use comes from core/threadzahl.h.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace core {

// Threads at most for work that mostly waits on memory: nimbo's archive reading, its evaluation
// and its event table over hundreds of thousands of entries, each entry touched once. Such work
// shares the memory bandwidth of the machine, and each further thread adds its arena and its
// start; a user's TARVIK_THREADS still decides above it.
inline constexpr std::size_t SPEICHERARBEIT_FAEDEN_HOECHSTENS = 8;

// Entries (events, rows) a thread must have before a further one pays: starting and joining a
// thread and joining its part of the result cost about what a few tens of thousands of entries
// cost to handle.
inline constexpr std::size_t EINTRAEGE_JE_FADEN = 40000;

// Threads for memory-bound work over `eintraege` entries: one per EINTRAEGE_JE_FADEN, at least
// one, at most thread_zahl(SPEICHERARBEIT_FAEDEN_HOECHSTENS).
std::size_t faeden_fuer_eintraege(std::size_t eintraege);

// Calls `arbeit(block, arbeiter)` once for every block number, on up to `threads` threads, the
// calling thread among them (one thread: the calling thread alone), and returns when all are
// done. `arbeiter` (0 … threads - 1) names the thread, so each can keep state of its own; which
// thread takes which block is not fixed, so callers keep their results by block number. An
// exception escaping `arbeit` ends the process: work that may fail uses bloecke_ausfuehren.
void bloecke_verteilen(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t, std::size_t)>& arbeit);

// bloecke_verteilen for work that may fail: every block runs, and when all have ended the
// failure of the lowest-numbered failing block is rethrown, so the error a run reports does not
// depend on which thread was quicker.
void bloecke_ausfuehren(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t)>& arbeit);

// The same for a list of tasks, the first failing one in the list deciding.
void aufgaben_ausfuehren(const std::vector<std::function<void()>>& aufgaben, std::size_t threads);

// Parts 0 … teile - 1 of a text, made on `erzeuger` worker threads and handed on in order on the
// calling thread: `machen(teil, text)` makes part `teil` into `text` (handed in empty, with the
// memory of an earlier part), `abgeben(teil, text)` takes it. A part is made at most `fenster`
// parts ahead of the last one handed on, so the text in flight is that of a window however long
// the whole is, and its buffers are reused. With no worker (or one part) the calling thread makes
// each part just before handing it on. A failure of `machen` is raised when its part's turn
// comes, after the parts before it went on; a failure of `abgeben` stops the workers. Either way
// the workers are joined before the call returns.
void geordnet_erzeugen(std::size_t teile, std::size_t erzeuger, std::size_t fenster,
                       const std::function<void(std::size_t, std::string&)>& machen,
                       const std::function<void(std::size_t, std::string&)>& abgeben);

// A task beside the caller: on a thread of its own when `eigener_faden`, else run at once on the
// calling thread (its exception then leaves the constructor, as a plain call's would).
// warten() joins the thread and rethrows the task's exception, each time it is called. The
// destructor joins as well, for the caller that leaves by an exception of its own; a caller that
// ends normally calls warten(), so no failure of the task is lost.
class Nebenher {
public:
    explicit Nebenher(std::function<void()> aufgabe, bool eigener_faden = true);
    ~Nebenher();
    Nebenher(const Nebenher&) = delete;
    Nebenher& operator=(const Nebenher&) = delete;

    void warten();

private:
    std::exception_ptr _fehler;
    std::thread _faden;
};

// Threads that stay for a whole piece of work of many stages, so the stages overlap instead of
// each starting and joining threads of its own (nimbo's archive reading). Tasks run in the order
// they are given; each belongs to a Gruppe that counts its open tasks. The calling thread joins
// in while it waits for a group, so with no threads of their own (one thread in all) everything
// runs on the caller. Only the calling thread gives tasks and waits. A task's exception goes to
// its group (the first to end with one) and is thrown from warten. On destruction tasks not
// begun are dropped and running ones finished: everything a task uses must outlive the
// Werkstatt.
class Werkstatt {
public:
    struct Gruppe {
        std::size_t offen = 0;
        std::exception_ptr fehler;
    };

    // `faeden` threads in all, the caller among them. `beim_start` runs on each of the
    // Werkstatt's own threads before its first task; it must not throw.
    Werkstatt(std::size_t faeden, std::function<void()> beim_start);
    ~Werkstatt();
    Werkstatt(const Werkstatt&) = delete;
    Werkstatt& operator=(const Werkstatt&) = delete;

    void auftrag(Gruppe& gruppe, std::function<void()> arbeit);
    void warten(Gruppe& gruppe);

private:
    struct Auftrag {
        Gruppe* gruppe;
        std::function<void()> arbeit;
    };

    void eines(std::unique_lock<std::mutex>& sperre);
    void arbeiten();
    void anhalten();

    const std::function<void()> beim_start_;
    std::mutex mutex_;
    std::condition_variable neu_;
    std::condition_variable fertig_;
    std::deque<Auftrag> auftraege_;
    bool ende_ = false;
    std::vector<std::thread> faeden_;
};

}  // namespace core
