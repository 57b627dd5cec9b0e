// SPDX-License-Identifier: GPL-2.0-or-later
// The cpu report: every processor's identification and clock speed, and the
// platform's own processor-status listing.
#include "reports/cpu.h"

#include <signal.h>
#include <ucontext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "common/hardware.h"
#include "common/kernel_symbols.h"
#include "common/output.h"
#include "common/settings.h"
#include "reports/reports.h"

const char *const callme_cpu[] = {"cpu", "cpu_id", "cpu_type", nullptr};
const char short_help_cpu[] = "CPU model and speed";

int have_cpu() { return 1; }
int say_cpu() { return have_cpu(); }

namespace {

// A family read from the identification word has four bits and is at most 15, so 254 and 255 can
// serve as wildcards without hiding a real family.
constexpr unsigned char any_family = 255;
constexpr unsigned char family_5_up = 254;  // any family byte of 5 or more
constexpr int any_model = -1;
constexpr int any_stepping = -1;
constexpr unsigned char any_type = 255;

struct VendorName {
    const char *name;
    int code;
};

constexpr std::array<VendorName, 3> vendors{{
    {"GenuineIntel", vendor_intel},
    {"AuthenticAMD", vendor_amd},
    {"CyrixInstead", vendor_cyrix},
}};

// One pattern for recognising a processor. The class is compared with the family byte too, so a
// row with any_family still accepts only the family its class names.
struct CpuInfo {
    unsigned char cpu_class;
    unsigned char family;
    int model;
    int vendor;
};

// The first row that accepts wins, so the narrow rows of a family stand before its vendor_none
// row. Those vendor_none rows make families 3, 4, 5 and 6 recognised whatever the vendor and
// model; a family such as 15 matches no row.
constexpr std::array<CpuInfo, 29> cpu_info{{
    {3, any_family, any_model, vendor_none},
    {4, 4, 0, vendor_intel},
    {4, 4, 1, vendor_intel},
    {4, 4, 2, vendor_intel},
    {4, 4, 3, vendor_intel},
    {4, 4, 4, vendor_intel},
    {4, 4, 5, vendor_intel},
    {4, 4, 8, vendor_intel},
    {4, 4, 14, vendor_amd},
    {4, 4, 15, vendor_amd},
    {4, 4, any_model, vendor_amd},
    {4, 4, any_model, vendor_cyrix},
    {4, any_family, any_model, vendor_none},
    {5, 5, 1, vendor_intel},
    {5, 5, 2, vendor_intel},
    {5, 5, any_model, vendor_intel},
    {5, 5, 0, vendor_amd},
    {5, 5, 1, vendor_amd},
    {5, 5, 2, vendor_amd},
    {5, 5, 3, vendor_amd},
    {5, 5, 6, vendor_amd},
    {5, 5, any_model, vendor_cyrix},
    {5, 5, any_model, vendor_none},
    {family_5_up, 6, 1, vendor_intel},
    {family_5_up, 6, 2, vendor_intel},
    {family_5_up, 6, 3, vendor_intel},
    {family_5_up, 6, any_model, vendor_intel},
    {family_5_up, 6, any_model, vendor_cyrix},
    {family_5_up, 6, any_model, vendor_none},
}};
constexpr int num_cpu_info = static_cast<int>(cpu_info.size());
static_assert(num_cpu_info == 29);

struct MfgrStep {
    int vendor;
    unsigned char type;
    unsigned char family;
    int model;
    int stepping;
    const char *name;
};

// Stepping names by vendor and identification fields. The word 0x52C splits into type 0, family 5,
// model 2 and stepping 12, which gives "cC0"; 0x252C differs only in its type, 2, and has a row of
// its own with the same name.
constexpr std::array<MfgrStep, 22> mfgr_steps{{
    {vendor_intel, 0, 5, 1, 3, "B1"},   {vendor_intel, 0, 5, 1, 5, "C1"},   {vendor_intel, 0, 5, 1, 7, "D1"},
    {vendor_intel, 0, 5, 2, 1, "B1"},   {vendor_intel, 2, 5, 2, 1, "B1"},   {vendor_intel, 0, 5, 2, 2, "B3"},
    {vendor_intel, 2, 5, 2, 2, "B3"},   {vendor_intel, 0, 5, 2, 4, "B5"},   {vendor_intel, 2, 5, 2, 4, "B5"},
    {vendor_intel, 0, 5, 2, 5, "C2"},   {vendor_intel, 2, 5, 2, 5, "C2"},   {vendor_intel, 0, 5, 2, 11, "cB1"},
    {vendor_intel, 2, 5, 2, 11, "cB1"}, {vendor_intel, 0, 5, 2, 12, "cC0"}, {vendor_intel, 2, 5, 2, 12, "cC0"},
    {vendor_intel, 0, 5, 7, 0, "mA4"},  {vendor_intel, 0, 5, 2, 6, "E0"},   {vendor_intel, 2, 5, 2, 6, "E0"},
    {vendor_intel, 0, 6, 1, 1, "B0"},   {vendor_intel, 0, 6, 1, 2, "C0"},   {vendor_intel, 0, 6, 1, 6, "sA0"},
    {vendor_intel, 0, 6, 1, 7, "sA1"},
}};

// The masks are bits of the EDX word that CPUID leaf 1 returns. The loops that print a table stop
// at the row whose description is null, so that row must stay last.
constexpr FeatureBit intel_p6_feature_bits[] = {
    {0x200, "APIC", "APIC on Chip"},
    {0x8000, "CMOV", "Conditional Move and Compare Instructions"},
    {0x100, "CX8", "CMPXCHG8B instruction"},
    {0x4, "DE", "Debugging Extensions"},
    {0x1, "FPU", "FPU on chip"},
    {0x1000000, "FXSR", "Fast floating point save and restore"},
    {0x4000, "MCA", "Machine Check Architecture"},
    {0x80, "MCE", "Machine Check Exception"},
    {0x800000, "MMX", "MMX Technology Supported"},
    {0x20, "MSR", "RDMSR and WRMSR Support"},
    {0x1000, "MTRR", "Memory Type Range Registers"},
    {0x40, "PAE", "Physical Address Extensions"},
    {0x10000, "PAT", "Page Attribute Table"},
    {0x2000, "PGE", "PTE Global Flag"},
    {0x8, "PSE", "Page Size Extensions"},
    {0x20000, "PSE-36", "36-bit Page Size Extensions"},
    {0x800, "SEP", "Fast System Call"},
    {0x10, "TSC", "Time Stamp Counter"},
    {0x2, "VME", "Virtual 8086 Mode Enhancement"},
    {0, nullptr, nullptr},
};
// The 1 is the closing row; a row added to the table needs this count raised with it.
static_assert(std::size(intel_p6_feature_bits) == 19 + 1);

constexpr FeatureBit amd_p5_feature_bits[] = {
    {0x100, "CXS", "CMPXCHG8B instruction"},
    {0x4, "DE", "I/O Breakpoints"},
    {0x1, "FPU", "FPU on chip"},
    {0x200, "GPE", "Global Paging Extensions"},
    {0x80, "MCE", "Machine Check Exception"},
    {0x20, "MSR", "K86 Model-Specific Registers"},
    {0x8, "PSE", "4-Mbyte Pages"},
    {0x10, "TSC", "Time Stamp Counter"},
    {0x2, "VME", "Virtual 8086 Mode Enhancement"},
    {0, nullptr, nullptr},
};
static_assert(std::size(amd_p5_feature_bits) == 9 + 1);

constexpr FeatureBit cyrix_p5_feature_bits[] = {
    {0x1, "FPU", "FPU on chip"},
    {0, nullptr, nullptr},
};
static_assert(std::size(cyrix_p5_feature_bits) == 1 + 1);

struct FeatModel {
    int vendor;
    unsigned char family;
    const FeatureBit *table;
};

// The first row that fits the vendor and family supplies the table. A pair without a row, such as
// AMD family 6, gets no feature list at all.
constexpr std::array<FeatModel, 5> feat_model{{
    {vendor_intel, 5, intel_p6_feature_bits},
    {vendor_intel, 6, intel_p6_feature_bits},
    {vendor_amd, 4, amd_p5_feature_bits},
    {vendor_amd, 5, amd_p5_feature_bits},
    {vendor_cyrix, 5, cyrix_p5_feature_bits},
}};

struct CacheDesc {
    unsigned char descriptor;
    const char *text;
};

// Closes cache_map, so no real descriptor can be listed under 0xFF: find_desc stops there before
// comparing it.
constexpr unsigned char cache_map_end = 0xFF;
constexpr CacheDesc cache_map[] = {
    {0x01, "Instruction TLB, 4K pages, 4-way set associative, 32 entries"},
    {0x02, "Instruction TLB, 4M pages, fully associative, 2 entries"},
    {0x03, "Data TLB, 4K pages, 4-way set associative, 64 entries"},
    {0x04, "Data TLB, 4M pages, 4-way set associative, 8 entries"},
    {0x06, "Instruction cache, 8K, 4-way set associative, 32 byte line size"},
    {0x08, "16KB instruction cache, 4-way set associative, 32 byte line size"},
    {0x0A, "Data cache, 8K, 2-way set associative, 32 byte line size"},
    {0x0C, "16KB data cache, 4-way set associative, 32 byte line size"},
    {0x40, "No L2 cache"},
    {0x41, "Unified cache, 32 byte cache line, 4-way set associative, 128K"},
    {0x42, "Unified cache, 32 byte cache line, 4-way set associative, 256K"},
    {0x43, "Unified cache, 32 byte cache line, 4-way set associative, 512K"},
    {0x44, "Unified cache, 32 byte cache line, 4-way set associative, 1M"},
    {0x45, "Unified cache, 32 byte cache line, 4-way set associative, 2M"},
    {cache_map_end, nullptr},
};
static_assert(std::size(cache_map) == 14 + 1);

// The identification word's fields.
constexpr unsigned id_stepping(uint32_t id) { return id & 0xF; }
// Each field is shifted down and masked: 0x634 gives model 3, family 6 and stepping 4. Only these
// low 14 bits are looked at; higher bits of the word do not affect any lookup.
constexpr unsigned id_model(uint32_t id) { return (id >> 4) & 0xF; }
constexpr unsigned id_family(uint32_t id) { return (id >> 8) & 0xF; }
constexpr unsigned id_type(uint32_t id) { return (id >> 12) & 0x3; }

// The model the tables compare: -1 for a processor without identification.
constexpr int table_model(uint32_t id) { return id == no_cpu_id ? -1 : static_cast<int>(id_model(id)); }

// A row accepts when all its fields do. The class must equal the family, or the family must be at
// least 5 for family_5_up. A processor without identification has family 255: it passes
// family_5_up but then fails on the 6 in those rows, so it is never recognised.
bool accepts(const CpuInfo &row, unsigned char family, int model, int vendor) {
    if (row.cpu_class == family_5_up ? family < 5 : row.cpu_class != family) return false;
    if (row.family != any_family && row.family != family) return false;
    if (row.model != any_model && row.model != model) return false;
    return row.vendor == vendor_none || row.vendor == vendor;
}

// The same kind of match for stepping names, but here the vendor must be equal: vendor_none is no
// wildcard in these rows.
bool accepts(const MfgrStep &row, int vendor, uint32_t id) {
    const unsigned char family = cpu_family_byte(id);
    if (row.vendor != vendor) return false;
    if (row.type != any_type && row.type != id_type(id)) return false;
    if (row.family == family_5_up ? family < 5 : (row.family != any_family && row.family != family)) return false;
    if (row.model != any_model && row.model != table_model(id)) return false;
    return row.stepping == any_stepping || row.stepping == static_cast<int>(id_stepping(id));
}

}  // namespace

