// SPDX-License-Identifier: GPL-2.0-or-later
// Replaces the program's operator new and delete: a program of its own, since
// every allocation of every test in it goes through them.
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

long until_failure = -1;
long allocations = 0;

// True for the allocation that is to fail.
bool fails_now() {
    ++allocations;
    if (until_failure < 0) return false;
    return until_failure-- == 0;
}

void *allocate(size_t size) {
    for (bool fail = fails_now();; fail = false) {
        if (!fail)
            if (void *block = malloc(size ? size : 1)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void *allocate(size_t size, const std::nothrow_t &) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

namespace tavotest {

void fail_allocation_after(long n) { until_failure = n; }
bool allocation_failure_pending() { return until_failure >= 0; }
long allocations_since_last_asked() {
    const long n = allocations;
    allocations = 0;
    return n;
}

}  // namespace tavotest

void *operator new(size_t size) { return allocate(size); }
void *operator new[](size_t size) { return allocate(size); }
void *operator new(size_t size, const std::nothrow_t &tag) noexcept { return allocate(size, tag); }
void *operator new[](size_t size, const std::nothrow_t &tag) noexcept { return allocate(size, tag); }
void operator delete(void *block) noexcept { free(block); }
void operator delete[](void *block) noexcept { free(block); }
void operator delete(void *block, size_t) noexcept { free(block); }
void operator delete[](void *block, size_t) noexcept { free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { free(block); }
