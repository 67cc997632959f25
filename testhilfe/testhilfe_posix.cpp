// testhilfe on POSIX systems: temporary folders with mkdtemp, programs started with posix_spawn.
#include "testhilfe/testhilfe.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testhilfe {

namespace fs = std::filesystem;

TempOrdner::TempOrdner(std::string_view name) {
    std::string muster = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(muster.data()) == nullptr)
        throw std::runtime_error("mkdtemp " + muster + ": " + std::strerror(errno));
    pfad_ = muster;
}

bool Ergebnis::beendet_mit(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool Ergebnis::getoetet_durch(int signal_nr) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal_nr; }

int Ergebnis::code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

Lauf::Lauf(const Optionen& o) {
    int aus[2], err[2];
    if (::pipe2(aus, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(aus[0]);
        ::close(aus[1]);
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    std::map<std::string, std::string> umg;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        size_t gl = s.find('=');
        bool weg = gl == std::string::npos;
        for (const auto& praefix : o.ohne_praefixe) weg = weg || s.rfind(praefix, 0) == 0;
        if (!weg) umg[s.substr(0, gl)] = s.substr(gl + 1);
    }
    for (const auto& [k, v] : o.umgebung) umg[k] = v;
    std::vector<std::string> texte;
    for (const auto& [k, v] : umg) texte.push_back(k + "=" + v);
    std::vector<char*> env, argv;
    for (auto& t : texte) env.push_back(t.data());
    env.push_back(nullptr);
    std::vector<std::string> args = o.argumente;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, aus[1], 1);
    posix_spawn_file_actions_adddup2(&aktionen, err[1], 2);
    if (!o.arbeitsordner.empty()) posix_spawn_file_actions_addchdir_np(&aktionen, o.arbeitsordner.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (!o.terminal.empty()) {
        // The new session's leader opens the terminal first, which makes it the controlling one.
        posix_spawn_file_actions_addopen(&aktionen, 0, o.terminal.c_str(), O_RDWR, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    } else {
        posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
        if (o.eigene_gruppe) {
            posix_spawnattr_setpgroup(&attr, 0);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        }
    }
    beginn_ = std::chrono::steady_clock::now();
    int e = posix_spawnp(&pid_, o.programm.c_str(), &aktionen, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&aktionen);
    posix_spawnattr_destroy(&attr);
    ::close(aus[1]);
    ::close(err[1]);
    aus_ = aus[0];
    fehler_ = err[0];
    if (e != 0) throw std::runtime_error("posix_spawn " + o.programm + ": " + std::string(std::strerror(e)));
}

Lauf::~Lauf() {
    if (aus_ >= 0) ::close(aus_);
    if (fehler_ >= 0) ::close(fehler_);
}

Ergebnis Lauf::ende() {
    while (lesen()) {
    }
    ::waitpid(pid_, &ergebnis_.status, 0);
    ergebnis_.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn_).count();
    return ergebnis_;
}

bool Lauf::lesen() {
    if (aus_ < 0 && fehler_ < 0) return false;
    pollfd p[2] = {{aus_, POLLIN, 0}, {fehler_, POLLIN, 0}};
    if (::poll(p, 2, 20000) <= 0) return false;
    char puffer[65536];
    int* fds[2] = {&aus_, &fehler_};
    std::string* ziele[2] = {&ergebnis_.aus, &ergebnis_.fehler};
    for (int i = 0; i < 2; ++i) {
        if (*fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(*fds[i], puffer, sizeof puffer);
        if (n > 0) {
            ziele[i]->append(puffer, static_cast<size_t>(n));
        } else {
            ::close(*fds[i]);
            *fds[i] = -1;
        }
    }
    return true;
}

Ergebnis befehl(const std::string& zeile) { return ausfuehren("/bin/sh", {"-c", zeile}); }

}  // namespace testhilfe
