// Loader and lookups of the "eisa.cfg" vendor and product database.
#include "data/eisa_data.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "common/data_files.h"
#include "common/output.h"
#include "platform/platform.h"

std::deque<eisa_vendor> eisa_vendors;

namespace {

// Lines are read in pieces of this many characters at most; the rest of a
// longer line comes as a line of its own.
constexpr size_t piece_max = 255;

// Only these six count as white space: bytes above 127 never do, whatever
// the locale says.
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One piece of at most piece_max characters, ending after a newline. The
// text stops at a NUL byte, as a C string would; the piece itself still runs
// to its newline, so the line count and the next piece are not disturbed.
bool read_piece(FILE *fp, char (&buf)[piece_max + 1], std::string_view &text) {
    size_t n = 0;
    int c = 0;
    while (n < piece_max && (c = getc(fp)) != EOF) {
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[n] = '\0';
    if (n == 0) return false;
    text = std::string_view(buf, strnlen(buf, n));
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
    while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view skip_white(std::string_view s) {
    while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
    return s;
}

// The unsigned base-16 conversion: an optional 0x prefix (taken only when a
// digit follows it), then digits. The value saturates, so an overlong
// number is simply too large. Returns the text after the number.
std::string_view parse_hex(std::string_view s, unsigned long &value) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_value(s[2]) >= 0) s.remove_prefix(2);
    value = 0;
    while (!s.empty() && hex_value(s.front()) >= 0) {
        value = value > 0xffffffUL ? 0x10000000UL : value * 16 + static_cast<unsigned long>(hex_value(s.front()));
        s.remove_prefix(1);
    }
    return s;
}

void product_line(std::string_view line, const char *path, unsigned long line_no) {
    if (eisa_vendors.empty()) {
        debug_print("%s: line %lu: Product without vendor", path, line_no);
        return;
    }
    std::string_view rest = skip_white(line.substr(1));
    if (rest.empty() || hex_value(rest.front()) < 0) {
        debug_print("%s: line %lu: HEX product ID expected", path, line_no);
        return;
    }
    unsigned long value = 0;
    rest = parse_hex(rest, value);
    if (value > 0xffff || rest.empty() || !is_white(rest.front())) {
        debug_print("%s: line %lu: Invalid product ID", path, line_no);
        return;
    }
    rest = skip_white(rest);
    eisa_vendors.back().products.push_back(eisa_product{static_cast<uint16_t>(value), std::string(rest)});
}

void vendor_line(std::string_view line, const char *path, unsigned long line_no) {
    size_t end = 0;
    while (end < line.size() && !is_white(line[end])) ++end;
    std::string_view key = line.substr(0, end);
    std::string_view name = skip_white(line.substr(end));
    if (name.empty()) {
        debug_print("%s: line %lu: Vendor name expected", path, line_no);
        name = "<Unknown>";
    }
    eisa_vendor vendor;
    vendor.key = key;
    vendor.name = name;
    eisa_vendors.push_back(std::move(vendor));
}

const eisa_vendor *find_vendor(const char *key) {
    if (!key) return nullptr;
    for (const eisa_vendor &v : eisa_vendors) {
        if (v.key == key) return &v;
    }
    return nullptr;
}

}  // namespace

int load_eisa_stream(FILE *fp, const char *path) {
    char buf[piece_max + 1];
    std::string_view piece;
    unsigned long line_no = 0;
    int result = 0;
    while (read_piece(fp, buf, piece)) {
        ++line_no;
        std::string_view line = trim(piece);
        if (line.empty() || line.front() == '#') continue;
        try {
            if (line.front() == '+') {
                product_line(line, path, line_no);
            } else {
                vendor_line(line, path, line_no);
            }
        } catch (const std::bad_alloc &) {
            // A record is appended only once it is whole, so nothing partial stays.
            result = ENOMEM;
            break;
        }
    }
    debug_print("%s: lines read %lu", path, line_no);
    errno = result;
    return result;
}

int load_eisa_data() {
    if (!eisa_vendors.empty()) return 0;
    const char *name = get_lib_file_name("eisa.cfg");
    if (!name) return errno;
    std::string path(name);
    FILE *fp = platform::fopen(path.c_str(), "r");
    if (!fp) return 0;
    int result = load_eisa_stream(fp, path.c_str());
    fclose(fp);
    errno = result;
    return result;
}

const char *eisa_vendor_name(const char *key) {
    const eisa_vendor *v = find_vendor(key);
    return v ? v->name.c_str() : nullptr;
}

const char *eisa_product_name(const char *key, uint16_t id) {
    const eisa_vendor *v = find_vendor(key);
    if (!v) return nullptr;
    for (const eisa_product &p : v->products) {
        if (p.id == id) return p.name.c_str();
    }
    return nullptr;
}

void reset_eisa_data() { eisa_vendors.clear(); }
