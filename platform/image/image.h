// SPDX-License-Identifier: GPL-2.0-or-later
// The machine image backend.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

// Opens the machine image at root for the run: its doors, or nullptr and
// the one line that says why the image cannot be used.
const Doors *open_image(const char *root, std::string &error);

}  // namespace platform
