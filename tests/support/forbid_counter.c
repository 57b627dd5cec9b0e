// SPDX-License-Identifier: GPL-2.0-or-later
/* Loaded with LD_PRELOAD, forbids the process the time-stamp counter (the
   counter read then raises SIGSEGV) from before main on, once the dynamic
   loader, which reads the counter itself, is done. */
#include <sys/prctl.h>

__attribute__((constructor)) static void forbid_counter(void) { prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0); }