// Fills regs in the order EAX, EBX, ECX, EDX and returns EAX. The answer is that of the processor
// the process is running on at this moment, so a caller that wants a given processor must be bound
// to it first.
uint32_t cpuid(uint32_t leaf, uint32_t regs[4]) {
    platform::cpuid(leaf, regs);
    return regs[0];
}

uint32_t get_cpu_id() {
    uint32_t regs[4];
    return cpuid(1, regs);
}

const char *get_cpu_vendorid() {
    // One buffer serves every call, so a caller that goes on to another processor has to copy the
    // text first, as identify does.
    static char vendor_id[13];
    uint32_t regs[4];
    cpuid(0, regs);
    // CPUID leaf 0 spells the vendor in EBX, EDX, ECX, hence the indexes 1, 3, 2: "Genu", "ineI",
    // "ntel". The 12 characters carry no terminator of their own.
    std::memcpy(vendor_id, &regs[1], 4);
    std::memcpy(vendor_id + 4, &regs[3], 4);
    std::memcpy(vendor_id + 8, &regs[2], 4);
    vendor_id[12] = '\0';
    return vendor_id;
}

uint32_t get_cpu_features() {
    uint32_t regs[4];
    cpuid(1, regs);
    return regs[3];
}

int get_cpu_vendor(const char *vendor) {
    // A null or empty name is no vendor, and so is a name missing from the table.
    if (!vendor || !*vendor) return vendor_none;
    for (const auto &v : vendors)
        if (std::strncmp(vendor, v.name, 12) == 0) return v.code;
    return vendor_none;
}

