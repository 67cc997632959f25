// The Windows programs' operator new: every form of it, the standard library's own allocations
// and those of other threads come from mimalloc, since a block that one allocator made and the
// other released would corrupt both heaps; and a failed allocation still throws (or gives
// nullptr), as the tools' error handling expects, instead of ending the process.
#include <mimalloc.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

struct alignas(64) Ausgerichtet {
    char daten[64];
};

// The places each way of allocating gives, released again before the function returns.
std::vector<bool> aus_mimalloc() {
    std::vector<bool> ergebnis;
    const auto pruefen = [&](const void* p) { ergebnis.push_back(mi_is_in_heap_region(p)); };
    int* einzeln = new int(1);
    pruefen(einzeln);
    delete einzeln;
    int* feld = new int[100];
    pruefen(feld);
    delete[] feld;
    int* ohne_ausnahme = new (std::nothrow) int(2);
    pruefen(ohne_ausnahme);
    delete ohne_ausnahme;
    auto* ausgerichtet = new Ausgerichtet;
    pruefen(ausgerichtet);
    delete ausgerichtet;
    std::string lang(1000, 'x');   // grown inside the standard library's own code
    lang.append(5000, 'y');
    pruefen(lang.data());
    const auto geteilt = std::make_shared<std::vector<int>>(1000);
    pruefen(geteilt.get());
    pruefen(geteilt->data());
    return ergebnis;
}

TEST(Zuteiler, EveryFormOfNewOnEveryThreadComesFromMimalloc) {
    for (bool b : aus_mimalloc()) EXPECT_TRUE(b);
    std::vector<bool> im_thread;
    std::thread([&] { im_thread = aus_mimalloc(); }).join();
    ASSERT_FALSE(im_thread.empty());
    for (bool b : im_thread) EXPECT_TRUE(b);
}

TEST(Zuteiler, AFailedAllocationThrowsOrGivesNull) {
    volatile std::size_t zu_viel = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_THROW(::operator delete(::operator new(zu_viel)), std::bad_alloc);
    EXPECT_THROW(::operator delete(::operator new(zu_viel, std::align_val_t{64})), std::bad_alloc);
    EXPECT_EQ(::operator new(zu_viel, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](zu_viel, std::align_val_t{64}, std::nothrow), nullptr);
}

}  // namespace
