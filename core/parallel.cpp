#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/threadzahl.h"

namespace core {

std::size_t faeden_fuer_eintraege(std::size_t eintraege) {
    return std::clamp<std::size_t>(eintraege / EINTRAEGE_JE_FADEN, 1, thread_zahl(SPEICHERARBEIT_FAEDEN_HOECHSTENS));
}

void bloecke_verteilen(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t, std::size_t)>& arbeit) {
    std::atomic<std::size_t> naechster{0};
    const auto arbeiten = [&](std::size_t arbeiter) {
        for (std::size_t b = naechster++; b < bloecke; b = naechster++) arbeit(b, arbeiter);
    };
    const std::size_t helfer = std::min(threads, bloecke) > 0 ? std::min(threads, bloecke) - 1 : 0;
    std::vector<std::jthread> pool;
    pool.reserve(helfer);
    for (std::size_t i = 0; i < helfer; ++i) pool.emplace_back(arbeiten, i + 1);
    arbeiten(0);
}

void bloecke_ausfuehren(std::size_t bloecke, std::size_t threads, const std::function<void(std::size_t)>& arbeit) {
    std::vector<std::exception_ptr> fehler(bloecke);
    bloecke_verteilen(bloecke, threads, [&](std::size_t b, std::size_t) {
        try {
            arbeit(b);
        } catch (...) {
            fehler[b] = std::current_exception();
        }
    });
    for (const std::exception_ptr& f : fehler)
        if (f) std::rethrow_exception(f);
}

void aufgaben_ausfuehren(const std::vector<std::function<void()>>& aufgaben, std::size_t threads) {
    bloecke_ausfuehren(aufgaben.size(), threads, [&](std::size_t i) { aufgaben[i](); });
}

void geordnet_erzeugen(std::size_t teile, std::size_t erzeuger, std::size_t fenster,
                       const std::function<void(std::size_t, std::string&)>& machen,
                       const std::function<void(std::size_t, std::string&)>& abgeben) {
    erzeuger = std::min(erzeuger, teile);
    if (erzeuger == 0 || teile <= 1) {
        std::string text;
        for (std::size_t t = 0; t < teile; ++t) {
            text.clear();
            machen(t, text);
            abgeben(t, text);
        }
        return;
    }
    fenster = std::max<std::size_t>(fenster, 1);

    // Part t goes to slot t % fenster, which held part t - fenster before: it is made only once
    // that one has been handed on, so a slot's buffer serves one part at a time.
    struct Platz {
        std::string text;
        bool fertig = false;
        std::exception_ptr fehler;
    };
    std::vector<Platz> platz(fenster);
    std::mutex sperre;
    std::condition_variable gemacht, frei;
    std::size_t naechster = 0;       // the next part to be taken by a worker
    std::size_t weitergegeben = 0;   // parts handed on
    bool abbruch = false;            // the caller's side ended early: the workers stop

    const auto arbeit = [&] {
        for (;;) {
            std::size_t t;
            {
                std::unique_lock lock(sperre);
                frei.wait(lock, [&] { return abbruch || naechster >= teile || naechster < weitergegeben + fenster; });
                if (abbruch || naechster >= teile) return;
                t = naechster++;
            }
            Platz& p = platz[t % fenster];
            try {
                p.text.clear();
                machen(t, p.text);
            } catch (...) {
                p.fehler = std::current_exception();
            }
            {
                std::lock_guard lock(sperre);
                p.fertig = true;
            }
            // Only the calling thread waits for a finished part.
            gemacht.notify_one();
        }
    };
    // Whatever ends the hand-over, the workers are told to stop before they are joined.
    struct Ende {
        std::vector<std::thread> arbeiter;
        std::mutex& sperre;
        std::condition_variable& frei;
        bool& abbruch;
        ~Ende() {
            {
                std::lock_guard lock(sperre);
                abbruch = true;
            }
            frei.notify_all();
            for (std::thread& a : arbeiter) a.join();
        }
    } ende{{}, sperre, frei, abbruch};
    ende.arbeiter.reserve(erzeuger);
    for (std::size_t i = 0; i < erzeuger; ++i) ende.arbeiter.emplace_back(arbeit);

    for (std::size_t t = 0; t < teile; ++t) {
        Platz& p = platz[t % fenster];
        {
            std::unique_lock lock(sperre);
            gemacht.wait(lock, [&] { return p.fertig; });
        }
        if (p.fehler) std::rethrow_exception(p.fehler);
        abgeben(t, p.text);
        {
            std::lock_guard lock(sperre);
            p.fertig = false;
            ++weitergegeben;
        }
        frei.notify_all();
    }
}

Nebenher::Nebenher(std::function<void()> aufgabe, bool eigener_faden) {
    if (!eigener_faden) {
        aufgabe();
        return;
    }
    _faden = std::thread([this, aufgabe = std::move(aufgabe)] {
        try {
            aufgabe();
        } catch (...) {
            _fehler = std::current_exception();
        }
    });
}

Nebenher::~Nebenher() {
    if (_faden.joinable()) _faden.join();
}

void Nebenher::warten() {
    if (_faden.joinable()) _faden.join();
    if (_fehler) std::rethrow_exception(_fehler);
}


Werkstatt::Werkstatt(std::size_t faeden, std::function<void()> beim_start) : beim_start_(std::move(beim_start)) {
    try {
        for (std::size_t t = 1; t < faeden; ++t) faeden_.emplace_back([this] { arbeiten(); });
    } catch (...) {
        anhalten();
        throw;
    }
}

Werkstatt::~Werkstatt() { anhalten(); }

void Werkstatt::auftrag(Gruppe& gruppe, std::function<void()> arbeit) {
    {
        const std::lock_guard sperre(mutex_);
        auftraege_.push_back({&gruppe, std::move(arbeit)});
        ++gruppe.offen;
    }
    neu_.notify_one();
}

void Werkstatt::warten(Gruppe& gruppe) {
    std::unique_lock sperre(mutex_);
    while (gruppe.offen > 0) {
        if (auftraege_.empty())
            fertig_.wait(sperre);
        else
            eines(sperre);
    }
    if (gruppe.fehler) std::rethrow_exception(std::exchange(gruppe.fehler, nullptr));
}

// Runs the first task given; `sperre` is held before and after.
void Werkstatt::eines(std::unique_lock<std::mutex>& sperre) {
    Auftrag a = std::move(auftraege_.front());
    auftraege_.pop_front();
    sperre.unlock();
    std::exception_ptr fehler;
    try {
        a.arbeit();
    } catch (...) {
        fehler = std::current_exception();
    }
    a.arbeit = nullptr;
    sperre.lock();
    if (fehler && !a.gruppe->fehler) a.gruppe->fehler = fehler;
    if (--a.gruppe->offen == 0) fertig_.notify_all();
}

void Werkstatt::arbeiten() {
    if (beim_start_) beim_start_();
    std::unique_lock sperre(mutex_);
    for (;;) {
        neu_.wait(sperre, [&] { return ende_ || !auftraege_.empty(); });
        if (ende_) return;
        eines(sperre);
    }
}

void Werkstatt::anhalten() {
    {
        const std::lock_guard sperre(mutex_);
        ende_ = true;
        auftraege_.clear();
    }
    neu_.notify_all();
    for (std::thread& t : faeden_) t.join();
}

}  // namespace core
