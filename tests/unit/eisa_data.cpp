// The "eisa.cfg" loader and its lookups: which lines make vendors and
// products, which are refused with which diagnostic, and what the lookups
// then find.
#include <gtest/gtest.h>

#include <unistd.h>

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
    DebugCapture() : stream_(open_memstream(&text_, &size_)), saved_fd_(errorFd), saved_debug_(debug) {
        errorFd = stream_;
        debug = 1;
    }
    ~DebugCapture() {
        errorFd = saved_fd_;
        debug = saved_debug_;
        fclose(stream_);
        free(text_);
    }
    std::string text() {
        fflush(stream_);
        return std::string(text_, size_);
    }

private:
    char *text_ = nullptr;
    size_t size_ = 0;
    FILE *stream_;
    FILE *saved_fd_;
    int saved_debug_;
};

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
    std::optional<uint16_t> id;
    const char *found;  // nullptr: nothing found
};

struct LoadCase {
    const char *what;
    std::string text;
    std::string diagnostics;
    std::vector<Lookup> lookups;
};

std::string lines_read(int n) { return "\nDEBUG: db: lines read " + std::to_string(n) + "\n"; }

const std::string n251(251, 'n');
constexpr char with_nuls[] = "AB\0CD Hidden\nDEF Shown\n+0001\0 cut\n+0002 p\0q\n";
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
        DebugCapture capture;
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

TEST(EisaData, EmptyListFindsNothing) {
    reset_eisa_data();
    EXPECT_EQ(eisa_vendor_name("PNP"), nullptr);
    EXPECT_EQ(eisa_product_name("PNP", 0x0501), nullptr);
    EXPECT_EQ(eisa_vendor_name(nullptr), nullptr);
}

TEST(EisaData, NamesStayValidWhileTheListGrows) {
    reset_eisa_data();
    ASSERT_EQ(load_text("ONE First\n+0001 p\n"), 0);
    const char *vendor = eisa_vendor_name("ONE");
    const char *product = eisa_product_name("ONE", 1);
    std::string more;
    for (int i = 0; i < 500; ++i) more += "V" + std::to_string(i) + " vendor\n+0001 product\n";
    ASSERT_EQ(load_text(more), 0);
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

    EXPECT_EQ(load_eisa_data(), 0);  // no file yet: silently empty
    EXPECT_EQ(eisa_vendor_name("ABC"), nullptr);

    dir.write_file("eisa.cfg", "# names\nABC First name\n");
    errno = EINVAL;
    EXPECT_EQ(load_eisa_data(), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_STREQ(eisa_vendor_name("ABC"), "First name");

    dir.write_file("eisa.cfg", "ABC Second name\n");
    EXPECT_EQ(load_eisa_data(), 0);
    EXPECT_STREQ(eisa_vendor_name("ABC"), "First name");
    EXPECT_EQ(capture.text(), "\nDEBUG: " + dir.path() + "/eisa.cfg: lines read 2\n");

    lib_dir = saved;
    reset_eisa_data();
}

}  // namespace
