// SPDX-License-Identifier: GPL-2.0-or-later
// The cpu report of the built program against machine images: counts,
// speeds, recognition, the verbose block, and the closing status listing.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/cpu_image.h"
#include "support/image.h"

using tavotest::CpuSpec;
using tavotest::cpu_id;
using tavotest::FakeStatusCommand;
using tavotest::Invocation;
using tavotest::MachineImage;
using tavotest::RunResult;

namespace {

// Each test describes processors as CpuSpec values, stores them in a machine image, runs the built
// program with a fake status command on its path and compares the whole output: header, processor
// sections, status listing. The fixture holds the image and the command, and saves the image
// before a run so that late changes count. Most tests start from one baseline Pentium and alter a
// few fields, with matching text built by the helpers here. The image also sets the clock, so a
// second report in the same run shows by its header time how many seconds were slept.
constexpr long long epoch = 932564522;  // Wed Jul 21 13:42:02 1999
const char host[] = "testhost";

const char one_cpu[] = "    There is one CPU on this system.\n\n";
const char advice[] =
    "    CPU speed cannot be calculated.\n"
    "    To enable this feature, add the line\n    \tUSER_RDTSC      1\n"
    "    to /etc/conf/cf.d/stune, and reboot the system\n";

// A Pentium: FPU, VME, DE, PSE, TSC, MSR, MCE and CX8.
constexpr uint32_t p5_features = 0x000001BF;

// The Intel table prints absent features too, in order of name and not of bit. The value 0x1bf
// sets bits 0 to 5, 7 and 8, which gives the eight Yes rows; bit 6, PAE, is clear and reads No.
const char intel_p5_features[] =
    "\tcpu_features:  0x000001bf\n"
    "\t    APIC:    No   APIC on Chip\n"
    "\t    CMOV:    No   Conditional Move and Compare Instructions\n"
    "\t    CX8:    Yes   CMPXCHG8B instruction\n"
    "\t    DE:     Yes   Debugging Extensions\n"
    "\t    FPU:    Yes   FPU on chip\n"
    "\t    FXSR:    No   Fast floating point save and restore\n"
    "\t    MCA:     No   Machine Check Architecture\n"
    "\t    MCE:    Yes   Machine Check Exception\n"
    "\t    MMX:     No   MMX Technology Supported\n"
    "\t    MSR:    Yes   RDMSR and WRMSR Support\n"
    "\t    MTRR:    No   Memory Type Range Registers\n"
    "\t    PAE:     No   Physical Address Extensions\n"
    "\t    PAT:     No   Page Attribute Table\n"
    "\t    PGE:     No   PTE Global Flag\n"
    "\t    PSE:    Yes   Page Size Extensions\n"
    "\t    PSE-36:  No   36-bit Page Size Extensions\n"
    "\t    SEP:     No   Fast System Call\n"
    "\t    TSC:    Yes   Time Stamp Counter\n"
    "\t    VME:    Yes   Virtual 8086 Mode Enhancement\n";

// AMD has its own names and a shorter table. The value 0x3bd has bit 1 clear, so VME reads No, and
// bit 9 set, which is GPE here but APIC in the Intel table.
const char amd_p5_features[] =
    "\tcpu_features:  0x000003bd\n"
    "\t    CXS:   Yes   CMPXCHG8B instruction\n"
    "\t    DE:    Yes   I/O Breakpoints\n"
    "\t    FPU:   Yes   FPU on chip\n"
    "\t    GPE:   Yes   Global Paging Extensions\n"
    "\t    MCE:   Yes   Machine Check Exception\n"
    "\t    MSR:   Yes   K86 Model-Specific Registers\n"
    "\t    PSE:   Yes   4-Mbyte Pages\n"
    "\t    TSC:   Yes   Time Stamp Counter\n"
    "\t    VME:    No   Virtual 8086 Mode Enhancement\n";

// Descriptor bytes are listed from the highest byte of each register down: 03, 02, 01 from the
// first, then 06, 04, 0a, 42 from the last. The lowest byte of the first register is a call count
// and not a descriptor, so eight nonzero bytes give seven lines. Zero bytes print nothing.
const char example_cache[] =
    "\tcpu_cache:     0x03020101 0x00000000 0x00000000 0x06040a42\n"
    "\t    Data TLB, 4K pages, 4-way set associative, 64 entries\n"
    "\t    Instruction TLB, 4M pages, fully associative, 2 entries\n"
    "\t    Instruction TLB, 4K pages, 4-way set associative, 32 entries\n"
    "\t    Instruction cache, 8K, 4-way set associative, 32 byte line size\n"
    "\t    Data TLB, 4M pages, 4-way set associative, 8 entries\n"
    "\t    Data cache, 8K, 2-way set associative, 32 byte line size\n"
    "\t    Unified cache, 32 byte cache line, 4-way set associative, 256K\n";

// With all registers zero the register line still appears, but no descriptor line follows it.
const char no_cache[] = "\tcpu_cache:     0x00000000 0x00000000 0x00000000 0x00000000\n";

// The wording without a number belongs to a processor count of one. When the count is higher, the
// overload below names the processor, counting from 0.
std::string speed_line(long mhz) {
    return "    The speed of the CPU is approximately " + std::to_string(mhz) + "Mhz\n";
}

std::string speed_line(int cpu, long mhz) {
    return "    The speed of CPU " + std::to_string(cpu) + " is approximately " + std::to_string(mhz) + "Mhz\n";
}

// The verbose identification lines, from "Processor:" to the stepping name
// (cpu_id as printed; no vendor line for an empty vendor, no stepping name
// line for an empty mfgr).
struct Identification {
    // The defaults are those of the baseline Pentium, so callers name just what differs.
    // Designated initialisers must follow the order of declaration, so moving a field breaks the
    // calls that use it.
    int processor = 0;
    std::string_view vendor;
    int family = 5;
    std::string_view cpu_id;
    int type = 0;
    int model = 2;
    int stepping = 12;
    std::string_view mfgr;
};

// The family is printed twice, on its own line and again under cpu_id. The cpu_id text is not
// worked out from the numbers, so a caller has to keep them in step: family 5, model 2 and
// stepping 12 go with 0x0000052c.
std::string identification(const Identification &id) {
    std::string text = "\tProcessor:     " + std::to_string(id.processor) + "\n";
    if (!id.vendor.empty()) text += "\tVendor ID:     " + std::string(id.vendor) + "\n";
    text += "\tcpu_family:    " + std::to_string(id.family) + "\n";
    text += "\tcpu_id:        " + std::string(id.cpu_id) + "\n";
    text += "\t    type:        " + std::to_string(id.type) + "\n";
    text += "\t    family:      " + std::to_string(id.family) + "\n";
    text += "\t    model:       " + std::to_string(id.model) + "\n";
    text += "\t    stepping:    " + std::to_string(id.stepping) + "\n";
    if (!id.mfgr.empty()) text += "\t    mfgr step:   " + std::string(id.mfgr) + "\n";
    return text;
}

// The verbose block of pentium() below on processor n.
std::string pentium_block(int processor) {
    return identification({.processor = processor, .vendor = "GenuineIntel", .cpu_id = "0x0000052c", .mfgr = "cC0"}) +
           example_cache + intel_p5_features;
}

// A new fixture object is made for each test, so changes to the image or the status command do not
// carry over to the next one.
class CpuReport : public testing::Test {
protected:
    MachineImage image;
    FakeStatusCommand status;

