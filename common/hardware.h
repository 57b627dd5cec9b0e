// SPDX-License-Identifier: GPL-2.0-or-later
// Hardware access: physical and kernel memory through their lazily opened
// devices, processor binding, and the I/O port accessors (which always fail
// here: no device can be opened by its numbers). Readers return the byte
// count read, or -1; openers 0 or the errno of a failed open, which is
// remembered so that it is reported once.
#pragma once

#include <cstddef>
#include <cstdint>

int open_mem();
int open_kmem();
int open_iob();
int open_iod();
long read_mem(uint32_t address, void *buffer, size_t count);
long read_kmem(uint32_t address, void *buffer, size_t count);
long read_cpu_mem(int cpu, uint32_t address, void *buffer, size_t count);
int lock_cpu(int cpu);
void unlock_cpu();
int major_of_mem();
int open_cdev(int major, int minor, int flags);
int io_inb(unsigned port, unsigned char *buffer);
int io_ind(unsigned port, uint32_t *buffer);
int io_outb(unsigned port, int value);

// Closes and forgets every lazily opened device (for tests that run the
// services more than once in one process).
void reset_hardware_state();
