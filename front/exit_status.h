// SPDX-License-Identifier: GPL-2.0-or-later
// The exit statuses the programs choose themselves, each an errno number
// that support scripts test for. Besides these a run ends with the errno
// value of output it could not write or of a pager it could not start, or
// with the status of a pager that failed (front/main.cpp); tavo-capture
// with the errno value of an image it could not write. The manual pages and
// the README list exactly these tables: their tests read them.
#pragma once

#include <cerrno>

#include "common/output.h"
#include "platform/platform.h"

namespace exit_status {

constexpr int success = 0;
// tavo -s and hasit: the hardware of a report named is absent.
constexpr int absent = ENODEV;
// A usage error or a report name that is not known; a bad machine image.
constexpr int usage = EINVAL;
constexpr int out_of_memory = out_of_memory_status;

static_assert(platform::bad_image_status == usage, "a bad machine image ends the run as a usage error does");
static_assert(absent == 19 && usage == 22 && out_of_memory == 12, "the statuses are fixed numbers on every system");

struct Fixed {
    int status;
    const char *errno_name;  // nullptr for success
};

// tavo, kip, quoddle and hasit.
constexpr Fixed program[] = {
    {success, nullptr},
    {absent, "ENODEV"},
    {usage, "EINVAL"},
    {out_of_memory, "ENOMEM"},
};

// tavo-capture.
constexpr Fixed capture[] = {
    {success, nullptr},
    {usage, "EINVAL"},
    {out_of_memory, "ENOMEM"},
};

}  // namespace exit_status