unsigned char cpu_family_byte(uint32_t id) {
    // 255 stands for a processor without identification; an identified one gives 0 to 15.
    return id == no_cpu_id ? 255 : static_cast<unsigned char>(id_family(id));
}

// Returns the index of the first accepting row, or -1. identify uses only the sign, to tell
// whether the processor is recognised.
int cpu_info_row(uint32_t id, int vendor) {
    const unsigned char family = cpu_family_byte(id);
    const int model = table_model(id);
    for (int i = 0; i < num_cpu_info; ++i)
        if (accepts(cpu_info[static_cast<size_t>(i)], family, model, vendor)) return i;
    return -1;
}

const char *GetMfgrStep(int vendor, unsigned long id) {
    // Without an identification word there are no fields to compare.
    if (id == no_cpu_id) return nullptr;
    const auto word = static_cast<uint32_t>(id);
    for (const auto &row : mfgr_steps)
        if (accepts(row, vendor, word)) return row.name;
    return nullptr;
}

const char *find_desc(unsigned char descriptor) {
    for (const auto *row = cache_map; row->descriptor != cache_map_end; ++row)
        if (row->descriptor == descriptor) return row->text;
    return nullptr;
}

void print_cpu_cache(FILE *fp, const uint32_t regs[4]) {
    fprintf(fp, "\tcpu_cache:     0x%8.8x 0x%8.8x 0x%8.8x 0x%8.8x\n", regs[0], regs[1], regs[2], regs[3]);
    // The low byte of EAX says how often leaf 2 must be asked; only a
    // single round is decoded.
    if (!(regs[0] & 1)) return;
    // Each register packs up to four one-byte descriptors, printed from the high byte down. With
    // EAX 0x03020101 the bytes 0x03, 0x02 and 0x01 are looked up, and the last 0x01 is left out
    // because it is the count.
    for (int r = 0; r < 4; ++r) {
        const uint32_t reg = regs[r];
        if (reg & 0x80000000u) continue;  // the register holds no descriptors
        const int lowest = r == 0 ? 1 : 0;
        for (int byte = 3; byte >= lowest; --byte) {
            const auto descriptor = static_cast<unsigned char>(reg >> (8 * byte));
            // A zero byte is an empty slot; a descriptor that cache_map lacks is passed over
            // without a line.
            if (!descriptor) continue;
            if (const char *text = find_desc(descriptor)) fprintf(fp, "\t    %s\n", text);
        }
    }
}

