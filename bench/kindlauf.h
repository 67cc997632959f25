// kindlauf — one measured function run in child processes of its own, for the benchmarks: the
// best wall time of the runs and the largest peak resident memory (the child's own and that of
// the processes it waited for), so that one measurement's memory never counts towards another.
// POSIX only (fork, wait4, sched_setaffinity); a failed run is reported on standard error and
// gives an empty Messung.
#pragma once
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace bench {

struct Messung {
    double sekunden = -1;
    double spitze = -1;   // bytes
};

// What the child runs under: TARVIK_THREADS when set, and only cores 0 and 1 with `zwei_kerne`
// (as `taskset -c 0,1` binds a program).
struct Umgebung {
    const char* threads = nullptr;
    bool zwei_kerne = false;
};

inline Messung im_kind(const std::function<int()>& f, Umgebung u, int laeufe) {
    Messung beste;
    for (int i = 0; i < laeufe; ++i) {
        std::cout << std::flush;
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (u.threads) ::setenv("TARVIK_THREADS", u.threads, 1);
            if (u.zwei_kerne) {
                cpu_set_t kerne;
                CPU_ZERO(&kerne);
                CPU_SET(0, &kerne);
                CPU_SET(1, &kerne);
                if (sched_setaffinity(0, sizeof kerne, &kerne) != 0) _exit(4);
            }
            _exit(f());
        }
        int status = 0;
        rusage nutzung{};
        wait4(pid, &status, 0, &nutzung);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::cerr << "Lauf fehlgeschlagen (Status " << status << ")\n";
            return {};
        }
        if (beste.sekunden < 0 || s < beste.sekunden) beste.sekunden = s;
        beste.spitze = std::max(beste.spitze, static_cast<double>(nutzung.ru_maxrss) * 1024.0);
    }
    return beste;
}

}  // namespace bench
