// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel symbol look-up and the memory device as the built program
// shows them: the presence answers that depend on them, and their debug and
// error lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image.h"
#include "support/kernel_image.h"

using tavotest::Invocation;
using tavotest::MachineImage;
using tavotest::RunResult;

namespace {

// Saves the image before each run, so a test only fills in the MachineImage and then calls this.
// The invocation keeps a pointer to the image, which stays valid because the run ends before this
// returns.
RunResult hasit(const MachineImage &image, std::vector<std::string> args) {
    image.save();
    Invocation inv;
    inv.program = "hasit";
    inv.args = std::move(args);
    inv.image = &image;
    return tavotest::run(inv);
}

}  // namespace

// The answer to mp follows the symbol mpswp: status 0 when the chosen kernel image has it, 19 when
// it does not. Without -n the image's /unix is searched. The addresses differ on purpose, so the
// debug line tells which file was read: 0xc0100000 is from /unix, 0xc0200000 from /stand/unix.new.
// The file /stand/up is a kernel image with another symbol only, so opening it succeeds and the
// look-up still fails.
TEST(HardwareSymbols, MultiprocessorKernelFoundInTheNamedKernelImage) {
    MachineImage image;
    tavotest::write_kernel_image(image / "unix", {{"mpswp", 0xC0100000}});
    tavotest::write_kernel_image(image / "stand/unix.new", {{"mpswp", 0xC0200000}});
    tavotest::write_kernel_image(image / "stand/up", {{"PnP_BIOS_entry", 0xC0300000}});
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    // A failed look-up is remembered as well: mp asked twice of a missing file gives one fail
    // line. The last two cases drop -X and keep their status, so the debug line is no part of the
    // answer.
    const Case cases[] = {
        {{"-X", "mp"}, "\nDEBUG: get_kaddr(mpswp) 0xc0100000\n", 0},
        {{"-X", "-n", "/stand/unix.new", "mp"}, "\nDEBUG: get_kaddr(mpswp) 0xc0200000\n", 0},
        {{"-X", "-n", "/stand/up", "mp"}, "\nDEBUG: get_kaddr(mpswp) fail\n", 19},
        {{"-X", "-n", "/stand/missing", "mp"}, "\nDEBUG: get_kaddr(mpswp) fail\n", 19},
        {{"-X", "-n", "", "mp"}, "\nDEBUG: get_kaddr(mpswp) fail\n", 19},
        // Asked twice, looked up once.
        {{"-X", "mp", "gpi"}, "\nDEBUG: get_kaddr(mpswp) 0xc0100000\n", 0},
        {{"-X", "-n", "/stand/missing", "mp", "mp"}, "\nDEBUG: get_kaddr(mpswp) fail\n", 19},
        {{"mp"}, "", 0},
        {{"-n", "/stand/missing", "mp"}, "", 19},
    };
    for (const Case &c : cases) {
        const RunResult r = hasit(image, c.args);
        std::string what;
        for (const auto &a : c.args) what += " '" + a + "'";
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.status, c.status) << what;
    }
}

// Both addresses share their low 32 bits. If 0xFFFFFFFF81234000 were cut to 32 bits, the first run
// would print 0x81234000 and succeed; it has to fail instead, while the address in /unix64 fits
// and is found.
TEST(HardwareSymbols, SixtyFourBitKernelAddressBeyondThirtyTwoBitsIsAbsent) {
    MachineImage image;
    tavotest::write_kernel_image(image / "unix", {{"mpswp", 0xFFFFFFFF81234000ull}}, true);
    tavotest::write_kernel_image(image / "unix64", {{"mpswp", 0x81234000ull}}, true);
    RunResult r = hasit(image, {"-X", "mp"});
    EXPECT_EQ(r.err, "\nDEBUG: get_kaddr(mpswp) fail\n");
    EXPECT_EQ(r.status, 19);
    r = hasit(image, {"-X", "-n", "/unix64", "mp"});
    EXPECT_EQ(r.err, "\nDEBUG: get_kaddr(mpswp) 0x81234000\n");
    EXPECT_EQ(r.status, 0);
}

TEST(HardwareSymbols, MissingMemoryDeviceGivesItsErrorLine) {
    MachineImage image;
    RunResult r = hasit(image, {"-X", "eisa"});
    EXPECT_EQ(r.out, "");
    // A debug line begins with a newline of its own and an error line does not, hence the empty
    // line between the two.
    EXPECT_EQ(r.err, "ERROR: Unable to open memory: No such file or directory\n\nDEBUG: EISA signature read fail\n");
    EXPECT_EQ(r.status, 19);
    // Without -X only the error line remains.
    r = hasit(image, {"eisa"});
    EXPECT_EQ(r.err, "ERROR: Unable to open memory: No such file or directory\n");
    EXPECT_EQ(r.status, 19);
}