void report_cpu_cache(FILE *fp) {
    uint32_t regs[4];
    cpuid(2, regs);
    print_cpu_cache(fp, regs);
}

const FeatureBit *feature_table(unsigned char family, int vendor) {
    for (const auto &row : feat_model)
        if ((row.vendor == vendor_none || row.vendor == vendor) && (row.family == any_family || row.family == family))
            return row.table;
    return nullptr;
}

void print_cpu_features(FILE *fp, const FeatureBit *table, uint32_t features, bool with_value) {
    fprintf(fp, "\tcpu_features:");
    if (with_value)
        fprintf(fp, "  0x%.8x\n", features);
    else
        fprintf(fp, "\n");
    // The name column is at least 5 wide and grows to the longest name. "PSE-36" makes it 6 in the
    // Intel table, so "FPU" is followed by 3 blanks after its colon.
    size_t width = 5;
    for (const auto *row = table; row->description; ++row) width = std::max(width, std::strlen(row->name));
    for (const auto *row = table; row->description; ++row)
        fprintf(fp, "\t    %s:%s %3s   %s\n", row->name, spaces(static_cast<unsigned>(width - std::strlen(row->name))),
                (features & row->mask) ? Yes : No, row->description);
}

// Reads the feature word from the processor running now, unlike report_cpu, which prints the word
// examine_processors saved while bound to each processor.
void show_cpu_features(FILE *fp, unsigned char family, int vendor) {
    const FeatureBit *table = feature_table(family, vendor);
    if (!table) return;
    print_cpu_features(fp, table, get_cpu_features(), verbose != 0);
}

