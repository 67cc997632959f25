// zuteiler_win — operator new and delete of the Windows modules and test programs, from mimalloc
// instead of the C runtime's heap. That heap takes one lock of the whole process for every
// allocation and release, so threads that allocate at the same time wait for each other: under
// wine `sla analyze` took three to ten times as long on all threads as on one. mimalloc keeps a
// heap per thread and takes a block freed on another thread back without a lock of the whole
// process.
// Every form of the operators is replaced here, so no block goes to an allocator it did not
// come from; what is allocated with malloc stays the runtime's. The object is linked into each
// module and program itself (cmake: tarvik_zuteiler), never taken from a static library, where
// the linker could pick the standard library's operator new for one caller and this delete for
// another. A failed allocation behaves as the standard library's: the new-handler is called
// while there is one, then std::bad_alloc is thrown (the nothrow forms give nullptr).
#include <mimalloc.h>

#include <cstddef>
#include <new>

namespace {

void* zuteilen(std::size_t n) {
    for (;;) {
        if (void* p = mi_malloc(n)) return p;
        const std::new_handler h = std::get_new_handler();
        if (!h) throw std::bad_alloc();
        h();
    }
}

void* ausgerichtet_zuteilen(std::size_t n, std::align_val_t a) {
    for (;;) {
        if (void* p = mi_malloc_aligned(n, static_cast<std::size_t>(a))) return p;
        const std::new_handler h = std::get_new_handler();
        if (!h) throw std::bad_alloc();
        h();
    }
}

}  // namespace

void* operator new(std::size_t n) { return zuteilen(n); }
void* operator new[](std::size_t n) { return zuteilen(n); }
void* operator new(std::size_t n, std::align_val_t a) { return ausgerichtet_zuteilen(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return ausgerichtet_zuteilen(n, a); }

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return zuteilen(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return zuteilen(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return ausgerichtet_zuteilen(n, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return ausgerichtet_zuteilen(n, a);
    } catch (...) {
        return nullptr;
    }
}

// mimalloc finds a block's size and alignment itself: every delete is the same release.
void operator delete(void* p) noexcept { mi_free(p); }
void operator delete[](void* p) noexcept { mi_free(p); }
void operator delete(void* p, std::size_t) noexcept { mi_free(p); }
void operator delete[](void* p, std::size_t) noexcept { mi_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { mi_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { mi_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { mi_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { mi_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(p); }
