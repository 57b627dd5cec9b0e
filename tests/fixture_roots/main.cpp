// SPDX-License-Identifier: GPL-2.0-or-later
// The program itself, with the Linux kernel's file systems read from the
// trees that TAVOTEST_SYS and TAVOTEST_PROC name instead of /sys and /proc,
// and the other files Linux's answers read (/etc, /usr/share) below
// TAVOTEST_FILES.
// Built for the end-to-end tests of the Linux doors only, never installed:
// the installed program has no such means.
#include <cstdlib>

#include "front/registry.h"
#include "platform/linux/kernel.h"

int main(int argc, char **argv) {
    platform::LinuxRoots roots;
    if (const char *sys = std::getenv("TAVOTEST_SYS")) roots.sys = sys;
    if (const char *proc = std::getenv("TAVOTEST_PROC")) roots.proc = proc;
    if (const char *files = std::getenv("TAVOTEST_FILES")) roots.files = files;
    platform::set_linux_roots_for_tests(roots);
    return run_program(argc, argv);
}