int show_num_cpu(FILE *fp) {
    int n = get_num_cpu();
    // A failed count (negative) is taken as one processor.
    if (n < 0) n = 1;
    if (n > 1)
        fprintf(fp, "    There are %d CPUs on this system.\n", n);
    else
        fprintf(fp, "    There is one CPU on this system.\n");
    fprintf(fp, "\n");
    return n;
}

// ---- Speed measurement ----

namespace {

// Counter reads that faulted; never reset, so one fault makes every later
// measurement of the run give 0.
volatile sig_atomic_t no_user_rdtsc = 0;
// Both actions live at file scope because the fault handler has to reach oact to put the earlier
// action back.
struct sigaction act;
struct sigaction oact;

// The counter read faults when user reads are forbidden: step over the
// two-byte instruction and count the fault.
void catch_rdtsc(int, siginfo_t *, void *context) {
    // The saved context is what the thread resumes from, so changing the instruction pointer in it
    // decides where execution continues after the handler returns.
    auto *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
    greg_t &ip = uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__i386__)
    greg_t &ip = uc->uc_mcontext.gregs[REG_EIP];
#else
#error "the counter read is an x86 instruction"
#endif
    unsigned char code[2];
    std::memcpy(code, reinterpret_cast<const void *>(ip), sizeof code);
    // 0F 31 is the encoding of RDTSC. Without the step of 2 bytes the same instruction would run
    // again and fault without end.
    if (code[0] == 0x0F && code[1] == 0x31) {
        ip += 2;
        no_user_rdtsc = no_user_rdtsc + 1;
        return;
    }
    // Any other fault is not ours: the action in force before the call
    // meets it when the instruction faults again.
    sigaction(SIGSEGV, &oact, nullptr);
}

// The high half counts units of 2 to the 32nd. Working in double lets a counter that went
// backwards give a negative difference instead of a huge unsigned one; above 2 to the 53rd the
// lowest bits are rounded away.
double counter_value(uint64_t v) {
    const auto high = static_cast<uint32_t>(v >> 32);
    const auto low = static_cast<uint32_t>(v);
    return static_cast<double>(high) * 4.0 * 1024 * 1024 * 1024 + static_cast<double>(low);
}

}  // namespace

void rdtsc(uint64_t *counter) {
    // The halves start at 0 so that they hold a defined value before the read, which may fault and
    // be stepped over.
    uint32_t low = 0, high = 0;
    platform::rdtsc(&low, &high);
    *counter = (static_cast<uint64_t>(high) << 32) | low;
}

unsigned long cpu_speed_mhz(uint64_t start, uint64_t end, const platform::TimeStamp &t0,
                            const platform::TimeStamp &t1) {
    // Ticks per microsecond are megahertz: 472,500,000 ticks between the stamps 10.900 and 11.950
    // are 1.05 seconds and give 450.
    const double ticks = counter_value(end) - counter_value(start);
    const double seconds = (static_cast<double>(t1.time) + t1.millitm / 1000.0) -
                           (static_cast<double>(t0.time) + t0.millitm / 1000.0);
    // A clock that stepped back, or a counter that did, gives no rate; nor
    // does one too large for the 32-bit result.
    if (!(seconds > 0)) return 0;
    // The added 0.5 makes the cast below round to the nearest whole number: 449.6 becomes 450.1
    // and then 450.
    const double mhz = ticks / (seconds * 1000000.0) + 0.5;
    // Written as a negation so that a value that is not a number is refused too; the bound is 2 to
    // the 32nd, beyond which the cast would be undefined.
    if (!(mhz >= 0 && mhz < 4294967296.0)) return 0;
    return static_cast<uint32_t>(mhz);
}

