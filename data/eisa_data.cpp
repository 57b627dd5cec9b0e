// SPDX-License-Identifier: GPL-2.0-or-later
// Loader and lookups of the "eisa.cfg" vendor and product database.
//
// Records live in flat blocks, their texts too, and neither ever moves. A hash
// index finds a vendor by its key; a vendor's products are one run, ordered
// by product word, searched by halving. Since the first record of a key is
// the only one a look-up ever reaches, a record that could never be found
// is not kept at all; what a line costs is what it holds, however the file
// cuts it into lines.
#include "data/eisa_data.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "common/data_files.h"
#include "common/output.h"
#include "platform/platform.h"

namespace {

// Lines are read in pieces of this many characters at most; the rest of a
// longer line comes as a line of its own.
constexpr size_t piece_max = 255;

// Only these six count as white space: bytes above 127 never do, whatever
// the locale says.
constexpr auto white_space = [] {
    std::array<bool, 256> white{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) white[c] = true;
    return white;
}();

bool is_white(char c) { return white_space[static_cast<unsigned char>(c)]; }

// The value of a hexadecimal digit, -1 for any other byte.
constexpr auto hex_digits = [] {
    std::array<signed char, 256> value{};
    value.fill(-1);
    for (int d = 0; d < 10; ++d) value['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
        value['a' + d] = static_cast<signed char>(10 + d);
        value['A' + d] = static_cast<signed char>(10 + d);
    }
    return value;
}();

int hex_value(char c) { return hex_digits[static_cast<unsigned char>(c)]; }

// The file read in large blocks, handed out in pieces of at most piece_max
// characters that end after a newline. However long a line, no more than
// one block is held.
class PieceReader {
public:
    explicit PieceReader(FILE *fp) : fp_(fp), buffer_(std::make_unique_for_overwrite<char[]>(block_size)) {}

    // The next piece, valid until the next call; false at the end of the file.
    bool next(std::string_view &piece) {
        if (end_ - begin_ < piece_max && !at_end_) refill();
        if (begin_ == end_) return false;
        const char *start = buffer_.get() + begin_;
        const size_t available = std::min(piece_max, end_ - begin_);
        const void *newline = memchr(start, '\n', available);
        const size_t n = newline ? static_cast<size_t>(static_cast<const char *>(newline) - start) + 1 : available;
        piece = std::string_view(start, n);
        begin_ += n;
        return true;
    }

private:
    static constexpr size_t block_size = 64 * 1024;

    void refill() {
        memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < piece_max && !at_end_) {
            const size_t got = fread(buffer_.get() + end_, 1, block_size - end_, fp_);
            end_ += got;
            // A read error ends the file, as it ends a character-wise read.
            if (got == 0) at_end_ = true;
        }
    }

    FILE *fp_;
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool at_end_ = false;
};

// Copies of texts with a NUL after each, in blocks that never move, so the
// names handed out stay valid while the database grows.
class TextStore {
public:
    // The copy of a, and of b right after it (b's copy is then a's + its
    // length + 1).
    const char *keep(std::string_view a, std::string_view b = {}) {
        const size_t need = a.size() + 1 + (b.data() ? b.size() + 1 : 0);
        if (static_cast<size_t>(end_ - next_) < need) {
            const size_t size = std::max(block_size, need);
            blocks_.reserve(blocks_.size() + 1);
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            next_ = blocks_.back().get();
            end_ = next_ + size;
        }
        char *copy = next_;
        memcpy(copy, a.data(), a.size());
        copy[a.size()] = '\0';
        if (b.data()) {
            memcpy(copy + a.size() + 1, b.data(), b.size());
            copy[a.size() + 1 + b.size()] = '\0';
        }
        next_ += need;
        return copy;
    }

private:
    static constexpr size_t block_size = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char *next_ = nullptr, *end_ = nullptr;
};

