// SPDX-License-Identifier: GPL-2.0-or-later
// Output and diagnostics: the report header, debug and error lines, the hex
// dump, blank padding, allocation that ends the run when memory is
// exhausted, and the copy of a shell command's output into a report.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/settings.h"

void debug_print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error_print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void debug_dump(const void *data, unsigned long length, unsigned long address, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void report_when(FILE *out, const char *name);
// n blanks, in a buffer that stays valid until the next call.
const char *spaces(unsigned n);
void *Fmalloc(size_t size);
[[noreturn]] void out_of_memory();
void install_out_of_memory_handler();
void external_command(FILE *out, const char *command);

// Forgets the blank buffer (for tests that run the services more than once).
void reset_output_state();