    void SetUp() override {
        // The host and time set here are the ones report() puts into the expected header; changing
        // one side alone fails the comparisons.
        image.machine["hostname"] = host;
        image.machine["time"] = epoch;
    }

    // Replaces the whole list of processors. A num_cpu entry, where a test sets one, is separate
    // and stays as it is.
    void processors(const std::vector<CpuSpec> &cpus) {
        image.machine["cpus"] = tavotest::cpus_json(cpus);
        image.save();
    }

    RunResult run(const std::string &program, std::vector<std::string> args) {
        // Saved again because tests change the image's fields after processors() has written it,
        // and the program reads the saved image.
        image.save();
        Invocation inv;
        inv.program = program;
        inv.args = std::move(args);
        inv.image = &image;
        inv.env.push_back(status.path_entry());
        // The qualified name is needed: inside the class, plain run means this method.
        return tavotest::run(inv);
    }

    // The whole report around its processor sections.
    static std::string report(const std::string &body, bool verbose = false, long long at = epoch) {
        // The body brings its own last newline, so the two added here leave two blank lines before
        // the listing. The last argument is the start time shown in the header, for a report that
        // begins after a sleep.
        return tavotest::header("cpu", host, at) + body + "\n\n" +
               (verbose ? tavotest::fake_status_verbose_text : tavotest::fake_status_text) + "\n";
    }

