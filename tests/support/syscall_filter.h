// SPDX-License-Identifier: GPL-2.0-or-later
// A system-call filter for a child about to run the program, standing for a
// sandbox or an old kernel that refuses a call the program would use.
#pragma once

namespace tavotest {

// Makes the calling process's system call number fail with error from now
// on, in it and every program it starts. Ends the process with status 126
// when no filter can be installed.
void refuse_system_call(long number, int error);

// Whether this system lets a process install such a filter.
bool system_call_filters_work();

}  // namespace tavotest
