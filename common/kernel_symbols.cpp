// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/kernel_symbols.h"

#include <cstring>
#include <string>

#include "common/hardware.h"
#include "common/output.h"
#include "common/settings.h"
#include "platform/platform.h"

namespace {

// Holds -1 until is_mp_kernel() first asks, then 0 or 1 until reset_kernel_symbols_state() clears
// it.
int mp_kernel_answer = -1;

// Whether KernelName is the default rather than the user's -n.
bool kernel_defaulted = false;

// The symbol's value; 0 when it cannot be found or does not fit in the
// 32-bit addresses the readers use.
uint32_t lookup_symbol(const char *name) {
    uint64_t value = 0;
    if (platform::kernel_symbol(KernelName, kernel_defaulted, name, &value) != 0) return 0;
    // A wider value is refused, not cut: 0x100000010 would otherwise pass for the address 0x10.
    return value <= 0xFFFFFFFFu ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

int SetKernelName() {
    // Only a null name is replaced, so later calls change neither the name nor the flag.
    if (!KernelName) {
        KernelName = "/unix";
        kernel_defaulted = true;
    }
    return 0;
}

int get_kaddr(const char *name, uint32_t *address) {
    if (SetKernelName() != 0) return -1;
    uint32_t value = lookup_symbol(name);
    // Zero doubles as "not found", so a symbol whose value really is 0 fails too. On failure
    // *address is left untouched.
    if (value == 0) {
        debug_print("get_kaddr(%s) fail", name);
        return -1;
    }
    *address = value;
    debug_print("get_kaddr(%s) 0x%.8x", name, value);
    return 0;
}

int read_kvar(const char *name, void *buffer, size_t count) {
    uint32_t address;
    if (get_kaddr(name, &address) != 0) return -1;
    long n = read_kmem(address, buffer, count);
    // A short read counts as failure, although the buffer may then be partly filled.
    return n == static_cast<long>(count) ? 0 : -1;
}

int read_kvar_d(const char *name, uint32_t *value) {
    unsigned char bytes[4];
    if (read_kvar(name, bytes, sizeof bytes) != 0) return -1;
    // Least significant byte first, whatever the host's order: 78 56 34 12 gives 0x12345678.
    uint32_t v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    *value = v;
    debug_print("read_kvar_d(%s) 0x%.8x", name, v);
    return 0;
}

int is_mp_kernel() {
    if (mp_kernel_answer < 0) {
        uint32_t address;
        // Only the symbol's presence matters and its address is dropped. A failed look-up is
        // remembered as 0.
        mp_kernel_answer = get_kaddr("mpswp", &address) == 0 ? 1 : 0;
    }
    return mp_kernel_answer;
}

int get_num_cpu() { return static_cast<int>(platform::num_cpu()); }


void reset_kernel_symbols_state() {
    mp_kernel_answer = -1;
    kernel_defaulted = false;
}
