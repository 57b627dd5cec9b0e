// SPDX-License-Identifier: GPL-2.0-or-later
// The Plug-and-Play resource decoder on its own: the tag name tables, the
// indentation states, and tags shorter than their layout, each in a buffer
// of exactly the returned length so that a read past it is caught.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/settings.h"
#include "reports/pnp_resources.h"

namespace {

// Decodes one tag held in a heap block of exactly its size.
std::string decode(const std::vector<uint8_t> &tag, int index = 0, bool verbose_run = false) {
    // An empty tag still gets a block of one byte, but the request's length stays 0, so the
    // decoder has nothing it may read.
    std::unique_ptr<uint8_t[]> block(new uint8_t[tag.size() ? tag.size() : 1]);
    std::copy(tag.begin(), tag.end(), block.get());
    pnp::TagRequest request{};
    request.key.serial = 0xffffffff;
    request.key.unit = -1;
    request.key.node = 1;
    request.tag_index = index;
    // The length handed over is the number of bytes actually held, which can be less than the
    // tag's own header claims. The decoder has to go by this one.
    request.length = static_cast<uint32_t>(tag.size());
    request.buffer = block.get();

    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    // verbose is a global setting, so the caller's value is put back after decoding. Otherwise one
    // raw-data test would change the output of the tests after it.
    int saved_verbose = verbose;
    verbose = verbose_run;
    // Bit 7 of the first byte marks a large tag. The empty check comes first because there may be
    // no first byte; an empty tag goes to SmallRes, which must then print nothing.
    if (!tag.empty() && tag[0] & 0x80) {
        LargeRes(out, index, request);
    } else {
        SmallRes(out, index, request);
    }
    verbose = saved_verbose;
    // The memory stream's pointer and size are only valid after a flush or close, so the text is
    // copied after this call. The buffer then belongs to this function and is freed below.
    fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(PnpDecoder, TagNames) {
    // The index is the type number, and a null entry means that the type has no name.
    const char *small[16] = {nullptr,
                             "Plug-and-Play version",
                             "Logical device ID",
                             "Compatible device ID",
                             "IRQ format",
                             "DMA format",
                             "Start dependent Function",
                             "End dependent Function",
                             "I/O port descriptor",
                             "Fixed I/O port descriptor",
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             "Vendor defined",
                             "End tag"};
    for (unsigned type = 0; type < 16; ++type) {
        SCOPED_TRACE(type);
        // The length bits do not take part in the type.
        for (uint8_t length : {0, 7}) {
            // A small header holds the type in bits 3 to 6 and the length in bits 0 to 2. Type 15
            // is thus tried as 0x78 and 0x7f, and both must give "End tag".
            uint8_t header = static_cast<uint8_t>(type << 3 | length);
            const char *name = SmallResName(&header);
            if (small[type]) {
                EXPECT_STREQ(name, small[type]);
            } else {
                EXPECT_EQ(name, nullptr);
            }
        }
    }
    const char *large[8] = {nullptr,          "Memory range",        "ANSI ID string",      "Unicode ID string",
                            "Vendor defined", "32-bit Memory range", "32-bit Fixed Memory", nullptr};
    // The type of a large tag takes seven bits, so all 128 are tried. Only types 1 to 6 have
    // names.
    for (unsigned type = 0; type < 128; ++type) {
        SCOPED_TRACE(type);
        uint8_t header = static_cast<uint8_t>(0x80 | type);
        const char *name = LargeResName(&header);
        // The range check has to come before the array access, as the table has just eight
        // entries.
        if (type < 8 && large[type]) {
            EXPECT_STREQ(name, large[type]);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
}

TEST(PnpDecoder, IndentationFollowsDevicesAndFunctions) {
    // The counters are globals shared by all tests in this program, so each test sets them back
    // before relying on them.
    reset_decoder();
    EXPECT_STREQ(devTab(), "\t");
    functionNumber = 0;
    EXPECT_STREQ(devTab(), "\t");  // a function outside any device keeps one tab
    deviceNumber = 0;
    EXPECT_STREQ(devTab(), "\t\t");
    // A device without a function is indented by a tab and four spaces; with a function it gets
    // two tabs. The value -1 means that none is open.
    functionNumber = -1;
    EXPECT_STREQ(devTab(), "\t    ");
    reset_decoder();
    EXPECT_EQ(deviceNumber, -1);
    EXPECT_EQ(functionNumber, -1);
    EXPECT_EQ(endFound, 0);
}

struct ShortCase {
    const char *what;
    // The header may promise more than is held: 0x0a is type 1 with a length of 2, yet no byte
    // follows it in the first case.
    std::vector<uint8_t> tag;
    // This is the complete output, not a fragment. Missing lengths read as zero show up in the
    // address ranges: a base of 0x0060 with length 0 ends at 0x0060 + 0 - 1 = 0x005f, and for a
    // base of 0 the 16-bit end wraps round to 0xffff.
    std::string printed;
};

// Fields past the returned bytes read as zero; nothing past them is read.
const ShortCase short_cases[] = {
    {"version, header only", {0x0a}, "\n\tResource:   0     Plug-and-Play version\n\tVersion:          0.0\n"
                                     "\tVendor specific:  0x00\n"},
    {"compatible ID, two of four ID bytes", {0x1c, 0x41, 0xd0},
     "\n\tResource:   0     Compatible device ID\n\tCfg file:         !PNP0000.CFG\n\tVendor:           PNP\n"
     "\tProduct:          0x000\n"},
    {"IRQ, header only", {0x23},
     "\n\tResource:   0     IRQ format\n\tIRQ:              none\n"
     "\tTrigger:          Default - High true, Edge sensitive\n"},
    {"DMA, header only", {0x2a},
     "\n\tResource:   0     DMA format\n\tDMA:              none\n\tChannel speed:    Compatibility mode\n"
     "\tWord mode:        No\n\tByte mode:        No\n\tBus master:       No\n\tPreferred mode:   8-bit only\n"},
    {"start dependent function, header only", {0x31},
     "\n\t    Function number:      0\n\n\tResource:   0     Start dependent Function\n"
     "\tPriority:         Default - acceptable\n"},
    {"I/O port, header only", {0x47},
     "\n\tResource:   0     I/O port descriptor\n\t16 bit address:   No\n\tAddress:          0x0000\n"
     "\tBase alignment:   0 bytes\n\tRange length:     0 bytes\t0x0000-0xffff\n"},
    {"fixed I/O port, base only", {0x4b, 0x60, 0x00},
     "\n\tResource:   0     Fixed I/O port descriptor\n\tAddress:          0x0060-0x005f\n"},
    {"end tag, header only", {0x79}, "\n\tResource:   0     End tag\n"},
    {"memory range, header only", {0x81},
     "\n\tResource:   0     Memory range\n\tExpansion ROM:    No\n\tShadowable:       No\n"
     "\tControl:          8-bit memory\n\tSupport:          decode supports range length\n"
     "\tCache:            non-cacheable\n\tWrite:            non-writeable (ROM)\n"
     "\tMinimum base:     0x00000000\n\tMaximum base:     0x00000000\n\tBase allignment   0x010000\n"
     "\tLength:           0\n"},
    {"ANSI string, cut before its end", {0x82, 0x10, 0x00, 'a', 'b', 'c'},
     "\n\tResource:   0     ANSI ID string\n\tANSI ID:          abc\n"},
    {"ANSI string, header only", {0x82}, "\n\tResource:   0     ANSI ID string\n\tANSI ID:          \n"},
    {"unicode string, one byte of the country", {0x83, 0x04, 0x00, 0x09},
     "\n\tResource:   0     Unicode ID string\n\tCountry:          0x0009\n"},
    {"32-bit range, bases only", {0x85, 0x11, 0x00, 0x18, 0x00, 0x00, 0x0f, 0x00, 0xff, 0xff, 0x0f, 0x00},
     "\n\tResource:   0     32-bit Memory range\n\tExpansion ROM:    No\n\tShadowable:       No\n"
     "\tControl:          32-bit memory\n\tSupport:          decode supports range length\n"
     "\tCache:            non-cacheable\n\tWrite:            non-writeable (ROM)\n"
     "\tMinimum base:     0x000f0000\n\tMaximum base:     0x000fffff\n\tBase allignment   0x00000000\n"
     "\tLength:           0\n"},
    {"32-bit fixed memory, base only", {0x86, 0x09, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00},
     "\n\tResource:   0     32-bit Fixed Memory\n\tExpansion ROM:    No\n\tShadowable:       No\n"
     "\tControl:          8-bit memory\n\tSupport:          decode supports range length\n"
     "\tCache:            non-cacheable\n\tWrite:            writeable\n"
     "\tAddress:          0x00100000 - 0x000fffff\n"},
    {"reserved small type", {0x51, 0x01}, ""},
    {"reserved large type", {0xff, 0x01, 0x00, 0x01}, ""},
    {"nothing returned", {}, ""},
};

TEST(PnpDecoder, ShortTagsReadZeroBeyondTheirBytes) {
    for (const ShortCase &c : short_cases) {
        SCOPED_TRACE(c.what);
        // Decoding changes the counters: the start tag opens function 0 and the end tag sets
        // endFound. Without the reset, the expected text of a case would depend on the cases
        // before it.
        reset_decoder();
        EXPECT_EQ(decode(c.tag), c.printed);
    }
}

TEST(PnpDecoder, EndTagEndsTheNodeAndReservedTagsChangeNothing) {
    reset_decoder();
    // Numbers other than -1 and 0 make it visible if a reserved tag resets the state. 0x51 is
    // small type 10 and 0x80 is large type 0, neither of which has a name.
    deviceNumber = 3;
    functionNumber = 2;
    decode({0x51, 0x01});
    decode({0x80, 0x00, 0x00});
    EXPECT_EQ(deviceNumber, 3);
    EXPECT_EQ(functionNumber, 2);
    EXPECT_EQ(endFound, 0);
    // 0x79 is type 15 with one byte following, the checksum of the end tag.
    decode({0x79, 0x00});
    EXPECT_EQ(endFound, 1);
}

TEST(PnpDecoder, RawBytesOfSmallAndLargeTags) {
    reset_decoder();
    // A small tag shows all its bytes on one line, however many the driver gave.
    std::vector<uint8_t> small(12, 0x11);
    // 0x71 is type 14 with a length of 1, although the buffer holds 12 bytes. The expected output
    // shows 12 bytes, so the header's length does not limit the raw data.
    small[0] = 0x71;
    EXPECT_EQ(decode(small, 5, true),
              "\n\tResource:   5     Vendor defined\n\tResource type:    small\n\tResource length:  12\n"
              "\tRaw data:         0x71 0x11 0x11 0x11 0x11 0x11 0x11 0x11 0x11 0x11 0x11 0x11\n");
    // A large tag of 64 bytes shows them all, eight to a line.
    std::vector<uint8_t> large(64);
    // Each byte equals its position, so a skipped, repeated or misplaced byte shows in the rows.
    // Bytes 1 and 2 thereby declare a length of 0x0201, which the printed length of 64 ignores.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i);
    large[0] = 0x84;
    std::string rows;
    for (int row = 0; row < 8; ++row) {
        // The line break stands before each later row rather than after each row, so the last row
        // has none and the expectations below add it.
        rows += row == 0 ? "\tRaw data:        " : "\n\t                 ";
        for (int i = 0; i < 8; ++i) {
            char b[8];
            snprintf(b, sizeof b, " 0x%02x", static_cast<unsigned>(large[static_cast<size_t>(row * 8 + i)]));
            rows += b;
        }
    }
    // The resource number is padded to three places: 5 was printed with two spaces more than 130.
    // A longer number such as 1000 simply widens the line.
    EXPECT_EQ(decode(large, 130, true), "\n\tResource: 130     Vendor defined\n\tResource type:    large\n"
                                        "\tResource length:  64\n" + rows + "\n");
    // From 65 bytes on only the first 64 are shown.
    large.push_back(0xee);
    // Both labels are 17 characters long, so the columns stay in place. The rows themselves are
    // not extended: the added 0xee must appear only in the length, now 65.
    rows.replace(rows.find("Raw data:        "), 17, "P/O raw data:    ");
    EXPECT_EQ(decode(large, 1000, true), "\n\tResource: 1000     Vendor defined\n\tResource type:    large\n"
                                         "\tResource length:  65\n" + rows + "\n");
}

}  // namespace
