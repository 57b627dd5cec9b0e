// SPDX-License-Identifier: GPL-2.0-or-later
#include "reports/pnp_driver.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/output.h"
#include "platform/notes.h"
#include "platform/platform.h"

int pnpFd = -1;

namespace {
constexpr char pnp_device[] = "/dev/pnp";
}  // namespace

int open_PnP() {
    if (pnpFd != -1) return 0;
    int fd = platform::pnp_open(pnp_device, O_RDONLY);
    int error = errno;
    // What the driver had to leave out of its answers, said once, at the open.
    for (const std::string &text : platform::take_notes()) debug_print("%s", text.c_str());
    if (fd < 0) {
        debug_print("Cannot open %s: %s", pnp_device, strerror(error));
        return error;
    }
    pnpFd = fd;
    return 0;
}

void reset_pnp_driver() { pnpFd = -1; }
