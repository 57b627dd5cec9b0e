// SPDX-License-Identifier: GPL-2.0-or-later
// Test support: what may stand where a file belongs and must never be
// read as one.
#pragma once

#include <functional>
#include <string>

namespace tavotest {

enum class Kind { fifo, socket, device };

// Makes a FIFO, a bound socket or a character device (the null device,
// which needs the rights to make one) at path, its parents as needed;
// false when it cannot be made.
bool make_special(const std::string &path, Kind kind);

const char *kind_name(Kind kind);

// What fn returns, run in a child process that a read which blocks holds
// up for no more than seconds: -1 when the child did not end by itself.
int returned_within(unsigned seconds, const std::function<int()> &fn);

}  // namespace tavotest
