// SPDX-License-Identifier: GPL-2.0-or-later
// The memory size formatter.
#include <gtest/gtest.h>

#include "reports/ram.h"

namespace {

TEST(RamSize, Table) {
    struct Case {
        uint64_t bytes;
        const char *text;
    };
    const Case cases[] = {
        {0, "     0 b"},           {1023, "  1023 b"},          {1024, "     1 Kb"},
        {1536, "   1.5 Kb"},       {1000000, "976.56 Kb"},      {1048575, "  1024 Kb"},
        {1048576, "     1 Mb"},    {100000000, " 95.37 Mb"},    {134217728, "   128 Mb"},
        {4294967295u, "  4096 Mb"},
        // Beyond 32 bits the count no longer wraps; M stays the largest unit.
        {4294967296ull, "  4096 Mb"}, {25769803776ull, " 24576 Mb"}, {1ull << 40, "1.04858e+06 Mb"},
    };
    for (const Case &c : cases) EXPECT_STREQ(mem_size_str(c.bytes), c.text) << c.bytes;
}

}  // namespace
