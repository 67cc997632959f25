// Runs the built `nimbo` deliverable as a user would: a process of its own with its exit code,
// standard output and standard error captured separately, standard input empty, and a private
// temporary folder for the files a test reads back. Optionally on a terminal, for the output
// that only a person watching sees.
#pragma once
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "testhilfe/testhilfe.h"

namespace nimbo::testlauf {

struct Lauf {
    int code = -1;   // -1 when a signal ended the program
    std::string aus;
    std::string fehler;
};

inline std::string lesen(const std::filesystem::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
}

using testhilfe::quelltext;
using Ordner = testhilfe::TempOrdner;

// The environment of a run: the test's own without the token variables (so that no token of
// the machine leaks into a test) and the launcher's, plus `umgebung`.
inline std::vector<std::string> umgebung_fuer(const std::map<std::string, std::string>& umgebung) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string eintrag = *e;
        std::string name = eintrag.substr(0, eintrag.find('='));
        if (name.rfind("TARVIK_", 0) == 0 || name.rfind("ORVANE_", 0) == 0 || umgebung.count(name)) continue;
        env.push_back(eintrag);
    }
    for (const auto& [name, wert] : umgebung) env.push_back(name + "=" + wert);
    return env;
}

inline int code_von(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// `argumente` without the program, in the environment umgebung_fuer describes.
inline Lauf starten(const Ordner& /*ordner*/, const std::vector<std::string>& argumente,
                    const std::map<std::string, std::string>& umgebung = {}, const std::string& arbeitsordner = "") {
    testhilfe::Lauf::Optionen o;
    o.programm = NIMBO_LIEFERUNG;
    o.argumente = {NIMBO_LIEFERUNG};
    o.argumente.insert(o.argumente.end(), argumente.begin(), argumente.end());
    o.umgebung = umgebung;
    o.ohne_praefixe = {"TARVIK_", "ORVANE_"};
    o.arbeitsordner = arbeitsordner;
    const testhilfe::Ergebnis e = testhilfe::Lauf(o).ende();
    return {e.code(), e.aus, e.fehler};
}

[[noreturn]] inline void ausfuehren_im_kind(const std::vector<std::string>& argumente, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const std::string& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// The same with standard error (and input) on a terminal; standard output still goes to a file.
// `fehler` holds everything the terminal received.
inline Lauf am_terminal(const Ordner& ordner, const std::vector<std::string>& argumente,
                        const std::map<std::string, std::string>& umgebung = {}) {
    std::vector<std::string> alle = {NIMBO_LIEFERUNG};
    alle.insert(alle.end(), argumente.begin(), argumente.end());
    const std::filesystem::path aus = ordner / ".aus";
    const std::vector<std::string> env = umgebung_fuer(umgebung);
    int haupt = -1;
    pid_t pid = ::forkpty(&haupt, nullptr, nullptr, nullptr);
    if (pid == 0) {
        FILE* a = std::fopen(aus.c_str(), "wb");
        if (!a) ::_exit(125);
        ::dup2(::fileno(a), 1);
        ausfuehren_im_kind(alle, env);
    }
    std::string terminal;
    char puffer[4096];
    for (;;) {
        ssize_t n = ::read(haupt, puffer, sizeof puffer);
        if (n <= 0) break;   // EIO once the child closed its side
        terminal.append(puffer, static_cast<std::size_t>(n));
    }
    ::close(haupt);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Lauf l{code_von(status), lesen(aus), terminal};
    std::filesystem::remove(aus);
    return l;
}

// Every line of a text, without its line break.
inline std::vector<std::string> zeilen(const std::string& text) {
    std::vector<std::string> z;
    std::size_t anfang = 0;
    while (anfang < text.size()) {
        std::size_t ende = text.find('\n', anfang);
        if (ende == std::string::npos) ende = text.size();
        z.push_back(text.substr(anfang, ende - anfang));
        anfang = ende + 1;
    }
    return z;
}

// Days from the end of the sample data (2026-10-17) to today, plus `dazu`: a look-back that
// reaches the sample period whatever day the test runs on.
inline long tage_bis_beispiel(long dazu) {
    using namespace std::chrono;
    const sys_days ende = year{2026} / 10 / 17;
    const sys_days heute = floor<days>(system_clock::now());
    return (heute - ende).count() + dazu;
}

}  // namespace nimbo::testlauf
