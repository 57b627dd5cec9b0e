// SPDX-License-Identifier: GPL-2.0-or-later
// The rom report: the adapter ROMs of the upper memory area and the system
// BIOS, with checksum verdicts, release date, machine category, the maker's
// identification text and (with -v) the readable messages of each ROM.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "common/hardware.h"
#include "common/output.h"
#include "common/settings.h"
#include "reports/reports.h"
#include "reports/rom.h"

const char *const callme_rom[] = {"rom", "bios", nullptr};
const char short_help_rom[] = "System ROM statistics";

int have_rom() { return 1; }
int say_rom() { return have_rom(); }

// The pure decoders, exercised by the unit tests on buffers of their own.

namespace {

constexpr unsigned long kBiosBufSize = 0x20000;
constexpr unsigned long kAdapterFirst = 0xC0000;
constexpr unsigned long kAdapterLast = 0xE0000;  // inclusive
constexpr unsigned long kAdapterStep = 0x800;
constexpr unsigned long kMemoryTop = 0x100000;
constexpr unsigned long kBiosDate = 0xFFFF5;
constexpr unsigned long kModelByte = 0xFFFFE;
constexpr size_t kIdMax = 1023;  // characters of the identification text

// The ROM image under examination, and how many of its bytes the last read
// actually delivered: nothing past that count is ever looked at, since the
// rest of the buffer still holds an earlier ROM.
unsigned char biosBuf[kBiosBufSize];
size_t biosLen = 0;

char idText[kIdMax + 1];

struct BiosWord {
    const char *word;
    size_t length;
};

constexpr BiosWord biosIDs[] = {
    {"Award", 5}, {"AMIBIOS", 7}, {"Intel", 5}, {"Phoenix", 7}, {"American", 8}, {nullptr, 0},
};
static_assert(sizeof biosIDs / sizeof biosIDs[0] == 6);

// Texts that begin with a maker word but are never the identification.
constexpr BiosWord badBiosStrings[] = {
    {"Award Software Inc. Award", 25},
    {nullptr, 0},
};
static_assert(sizeof badBiosStrings / sizeof badBiosStrings[0] == 2);

struct ModelName {
    int byte;  // -1 ends the table and matches any byte
    const char *name;
};

constexpr ModelName model_names[] = {
    {0xFF, "PC"},
    {0xFE, "PC XT"},
    {0xFD, "PCjr"},
    {0xFC, "PC/XT-286"},
    {0xFB, "PC XT"},
    {0xFA, "PS/2 Model 25/30"},
    {0xF9, "PC Convertible"},
    {0xF8, "PS/2 Model 80"},
    {-1, "other"},
};
static_assert(sizeof model_names / sizeof model_names[0] == 9);

// Character classes of the POSIX locale, whatever locale the run has.
constexpr bool is_printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
constexpr bool is_white(uint8_t c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }
constexpr bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c; }

// Whether word matches at rom[p] without regard to case, fitting before the end.
bool word_at(std::span<const uint8_t> rom, size_t p, const BiosWord &w) {
    if (w.length > rom.size() - p) return false;
    for (size_t k = 0; k < w.length; ++k)
        if (lower(rom[p + k]) != lower(static_cast<uint8_t>(w.word[k]))) return false;
    return true;
}

// The bytes that begin a maker word, in either case.
constexpr size_t max_word_starts = 16;
struct WordStarts {
    uint8_t bytes[max_word_starts];
    size_t count;
};

constexpr WordStarts word_starts = [] {
    WordStarts starts{};
    for (const BiosWord *w = biosIDs; w->word; ++w) {
        uint8_t first = lower(static_cast<uint8_t>(w->word[0]));
        uint8_t cases[2] = {first, first >= 'a' && first <= 'z' ? static_cast<uint8_t>(first - ('a' - 'A')) : first};
        for (uint8_t c : cases) {
            bool seen = false;
            for (size_t i = 0; i < starts.count; ++i) seen = seen || starts.bytes[i] == c;
            if (!seen) starts.bytes[starts.count++] = c;
        }
    }
    return starts;
}();

// The positions of a ROM whose byte may begin a maker word, in order.
// memchr finds them, so that a whole BIOS is not tested byte by byte; each
// start byte's next position is kept until the scan has passed it, so that
// memchr goes over the ROM once per start byte, however rare one of them is.
class WordStartScan {
public:
    explicit WordStartScan(std::span<const uint8_t> rom) : rom_(rom) {
        for (size_t i = 0; i < word_starts.count; ++i) next_[i] = find(word_starts.bytes[i], 0);
    }

