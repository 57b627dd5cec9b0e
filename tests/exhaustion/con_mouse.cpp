// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse description list is read once for every type the section
// expects. Memory that runs out while it is read, wherever it does, ends
// that reading as the end of the list would, never the run: each type has
// the line it would have, or none.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "common/output.h"
#include "failing_allocator.h"
#include "platform/platform.h"
#include "support/console.h"

namespace {

// The line found for a type, and whether the allocation made to fail came
// within the search; the test's own allocations come after.
std::string described(const char *type, bool *failed = nullptr) {
    const char *line = console::getMouseInfo(type);
    if (failed) {
        *failed = !tavotest::allocation_failure_pending();
        tavotest::fail_allocation_after(-1);
    }
    return line ? line : "(none)";
}

}  // namespace

TEST(ExhaustionConsoleMouse, ReadingThatRunsOutOfMemoryEndsAsTheListWould) {
    tavotest::MachineImage image;
    tavotest::stamp_console(image);
    std::string devices;
    for (int i = 0; i < 20; ++i) devices += "filler" + std::to_string(i) + " /dev/filler 1 fillerdrv\n";
    // The serial line needs the line buffer to grow several times.
    const std::string ps2 = "ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"";
    std::string serial = "serial /dev/tty00 1 msdrv ", serial_text = serial;
    for (int i = 0; i < 60; ++i) {
        serial += std::string(100, 'x') + "\\\n";
        serial_text += std::string(100, 'x');
    }
    tavotest::write_mouse_devices(image, devices + ps2 + "\n" + serial + "\n");
    ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");
    const std::vector<std::string> types = {"ps2", "serial", "bus"};

    // The allocations of a first search, which reads the list for the three
    // types; once the image is in use, so that nothing its first use sets up
    // is counted.
    console::reset_mouse_cache();
    console::expect_mouse_types(types);
    ASSERT_STREQ(console::getMouseInfo("ps2"), ps2.c_str());
    console::reset_mouse_cache();
    console::expect_mouse_types(types);
    tavotest::allocations_since_last_asked();
    const char *line = console::getMouseInfo("ps2");
    const long first_search = tavotest::allocations_since_last_asked();
    ASSERT_STREQ(line, ps2.c_str());
    ASSERT_EQ(described("serial"), serial_text);
    ASSERT_GT(first_search, 10);

    // The run's own handler, which ends it when memory runs out.
    const std::new_handler saved = std::get_new_handler();
    install_out_of_memory_handler();
    const std::new_handler run_handler = std::get_new_handler();
    bool lost_both = false, kept_ps2_only = false;
    for (long n = 0; n < first_search; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(first_search));
        console::reset_mouse_cache();
        console::expect_mouse_types(types);
        tavotest::fail_allocation_after(n);
        bool failed = false;
        const std::string ps2_found = described("ps2", &failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(std::get_new_handler(), run_handler);
        // The reading is not repeated: what it found stands.
        const std::string serial_found = described("serial");
        EXPECT_TRUE(ps2_found == ps2 || ps2_found == "(none)") << ps2_found;
        EXPECT_TRUE(serial_found == serial_text || serial_found == "(none)") << serial_found;
        EXPECT_EQ(described("bus"), "(none)");
        lost_both = lost_both || (ps2_found == "(none)" && serial_found == "(none)");
        kept_ps2_only = kept_ps2_only || (ps2_found == ps2 && serial_found == "(none)");
    }
    // Memory ran out before the list was read, and after ps2's line but
    // before serial's.
    EXPECT_TRUE(lost_both);
    EXPECT_TRUE(kept_ps2_only);

    // A type the reading did not look for is looked for by one of its own.
    console::reset_mouse_cache();
    EXPECT_EQ(described("serial"), serial_text);
    std::set_new_handler(saved);
    console::reset_mouse_cache();
    platform::try_select_backend("");
}
