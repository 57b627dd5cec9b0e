// SPDX-License-Identifier: GPL-2.0-or-later
// The "eisa.cfg" loader and its lookups: which lines make vendors and
// products, which are refused with which diagnostic, and what the lookups
// then find.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "data/eisa_data.h"
#include "support/image.h"

namespace {

// Collects what the loader writes on the diagnostic stream with -X.
class DebugCapture {
public:
    // The old stream and debug level are saved in the initialiser list, before the body replaces
    // them.
    DebugCapture() : stream_(open_memstream(&text_, &size_)), saved_fd_(errorFd), saved_debug_(debug) {
        errorFd = stream_;
        debug = 1;
    }
    // The globals are put back before the stream is closed, so that errorFd never points to a
    // closed stream. The buffer is freed last, because fclose still writes to it and leaves it to
    // the caller.
    ~DebugCapture() {
        errorFd = saved_fd_;
        debug = saved_debug_;
        fclose(stream_);
        free(text_);
    }
    // The flush is what brings text_ and size_ up to date. The result holds all that was written
    // since construction, not just what is new since the last call.
    std::string text() {
        fflush(stream_);
        return std::string(text_, size_);
    }

private:
    // These two must stay declared before stream_: members are initialised in that order, and
    // open_memstream is given their addresses. Declared later, their initialisers would run after
    // the call and could wipe what it stored.
    char *text_ = nullptr;
    size_t size_ = 0;
    FILE *stream_;
    FILE *saved_fd_;
    int saved_debug_;
};

// Adds to whatever the list already holds; a test that wants an empty start calls
// reset_eisa_data() first. The size is passed along, so NUL bytes within the text reach the
// loader. An empty text needs an fmemopen that accepts size 0, else this throws.
int load_text(const std::string &text) {
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!fp) throw std::runtime_error("fmemopen");
    int result = load_eisa_stream(fp, "db");
    fclose(fp);
    return result;
}

// A vendor lookup when id is empty, else a product lookup.
struct Lookup {
    std::string key;
    // Being optional, it keeps product word 0x0000 apart from "no product asked for".
    std::optional<uint16_t> id;
    const char *found;  // nullptr: nothing found
};

struct LoadCase {
    const char *what;
    std::string text;
    // The whole expected output in order, ending with the "lines read" summary.
    std::string diagnostics;
    std::vector<Lookup> lookups;
};

// The count is of pieces read, not of text lines: a line too long for one piece counts more than
// once.
std::string lines_read(int n) { return "\nDEBUG: db: lines read " + std::to_string(n) + "\n"; }

// With "LNG " in front this makes 4 + 251 = 255 characters, exactly one full piece.
const std::string n251(251, 'n');
// An array, so that sizeof gives the full length; a string made from a plain pointer would stop at
// the first NUL.
constexpr char with_nuls[] = "AB\0CD Hidden\nDEF Shown\n+0001\0 cut\n+0002 p\0q\n";
// What is left of a name of 300 characters once the first piece has taken 251. It then reads as a
// vendor line of its own, without a name.
const std::string n49(49, 'n');

