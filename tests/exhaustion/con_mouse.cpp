// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse description list is read once into an index. Memory that runs
// out while the index is built, wherever it does, ends the index and not the
// run: the list is then searched from its start, with the same answers.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "common/output.h"
#include "failing_allocator.h"
#include "platform/platform.h"
#include "support/console.h"

namespace {

std::string described(const char *type) {
    const char *line = console::getMouseInfo(type);
    return line ? line : "(none)";
}

}  // namespace

TEST(ExhaustionConsoleMouse, IndexThatRunsOutOfMemoryGivesWayToTheSearch) {
    tavotest::MachineImage image;
    tavotest::stamp_console(image);
    std::string devices;
    for (int i = 0; i < 20; ++i) devices += "filler" + std::to_string(i) + " /dev/filler 1 fillerdrv\n";
    const std::string ps2 = "ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"", serial = "serial /dev/tty00 1 msdrv";
    tavotest::write_mouse_devices(image, devices + ps2 + "\n" + serial + "\n");
    ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");

    // The allocations of the list's open, then those of a first search,
    // which opens the list and builds the index; both once the image is in
    // use, so that nothing its first use sets up is counted.
    console::reset_mouse_cache();
    ASSERT_STREQ(console::getMouseInfo("ps2"), ps2.c_str());
    console::reset_mouse_cache();
    tavotest::allocations_since_last_asked();
    console::open_config("/usr/lib/event/devices");
    const long opening = tavotest::allocations_since_last_asked();
    const char *line = console::getMouseInfo("ps2");
    const long first_search = tavotest::allocations_since_last_asked();
    ASSERT_STREQ(line, ps2.c_str());
    ASSERT_GT(first_search, opening + 20);

    // The run's own handler, which ends it when memory runs out.
    const std::new_handler saved = std::get_new_handler();
    install_out_of_memory_handler();
    for (long n = opening; n < first_search; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(first_search));
        console::reset_mouse_cache();
        tavotest::fail_allocation_after(n);
        line = console::getMouseInfo("ps2");
        const bool failed = !tavotest::allocation_failure_pending();
        tavotest::fail_allocation_after(-1);
        EXPECT_TRUE(failed);
        EXPECT_STREQ(line, ps2.c_str());
        EXPECT_EQ(described("serial"), serial);
        EXPECT_EQ(described("ps2"), ps2);
        EXPECT_EQ(described("bus"), "(none)");
    }
    std::set_new_handler(saved);
    console::reset_mouse_cache();
    platform::try_select_backend("");
}