// Records by number, in blocks that never move: growing costs neither a copy
// nor, for a moment, twice the memory.
template <typename T>
class Records {
public:
    T &operator[](size_t n) { return blocks_[n / per_block][n % per_block]; }
    const T &operator[](size_t n) const { return blocks_[n / per_block][n % per_block]; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void pop_back() { --size_; }
    // May throw, and then nothing has changed.
    void push_back(const T &record) {
        if (size_ == blocks_.size() * per_block) {
            blocks_.reserve(blocks_.size() + 1);
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(per_block));
        }
        (*this)[size_++] = record;
    }

private:
    static constexpr size_t per_block = 4096;
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
};

// Open addressing over record numbers. Each record is stored once, under
// the hash of its key; the caller tells which record a key names.
class RecordIndex {
public:
    static constexpr uint32_t none = UINT32_MAX;

    template <typename Names>
    uint32_t find(uint32_t hash, Names names) const {
        if (slots_.empty()) return none;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = slots_[i];
            if (slot.record == 0) return none;
            if (slot.hash == hash && names(slot.record - 1)) return slot.record - 1;
        }
    }

    // Room for one more record; may throw, and then nothing has changed.
    void reserve_one() {
        if ((used_ + 1) * 2 <= slots_.size()) return;
        std::vector<Slot> grown(slots_.empty() ? 64 : slots_.size() * 2);
        for (const Slot &slot : slots_)
            if (slot.record) place(grown, slot);
        slots_.swap(grown);
    }

    // After reserve_one(); never fails.
    void add(uint32_t hash, uint32_t record) noexcept {
        place(slots_, Slot{record + 1, hash});
        ++used_;
    }

