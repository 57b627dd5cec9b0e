// SPDX-License-Identifier: GPL-2.0-or-later
// The program itself, with the Linux kernel's file systems read from the
// trees that TAVOTEST_SYS, TAVOTEST_PROC and TAVOTEST_DEV name instead of
// /sys, /proc and /dev, and the other files Linux's answers read (/etc,
// /usr/share) below TAVOTEST_FILES; TAVOTEST_NOW (seconds since the epoch)
// fixes the moment the platform commands' answers give as now. Started as
// tavo-capture, it is the capture instead.
// Built for the end-to-end tests of the Linux doors only, never installed:
// the installed program has no such means.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "front/capture.h"
#include "front/registry.h"
#include "platform/linux/kernel.h"

int main(int argc, char **argv) {
    platform::LinuxRoots roots;
    if (const char *sys = std::getenv("TAVOTEST_SYS")) roots.sys = sys;
    if (const char *proc = std::getenv("TAVOTEST_PROC")) roots.proc = proc;
    if (const char *dev = std::getenv("TAVOTEST_DEV")) roots.dev = dev;
    if (const char *files = std::getenv("TAVOTEST_FILES")) roots.files = files;
    if (const char *now = std::getenv("TAVOTEST_NOW")) roots.now = static_cast<time_t>(std::strtoll(now, nullptr, 10));
    platform::set_linux_roots_for_tests(roots);
    const char *slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const char *name = slash ? slash + 1 : argc > 0 ? argv[0] : "";
    if (std::strcmp(name, "tavo-capture") == 0) return capture_program(argc, argv);
    return run_program(argc, argv);
}
