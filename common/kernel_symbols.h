// SPDX-License-Identifier: GPL-2.0-or-later
// Kernel symbols and variables: a kernel variable's address from the kernel
// image's symbol table, its value through kernel memory, and the two answers
// built on them (is this a multiprocessor kernel, how many processors).
#pragma once

#include <cstddef>
#include <cstdint>

int SetKernelName();
int get_kaddr(const char *name, uint32_t *address);
int read_kvar(const char *name, void *buffer, size_t count);
int read_kvar_d(const char *name, uint32_t *value);
int is_mp_kernel();
int get_num_cpu();

// Forgets the cached multiprocessor answer.
void reset_kernel_symbols_state();
