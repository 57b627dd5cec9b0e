// SPDX-License-Identifier: GPL-2.0-or-later
// The processor tables and formatters of the cpu report: vendor codes, the
// recognised-processor and stepping tables, cache descriptors, feature lines
// and the speed arithmetic.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "reports/cpu.h"

namespace {

// Captures what a formatter writes to a stream.
class Capture {
public:
    // The stream keeps the addresses of buf_ and len_ and updates them itself, so the object must
    // stay where it was built.
    Capture() : fp_(open_memstream(&buf_, &len_)) {}
    // The stream is closed first because it still uses the buffer; after that the buffer is ours
    // to free. If opening failed, buf_ is null and free does nothing.
    ~Capture() {
        if (fp_) fclose(fp_);
        free(buf_);
    }
    // A copy would close the same stream and free the same buffer a second time.
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    FILE *fp() const { return fp_; }
    std::string text() {
        // buf_ and len_ are current only after a flush, and the buffer may move as it grows, so
        // both are read afresh on each call.
        fflush(fp_);
        return std::string(buf_, len_);
    }

private:
    char *buf_ = nullptr;
    size_t len_ = 0;
    // Declared last on purpose of order: members are initialised in this order, so buf_ and len_
    // get their defaults before open_memstream receives their addresses. Placed first, its results
    // could be overwritten.
    FILE *fp_;
};

// Packs four bits each for stepping, model and family, with the type from bit 12 up: id_of(2, 5,
// 2, 12) is 0x252C. Nothing is masked, so a field above 15 would spill into the next one.
constexpr uint32_t id_of(unsigned type, unsigned family, unsigned model, unsigned stepping) {
    return type << 12 | family << 8 | model << 4 | stepping;
}

}  // namespace

TEST(CpuIdentification, VendorStringsComparedOverTwelveCharacters) {
    struct Case {
        const char *vendor;
        int code;
    };
    // The comparison respects case and needs all twelve characters: "GenuineInte" has eleven and
    // gives vendor_none. A null pointer is accepted and gives vendor_none too.
    const Case cases[] = {
        {"GenuineIntel", vendor_intel}, {"AuthenticAMD", vendor_amd}, {"CyrixInstead", vendor_cyrix},
        {"GenuineIntelXYZ", vendor_intel},  // only the first twelve count
        {"GenuineInte", vendor_none},       {"genuineintel", vendor_none}, {"UMC UMC UMC ", vendor_none},
        {"", vendor_none},                  {nullptr, vendor_none},
    };
    // The message swaps null for a text because a null C string must not be written to a stream.
    for (const Case &c : cases) EXPECT_EQ(get_cpu_vendor(c.vendor), c.code) << (c.vendor ? c.vendor : "(null)");
}

TEST(CpuIdentification, FamilyByteIs255WithoutIdentification) {
    // All bits set means there is no identification. Its family bits alone would read as 15, so
    // the value has to be recognised before masking; 255 cannot be mistaken for a family, which is
    // at most 15.
    EXPECT_EQ(cpu_family_byte(0xFFFFFFFFu), 255);
    EXPECT_EQ(cpu_family_byte(0x0000052Cu), 5);
    EXPECT_EQ(cpu_family_byte(0x00000F12u), 15);
    EXPECT_EQ(cpu_family_byte(0x00003000u), 0);  // type bits are not the family
    EXPECT_EQ(cpu_family_byte(0x0FF00633u), 6);  // nor are the bits above
}