const LoadCase load_cases[] = {
    {"empty file", "", lines_read(0), {{"ADC", {}, nullptr}}},
    {"comments only", "# a comment\n   # indented\n\n \t \r\n#", lines_read(5), {{"#", {}, nullptr}, {"", {}, nullptr}}},
    {"vendor and products",
     "ADC Adaptec\n+1230 AHA-1740\n+ \t0x1231 AHA-1742\n+0X0001 upper prefix\n+00000002 leading zeros\n",
     lines_read(5),
     {{"ADC", {}, "Adaptec"},
      {"ADC", 0x1230, "AHA-1740"},
      {"ADC", 0x1231, "AHA-1742"},
      {"ADC", 0x0001, "upper prefix"},
      {"ADC", 0x0002, "leading zeros"},
      {"ADC", 0x1232, nullptr},
      {"ADC1230", {}, nullptr}}},
    {"inner white space kept, outer trimmed",
     "  NEC  NEC   Corp \t\r\n\t+  4001\tMulti  Sync \n",
     lines_read(2),
     {{"NEC", {}, "NEC   Corp"}, {"NEC", 0x4001, "Multi  Sync"}}},
    {"bad product lines",
     "+1230 Orphan\nABC Vendor\n+12345 five digits\n+1230\n+G123 letter\n+\n+0x prefix only\n+1230x glued\n"
     "+ffff top\n+10000 just above\n+FFFFFFFFFFFFFFFFFFFF huge\n",
     "\nDEBUG: db: line 1: Product without vendor\n"
     "\nDEBUG: db: line 3: Invalid product ID\n"
     "\nDEBUG: db: line 4: Invalid product ID\n"
     "\nDEBUG: db: line 5: HEX product ID expected\n"
     "\nDEBUG: db: line 6: HEX product ID expected\n"
     "\nDEBUG: db: line 7: Invalid product ID\n"
     "\nDEBUG: db: line 8: Invalid product ID\n"
     "\nDEBUG: db: line 10: Invalid product ID\n"
     "\nDEBUG: db: line 11: Invalid product ID\n" +
         lines_read(11),
     {{"ABC", 0xffff, "top"}, {"ABC", 0x1230, nullptr}, {"ABC", 0x2345, nullptr}, {"ABC", 0x0000, nullptr}}},
    {"vendor without name",
     "XYZ\n+0010 Widget\nQRS \t \n",
     "\nDEBUG: db: line 1: Vendor name expected\n\nDEBUG: db: line 3: Vendor name expected\n" + lines_read(3),
     {{"XYZ", {}, "<Unknown>"}, {"XYZ", 0x0010, "Widget"}, {"QRS", {}, "<Unknown>"}}},
    {"duplicate keys and IDs: first wins",
     "DUP First\n+0001 one\n+0001 one again\nDUP Second\n+0002 two\n",
     lines_read(5),
     {{"DUP", {}, "First"}, {"DUP", 0x0001, "one"}, {"DUP", 0x0002, nullptr}}},
    {"last vendor, no newline at the end",
     "AAA First\nBBB Second\nCCC Last\n+0beef last product",
     lines_read(4),
     {{"CCC", {}, "Last"}, {"CCC", 0xbeef, "last product"}, {"BBB", 0xbeef, nullptr}}},
    {"keys compare exactly", "abc lower\nABCD longer\n", lines_read(2),
     {{"ABC", {}, nullptr}, {"abc", {}, "lower"}, {"ab", {}, nullptr}, {"ABCD", {}, "longer"}}},
    {"bytes above 127 are neither white space nor digits",
     "K\xa0Y Name\xff\xa0\n+\xb0" "1 not hex\n+1\x85 glued\n+2\xa0 glued too\n",
     "\nDEBUG: db: line 2: HEX product ID expected\n"
     "\nDEBUG: db: line 3: Invalid product ID\n"
     "\nDEBUG: db: line 4: Invalid product ID\n" +
         lines_read(4),
     {{"K\xa0Y", {}, "Name\xff\xa0"}, {"K", {}, nullptr}}},
    {"a NUL byte ends the line's text",
     std::string(with_nuls, sizeof with_nuls - 1),
     "\nDEBUG: db: line 1: Vendor name expected\n\nDEBUG: db: line 3: Invalid product ID\n" + lines_read(4),
     {{"AB", {}, "<Unknown>"}, {"ABCD", {}, nullptr}, {"DEF", {}, "Shown"}, {"DEF", 0x0002, "p"}}},
    {"a long line is read in pieces of 255",
     "LNG " + n251 + n49 + "\n+0001 p\n",
     "\nDEBUG: db: line 2: Vendor name expected\n" + lines_read(3),
     {{"LNG", {}, n251.c_str()}, {"LNG", 0x0001, nullptr}, {n49, {}, "<Unknown>"}, {n49, 0x0001, "p"}}},
    {"a line of exactly 255 leaves its newline as a line",
     "LNG " + n251 + "\n+zz\n",
     "\nDEBUG: db: line 3: HEX product ID expected\n" + lines_read(3),
     {{"LNG", {}, n251.c_str()}}},
};