    // The first position from p whose byte may begin a maker word, or the end.
    size_t next(size_t p) {
        size_t first = rom_.size();
        for (size_t i = 0; i < word_starts.count; ++i) {
            if (next_[i] < p) next_[i] = find(word_starts.bytes[i], p);
            first = std::min(first, next_[i]);
        }
        return first;
    }

private:
    size_t find(uint8_t byte, size_t from) const {
        if (from >= rom_.size()) return rom_.size();
        const void *hit = memchr(rom_.data() + from, byte, rom_.size() - from);
        return hit ? static_cast<size_t>(static_cast<const uint8_t *>(hit) - rom_.data()) : rom_.size();
    }

    std::span<const uint8_t> rom_;
    size_t next_[max_word_starts];
};

bool refused_at(std::span<const uint8_t> rom, size_t p) {
    for (const BiosWord *b = badBiosStrings; b->word; ++b)
        if (word_at(rom, p, *b)) return true;
    return false;
}

// Digits, dots and dashes mark version numbers and dates: they weigh most.
unsigned long id_score(std::span<const uint8_t> rom, size_t p) {
    unsigned long score = 0;
    size_t counted = 0;
    for (; p < rom.size() && counted < kIdMax && rom[p] != 0; ++p) {
        uint8_t c = rom[p];
        if (is_white(c)) {
            score += 1;
            ++counted;
        } else if (is_printable(c)) {
            score += (is_digit(c) || c == '.' || c == '-') ? 11 : 1;
            ++counted;
        }
    }
    return score;
}

const char *model_name(uint8_t m) {
    const ModelName *row = model_names;
    while (row->byte != -1 && row->byte != m) ++row;
    return row->name;
}

// The bytes of the image in biosBuf that lie within size and were read.
std::span<const uint8_t> rom_bytes(unsigned long size) {
    return std::span<const uint8_t>(biosBuf, size < biosLen ? size : biosLen);
}

// A byte of the image in biosBuf; memory that was not read counts as 0.
uint8_t rom_byte(unsigned long offset) { return offset < biosLen ? biosBuf[offset] : 0; }

// Reads count bytes at addr into biosBuf; a short count is accepted.
long read_image(unsigned long addr, unsigned long count) {
    long got = read_mem(static_cast<uint32_t>(addr), biosBuf, count);
    biosLen = got < 0 ? 0 : static_cast<size_t>(got);
    return got;
}

// The error of a failed read, never 0: the caller takes 0 for a ROM found.
int read_error(unsigned long addr) {
    int e = errno ? errno : EIO;
    debug_print("BIOS read fail at 0x%x: %s", static_cast<unsigned>(addr), strerror(e));
    return e;
}

}  // namespace

unsigned char bios_sum(std::span<const uint8_t> rom) {
    uint8_t sum = 0;
    for (uint8_t c : rom) sum = static_cast<uint8_t>(sum + c);
    return sum == 0 ? 0 : 2;
}

unsigned char bios_sum(unsigned long size) { return bios_sum(rom_bytes(size)); }

const char *biosID(std::span<const uint8_t> rom) {
    bool found = false;
    size_t best = 0;
    unsigned long best_score = 0;
    WordStartScan starts(rom);
    for (size_t p = starts.next(0); p < rom.size(); p = starts.next(p + 1)) {
        for (const BiosWord *w = biosIDs; w->word; ++w) {
            if (!word_at(rom, p, *w) || refused_at(rom, p)) continue;
            unsigned long score = id_score(rom, p);
            if (!found || score > best_score) {
                found = true;
                best = p;
                best_score = score;
            }
        }
    }
    if (!found) return nullptr;

    size_t written = 0;
    bool line_start = true;
    for (size_t p = best; p < rom.size() && written < kIdMax && rom[p] != 0; ++p) {
        uint8_t c = rom[p];
        if (is_white(c)) {
            if (line_start) continue;
            // A line break becomes an indented continuation line.
            if (written < 1019 && (c == '\n' || c == '\r')) {
                idText[written++] = '\n';
                idText[written++] = '\t';
                idText[written++] = ' ';
                line_start = true;
            }
            idText[written++] = ' ';
        } else if (is_printable(c)) {
            idText[written++] = static_cast<char>(c);
            line_start = false;
        }
    }
    idText[written] = '\0';
    return idText;
}

const char *biosID(unsigned long size) { return biosID(rom_bytes(size)); }

