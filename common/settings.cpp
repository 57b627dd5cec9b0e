// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/settings.h"

int verbose = 0;
int debug = 0;
int silent = 0;
int sanity = 0;
const char *lib_dir = nullptr;
const char *KernelName = nullptr;
const char **report_list = nullptr;
// Starts as standard error, so diagnostics have a stream before any option is parsed.
FILE *errorFd = stderr;

const char Yes[] = "Yes";
const char No[] = "No";