TEST(EisaData, LinesAndLookups) {
    for (const LoadCase &c : load_cases) {
        SCOPED_TRACE(c.what);
        reset_eisa_data();
        // Made anew for each case, so its text starts empty and can be compared whole.
        DebugCapture capture;
        // A stale error is planted to show that a successful load leaves errno at 0.
        errno = EINVAL;
        EXPECT_EQ(load_text(c.text), 0);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(capture.text(), c.diagnostics);
        for (const Lookup &l : c.lookups) {
            SCOPED_TRACE(l.key);
            const char *found = l.id ? eisa_product_name(l.key.c_str(), *l.id) : eisa_vendor_name(l.key.c_str());
            if (l.found) {
                EXPECT_STREQ(found, l.found);
            } else {
                EXPECT_EQ(found, nullptr);
            }
        }
    }
    reset_eisa_data();
}

// A null key is a valid question too and finds nothing.
TEST(EisaData, EmptyListFindsNothing) {
    reset_eisa_data();
    EXPECT_EQ(eisa_vendor_name("PNP"), nullptr);
    EXPECT_EQ(eisa_product_name("PNP", 0x0501), nullptr);
    EXPECT_EQ(eisa_vendor_name(nullptr), nullptr);
}

// Callers may hold on to a returned name during later loads, so records must not move when the
// list grows. The 500 further vendors are there to force that growth.
TEST(EisaData, NamesStayValidWhileTheListGrows) {
    reset_eisa_data();
    ASSERT_EQ(load_text("ONE First\n+0001 p\n"), 0);
    const char *vendor = eisa_vendor_name("ONE");
    const char *product = eisa_product_name("ONE", 1);
    std::string more;
    for (int i = 0; i < 500; ++i) more += "V" + std::to_string(i) + " vendor\n+0001 product\n";
    ASSERT_EQ(load_text(more), 0);
    // Compares the pointers themselves; the next lines check that the characters behind them are
    // still intact.
    EXPECT_EQ(eisa_vendor_name("ONE"), vendor);
    EXPECT_STREQ(vendor, "First");
    EXPECT_STREQ(product, "p");
    EXPECT_STREQ(eisa_product_name("V499", 1), "product");
    reset_eisa_data();
}

