// SPDX-License-Identifier: GPL-2.0-or-later
// The allocator of the exhaustion tests: operator new as the library has it
// (on failure it calls the new-handler, or throws when there is none), but
// one allocation can be made to fail, as when memory has run out.
#pragma once

namespace tavotest {

// The allocation after the next n fails, once; a negative n fails none.
void fail_allocation_after(long n);
// Whether the failure asked for is still to come.
bool allocation_failure_pending();
// Allocations made since the last call.
long allocations_since_last_asked();

}  // namespace tavotest
