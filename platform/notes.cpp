// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/notes.h"

#include <utility>

namespace platform {
namespace {
// Notes append to one process-wide list; taking them moves it out and leaves it empty.
std::vector<std::string> kept;
}  // namespace

void note(std::string text) { kept.push_back(std::move(text)); }

std::vector<std::string> take_notes() { return std::exchange(kept, {}); }

}  // namespace platform