// The file is looked for once a vendor is known, and read only once.
TEST(EisaData, LoadsTheLibraryFileOnce) {
    tavotest::TempDir dir;
    const char *saved = lib_dir;
    lib_dir = dir.path().c_str();
    reset_eisa_data();
    DebugCapture capture;

    // A missing file is no error, and it does not count as loaded either: the next call looks
    // again and finds the file written below.
    EXPECT_EQ(load_eisa_data(), 0);  // no file yet: silently empty
    EXPECT_EQ(eisa_vendor_name("ABC"), nullptr);

    dir.write_file("eisa.cfg", "# names\nABC First name\n");
    errno = EINVAL;
    EXPECT_EQ(load_eisa_data(), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_STREQ(eisa_vendor_name("ABC"), "First name");

    // The name alone could not show a second reading, since the first record of a key wins anyway.
    // The proof is the captured text further down, which holds a single summary, for the two lines
    // of the first file.
    dir.write_file("eisa.cfg", "ABC Second name\n");
    EXPECT_EQ(load_eisa_data(), 0);
    EXPECT_STREQ(eisa_vendor_name("ABC"), "First name");
    EXPECT_EQ(capture.text(), "\nDEBUG: " + dir.path() + "/eisa.cfg: lines read 2\n");

    // lib_dir is a bare pointer to the directory's path, so it is put back before dir goes out of
    // scope.
    lib_dir = saved;
    reset_eisa_data();
}

// Only what a look-up can reach is kept: the first record of a key, and of a
// product word within that record's block.
TEST(EisaData, KeepsOnlyWhatALookUpCanFind) {
    // Four products survive: the orphan has no vendor, "again" repeats a word of its block, and
    // "shadowed" belongs to the second AAA, which no look-up reaches.
    reset_eisa_data();
    ASSERT_EQ(load_text("+0001 orphan\nAAA First\n+0001 one\n+0002 two\n+0001 again\nBBB Other\n+0001 b1\n"
                        "AAA Second\n+0003 shadowed\nCCC\n+0004 c4\n"),
              0);
    struct Kept {
        const char *key, *name;
    };
    const std::vector<Kept> vendors = {{"AAA", "First"}, {"BBB", "Other"}, {"CCC", "<Unknown>"}};
    ASSERT_EQ(eisa_vendor_count(), vendors.size());
    for (size_t i = 0; i < vendors.size(); ++i) {
        EXPECT_STREQ(eisa_vendor(i).key, vendors[i].key);
        EXPECT_STREQ(eisa_vendor(i).name, vendors[i].name);
    }
    struct Product {
        // Index into the vendors above.
        size_t vendor;
        uint16_t id;
        const char *name;
    };
    const std::vector<Product> products = {{0, 1, "one"}, {0, 2, "two"}, {1, 1, "b1"}, {2, 4, "c4"}};
    // Products lie in one flat list, and the vendors' runs follow each other without gaps: AAA
    // starts at 0 with two, BBB at 2 with one, CCC at 3 with one, which makes 4.
    size_t kept = 0;
    for (size_t v = 0; v < eisa_vendor_count(); ++v) {
        EXPECT_EQ(eisa_vendor(v).first_product, kept);
        kept += eisa_vendor(v).product_count;
    }
    ASSERT_EQ(kept, products.size());
    for (size_t i = 0; i < products.size(); ++i) {
        const EisaVendor v = eisa_vendor(products[i].vendor);
        // A run is half open: its end is the first index that no longer belongs to the vendor.
        EXPECT_GE(i, v.first_product);
        EXPECT_LT(i, v.first_product + v.product_count);
        EXPECT_EQ(eisa_product(i).id, products[i].id);
        EXPECT_STREQ(eisa_product(i).name, products[i].name);
    }
    EXPECT_EQ(eisa_product_name("AAA", 3), nullptr);

    // Product lines at the start of a second load belong to the last vendor
    // of the first.
    ASSERT_EQ(load_text("+0005 c5\n"), 0);
    EXPECT_STREQ(eisa_product_name("CCC", 5), "c5");
    reset_eisa_data();
}

// A vendor's products are found by halving its run: many, in any order,
// some repeated (the first stays) and words between them missing.
TEST(EisaData, ManyProductsOfOneVendor) {
    reset_eisa_data();
    std::string text = "MNY Many\n";
    for (int i = 0; i < 1500; ++i) {
        // 7919 and 1000 have no common factor, so the first 1000 steps reach each even word below
        // 2000 once, in scattered order. Step 1 gives 919 * 2 = 1838, written "+072e p1838". The
        // 500 steps after that repeat the words of steps 0 to 499 under the name "again".
        const int id = (i * 7919) % 1000 * 2;  // even words only, each twice
        char line[48];
        snprintf(line, sizeof line, "+%04x %s%d\n", id, i < 1000 ? "p" : "again", id);
        text += line;
    }
    // Word 2 is in both blocks, as "p2" and "next", so a search that left its vendor's run would
    // show.
    text += "NXT Next\n+0002 next\n";
    ASSERT_EQ(load_text(text), 0);
    // Runs past the highest word, 1998, and over the odd ones, to cover misses between and beyond
    // the products.
    for (int id = 0; id < 2002; ++id) {
        const char *name = eisa_product_name("MNY", static_cast<uint16_t>(id));
        if (id % 2 == 0 && id < 2000) {
            EXPECT_STREQ(name, ("p" + std::to_string(id)).c_str());
        } else {
            EXPECT_EQ(name, nullptr) << id;
        }
    }
    EXPECT_STREQ(eisa_product_name("NXT", 2), "next");
    // The 500 repeats take no room in the run.
    EXPECT_EQ(eisa_vendor(0).product_count, 1000u);
    reset_eisa_data();
}

// The file is read in large blocks; pieces and lines come out as when it is
// read a character at a time, wherever a block ends.
TEST(EisaData, PiecesAcrossReadBlocks) {
    // The vendor keys a character-wise reading gives, and its line count.
    auto expected_keys = [](const std::string &text, unsigned long &lines) {
        std::vector<std::string> keys;
        lines = 0;
        // A plain model of the reading rule: a piece ends after its newline or at 255 characters,
        // whichever comes first.
        for (size_t at = 0; at < text.size();) {
            size_t n = 0;
            while (n < 255 && at + n < text.size() && text[at + n] != '\n') ++n;
            // A full piece has no room for the newline, which is left to start the next piece.
            if (n < 255 && at + n < text.size()) ++n;  // the newline ends the piece
            std::string piece = text.substr(at, n);
            at += n;
            ++lines;
            size_t start = piece.find_first_not_of(" \t\n");
            // Blank pieces, comments and products make no vendor but have already been counted as
            // lines.
            if (start == std::string::npos || piece[start] == '#' || piece[start] == '+') continue;
            // Without white space after the key the length becomes very large, and substr then
            // takes the rest of the piece.
            std::string key = piece.substr(start, piece.find_first_of(" \t\n", start) - start);
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        return keys;
    };
    // The filler line has 14 characters, and 4674 of them make 65436, exactly 100 short of 65536.
    // The 300 letters added below thus run across that point, while "X ", 97 letters and a newline
    // end right on it.
    std::string near_block_end;
    while (near_block_end.size() < 65536 - 100) near_block_end += "# filler line\n";
    std::string long_lines;
    for (int i = 0; i < 700; ++i) {
        std::string key = "K" + std::to_string(i);
        // Lines come out at 251 to 259 characters without the newline, on both sides of the limit
        // of 255. At i % 9 == 4 the newline is left alone; from 5 to 8 a tail of one to four
        // letters becomes a vendor of its own. The changing lengths also shift where a block ends
        // within a line.
        long_lines += key + " " + std::string(static_cast<size_t>(250 + i % 9) - key.size(), 'n') + "\n";
    }
    const std::string texts[] = {
        near_block_end + std::string(300, 'L') + "\nAFT After\n",
        near_block_end + "X " + std::string(97, 'x') + "\nAFT After\n",
        long_lines,
        long_lines + "END no newline at the end",
    };
    for (const std::string &text : texts) {
        reset_eisa_data();
        DebugCapture capture;
        ASSERT_EQ(load_text(text), 0);
        unsigned long lines = 0;
        const std::vector<std::string> keys = expected_keys(text, lines);
        ASSERT_EQ(eisa_vendor_count(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(eisa_vendor(i).key, keys[i]) << i;
        const std::string diagnostics = capture.text();
        // Only the end is compared, because pieces without a name write complaints before the
        // summary.
        EXPECT_TRUE(diagnostics.ends_with(lines_read(static_cast<int>(lines)))) << diagnostics.substr(0, 200);
    }
    reset_eisa_data();
}

// Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so both are needed
// to see a big buffer.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What the database holds grows with the text it keeps, not with the
// number of lines the file is cut into.
TEST(EisaData, MemoryGrowsWithTheTextKept) {
    if (tavotest::built_with_address_sanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps its own account";
    struct Case {
        const char *what;
        std::string text;
        size_t most;  // bytes the loaded records may hold
    };
    // Each piece starts with its own number and is filled with "d" to 255 characters, so the
    // reader's cuts fall between them and no key repeats.
    std::string distinct;  // pieces that all differ, so that each is kept
    for (size_t i = 0; distinct.size() < (4u << 20); ++i) {
        std::string piece = std::to_string(i);
        distinct += piece + std::string(255 - piece.size(), 'd');
    }
    // Counting from 100000 keeps the keys equally long, so the limit per vendor means the same for
    // each.
    std::string short_lines;
    for (int i = 0; i < 50000; ++i) short_lines += "V" + std::to_string(100000 + i) + " Vendor\n+0001 Product\n";
    // The first text is cut into 32896 equal pieces and a rest of 128 characters, so just two keys
    // are kept and 256 KiB is ample. The second may take one and a half times its text, the third
    // 150 bytes for a vendor with its product.
    const Case cases[] = {
        {"one 8 MiB line of one character", std::string(8u << 20, 'x') + "\n", 256u << 10},
        {"one 4 MiB line of distinct pieces", distinct + "\n", distinct.size() * 3 / 2},
        {"50000 short vendors with a product each", short_lines, 50000u * 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_eisa_data();
        // Taken after the reset and with the text already built, so the difference is what the
        // load itself left behind.
        const size_t before = heap_in_use();
        ASSERT_EQ(load_text(c.text), 0);
        const size_t after = heap_in_use();
        // Taking the smaller value gives 0 if the heap shrank, where a plain unsigned subtraction
        // would wrap to a huge number.
        EXPECT_LE(after - std::min(after, before), c.most);
        // Keeps the limit from being met by a load that stored nothing.
        EXPECT_NE(eisa_vendor_count(), 0u);
    }
    reset_eisa_data();
}

}  // namespace