private:
    struct Slot {
        uint32_t record;  // record number + 1; 0 is an empty slot
        uint32_t hash;
    };

    static void place(std::vector<Slot> &slots, Slot slot) noexcept {
        const size_t mask = slots.size() - 1;
        size_t i = slot.hash & mask;
        while (slots[i].record) i = (i + 1) & mask;
        slots[i] = slot;
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

uint32_t hash_bytes(std::string_view text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The vendor record the next product lines belong to, when it is not one
// that a look-up can reach (a repeated key).
constexpr uint32_t unreachable_vendor = RecordIndex::none;

// A vendor as kept: its name follows its key in the text store.
struct Vendor {
    const char *key;
    uint32_t first_product;  // its run of products, by number
    uint32_t product_count;
    const char *name() const { return key + strlen(key) + 1; }
};

struct Database {
    TextStore texts;
    Records<Vendor> vendors;
    // Each vendor's products in one run: they follow its line, and a later
    // line of the same key is never searched. A run is ordered by product
    // word once the next vendor line, or the end of the file, closes it.
    Records<uint16_t> product_ids;
    Records<const char *> product_names;
    RecordIndex vendor_index;
    // The last vendor line's record: products are appended to it.
    uint32_t last_vendor = unreachable_vendor;
    // The product words of that vendor's run, so that a repeated one is not kept.
    std::vector<uint64_t> run_words = std::vector<uint64_t>(65536 / 64);
};

Database db;

uint32_t find_vendor(std::string_view key, uint32_t hash) {
    return db.vendor_index.find(hash, [key](uint32_t r) { return db.vendors[r].key == key; });
}

bool in_run(uint16_t id) { return db.run_words[id / 64] >> (id % 64) & 1; }

void set_run_words(const Vendor &v, bool on) {
    for (uint32_t i = v.first_product; i < v.first_product + v.product_count; ++i) {
        const uint16_t id = db.product_ids[i];
        const uint64_t bit = uint64_t{1} << (id % 64);
        db.run_words[id / 64] = on ? db.run_words[id / 64] | bit : db.run_words[id / 64] & ~bit;
    }
}

// Orders a run by product word with a heap sort in place, so that closing
// a run never needs memory (its words are all different).
void sort_run(size_t first, size_t count) {
    auto id = [first](size_t i) { return db.product_ids[first + i]; };
    auto swap = [first](size_t i, size_t j) {
        std::swap(db.product_ids[first + i], db.product_ids[first + j]);
        std::swap(db.product_names[first + i], db.product_names[first + j]);
    };
    auto sift_down = [&id, &swap](size_t root, size_t end) {
        for (size_t child; (child = 2 * root + 1) < end; root = child) {
            if (child + 1 < end && id(child) < id(child + 1)) ++child;
            if (!(id(root) < id(child))) return;
            swap(root, child);
        }
    };
    for (size_t i = count / 2; i-- > 0;) sift_down(i, count);
    for (size_t end = count; end-- > 1;) {
        swap(0, end);
        sift_down(0, end);
    }
}

void close_run() {
    if (db.last_vendor == unreachable_vendor) return;
    const Vendor &v = db.vendors[db.last_vendor];
    set_run_words(v, false);
    if (v.product_count > 1) sort_run(v.first_product, v.product_count);
}

// Products at the start of a stream still belong to the last vendor of the
// one before.
void reopen_run() {
    if (db.last_vendor != unreachable_vendor) set_run_words(db.vendors[db.last_vendor], true);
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
    if (db.vendors.empty()) {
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
    const auto id = static_cast<uint16_t>(value);
    const uint32_t vendor = db.last_vendor;
    if (vendor == unreachable_vendor || in_run(id)) return;
    // Each step either completes or leaves the records as they were.
    const char *name = db.texts.keep(skip_white(rest));
    db.product_ids.push_back(id);
    try {
        db.product_names.push_back(name);
    } catch (const std::bad_alloc &) {
        db.product_ids.pop_back();
        throw;
    }
    ++db.vendors[vendor].product_count;
    db.run_words[id / 64] |= uint64_t{1} << (id % 64);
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
    close_run();
    const uint32_t hash = hash_bytes(key);
    if (find_vendor(key, hash) != RecordIndex::none) {
        db.last_vendor = unreachable_vendor;
        return;
    }
    db.last_vendor = unreachable_vendor;
    const char *kept_key = db.texts.keep(key, name);
    db.vendor_index.reserve_one();
    db.vendors.push_back(Vendor{kept_key, static_cast<uint32_t>(db.product_ids.size()), 0});
    db.last_vendor = static_cast<uint32_t>(db.vendors.size() - 1);
    db.vendor_index.add(hash, db.last_vendor);
}

}  // namespace

int load_eisa_stream(FILE *fp, const char *path) {
    unsigned long line_no = 0;
    int result = 0;
    reopen_run();
    try {
        PieceReader reader(fp);
        std::string_view piece;
        while (reader.next(piece)) {
            ++line_no;
            // The text stops at a NUL byte, as a C string would; the piece
            // itself still runs to its newline.
            std::string_view line = trim(piece.substr(0, strnlen(piece.data(), piece.size())));
            if (line.empty() || line.front() == '#') continue;
            if (line.front() == '+') {
                product_line(line, path, line_no);
            } else {
                vendor_line(line, path, line_no);
            }
        }
    } catch (const std::bad_alloc &) {
        result = ENOMEM;
    }
    close_run();
    debug_print("%s: lines read %lu", path, line_no);
    errno = result;
    return result;
}

int load_eisa_data() {
    if (!db.vendors.empty()) return 0;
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
    if (!key) return nullptr;
    const uint32_t v = find_vendor(key, hash_bytes(key));
    return v == RecordIndex::none ? nullptr : db.vendors[v].name();
}

const char *eisa_product_name(const char *key, uint16_t id) {
    if (!key) return nullptr;
    const uint32_t v = find_vendor(key, hash_bytes(key));
    if (v == RecordIndex::none) return nullptr;
    // The run is ordered by product word: halve it.
    size_t low = db.vendors[v].first_product, high = low + db.vendors[v].product_count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (db.product_ids[middle] < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low < db.vendors[v].first_product + db.vendors[v].product_count && db.product_ids[low] == id
               ? db.product_names[low]
               : nullptr;
}

size_t eisa_vendor_count() { return db.vendors.size(); }
EisaVendor eisa_vendor(size_t n) {
    const Vendor &v = db.vendors[n];
    return {v.key, v.name(), v.first_product, v.product_count};
}

EisaProduct eisa_product(size_t n) { return {db.product_ids[n], db.product_names[n]}; }

void reset_eisa_data() { db = Database{}; }