void bios_strings(FILE *fp, std::span<const uint8_t> rom) {
    bool first = true;
    size_t i = 0;
    while (i < rom.size()) {
        size_t j = i;
        bool blank = false;
        unsigned letters = 0;
        for (; j < rom.size() && is_printable(rom[j]); ++j) {
            blank = blank || rom[j] == ' ';
            if (is_letter(rom[j])) ++letters;
        }
        size_t len = j - i;
        if (blank && len >= 10 && letters >= 5) {
            size_t s = i;
            while (len > 0 && (rom[s] == ' ' || rom[s] == ',')) {
                ++s;
                --len;
            }
            while (len > 0 && (rom[s + len - 1] == ' ' || rom[s + len - 1] == ',')) --len;
            if (len >= 10) {
                if (first) fprintf(fp, "\n\tMessages found in the BIOS ROM:\n");
                first = false;
                fprintf(fp, "\t    %.*s\n", static_cast<int>(len), reinterpret_cast<const char *>(rom.data() + s));
            }
        }
        i = j + 1;  // the byte that ended the run is not examined again
    }
}

void bios_strings(FILE *fp, unsigned long size) { bios_strings(fp, rom_bytes(size)); }

int bios_read(unsigned long addr, unsigned long *size) {
    long got = read_image(addr, 3);
    if (got < 0) return read_error(addr);
    if (got < 2 || biosBuf[0] != 0x55 || biosBuf[1] != 0xAA) return -1;
    // The length byte counts only below 0xE0000; a ROM from there on is
    // taken as 32 KB, whatever it says.
    if (addr < kAdapterLast && got < 3) return -1;
    unsigned long length = addr < kAdapterLast ? biosBuf[2] * 512UL : 0x8000UL;
    if (length > kBiosBufSize) {
        debug_print("Adapter BIOS at 0x%x is too large: %gKb\n", static_cast<unsigned>(addr), length / 1024.0);
        return -1;
    }
    if (read_image(addr, length) < 0) return read_error(addr);
    *size = length;
    return 0;
}

void show_adapter_bios(FILE *fp, unsigned long addr, unsigned long size) {
    fprintf(fp, "\n    Adapter BIOS ROM\n");
    fprintf(fp, "\tAddress:        0x%x - 0x%x\n", static_cast<unsigned>(addr), static_cast<unsigned>(addr + size - 1));
    fprintf(fp, "\tSize:           %gKb\n", size / 1024.0);
    unsigned char v = bios_sum(size);
    fprintf(fp, "\tCheckSum:       0x%2.2x  %s\n", v, v == 0 ? "(As expected)" : "* * Invalid * *");
    if (verbose) bios_strings(fp, size);
}

void find_adapter_roms(FILE *fp, unsigned long *end) {
    *end = 0;
    // Found ROMs are not skipped: a signature at a 2 KB boundary inside
    // one is shown as a further ROM.
    for (unsigned long addr = kAdapterFirst; addr <= kAdapterLast; addr += kAdapterStep) {
        unsigned long size = 0;
        int r = bios_read(addr, &size);
        if (r == -1) continue;
        if (r != 0) break;
        if (addr + size > *end) *end = addr + size;
        show_adapter_bios(fp, addr, size);
    }
}

void show_system_bios(FILE *fp, unsigned long end) {
    unsigned long start = kAdapterLast;
    unsigned long size = kBiosBufSize;
    if (end > kAdapterLast) {
        start = end;
        size = kMemoryTop - end;
    }
    fprintf(fp, "\n    System BIOS ROM\n");
    fprintf(fp, "\tAddress:        0x%x - 0x%x\n", static_cast<unsigned>(start), static_cast<unsigned>(start + size - 1));
    fprintf(fp, "\tSize:           %gKb\n", size / 1024.0);
    if (size > kBiosBufSize) {
        debug_print("System BIOS is too large: %gKb\n", size / 1024.0);
        return;
    }
    if (read_image(start, size) < 0) {
        read_error(start);
        return;
    }

    unsigned long p = kBiosDate - start;
    if (!is_printable(rom_byte(p))) ++p;
    char date[9] = {};
    for (unsigned k = 0; k < 8 && rom_byte(p + k) != 0; ++k) date[k] = static_cast<char>(rom_byte(p + k));
    fprintf(fp, "\tBIOS Date:      %.8s\n", date);

    uint8_t m = rom_byte(kModelByte - start);
    fprintf(fp, "\tBIOS Category:  ");
    if (verbose) fprintf(fp, "0x%2.2x  ", m);
    fprintf(fp, "IBM %s\n", model_name(m));

    if (const char *id = biosID(size)) fprintf(fp, "\tBIOS ID:        %s\n", id);
    if (verbose) bios_strings(fp, size);
}

void report_rom(FILE *fp) {
    unsigned long end = 0;
    report_when(fp, "ROM");
    find_adapter_roms(fp, &end);
    show_system_bios(fp, end);
}