TEST(CpuIdentification, FirstAcceptingRowWins) {
    struct Case {
        uint32_t id;
        int vendor;
        int row;  // counted from 0
    };
    // The expected numbers are positions in the table, so inserting or moving a row changes them.
    // Family 4 model 4 shows the effect of order: Cyrix is accepted by row 11, while no vendor
    // falls through to row 12. Family 3 takes row 0 for no vendor and AMD alike, and -1 means no
    // row accepted.
    const Case cases[] = {
        {id_of(0, 3, 0, 0), vendor_none, 0},      {id_of(0, 3, 9, 1), vendor_amd, 0},
        {id_of(0, 4, 0, 0), vendor_intel, 1},     {id_of(0, 4, 8, 0), vendor_intel, 7},
        {id_of(0, 4, 9, 0), vendor_intel, 12},    {id_of(0, 4, 14, 0), vendor_amd, 8},
        {id_of(0, 4, 7, 0), vendor_amd, 10},      {id_of(0, 4, 4, 0), vendor_cyrix, 11},
        {id_of(0, 4, 4, 0), vendor_none, 12},     {id_of(0, 5, 1, 0), vendor_intel, 13},
        {id_of(2, 5, 7, 0), vendor_intel, 15},    {id_of(0, 5, 6, 0), vendor_amd, 20},
        {id_of(0, 5, 4, 0), vendor_amd, 22},      {id_of(0, 5, 2, 0), vendor_cyrix, 21},
        {id_of(0, 6, 1, 0), vendor_intel, 23},    {id_of(0, 6, 5, 0), vendor_intel, 26},
        {id_of(0, 6, 0, 0), vendor_cyrix, 27},    {id_of(0, 6, 0, 0), vendor_amd, 28},
        {id_of(1, 6, 3, 3), vendor_intel, 25},
        // Families outside 3 to 6, and no identification at all, are unknown.
        {id_of(0, 7, 0, 0), vendor_intel, -1},    {id_of(0, 15, 1, 2), vendor_intel, -1},
        {id_of(0, 2, 0, 0), vendor_none, -1},     {id_of(0, 0, 0, 0), vendor_none, -1},
        {0xFFFFFFFFu, vendor_intel, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cpu_info_row(c.id, c.vendor), c.row) << std::hex << "id 0x" << c.id << " vendor " << c.vendor;
}

TEST(CpuIdentification, ManufacturerSteppingNamesExactIntelValues) {
    struct Case {
        int vendor;
        unsigned long id;
        const char *name;  // null: no stepping line
    };
    // Type, family, model and stepping must all agree. 0x52C and 0x252C, types 0 and 2, are both
    // named cC0, but family 5 model 1 stepping 3 is B1 for type 0 only.
    const Case cases[] = {
        {vendor_intel, id_of(0, 5, 2, 12), "cC0"}, {vendor_intel, id_of(2, 5, 2, 12), "cC0"},
        {vendor_intel, id_of(1, 5, 2, 12), nullptr},  // type 1 is in no row
        {vendor_amd, id_of(0, 5, 2, 12), nullptr},    // only Intel rows
        {vendor_none, id_of(0, 5, 2, 12), nullptr},   {vendor_intel, id_of(0, 5, 1, 3), "B1"},
        {vendor_intel, id_of(2, 5, 1, 3), nullptr},   {vendor_intel, id_of(0, 5, 1, 7), "D1"},
        {vendor_intel, id_of(0, 5, 2, 1), "B1"},      {vendor_intel, id_of(2, 5, 2, 5), "C2"},
        {vendor_intel, id_of(0, 5, 2, 6), "E0"},      {vendor_intel, id_of(0, 5, 7, 0), "mA4"},
        {vendor_intel, id_of(0, 5, 7, 1), nullptr},   {vendor_intel, id_of(0, 6, 1, 1), "B0"},
        {vendor_intel, id_of(0, 6, 1, 2), "C0"},      {vendor_intel, id_of(0, 6, 1, 6), "sA0"},
        {vendor_intel, id_of(0, 6, 1, 7), "sA1"},     {vendor_intel, id_of(2, 6, 1, 7), nullptr},
        {vendor_intel, id_of(0, 6, 3, 3), nullptr},   {vendor_intel, 0xFFFFFFFFul, nullptr},
        {vendor_intel, 0x0001052Cul, "cC0"},  // bits above the type are not compared
    };
    for (const Case &c : cases) {
        const char *got = GetMfgrStep(c.vendor, c.id);
        // A missing name is checked against null itself. The failure message there may print got,
        // since it is built only when got is not null.
        if (c.name)
            EXPECT_STREQ(got, c.name) << std::hex << "id 0x" << c.id;
        else
            EXPECT_EQ(got, nullptr) << std::hex << "id 0x" << c.id << " gave " << got;
    }
}

TEST(CpuCache, DescriptorTableNamesOnlyItsBytes) {
    EXPECT_STREQ(find_desc(0x01), "Instruction TLB, 4K pages, 4-way set associative, 32 entries");
    EXPECT_STREQ(find_desc(0x0C), "16KB data cache, 4-way set associative, 32 byte line size");
    EXPECT_STREQ(find_desc(0x40), "No L2 cache");
    EXPECT_STREQ(find_desc(0x45), "Unified cache, 32 byte cache line, 4-way set associative, 2M");
    // A byte without an entry gives null rather than a default text, which lets the caller leave
    // it out. The cast makes the message show a number instead of a character.
    for (unsigned char b : {0x00, 0x05, 0x07, 0x46, 0x80, 0xFE, 0xFF}) EXPECT_EQ(find_desc(b), nullptr) << int(b);
}

TEST(CpuCache, DescriptorBytesFromMostSignificantDown) {
    struct Case {
        const char *what;
        uint32_t regs[4];
        const char *lines;  // after the raw line
    };
    // The low byte of the first register is a repeat count, and descriptors follow only when it is
    // 1. 0x03020101 thus lists 03, 02 and 01 but not the final 01, and 0x06040A42 lists 06, 04, 0A
    // and 42. In 0x80030201 bit 31 drops the descriptors of that register, yet its count of 1
    // still holds and 45 is read from the next.
    const Case cases[] = {
        {"two registers of descriptors",
         {0x03020101, 0, 0, 0x06040A42},
         "\t    Data TLB, 4K pages, 4-way set associative, 64 entries\n"
         "\t    Instruction TLB, 4M pages, fully associative, 2 entries\n"
         "\t    Instruction TLB, 4K pages, 4-way set associative, 32 entries\n"
         "\t    Instruction cache, 8K, 4-way set associative, 32 byte line size\n"
         "\t    Data TLB, 4M pages, 4-way set associative, 8 entries\n"
         "\t    Data cache, 8K, 2-way set associative, 32 byte line size\n"
         "\t    Unified cache, 32 byte cache line, 4-way set associative, 256K\n"},
        {"more than one round asked for", {0x03020102, 0x41, 0x42, 0x43}, ""},
        {"the repeat count is no descriptor", {0x00000001, 0, 0, 0}, ""},
        {"a register with bit 31 set holds none",
         {0x00000001, 0x80000041, 0x00004000, 0x8000000C},
         "\t    No L2 cache\n"},
        {"EAX itself may be marked empty", {0x80030201, 0x00000045, 0, 0},
         "\t    Unified cache, 32 byte cache line, 4-way set associative, 2M\n"},
        {"unnamed bytes and 0xFF print nothing", {0x00FF7F01, 0x08FF0000, 0, 0},
         "\t    16KB instruction cache, 4-way set associative, 32 byte line size\n"},
    };
    for (const Case &c : cases) {
        Capture out;
        print_cpu_cache(out.fp(), c.regs);
        // The raw line is 60 characters long, so it fits with its terminator. It is expected in
        // every case, even when no descriptor is printed.
        char raw[128];
        snprintf(raw, sizeof raw, "\tcpu_cache:     0x%08x 0x%08x 0x%08x 0x%08x\n", c.regs[0], c.regs[1], c.regs[2],
                 c.regs[3]);
        EXPECT_EQ(out.text(), std::string(raw) + c.lines) << c.what;
    }
}

TEST(CpuFeatures, TableChosenByVendorAndFamily) {
    struct Case {
        int vendor;
        unsigned char family;
        const char *first;  // name of the chosen table's first row; null: none
    };
    // The first row's name is enough to tell the tables apart. Family 255 is what cpu_family_byte
    // gives without identification, and no table is expected for it.
    const Case cases[] = {
        {vendor_intel, 5, "APIC"}, {vendor_intel, 6, "APIC"}, {vendor_intel, 4, nullptr}, {vendor_intel, 15, nullptr},
        {vendor_amd, 4, "CXS"},    {vendor_amd, 5, "CXS"},    {vendor_amd, 6, nullptr},   {vendor_cyrix, 5, "FPU"},
        {vendor_cyrix, 6, nullptr}, {vendor_cyrix, 4, nullptr}, {vendor_none, 5, nullptr}, {vendor_none, 255, nullptr},
    };
    for (const Case &c : cases) {
        const FeatureBit *t = feature_table(c.family, c.vendor);
        if (c.first) {
            // Stops the test on null, because the next line reads through the pointer.
            ASSERT_NE(t, nullptr) << c.vendor << "/" << int(c.family);
            EXPECT_STREQ(t->name, c.first);
        } else {
            EXPECT_EQ(t, nullptr) << c.vendor << "/" << int(c.family);
        }
    }
}

TEST(CpuFeatures, LinesPaddedToTheLongestNameButAtLeastFive) {
    {
        Capture out;
        // The name and colon are padded to the width plus one, then comes a blank and a
        // right-aligned Yes or No. At the least width of five, "FPU:" is followed by three blanks
        // before Yes and four before No.
        print_cpu_features(out.fp(), feature_table(5, vendor_cyrix), 0x00000001, false);
        EXPECT_EQ(out.text(), "\tcpu_features:\n\t    FPU:   Yes   FPU on chip\n");
    }
    {
        Capture out;
        // Every bit but bit 0 is set, so FPU is No, and set bits without a row print nothing. The
        // last argument adds the raw word to the heading.
        print_cpu_features(out.fp(), feature_table(5, vendor_cyrix), 0xFFFFFFFE, true);
        EXPECT_EQ(out.text(), "\tcpu_features:  0xfffffffe\n\t    FPU:    No   FPU on chip\n");
    }
    {
        // The Intel table is six wide, from PSE-36.
        Capture out;
        // 0x00020008 sets bits 3 and 17, the ones for PSE and PSE-36, so those two read Yes and
        // the other rows No.
        print_cpu_features(out.fp(), feature_table(6, vendor_intel), 0x00020008, true);
        const std::string text = out.text();
        // The first 28 characters are the tab, the heading with its raw word, the newline and the
        // tab of the first row.
        EXPECT_EQ(text.substr(0, 28), "\tcpu_features:  0x00020008\n\t");
        // The pattern begins and ends with a newline to match a whole row, padding included.
        // Searching leaves the order of the rows unchecked.
        EXPECT_NE(text.find("\n\t    PSE:    Yes   Page Size Extensions\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n\t    PSE-36: Yes   36-bit Page Size Extensions\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n\t    APIC:    No   APIC on Chip\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n\t    DE:      No   Debugging Extensions\n"), std::string::npos) << text;
    }
}

TEST(CpuSpeed, MegahertzRoundedHalfUpOverTheMeasuredInterval) {
    using platform::TimeStamp;
    struct Case {
        const char *what;
        uint64_t start, end;
        TimeStamp t0, t1;
        unsigned long mhz;
    };
    // Time stamps are seconds and milliseconds. 665000000 counts from 100.250 to 102.750 are 2500
    // ms, which makes 266 MHz; 199500000 counts in 750 ms make the same. Exactly 266.5 goes up to
    // 267. An interval of zero or less, or a counter that went back, gives 0 instead of a division
    // by zero or a wrapped difference. The last case, 2^64 - 1 counts in one millisecond, also
    // gives 0.
    const Case cases[] = {
        {"266.4 MHz", 1000, 1000 + 266400000, {100, 0}, {101, 0}, 266},
        {"266.6 MHz", 1000, 1000 + 266600000, {100, 0}, {101, 0}, 267},
        {"exactly half", 0, 266500000, {100, 0}, {101, 0}, 267},
        {"the measured interval, not the nominal second", 0, 665000000, {100, 250}, {102, 750}, 266},
        {"a sleep that ended early", 0, 199500000, {100, 900}, {101, 650}, 266},
        {"milliseconds borrow across the second", 0, 266000000, {100, 999}, {101, 999}, 266},
        // 0xFFFFFFF0 read as signed would be negative.
        {"low half with its top bit set", 0xFFFFFFF0u, 0x10FDE8000ull, {7, 0}, {8, 0}, 266},
        {"counter high halves", 0x00000005FFFFFFFFull, 0x000000060FE0FFFFull, {7, 0}, {8, 0}, 266},
        {"counts beyond 32 bits per second", 0, 5000000000ull, {7, 0}, {8, 0}, 5000},
        {"below half a megahertz", 0, 499999, {7, 0}, {8, 0}, 0},
        {"no time passed", 0, 266400000, {100, 500}, {100, 500}, 0},
        {"the clock stepped back", 0, 266400000, {101, 0}, {100, 0}, 0},
        {"the counter went back", 266400000, 0, {100, 0}, {101, 0}, 0},
        {"too fast for the result", 0, 0xFFFFFFFFFFFFFFFFull, {100, 0}, {100, 1}, 0},
    };
    // The arguments are both counter values first, then both time stamps, each pair with the start
    // before the end.
    for (const Case &c : cases) EXPECT_EQ(cpu_speed_mhz(c.start, c.end, c.t0, c.t1), c.mhz) << c.what;
}