namespace {

// One processor's measurement: its stamps enclose its counter readings, so
// the interval the ticks are divided by is never shorter than the one they
// were counted over.
struct Reading {
    platform::TimeStamp t0{}, t1{};
    uint64_t start = 0, end = 0;
};

// The start stamp, then the counter under the fault handler. False when the
// counter may not be read (this read faulted, or an earlier one did).
bool start_reading(Reading &r) {
    act.sa_sigaction = catch_rdtsc;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    // The earlier action is saved in oact before the read, because catch_rdtsc puts it back itself
    // when the fault is some other one.
    sigaction(SIGSEGV, &act, &oact);
    platform::ftime(&r.t0);
    rdtsc(&r.start);
    // The handler is in force for the stamp and this one read only; every other part of the run
    // keeps the action it had.
    sigaction(SIGSEGV, &oact, nullptr);
    return !no_user_rdtsc;
}

// The counter is read before the stamp, the reverse of start_reading. No fault handler is
// installed here, so this may follow only a start_reading that returned true.
void end_reading(Reading &r) {
    rdtsc(&r.end);
    platform::ftime(&r.t1);
}

unsigned long reading_mhz(const Reading &r) { return cpu_speed_mhz(r.start, r.end, r.t0, r.t1); }

// CPUID of the processor the process runs on, as the report uses it.
void identify(CpuTurn &t, bool verbose_details) {
    // All the CPUID calls here must reach the same processor, so the caller binds the process
    // before the call where it can.
    t.id = get_cpu_id();
    std::strncpy(t.vendor_id, get_cpu_vendorid(), sizeof t.vendor_id - 1);
    t.vendor_id[sizeof t.vendor_id - 1] = '\0';
    t.vendor = get_cpu_vendor(t.vendor_id);
    t.recognised = cpu_info_row(t.id, t.vendor) >= 0;
    // The cache and feature words are read only when the verbose report will print them; otherwise
    // the turn keeps what it held.
    if (t.recognised && verbose_details) {
        cpuid(2, t.cache);
        t.features = get_cpu_features();
    }
}

}  // namespace

// Measures whichever processor the process runs on and takes about a second. A result of 0 means
// that the counter cannot be read or that no sensible rate came out.
unsigned long calculate_cpu_speed() {
    Reading r;
    if (!start_reading(r)) return 0;
    platform::sleep(1);
    end_reading(r);
    return reading_mhz(r);
}

// Works in three passes so that the processors share one sleep: identify each and take its start
// reading, sleep once, then take the end readings. With four processors that bind, this costs
// about one second, not four. Those that could not be bound are measured one by one at the end.
// The result has one entry for each processor, and none when n is 0 or less.
std::vector<CpuTurn> examine_processors(int n, bool verbose_details, const CpuBinding &binding) {
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    std::vector<CpuTurn> turns(count);
    // done needs no more work, measuring has a start reading that waits for its end, and alone is
    // left to the last pass.
    enum class Pass : unsigned char { done, measuring, alone };
    std::vector<Pass> pass(count, Pass::done);
    std::vector<Reading> readings(count);

    // Stays false when no start reading succeeded, and the sleep is then skipped.
    bool measuring = false;
    for (size_t cpu = 0; cpu < count; ++cpu) {
        if (binding.bind(static_cast<int>(cpu)) != 0) {
            pass[cpu] = Pass::alone;
            continue;
        }
        identify(turns[cpu], verbose_details);
        // After a faulted read no counter is read again: its speed stays 0.
        if (!turns[cpu].recognised || no_user_rdtsc) continue;
        if (start_reading(readings[cpu])) {
            pass[cpu] = Pass::measuring;
            measuring = true;
        }
    }
    // One release after the loop is enough, since each bind moves the process on to the next
    // processor.
    binding.unbind();

    if (measuring) {
        // Later processors wait longer than a second while the earlier ones are handled. This does
        // not distort their speed, because each reading is divided by the time between its own
        // stamps.
        platform::sleep(1);
        for (size_t cpu = 0; cpu < count; ++cpu) {
            if (pass[cpu] != Pass::measuring) continue;
            // Never an end counter from another processor than the start's.
            if (binding.bind(static_cast<int>(cpu)) != 0) {
                // The start reading is given up, and the last pass measures this processor afresh
                // from both ends.
                pass[cpu] = Pass::alone;
                continue;
            }
            end_reading(readings[cpu]);
            turns[cpu].speed = reading_mhz(readings[cpu]);
        }
        binding.unbind();
    }

    for (size_t cpu = 0; cpu < count; ++cpu) {
        if (pass[cpu] != Pass::alone) continue;
        // A failed binding is not reported: the turn examines whichever
        // processor the process runs on.
        binding.bind(static_cast<int>(cpu));
        // The first pass may have filled this turn before the second bind failed. Clearing it
        // keeps the old values from mixing with those of the processor that answers now.
        turns[cpu] = CpuTurn{};
        identify(turns[cpu], verbose_details);
        // Each processor handled here sleeps for a second of its own.
        if (turns[cpu].recognised) turns[cpu].speed = calculate_cpu_speed();
        binding.unbind();
    }
    return turns;
}

