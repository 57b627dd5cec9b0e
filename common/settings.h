// SPDX-License-Identifier: GPL-2.0-or-later
// The process-wide settings. Only the front end writes them, while it parses
// the options; every layer reads them. They live down here, below the
// reports and services that read them, so that nothing includes upwards.
#pragma once

#include <cstdio>

extern int verbose;         // -v: addresses, raw values and detail
extern int debug;           // -X: debug lines on the diagnostic stream
extern int silent;          // -s: presence answers only
extern int sanity;          // the report list's title was printed
extern const char *lib_dir;     // -l: the data directory
extern const char *KernelName;  // -n: the kernel image for symbol look-ups
extern const char **report_list;  // -r: the reports named
extern FILE *errorFd;       // the diagnostic stream (standard error or the pager)

// The shared words of yes/no columns.
extern const char Yes[];
extern const char No[];
