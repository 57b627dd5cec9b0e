// SPDX-License-Identifier: GPL-2.0-or-later
// The program itself, with the Linux kernel's file systems read from the
// trees that TAVOTEST_SYS and TAVOTEST_PROC name instead of /sys and /proc,
// and the other files Linux's answers read (/etc, /usr/share) below
// TAVOTEST_FILES.
// Started under the name tavo-capture, it is the capture.
// Built for the end-to-end tests of the Linux doors only, never installed:
// the installed program has no such means.
#include <cstdlib>
#include <cstring>

#include "front/capture.h"
#include "front/registry.h"
#include "platform/linux/kernel.h"

int main(int argc, char **argv) {
    platform::LinuxRoots roots;
    if (const char *sys = std::getenv("TAVOTEST_SYS")) roots.sys = sys;
    if (const char *proc = std::getenv("TAVOTEST_PROC")) roots.proc = proc;
    if (const char *files = std::getenv("TAVOTEST_FILES")) roots.files = files;
    platform::set_linux_roots_for_tests(roots);
    const char *slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
    if (argc > 0 && strcmp(slash ? slash + 1 : argv[0], "tavo-capture") == 0) return capture_program(argc, argv);
    return run_program(argc, argv);
}
