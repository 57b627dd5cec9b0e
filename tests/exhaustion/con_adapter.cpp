// SPDX-License-Identifier: GPL-2.0-or-later
// An adapter file is read once for every assignment expected of it. Memory
// that runs out while it is read, wherever it does, ends the reading of
// that file as its end would, never the run: each description holds the
// rows it had by then, and the other files are described in full.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "common/output.h"
#include "common/settings.h"
#include "failing_allocator.h"
#include "platform/platform.h"
#include "support/console.h"

namespace {

struct Described {
    std::string out;
    int result;
};

// A description; the allocations it made, and whether the allocation made
// to fail came within it (the test's own allocations come after).
Described described(const char *vendor, const char *model, const char *klass, const char *mode,
                    bool *failed = nullptr, long *allocations = nullptr) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    tavotest::allocations_since_last_asked();
    const int result = console::displayOneCard(out, vendor, model, klass, mode);
    if (allocations) *allocations = tavotest::allocations_since_last_asked();
    fclose(out);
    if (failed) {
        *failed = !tavotest::allocation_failure_pending();
        tavotest::fail_allocation_after(-1);
    }
    Described d{std::string(text, size), result};
    free(text);
    return d;
}

// Whether got is want cut after one of its lines, printing as much.
bool rows_of(const Described &got, const Described &want) {
    const bool cut_at_line = got.out.empty() || (want.out.starts_with(got.out) && got.out.back() == '\n');
    return cut_at_line && got.result == (got.out.empty() ? 2 : 0);
}

void expect_all(console::AdapterFiles &files) {
    files.expect("acme", "vga", "c", "lo");
    files.expect("acme", "vga", "c", "hi");
    files.expect("acme", "svga", "c", "hi");
}

}  // namespace

TEST(ExhaustionConsoleAdapter, ReadingThatRunsOutOfMemoryEndsOnlyThatFile) {
    tavotest::MachineImage image;
    tavotest::stamp_console(image);
    std::string vga = "VENDOR acme Acme\nMODEL vga VGA\nCLASS c Colour\nMODE lo \"640x480\"\nDATA\n{\nDEPTH = 8\n}\n"
                      "MODE hi \"1024x768\"\nDATA\n{\n";
    for (int i = 0; i < 40; ++i) vga += "PIXWIDTH = " + std::to_string(1000 + i) + "\n";
    vga += "}\n";
    tavotest::write_adapter(image, "acme", "vga", vga);
    tavotest::write_adapter(image, "acme", "svga",
                            "VENDOR acme Acme\nMODEL svga Super\nCLASS c Colour\nMODE hi Hi\nDATA\n{\nDEPTH = 24\n}\n");
    ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");

    // What each describes, and the allocations of the first description
    // of vga, which reads that file for both its assignments.
    const Described lo = described("acme", "vga", "c", "lo"), hi = described("acme", "vga", "c", "hi"),
                     svga = described("acme", "svga", "c", "hi");
    ASSERT_EQ(lo.result, 0);
    ASSERT_EQ(hi.result, 0);
    ASSERT_EQ(svga.result, 0);
    long first_description = 0;
    {
        console::AdapterFiles files;
        expect_all(files);
        const Described d = described("acme", "vga", "c", "hi", nullptr, &first_description);
        ASSERT_EQ(d.out, hi.out);
        ASSERT_GT(first_description, 40);
        // The second comes from that reading, which kept its rows.
        long again = 0;
        ASSERT_EQ(described("acme", "vga", "c", "lo", nullptr, &again).out, lo.out);
        ASSERT_LT(again, first_description / 4) << "the file was read again";
    }

    const std::new_handler saved = std::get_new_handler();
    install_out_of_memory_handler();
    const std::new_handler run_handler = std::get_new_handler();
    bool cut_hi = false;
    for (long n = 0; n < first_description; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(first_description));
        console::AdapterFiles files;
        expect_all(files);
        tavotest::fail_allocation_after(n);
        bool failed = false;
        const Described got_hi = described("acme", "vga", "c", "hi", &failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(std::get_new_handler(), run_handler);
        EXPECT_TRUE(rows_of(got_hi, hi)) << got_hi.out;
        EXPECT_TRUE(rows_of(described("acme", "vga", "c", "lo"), lo));
        cut_hi = cut_hi || (!got_hi.out.empty() && got_hi.out != hi.out);
        // The other file is read in full.
        const Described got_svga = described("acme", "svga", "c", "hi");
        EXPECT_EQ(got_svga.out, svga.out);
        EXPECT_EQ(got_svga.result, 0);
    }
    // Memory ran out in the middle of hi's rows.
    EXPECT_TRUE(cut_hi);
    std::set_new_handler(saved);
    platform::try_select_backend("");
}
