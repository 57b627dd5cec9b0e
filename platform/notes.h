// SPDX-License-Identifier: GPL-2.0-or-later
// What a backend noticed that only the debug stream should hear: a resource
// the platform's facts cannot be turned into, say. The platform writes no
// diagnostics itself (they belong to the layers above), so it keeps its notes
// here until the caller of the door that made them hands them on.
#pragma once

#include <string>
#include <vector>

namespace platform {

void note(std::string text);
// The notes kept so far, oldest first; they are forgotten here.
std::vector<std::string> take_notes();

}  // namespace platform
