// SPDX-License-Identifier: GPL-2.0-or-later
// Output services: the hex dump, the blank strings, command output copying.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/hardware.h"
#include "common/kernel_symbols.h"
#include "common/output.h"
#include "common/settings.h"

// Empty format texts are part of what is tested.
#pragma GCC diagnostic ignored "-Wformat-zero-length"

namespace {

// Captures what is written to errorFd while it lives.
class Capture {
public:
    Capture() : stream_(open_memstream(&data_, &size_)), saved_(errorFd) { errorFd = stream_; }
    // errorFd is put back first, so it never points to a closed stream. The buffer is freed last,
    // because fclose still flushes into it.
    ~Capture() {
        errorFd = saved_;
        fclose(stream_);
        free(data_);
    }
    // open_memstream brings the pointer and size up to date only on a flush or close, so the flush
    // must come before the copy.
    std::string text() {
        fflush(stream_);
        return std::string(data_, size_);
    }
    FILE *stream() { return stream_; }

private:
    // These two must stay declared ahead of the stream: members are initialised in this order, and
    // open_memstream is given their addresses. Initialised later, they would overwrite what it had
    // stored.
    char *data_ = nullptr;
    size_t size_ = 0;
    FILE *stream_;
    FILE *saved_;
};

// debug_dump writes nothing while debug is 0, so the flag is raised for each test and lowered
// again afterwards.
class UtilDebug : public ::testing::Test {
protected:
    void SetUp() override { debug = 1; }
    void TearDown() override { debug = 0; }
};

TEST_F(UtilDebug, DumpFoldsRepeatedLines) {
    struct Case {
        const char *name;
        std::vector<unsigned char> data;
        unsigned long label;
        std::string expected;
    };
    std::vector<unsigned char> halves(32);
    // Bytes i and i + 16 get the same letter, giving two equal lines of "A" to "P", of which the
    // second must fold.
    for (int i = 0; i < 16; ++i) halves[static_cast<size_t>(i)] = halves[static_cast<size_t>(i) + 16] = static_cast<unsigned char>('A' + i);
    std::vector<unsigned char> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    // Sixteen zero bytes as a dump line: the hex column, then the text column, where a byte that
    // is not printable shows as a dot.
    const std::string zero_line = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 :................:";
    // For 48 zero bytes the line at 0000 is printed, those at 0010 and 0020 fold into a single
    // "*", and the closing 0030 marks the end. That closing offset appears only when the dump ends
    // in a fold. Offsets start from the label, so 0x400 gives 0400 and 0410.
    const std::vector<Case> cases = {
        {"empty", {}, 0, "t length: 0\n"},
        {"zeros", std::vector<unsigned char>(48), 0, "t length: 48\n  0000 " + zero_line + "\n  *\n  0030 \n"},
        {"twenty", twenty, 0x400,
         "t length: 20\n  0400  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f :................:"
         "\n  0410  10 11 12 13                                     :....:\n"},
        {"halves", halves, 0,
         "t length: 32\n  0000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 :ABCDEFGHIJKLMNOP:\n  *\n  0020 \n"},
        // A final partial line equal to its predecessor's start is printed, not folded.
        {"partial", std::vector<unsigned char>(24), 0x10,
         "t length: 24\n  0010 " + zero_line + "\n  0020  00 00 00 00 00 00 00 00                         :........:\n"},
        // Folding resumes after a differing line.
        {"runs",
         [] {
             std::vector<unsigned char> d(64);
             // Byte 32 opens the third line. The fourth line is all zeros like the first but is
             // still printed, because a line is compared with the one just before it.
             d[32] = 0x7e;
             return d;
         }(),
         0,
         "t length: 64\n  0000 " + zero_line + "\n  *\n  0020  7e 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 :~...............:"
         "\n  0030 " + zero_line + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the output of earlier cases out of the comparison.
        Capture capture;
        debug_dump(c.data.data(), c.data.size(), c.label, "%s", "t");
        EXPECT_EQ(capture.text(), c.expected);
    }
}

TEST(UtilDiagnostics, DebugLinesNeedDebugErrorLinesDoNot) {
    debug = 0;
    {
        Capture capture;
        debug_print("x %d", 1);
        unsigned char b = 0;
        debug_dump(&b, 1, 0, "title");
        error_print("bad %s", "thing");
        error_print("");
        error_print(nullptr);
        // The empty and null formats add nothing, not even the "ERROR: " prefix.
        EXPECT_EQ(capture.text(), "ERROR: bad thing\n");
    }
    debug = 1;
    {
        Capture capture;
        debug_print("x %d", 1);
        debug_print("");
        debug_print(nullptr);
        EXPECT_EQ(capture.text(), "\nDEBUG: x 1\n");
    }
    debug = 0;
}

TEST(UtilSpaces, GrowsWithHeadroom) {
    // The pointer arithmetic below depends on the buffer's starting size, so state left by earlier
    // tests has to be cleared first.
    reset_output_state();
    reset_hardware_state();
    reset_kernel_symbols_state();
    EXPECT_STREQ(spaces(0), "");
    const char *ten = spaces(10);
    EXPECT_EQ(std::string(ten), std::string(10, ' '));
    // The result points into the tail of one shared buffer: with a capacity of 160, ten blanks
    // start at offset 150.
    const char *base = ten - 150;  // a buffer of 160 blanks
    EXPECT_EQ(std::string(spaces(159)), std::string(159, ' '));
    EXPECT_EQ(spaces(159), base + 1);  // no growth below the capacity
    const char *grown = spaces(160);
    EXPECT_EQ(std::string(grown), std::string(160, ' '));
    EXPECT_EQ(std::string(spaces(239)), std::string(239, ' '));
    // The new capacity is 240, so 160 blanks start at offset 80 and 239 blanks at offset 1, which
    // is 79 lower.
    EXPECT_EQ(spaces(239), grown - 79);  // capacity 240 after growing to 160 + 80
}

TEST(UtilExternalCommand, CopiesOutputUnchanged) {
    char *data = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&data, &size);
    // The shell's printf turns each "%%" into "%", so the output holds a real "%s" and "%d", which
    // would be changed if it were used as a format. The 2000 letters without a line break test a
    // long line.
    external_command(out, "printf '100%% %%s %%d\\n'; head -c 2000 /dev/zero | tr '\\0' x; echo");
    fclose(out);
    std::string text(data, size);
    free(data);
    EXPECT_EQ(text, "100% %s %d\n" + std::string(2000, 'x') + "\n");
}

TEST(UtilExternalCommand, CopiesNulBytesToo) {
    char *data = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&data, &size);
    external_command(out, "printf 'ab\\000cd\\n'");
    fclose(out);
    // The size comes from the stream, so the copy does not stop at the NUL; the expected text
    // gives its 6 bytes explicitly for the same reason.
    std::string text(data, size);
    free(data);
    EXPECT_EQ(text, std::string("ab\0cd\n", 6));
}

}  // namespace