// ---- The report ----

void report_cpu(FILE *fp) {
    report_when(fp, "cpu");
    const int n = show_num_cpu(fp);
    // All measuring is finished before the first processor is printed; the loop below works from
    // the saved turns and asks the processors nothing more.
    const std::vector<CpuTurn> turns = examine_processors(n, verbose != 0, {lock_cpu, unlock_cpu});
    for (int cpu = 0; cpu < n; ++cpu) {
        const CpuTurn &t = turns[static_cast<size_t>(cpu)];
        if (cpu > 0) fprintf(fp, "\n");
        const unsigned char family = cpu_family_byte(t.id);

        if (!t.recognised) {
            if (n > 1)
                fprintf(fp, "\tThe type of CPU %d is unknown\n", cpu + 1);
            else
                fprintf(fp, "\tThe CPU type is unknown\n");
            fprintf(fp, "\t    cpu_family: 0x%.2x\n", family);
            // The family line above shows 0xff for a processor without identification, and there
            // is then no word to print.
            if (t.id != no_cpu_id) fprintf(fp, "\t    cpu_id:     0x%.8x\n", t.id);
            continue;
        }

        // A speed of 0 means not measured. The advice is printed for processor 0 only, so a later
        // one without a speed has no speed line.
        if (t.speed != 0) {
            if (n > 1)
                fprintf(fp, "    The speed of CPU %d is approximately %ldMhz\n", cpu, static_cast<long>(t.speed));
            else
                fprintf(fp, "    The speed of the CPU is approximately %ldMhz\n", static_cast<long>(t.speed));
        } else if (cpu == 0) {
            fprintf(fp, "    CPU speed cannot be calculated.\n");
            fprintf(fp, "    To enable this feature, add the line\n    \tUSER_RDTSC      1\n");
            fprintf(fp, "    to /etc/conf/cf.d/stune, and reboot the system\n");
        }

        if (verbose) {
            const uint32_t id = t.id;
            fprintf(fp, "\n");
            fprintf(fp, "\tProcessor:     %d\n", cpu);
            if (t.vendor_id[0]) fprintf(fp, "\tVendor ID:     %s\n", t.vendor_id);
            fprintf(fp, "\tcpu_family:    %d\n", family);
            if (id != no_cpu_id)
                fprintf(fp,
                        "\tcpu_id:        0x%.8lx\n\t    type:        %lu\n\t    family:      %u\n"
                        "\t    model:       %lu\n\t    stepping:    %lu\n",
                        static_cast<unsigned long>(id), static_cast<unsigned long>(id_type(id)), id_family(id),
                        static_cast<unsigned long>(id_model(id)), static_cast<unsigned long>(id_stepping(id)));
            // No line appears when the stepping has no name in mfgr_steps, as for any vendor but
            // Intel.
            if (const char *step = GetMfgrStep(t.vendor, id)) fprintf(fp, "\t    mfgr step:   %s\n", step);
            print_cpu_cache(fp, t.cache);
            if (const FeatureBit *table = feature_table(family, t.vendor))
                print_cpu_features(fp, table, t.features, true);
        }
    }
    fprintf(fp, "\n\n");
    external_command(fp, verbose ? "psrinfo -v" : "psrinfo");
    fprintf(fp, "\n");
}