    // Error text must be empty as well, so a test that expects a complaint cannot use this helper.
    void expect_report(const RunResult &r, const std::string &expected) {
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
};

CpuSpec pentium() {
    CpuSpec c;
    c.vendor = "GenuineIntel";
    // The arguments are type, family, model and stepping, packed as 0x52c: 5 in the third hex
    // digit, 2 in the second and 12 as the last.
    c.id = cpu_id(0, 5, 2, 12);
    c.features = p5_features;
    c.leaf2 = {0x03020101, 0, 0, 0x06040A42};
    // Deliberately not a round number of megahertz: 266.4 must be shown as 266.
    c.tsc_hz = 266400000;
    return c;
}

}  // namespace

TEST_F(CpuReport, VerbosePentiumUnderEachNameAndAlias) {
    processors({pentium()});
    // One expected text serves both programs and the aliases, so a name that led to a different
    // report, or lost the verbose option, would show.
    const std::string expected = report(std::string(one_cpu) + speed_line(266) + "\n" + pentium_block(0), true);
    expect_report(run("tavo", {"-v", "-r", "cpu"}), expected);
    expect_report(run("kip", {"-v", "cpu"}), expected);
    expect_report(run("kip", {"-v", "CPU_ID"}), expected);
    expect_report(run("tavo", {"-v", "-r", "cpu_type"}), expected);
}

TEST_F(CpuReport, PlainReportHoldsCountSpeedAndStatusListingOnly) {
    processors({pentium()});
    expect_report(run("tavo", {"-r", "cpu"}), report(std::string(one_cpu) + speed_line(266)));
    expect_report(run("kip", {"cpu"}), report(std::string(one_cpu) + speed_line(266)));
}

TEST_F(CpuReport, PresenceIsAlwaysAnswered) {
    processors({pentium()});
    // The answer is the exit status; without -v nothing is printed, not even a header. With -v the
    // same answer is put into words.
    RunResult r = run("hasit", {"cpu"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run("hasit", {"-v", "cpu_type"});
    EXPECT_EQ(r.out, "Sure do! :-)\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CpuReport, SpeedIsTheCounterRateRoundedHalfUp) {
    struct Case {
        uint64_t hz;
        long mhz;
    };
    // The middle of the range is what matters: 266500000 goes up to 267, while 266400000 stays at
    // 266. The last value does not fit in 32 bits and rounds up across all its digits, from
    // 4999999999 to 5000.
    for (const Case &c : {Case{266400000, 266}, Case{266600000, 267}, Case{266500000, 267}, Case{2596120000, 2596},
                          Case{33000000, 33}, Case{4999999999, 5000}}) {
        CpuSpec cpu = pentium();
        cpu.tsc_hz = c.hz;
        processors({cpu});
        expect_report(run("tavo", {"-r", "cpu"}), report(std::string(one_cpu) + speed_line(c.mhz)));
    }
}

TEST_F(CpuReport, RecognisedProcessorsShareOneSleep) {
    CpuSpec unknown = pentium();
    unknown.id = cpu_id(0, 15, 1, 2);
    processors({pentium(), unknown, pentium()});
    // The line for an unknown type counts processors from one, while speed lines count from zero.
    // The middle processor, index 1, therefore appears as CPU 2 between the speeds of 0 and 2. It
    // takes a turn but is not measured.
    const std::string body = "    There are 3 CPUs on this system.\n\n" + speed_line(0, 266) +
                             "\n\tThe type of CPU 2 is unknown\n\t    cpu_family: 0x0f\n\t    cpu_id:     0x00000f12\n" +
                             "\n" + speed_line(2, 266);
    // Two measurements, one sleep: the second report starts one second later.
    expect_report(run("kip", {"cpu", "cpu"}), report(body) + report(body, false, epoch + 1));

    // Each processor's own counter over its own interval, however many.
    std::vector<CpuSpec> many;
    std::string many_body = "    There are 12 CPUs on this system.\n\n";
    for (int cpu = 0; cpu < 12; ++cpu) {
        CpuSpec c = pentium();
        // Each counter gets its own rate, so a reading credited to the wrong processor would
        // change the text. The extra 400000 must be rounded away: processor 11 runs at 1200400000
        // and shows 1200.
        c.tsc_hz = 100000000ull * static_cast<uint64_t>(cpu + 1) + 400000;
        many.push_back(c);
        many_body += (cpu ? "\n" : "") + speed_line(cpu, 100 * (cpu + 1));
    }
    processors(many);
    expect_report(run("kip", {"cpu", "cpu"}), report(many_body) + report(many_body, false, epoch + 1));
}

TEST_F(CpuReport, TwoProcessorsVerboseNumberedFromZero) {
    CpuSpec second = pentium();
    // The second processor differs in vendor, id, features, cache and speed, so a verbose block
    // that mixed up the two would be noticed. It has no stepping name, hence no mfgr step line.
    second.vendor = "AuthenticAMD";
    second.id = cpu_id(0, 5, 1, 1);
    second.features = 0x3BD;
    second.leaf2 = {};
    second.tsc_hz = 100000000;
    processors({pentium(), second});
    const std::string expected = report(
        "    There are 2 CPUs on this system.\n\n" + speed_line(0, 266) + "\n" + pentium_block(0) + "\n" +
            speed_line(1, 100) + "\n" +
            identification(
                {.processor = 1, .vendor = "AuthenticAMD", .cpu_id = "0x00000511", .model = 1, .stepping = 1}) +
            no_cache + amd_p5_features,
        true);
    expect_report(run("kip", {"-v", "cpu"}), expected);
}

TEST_F(CpuReport, RecognisedExactlyForFamiliesThreeToSix) {
    struct Case {
        const char *vendor;
        uint32_t id;
        const char *unknown_lines;  // null: recognised
    };
    // The family alone decides: an empty or unfamiliar vendor is accepted, and so is type 2 with
    // family 6. Families 2, 7 and 15 fall outside. An id of all ones is a case of its own, shown
    // as family 0xff with no cpu_id line, whereas the four family bits of 0xf48 give 0x0f.
    const Case cases[] = {
        {"", cpu_id(0, 3, 0, 0), nullptr},
        {"GenuineIntel", cpu_id(0, 4, 8, 0), nullptr},
        {"CyrixInstead", cpu_id(0, 4, 9, 2), nullptr},
        {"UMC UMC UMC ", cpu_id(0, 5, 4, 0), nullptr},
        {"AuthenticAMD", cpu_id(0, 6, 6, 2), nullptr},
        {"GenuineIntel", cpu_id(2, 6, 5, 1), nullptr},
        {"GenuineIntel", cpu_id(0, 7, 0, 0), "\t    cpu_family: 0x07\n\t    cpu_id:     0x00000700\n"},
        {"AuthenticAMD", cpu_id(0, 15, 4, 8), "\t    cpu_family: 0x0f\n\t    cpu_id:     0x00000f48\n"},
        {"", cpu_id(0, 2, 0, 0), "\t    cpu_family: 0x02\n\t    cpu_id:     0x00000200\n"},
        {"GenuineIntel", 0, "\t    cpu_family: 0x00\n\t    cpu_id:     0x00000000\n"},
        {"GenuineIntel", 0xFFFFFFFF, "\t    cpu_family: 0xff\n"},
    };
    for (const Case &c : cases) {
        CpuSpec cpu = pentium();
        cpu.vendor = c.vendor;
        cpu.id = c.id;
        processors({cpu});
        const std::string body = std::string(one_cpu) +
                                 (c.unknown_lines ? "\tThe CPU type is unknown\n" + std::string(c.unknown_lines)
                                                  : speed_line(266));
        SCOPED_TRACE(std::string(c.vendor) + " " + std::to_string(c.id));
        // An unknown processor gets no verbose block and no measurement.
        expect_report(run("tavo", {"-r", "cpu"}), report(body));
        if (c.unknown_lines) expect_report(run("tavo", {"-v", "-r", "cpu"}), report(body, true));
    }
}

TEST_F(CpuReport, ImageWithoutProcessorsIsOneUnknownProcessor) {
    // No processor list is written at all, unlike an empty one. The count is still one, and an id
    // of zero gives family 0, which is not recognised.
    image.save();
    expect_report(run("tavo", {"-r", "cpu"}),
                  report(std::string(one_cpu) + "\tThe CPU type is unknown\n\t    cpu_family: 0x00\n"
                                                "\t    cpu_id:     0x00000000\n"));
}

TEST_F(CpuReport, VerboseBlockLeavesOutWhatIsNotFound) {
    struct Case {
        const char *what;
        const char *vendor;
        uint32_t id;
        std::string identification;  // from the Processor line to the cache line
        const char *features;
    };
    // Vendor, stepping name and feature table are looked up independently, so each can be missing
    // alone. Without a table the cpu_features line goes too, although the feature bits are still
    // set. The Cyrix family 5 table has a single row, whatever else 0x1bf holds. In the last case
    // type 2 sits above the family digit, giving 0x2525, and stepping 5 gets the name C2.
    const Case cases[] = {
        {"no vendor, no stepping, no feature table", "", cpu_id(0, 3, 4, 1),
         identification({.family = 3, .cpu_id = "0x00000341", .model = 4, .stepping = 1}), ""},
        {"an Intel 486 has no feature table", "GenuineIntel", cpu_id(0, 4, 8, 0),
         identification({.vendor = "GenuineIntel", .family = 4, .cpu_id = "0x00000480", .model = 8, .stepping = 0}),
         ""},
        {"nor a Cyrix family 6", "CyrixInstead", cpu_id(0, 6, 0, 1),
         identification({.vendor = "CyrixInstead", .family = 6, .cpu_id = "0x00000601", .model = 0, .stepping = 1}),
         ""},
        {"an unknown vendor's Pentium", "UMC UMC UMC ", cpu_id(0, 5, 2, 12),
         identification({.vendor = "UMC UMC UMC ", .cpu_id = "0x0000052c"}), ""},
        {"a Cyrix family 5 has one feature", "CyrixInstead", cpu_id(0, 5, 2, 0),
         identification({.vendor = "CyrixInstead", .cpu_id = "0x00000520", .stepping = 0}),
         "\tcpu_features:  0x000001bf\n\t    FPU:   Yes   FPU on chip\n"},
        {"a stepping of the overdrive type", "GenuineIntel", cpu_id(2, 5, 2, 5),
         identification({.vendor = "GenuineIntel", .cpu_id = "0x00002525", .type = 2, .stepping = 5, .mfgr = "C2"}),
         intel_p5_features},
    };
    for (const Case &c : cases) {
        CpuSpec cpu = pentium();
        cpu.vendor = c.vendor;
        cpu.id = c.id;
        // Cleared so that each case ends in the same one-line cache text and only the
        // identification and features vary.
        cpu.leaf2 = {};
        processors({cpu});
        SCOPED_TRACE(c.what);
        expect_report(run("kip", {"-v", "cpu"}),
                      report(std::string(one_cpu) + speed_line(266) + "\n" + c.identification + no_cache + c.features,
                             true));
    }
}

TEST_F(CpuReport, AmdFamilyFourUsesTheAmdTable) {
    CpuSpec cpu = pentium();
    cpu.vendor = "AuthenticAMD";
    // Packs to 0x4e4. Unlike the Intel 486 above, which prints no features, family 4 from this
    // vendor gets the same rows as the AMD Pentium class.
    cpu.id = cpu_id(0, 4, 14, 4);
    cpu.features = 0x3BD;
    cpu.leaf2 = {};
    processors({cpu});
    expect_report(run("kip", {"-v", "cpu"}),
                  report(std::string(one_cpu) + speed_line(266) +
                             "\n" +
                             identification({.vendor = "AuthenticAMD",
                                             .family = 4,
                                             .cpu_id = "0x000004e4",
                                             .model = 14,
                                             .stepping = 4}) +
                             no_cache + amd_p5_features,
                         true));
}

TEST_F(CpuReport, ForbiddenCounterAdvisesOnceAndDoesNotSleep) {
    image.machine["rdtsc"] = "forbidden";
    processors({pentium(), pentium()});
    // The second processor adds nothing but the blank line that separates turns, which is the
    // newline after the advice. With a single processor that newline is absent.
    const std::string body = "    There are 2 CPUs on this system.\n\n" + std::string(advice) + "\n";
    // No sleep: the second report starts at the same second.
    expect_report(run("kip", {"cpu", "cpu"}), report(body) + report(body));

    // Set directly and not through processors(), since run() saves the image anyway.
    // Identification does not depend on the counter, so the verbose block still follows the
    // advice.
    image.machine["cpus"] = tavotest::cpus_json({pentium()});
    const std::string single = std::string(one_cpu) + advice;
    expect_report(run("tavo", {"-r", "cpu"}), report(single));
    expect_report(run("tavo", {"-v", "-r", "cpu"}), report(single + "\n" + pentium_block(0), true));
}

TEST_F(CpuReport, CounterThatDoesNotMoveGivesTheAdviceAfterProcessorZeroOnly) {
    CpuSpec still = pentium();
    // A rate of zero makes both readings equal, so there is no speed to work out even though the
    // counter may be read.
    still.tsc_hz = 0;
    processors({still, still, pentium()});
    expect_report(run("tavo", {"-r", "cpu"}),
                  report("    There are 3 CPUs on this system.\n\n" + std::string(advice) + "\n\n" +
                         speed_line(2, 266)));
}

TEST_F(CpuReport, FailedCountIsOneProcessorAndZeroExaminesNone) {
    processors({pentium()});
    // This entry overrides the count that would follow from the list, which still holds one
    // Pentium.
    image.machine["num_cpu"] = -1;
    expect_report(run("tavo", {"-r", "cpu"}), report(std::string(one_cpu) + speed_line(266)));
    // A count of 0 is not a failure: the count line, and no processor's turn.
    image.machine["num_cpu"] = 0;
    // The count line has the same wording for 0 as for one, so the missing speed line is what
    // tells the two cases apart.
    expect_report(run("tavo", {"-r", "cpu"}), report(std::string(one_cpu)));
}

TEST_F(CpuReport, CountBeyondTheProcessorsExaminesProcessorZero) {
    processors({pentium()});
    // Two are counted but one is described. Both turns read the same Pentium, while the printed
    // numbers follow the turn, so the second block says Processor 1.
    image.machine["num_cpu"] = 2;
    const std::string body = "    There are 2 CPUs on this system.\n\n" + speed_line(0, 266) + "\n" + pentium_block(0) +
                             "\n" + speed_line(1, 266) + "\n" + pentium_block(1);
    // Processor 1 cannot be bound, so it is measured alone across a second sleep.
    expect_report(run("kip", {"-v", "cpu", "cpu"}), report(body, true) + report(body, true, epoch + 2));
}

TEST_F(CpuReport, ProcessorsAreExaminedEachWhileBoundToIt) {
    CpuSpec amd = pentium();
    amd.vendor = "AuthenticAMD";
    amd.id = cpu_id(0, 15, 1, 0);
    CpuSpec fast = pentium();
    fast.tsc_hz = 450000000;
    // The two differ in family, so examining the wrong one would swap a refusal for a speed. Both
    // lines of the report carry the number 1: the unknown first processor is counted from one, the
    // measured second from zero.
    processors({amd, fast});
    expect_report(run("tavo", {"-r", "cpu"}),
                  report("    There are 2 CPUs on this system.\n\n\tThe type of CPU 1 is unknown\n"
                         "\t    cpu_family: 0x0f\n\t    cpu_id:     0x00000f10\n\n" +
                         speed_line(1, 450)));
}

TEST_F(CpuReport, MissingStatusCommandLeavesTheReportWhole) {
    processors({pentium()});
    image.save();
    Invocation inv;
    inv.program = "tavo";
    inv.args = {"-r", "cpu"};
    inv.image = &image;
    // Built by hand because the fixture's run() would add the fake command's path. Here the path
    // is a directory below it, where psrinfo is not found.
    inv.env.push_back({"PATH", status.path() + "/nowhere"});
    const RunResult r = tavotest::run(inv);
    // With an empty listing, the two newlines before it and the one after it remain, so the report
    // keeps its shape.
    EXPECT_EQ(r.out, tavotest::header("cpu", host, epoch) + one_cpu + speed_line(266) + "\n\n\n");
    // Only the command's name is looked for, as the rest of the message is not part of the report.
    // The exit status stays 0 despite the complaint.
    EXPECT_NE(r.err.find("psrinfo"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
}
