#include "core/konsole.h"

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/breit.h"
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace core {

namespace {

// The buffers the process's streams have before anyone replaces them; taken while the
// program starts (the module: while it is loaded), before a caller can give its own.
const std::ios_base::Init STROEME;
std::streambuf* const EIGENE_AUSGABE = std::cout.rdbuf();
std::streambuf* const EIGENE_FEHLER = std::cerr.rdbuf();

}  // namespace

#ifdef _WIN32
namespace {
UINT ALTE_SEITE = 0;
void seite_zurueck() { ::SetConsoleOutputCP(ALTE_SEITE); }

// An old console refuses a long text in one piece; the pieces end between two characters.
constexpr std::size_t KONSOLE_HOECHSTENS = 8192;

// The system's own answer to Ctrl+C, ExitProcess, first stops every other thread wherever it
// is and then runs the clean-up of the runtime and of every module; a thread stopped while it
// held a lock that clean-up needs (the C runtime's heap is one) leaves the exit waiting until
// the launcher ends the child after 5 seconds, and a run on many threads often has one. The
// run is abandoned either way, and its files only ever replace their targets once complete:
// the process ends at once, with the system's code for it, after what the clean-up would have
// done for the user (the lines printed so far, the console's code page).
BOOL WINAPI konsolenereignis(DWORD ereignis) {
    switch (ereignis) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        std::fflush(stdout);
        std::fflush(stderr);
        if (ALTE_SEITE != 0 && ALTE_SEITE != CP_UTF8) seite_zurueck();
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
        return TRUE;
    default:
        return FALSE;
    }
}
}  // namespace

void konsole_einrichten() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // Only a real console has a code page; output into a pipe or file is bytes already.
    if (ALTE_SEITE == 0) {
        ALTE_SEITE = ::GetConsoleOutputCP();
        if (ALTE_SEITE != 0 && ALTE_SEITE != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(seite_zurueck);
    }
    // Without the handler (the system refused it) Ctrl+C takes the system's way, as it always did.
    static const bool handler = ::SetConsoleCtrlHandler(konsolenereignis, TRUE) != 0;
    (void)handler;
}

bool systemausgabe(Strom strom, std::string_view text) {
    const HANDLE griff = ::GetStdHandle(strom == Strom::ausgabe ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (griff == nullptr || griff == INVALID_HANDLE_VALUE) return false;
    DWORD modus = 0;
    if (::GetConsoleMode(griff, &modus)) {
        const std::wstring breit_text = breit(text);
        std::wstring_view rest = breit_text;
        while (!rest.empty()) {
            std::size_t n = std::min(rest.size(), KONSOLE_HOECHSTENS);
            if (n < rest.size() && n > 1 && rest[n - 1] >= 0xD800 && rest[n - 1] <= 0xDBFF) --n;   // a pair stays whole
            DWORD geschrieben = 0;
            if (!::WriteConsoleW(griff, rest.data(), static_cast<DWORD>(n), &geschrieben, nullptr) || geschrieben == 0)
                return false;
            rest.remove_prefix(geschrieben);
        }
        return true;
    }
    while (!text.empty()) {
        DWORD geschrieben = 0;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!::WriteFile(griff, text.data(), n, &geschrieben, nullptr)) return false;
        text.remove_prefix(geschrieben);
    }
    return true;
}
#else
void konsole_einrichten() {}

bool systemausgabe(Strom strom, std::string_view text) {
    const int fd = strom == Strom::ausgabe ? STDOUT_FILENO : STDERR_FILENO;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
#endif

Zeilenpuffer::Zeilenpuffer(Schreiber schreiber) : schreiber_(std::move(schreiber)) {}

Zeilenpuffer::~Zeilenpuffer() = default;

bool Zeilenpuffer::abgeben(std::size_t laenge) {
    if (laenge == 0) return true;
    const bool ok = schreiber_(std::string_view(offen_).substr(0, laenge));
    offen_.erase(0, laenge);
    return ok;
}

Zeilenpuffer::int_type Zeilenpuffer::overflow(int_type zeichen) {
    if (traits_type::eq_int_type(zeichen, traits_type::eof())) return traits_type::not_eof(zeichen);
    offen_ += traits_type::to_char_type(zeichen);
    if (offen_.back() == '\n' && !abgeben(offen_.size())) return traits_type::eof();
    return zeichen;
}

std::streamsize Zeilenpuffer::xsputn(const char* text, std::streamsize n) {
    const std::string_view neu(text, static_cast<std::size_t>(n));
    offen_ += neu;
    const std::size_t zeilenende = neu.rfind('\n');
    if (zeilenende != std::string_view::npos && !abgeben(offen_.size() - (neu.size() - zeilenende - 1))) return 0;
    return n;
}

int Zeilenpuffer::sync() { return abgeben(offen_.size()) ? 0 : -1; }

struct Konsolenzeilen::Zustand {
    struct Uebernahme {
        Uebernahme(std::ostream& s, Schreiber schreiber)
            : strom(s), vorher(s.rdbuf()), flags(s.flags()), puffer(std::move(schreiber)) {}
        std::ostream& strom;
        std::streambuf* vorher;
        std::ios_base::fmtflags flags;
        Zeilenpuffer puffer;
    };
    std::vector<std::unique_ptr<Uebernahme>> uebernommen;

    void uebernehmen(std::ostream& strom, Schreiber schreiber) {
        strom.flush();
        auto u = std::make_unique<Uebernahme>(strom, std::move(schreiber));
        strom.unsetf(std::ios_base::unitbuf);
        strom.rdbuf(&u->puffer);
        uebernommen.push_back(std::move(u));
    }
};

Konsolenzeilen::Konsolenzeilen() : zustand_(std::make_unique<Zustand>()) {
    if (std::cout.rdbuf() == EIGENE_AUSGABE)
        zustand_->uebernehmen(std::cout, [](std::string_view t) { return systemausgabe(Strom::ausgabe, t); });
    if (std::cerr.rdbuf() == EIGENE_FEHLER)
        zustand_->uebernehmen(std::cerr, [](std::string_view t) { return systemausgabe(Strom::fehler, t); });
}

Konsolenzeilen::Konsolenzeilen(Schreiber ausgabe, Schreiber fehler) : zustand_(std::make_unique<Zustand>()) {
    zustand_->uebernehmen(std::cout, std::move(ausgabe));
    zustand_->uebernehmen(std::cerr, std::move(fehler));
}

Konsolenzeilen::~Konsolenzeilen() {
    for (auto& u : zustand_->uebernommen) {
        u->strom.flush();
        u->strom.rdbuf(u->vorher);
        u->strom.flags(u->flags);
    }
}

}  // namespace core
