#include "core/konsole.h"

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "core/betriebssystem.h"

namespace core {

namespace {

// The buffers the process's streams have before anyone replaces them; taken while the
// program starts (the module: while it is loaded), before a caller can give its own.
const std::ios_base::Init STROEME;
std::streambuf* const EIGENE_AUSGABE = std::cout.rdbuf();
std::streambuf* const EIGENE_FEHLER = std::cerr.rdbuf();

}  // namespace

void konsole_einrichten() { betriebssystem::konsole_einrichten(); }

bool systemausgabe(Strom strom, std::string_view text) {
    return betriebssystem::standardstrom_schreiben(strom == Strom::fehler, text);
}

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
