// betriebssystem on POSIX systems: posix_spawn with the program found by programm_suchen(),
// poll on the pipes, process groups for the tree, flock, mkdtemp, madvise.
#include "core/betriebssystem.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// The environment of this process: the Kind constructor filters a copy of it or hands it to the
// child as it stands.
extern char** environ;

namespace core::betriebssystem {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void systemfehler(int nummer, const std::string& was) {
    throw std::system_error(nummer, std::generic_category(), was);
}

// The -1 marks the stream as closed for lesen(), makes poll pass over it and turns a second call
// into a no-op.
void schliessen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// Linux keeps this link to the running program's file; when it cannot be read, the path is empty
// and `fehler` is set.
fs::path eigenes_programm(std::error_code& fehler) { return fs::read_symlink("/proc/self/exe", fehler); }

std::optional<fs::path> programm_suchen(std::string_view programm) {
    if (programm.empty()) return std::nullopt;
    if (programm.find('/') != std::string_view::npos) return fs::path(programm);
    const char* pfad = std::getenv("PATH");
    if (!pfad) return std::nullopt;
    std::string_view rest = pfad;
    // Takes one entry per round: "/usr/bin::/bin" gives "/usr/bin", an empty entry that is passed
    // over, then "/bin". At the last entry `ende` is npos, so substr takes the whole rest.
    for (;;) {
        const std::size_t ende = rest.find(':');
        const std::string_view ordner = rest.substr(0, ende);
        if (!ordner.empty()) {
            const std::string kandidat = std::string(ordner) + "/" + std::string(programm);
            struct stat st;
            // The check for a regular file is needed besides access(), which also grants X_OK for
            // a folder that may be entered. stat follows links, so a link to a program counts.
            if (::stat(kandidat.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(kandidat.c_str(), X_OK) == 0)
                return fs::path(kandidat);
        }
        if (ende == std::string_view::npos) break;
        rest.remove_prefix(ende + 1);
    }
    return std::nullopt;
}

// `status` means something only once `beendet` is set. The system reports a child's end to waitpid
// once, so beendet(), warten(), abwarten() and baum_beenden() share this record of it.
struct Kind::Zustand {
    pid_t pid = -1;
    int aus = -1, fehler = -1;
    bool gruppe = false;
    bool beendet = false;
    int status = 0;
    ~Zustand() {
        schliessen(aus);
        schliessen(fehler);
    }
};

// When the constructor throws, ~Kind does not run, but the member z_ is still destroyed and closes
// the read ends it has taken over by then.
Kind::Kind(const KindOptionen& o) : z_(std::make_unique<Zustand>()) {
    // With neither a program nor arguments the name is empty, which programm_suchen() answers with
    // none, so the start fails with ENOENT below.
    const std::string name = !o.programm.empty() || o.argumente.empty() ? o.programm : o.argumente.front();
    const std::optional<fs::path> datei = programm_suchen(name);
    if (!datei) systemfehler(ENOENT, name + " nicht startbar");

    int aus[2], fehler[2];
    // Close-on-exec keeps the pipe ends out of every program started meanwhile on other threads; a
    // stray copy of a write end would keep lesen() from seeing the end of the stream.
    if (::pipe2(aus, O_CLOEXEC) != 0) systemfehler(errno, "pipe");
    if (::pipe2(fehler, O_CLOEXEC) != 0) {
        // Kept because the two close calls may overwrite errno.
        const int nummer = errno;
        ::close(aus[0]);
        ::close(aus[1]);
        systemfehler(nummer, "pipe");
    }
    // From here Zustand owns the read ends; the write ends stay with this function, which closes
    // them after the start.
    z_->aus = aus[0];
    z_->fehler = fehler[0];

    std::vector<std::string> umgebung;
    const bool eigene_umgebung = !o.ohne_praefixe.empty() || !o.umgebung.empty();
    if (eigene_umgebung) {
        // A map, so that a variable set by the options replaces the inherited one instead of
        // standing beside it. With the prefix "AB_", "AB_X=1" is dropped and "ABC=1" stays.
        std::map<std::string, std::string> werte;
        for (char** e = environ; *e; ++e) {
            const std::string_view eintrag = *e;
            const std::size_t gleich = eintrag.find('=');
            if (gleich == std::string_view::npos) continue;
            const std::string_view name_teil = eintrag.substr(0, gleich);
            bool weg = false;
            for (const std::string& praefix : o.ohne_praefixe) weg = weg || name_teil.starts_with(praefix);
            if (!weg) werte[std::string(name_teil)] = std::string(eintrag.substr(gleich + 1));
        }
        // Set after the filter, so a variable given here arrives even if its name starts with one
        // of the removed prefixes.
        for (const auto& [k, v] : o.umgebung) werte[k] = v;
        for (const auto& [k, v] : werte) umgebung.push_back(k + "=" + v);
    }
    std::vector<char*> env, argv;
    // The pointers are taken only now that `umgebung` is complete: a later push_back could move
    // the strings and leave them dangling. Both vectors must also outlive the posix_spawn call.
    for (std::string& t : umgebung) env.push_back(t.data());
    env.push_back(nullptr);
    // A copy, because argv wants writable char pointers and the options are const.
    std::vector<std::string> argumente = o.argumente;
    for (std::string& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawnattr_t attribute;
    posix_spawnattr_init(&attribute);
    if (!o.terminal.empty()) {
        // The new session's leader opens the terminal first, which makes it the controlling one.
        posix_spawn_file_actions_addopen(&aktionen, 0, o.terminal.c_str(), O_RDWR, 0);
        posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSID);
        // A session leader also leads a new process group, so baum_beenden() can signal the group
        // here even when `baum` is not set.
        z_->gruppe = true;
    } else {
        posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
        if (o.baum || o.eigene_gruppe) {
            // Group 0 means a new group whose number is the child's own pid; baum_beenden() relies
            // on that when it signals -pid.
            posix_spawnattr_setpgroup(&attribute, 0);
            posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETPGROUP);
            z_->gruppe = true;
        }
    }
    // The copies on 1 and 2 do not inherit close-on-exec, so they alone of the pipe ends survive
    // into the program.
    posix_spawn_file_actions_adddup2(&aktionen, aus[1], 1);
    posix_spawn_file_actions_adddup2(&aktionen, fehler[1], 2);
    // The actions run in the order they were added and before the program is loaded: a relative
    // terminal path is resolved in the old folder, a relative program path in the new one.
    if (!o.arbeitsordner.empty()) posix_spawn_file_actions_addchdir_np(&aktionen, o.arbeitsordner.c_str());
    const int rc = ::posix_spawn(&z_->pid, datei->c_str(), &aktionen, &attribute, argv.data(),
                                 eigene_umgebung ? env.data() : environ);
    // The parent's write ends are closed next, whether the start worked or not. While one stayed
    // open here, reading would never reach the end of the stream.
    posix_spawn_file_actions_destroy(&aktionen);
    posix_spawnattr_destroy(&attribute);
    ::close(aus[1]);
    ::close(fehler[1]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        z_->pid = -1;
        systemfehler(rc, name + " nicht startbar");
    }
}

Kind::~Kind() = default;

long Kind::id() const { return z_->pid; }

Kind::Gelesen Kind::lesen(int millisekunden, std::string& aus, std::string& fehler) {
    if (z_->aus < 0 && z_->fehler < 0) return Gelesen::zu;
    // poll ignores a negative descriptor and reports no events for it, so a stream already closed
    // needs no case of its own.
    pollfd felder[2] = {{z_->aus, POLLIN, 0}, {z_->fehler, POLLIN, 0}};
    const int n = ::poll(felder, 2, std::max(millisekunden, 0));
    if (n < 0) {
        // A signal counts as time passed without output; the caller works out its remaining time
        // anew, as ausfuehren() does each round.
        if (errno == EINTR) return Gelesen::nichts;
        systemfehler(errno, "poll");
    }
    if (n == 0) return Gelesen::nichts;
    int* fds[2] = {&z_->aus, &z_->fehler};
    std::string* ziele[2] = {&aus, &fehler};
    for (int i = 0; i < 2; ++i) {
        // A hang-up is read as well: output may still wait in the pipe, and only a read of 0 shows
        // that it is drained.
        if (*fds[i] < 0 || !(felder[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char puffer[65536];
        // One read per stream and call, at most 64 KiB. What is left makes the next poll return at
        // once, and neither stream can starve the other.
        const ssize_t gelesen = ::read(*fds[i], puffer, sizeof puffer);
        if (gelesen > 0)
            ziele[i]->append(puffer, static_cast<std::size_t>(gelesen));
        else if (gelesen == 0 || errno != EINTR)
            schliessen(*fds[i]);
    }
    // Reached also when a stream only closed and nothing was appended, so `daten` does not promise
    // new text.
    return z_->aus < 0 && z_->fehler < 0 ? Gelesen::zu : Gelesen::daten;
}

bool Kind::beendet() {
    if (z_->beendet || z_->pid < 0) return z_->beendet;
    // With WNOHANG the result is 0 while the child runs, which leaves `beendet` false.
    const pid_t r = ::waitpid(z_->pid, &z_->status, WNOHANG);
    if (r == z_->pid) {
        z_->beendet = true;
    } else if (r < 0 && errno != EINTR) {
        systemfehler(errno, "waitpid");
    }
    return z_->beendet;
}

bool Kind::warten(int millisekunden) {
    // waitpid has no time limit of its own: the child is looked at every few milliseconds.
    const auto frist = std::chrono::steady_clock::now() + std::chrono::milliseconds(millisekunden);
    // The pause doubles from 0.1 ms to 0.2, 0.4 and so on up to 20 ms: a short-lived child is
    // noticed quickly, a long one costs little. The last pause is cut to the time left, and a
    // limit of 0 still checks once.
    auto pause = std::chrono::microseconds(100);
    while (!beendet()) {
        const auto jetzt = std::chrono::steady_clock::now();
        if (jetzt >= frist) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, frist - jetzt));
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    return true;
}

KindEnde Kind::abwarten() {
    // Skipped when beendet() has already collected the child; another waitpid for it would fail
    // with ECHILD.
    while (!z_->beendet) {
        if (::waitpid(z_->pid, &z_->status, 0) == z_->pid) {
            z_->beendet = true;
        } else if (errno != EINTR) {
            systemfehler(errno, "waitpid");
        }
    }
    const int s = z_->status;
    // A child ended by SIGKILL gives {137, 9}, one that exits with 3 gives {3, 0}.
    if (WIFSIGNALED(s)) return {128 + WTERMSIG(s), WTERMSIG(s)};
    return {WIFEXITED(s) ? WEXITSTATUS(s) : 128, 0};
}

void Kind::baum_beenden() {
    if (z_->pid < 0) return;
    // The group is signalled even when the child itself has ended, since processes it started may
    // still be in it.
    if (z_->gruppe) ::kill(-z_->pid, SIGKILL);
    // Once collected, the pid no longer belongs to this child and must not be signalled or waited
    // for.
    if (z_->beendet) return;
    ::kill(z_->pid, SIGKILL);
    int status;
    while (::waitpid(z_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    z_->status = status;
    z_->beendet = true;
}

fs::path privater_ordner(std::string_view praefix, const std::string& fehlertext) {
    // mkdtemp writes the random characters over the six X in place, so the string must be writable
    // and afterwards holds the folder's real name.
    std::string muster = (fs::temp_directory_path() / std::string(praefix)).string() + "XXXXXX";
    if (!::mkdtemp(muster.data())) systemfehler(errno, fehlertext);
    return muster;
}

bool ist_verknuepfung(const fs::path& pfad) {
    std::error_code ec;
    return fs::symlink_status(pfad, ec).type() == fs::file_type::symlink;
}

std::optional<fs::path> voller_pfad(const fs::path& pfad, std::string& grund) {
    std::error_code ec;
    fs::path p = fs::absolute(pfad.empty() ? fs::path(".") : pfad, ec);
    if (ec) {
        grund = ec.message();
        return std::nullopt;
    }
    p = p.lexically_normal();
    // "/a/b/" has an empty file name, and its parent path is "/a/b". "/" has no relative part and
    // is left alone.
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

bool gleich_geschrieben(const fs::path& a, const fs::path& b) { return a == b; }

// std::filesystem reports a missing file as a failure too; here nothing there is an answer.
fs::file_type pfad_art(const fs::path& pfad, std::error_code& fehler) {
    const fs::file_type art = fs::status(pfad, fehler).type();
    if (art == fs::file_type::not_found) fehler.clear();
    return art;
}

fs::file_type eintrag_art(const fs::path& pfad, std::error_code& fehler) {
    const fs::file_type art = fs::symlink_status(pfad, fehler).type();
    if (art == fs::file_type::not_found) fehler.clear();
    return art;
}

void ordner_anlegen(const fs::path& ordner, std::error_code& fehler) { fs::create_directories(ordner, fehler); }

void datei_ersetzen(const fs::path& von, const fs::path& nach, std::error_code& fehler) { fs::rename(von, nach, fehler); }

std::size_t namen_einheiten(std::size_t bytes) { return bytes; }

std::optional<std::string> umgebungswert(const std::string& name) {
    const char* wert = std::getenv(name.c_str());
    if (!wert) return std::nullopt;
    return std::string(wert);
}

void umgebung_entfernen(const char* name) { ::unsetenv(name); }

std::tm ortszeit(std::time_t sekunden) {
    std::tm lokal{};
    localtime_r(&sekunden, &lokal);
    return lokal;
}

void konsole_einrichten() {}

bool standardstrom_schreiben(bool fehlerstrom, std::string_view text) {
    const int fd = fehlerstrom ? STDERR_FILENO : STDOUT_FILENO;
    // write may take only part of the text, for instance on a pipe, so the rest is offered again.
    // An empty text succeeds without a call.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Sperrdatei::~Sperrdatei() {
    if (griff_ >= 0) ::close(static_cast<int>(griff_));   // closing releases the lock
}

Sperrdatei::Stand Sperrdatei::nehmen(const fs::path& pfad, std::string& grund) {
    // O_NOFOLLOW makes a link at the end of the path fail, which is reported as `nicht_offen`.
    // O_CLOEXEC matters for the lock: a child that inherited the open file would keep it held
    // after this object is gone.
    const int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        grund = std::generic_category().message(errno);
        return Stand::nicht_offen;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int nummer = errno;
        ::close(fd);
        // Someone else holding the lock is an ordinary answer, so `grund` stays untouched.
        if (nummer == EWOULDBLOCK) return Stand::belegt;
        grund = std::generic_category().message(nummer);
        return Stand::nicht_sperrbar;
    }
    griff_ = fd;
    return Stand::gehalten;
}

std::optional<fs::path> heimatordner() {
    // An empty HOME is treated like an unset one.
    if (const char* heim = std::getenv("HOME"); heim && *heim) return fs::path(heim);
    if (const passwd* eintrag = ::getpwuid(::getuid()); eintrag && eintrag->pw_dir) return fs::path(eintrag->pw_dir);
    return std::nullopt;
}

std::FILE* datei_oeffnen(const fs::path& pfad, const char* modus) { return std::fopen(pfad.c_str(), modus); }

int lesedatei_oeffnen(const fs::path& pfad) { return ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC); }

long long datei_lesen(int datei, char* puffer, std::size_t groesse) { return ::read(datei, puffer, groesse); }

void datei_schliessen(int datei) { ::close(datei); }

struct OhneSigpipe::Zustand {
    sigset_t pipe, alt;
    bool schon_offen = false;
};

// OpenSSL writes to the socket with write(), so a peer that closes the connection mid-handshake
// raises SIGPIPE; blocked, it stays pending instead and the write fails with EPIPE.
OhneSigpipe::OhneSigpipe() : z_(std::make_unique<Zustand>()) {
    sigemptyset(&z_->pipe);
    sigaddset(&z_->pipe, SIGPIPE);
    sigset_t offen;
    sigpending(&offen);
    // Must be asked before the destructor takes signals back: a SIGPIPE already pending belongs to
    // someone else and has to survive this object.
    z_->schon_offen = sigismember(&offen, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &z_->pipe, &z_->alt);
}

OhneSigpipe::~OhneSigpipe() {
    if (!z_->schon_offen) {
        timespec null{0, 0};
        // The signal is taken back while still blocked; restoring the mask first would deliver it
        // and end the program. The zero time limit makes the call return at once when nothing is
        // pending.
        while (sigtimedwait(&z_->pipe, nullptr, &null) == SIGPIPE) {
        }
    }
    // Restores the saved mask rather than unblocking SIGPIPE, so an outer OhneSigpipe on the same
    // thread keeps its block.
    pthread_sigmask(SIG_SETMASK, &z_->alt, nullptr);
}

bool sockel_lesbar(std::uintptr_t sockel) {
    pollfd f{static_cast<int>(sockel), POLLIN, 0};
    int bereit;
    do {
        bereit = ::poll(&f, 1, 0);
    } while (bereit < 0 && errno == EINTR);
    // An error of poll is negative and so counts as readable, as does a hang-up; only a clear 0
    // means nothing is there.
    return bereit != 0;
}

bool kann_vorbelegen() {
#ifdef MADV_POPULATE_WRITE
    // Decided by the headers at build time; the running kernel may still refuse the advice, which
    // seiten_vorbelegen() ignores.
    return true;
#else
    return false;
#endif
}

void seiten_vorbelegen(void* von, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    (void)::madvise(von, bytes, MADV_POPULATE_WRITE);
#else
    (void)von, (void)bytes;
#endif
}

void grosse_seiten(void* von, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t GROSS = std::uintptr_t{2} << 20;
    // The start is rounded up and the end down to 2 MiB, so only whole large pages inside the
    // range are named. From 3 MiB with a length of 4 MiB, the range 4 to 6 MiB remains; with a
    // length of 2 MiB both ends meet at 4 and nothing is asked.
    const std::uintptr_t anfang = (reinterpret_cast<std::uintptr_t>(von) + GROSS - 1) & ~(GROSS - 1);
    const std::uintptr_t ende = (reinterpret_cast<std::uintptr_t>(von) + bytes) & ~(GROSS - 1);
    if (anfang < ende) (void)::madvise(reinterpret_cast<void*>(anfang), ende - anfang, MADV_HUGEPAGE);
#else
    (void)von, (void)bytes;
#endif
}

// Every thread allocates in a memory arena of its own, which glibc extends a page at a time, and
// each step changes the process's memory map under its exclusive lock: with several threads
// allocating at once, these steps wait for each other and for every page fault of the others.
// An arena extended once in large steps keeps that reach after the blocks are given back (their
// pages go back to the system), so later allocations only fault their pages in. Blocks stay
// below the size that malloc maps on its own, so they come from the arena; each holds the
// address of the one before, so the head start itself needs no memory of its own and cannot fail.
void zuteiler_vorbereiten(std::size_t bytes) noexcept {
#ifdef __GLIBC__
    constexpr std::size_t BLOCK = std::size_t{64} << 10;
    void* letzter = nullptr;
    // Rounds down: 200 KiB gives three blocks, less than 64 KiB none.
    for (std::size_t i = 0; i < bytes / BLOCK; ++i) {
        void* block = std::malloc(BLOCK);
        if (!block) break;   // only a head start: without it the arena grows as it always does
        // The blocks form a chain through their first bytes, ending in the null pointer the first
        // one stores. All must be held at once, or malloc would hand out the same block again and
        // the arena would not grow.
        std::memcpy(block, &letzter, sizeof letzter);
        letzter = block;
    }
    while (letzter) {
        void* davor;
        // The link has to be read before the block holding it is freed.
        std::memcpy(&davor, letzter, sizeof davor);
        std::free(letzter);
        letzter = davor;
    }
#else
    (void)bytes;
#endif
}

}  // namespace core::betriebssystem
