// SPDX-License-Identifier: GPL-2.0-or-later
// tavo-capture DIR: runs every report through a recorder, asks the machine
// for more than the reports did, and writes what it answered as a machine
// image that replays every report.
#include "front/capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/hardware.h"
#include "common/output.h"
#include "common/settings.h"
#include "front/exit_status.h"
#include "front/registry.h"
#include "platform/image/model.h"
#include "platform/image/writer.h"
#include "platform/platform.h"
#include "platform/pnp.h"
#include "platform/recording.h"
#include "reports/pnp_driver.h"

namespace {

constexpr char program_name[] = "tavo-capture";

// What the capture asks beyond the reports: the leaves of each CPUID range
// up to these, and the first megabyte of physical memory in pages.
constexpr uint32_t last_basic_leaf = 0xFF;
constexpr uint32_t extended_base = 0x80000000;
constexpr uint32_t last_extended_leaf = 0x800000FF;
constexpr uint32_t low_memory_end = 0x100000;
constexpr size_t memory_page = 0x1000;
// A PnP BIOS numbers its nodes in a byte; a node holds at most as many
// tags as the ISA report reads, each at most a large tag and its header.
constexpr int max_pnp_nodes = 256;
constexpr int max_pnp_tags = 4096;
constexpr size_t max_pnp_tag = 3 + 0xFFFF;
// A file a report read is copied up to this size.
constexpr size_t max_file_copy = 64u << 20;

bool say_steps = false;

void step(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void step(const char *fmt, ...) {
    if (!say_steps) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
}

// What could not be had, said once each: "physical memory: /dev/mem: ...".
void not_captured(const std::string &what, const std::string &path, int error) {
    static std::set<std::string> said;
    std::string line = what + ": " + path + ": " + strerror(error) + ": not captured";
    if (said.insert(line).second) fprintf(stderr, "%s\n", line.c_str());
}

// ---- Options ----

void help(FILE *out) {
    fprintf(out,
            "%s   %s\n\nUse:\n    %s -V\n        Display version message\n    %s -h\n        Display this help "
            "message\n    %s [-v] <dir>\n        -v           Say each step on standard error as it runs\n"
            "        <dir>        The machine image to write: a new directory, or an empty one\n",
            program_name, version(), program_name, program_name, program_name);
}

[[noreturn]] void usage_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void usage_error(const char *fmt, ...) {
    fputc('\n', stdout);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
    fputc('\n', stdout);
    help(stdout);
    exit(exit_status::usage);
}

// ---- The image directory ----

// The image is written below a temporary name beside its own and renamed at
// the end, so that no half-written image ever stands at its name. A run that
// ends early takes the temporary away.
std::string final_dir, temporary_dir;
bool image_complete = false;

void remove_temporary() {
    if (temporary_dir.empty() || image_complete) return;
    std::error_code ignored;
    std::filesystem::remove_all(temporary_dir, ignored);
}

[[noreturn]] void fatal(const std::string &path, int error) {
    fprintf(stderr, "%s: %s: %s\n", program_name, path.c_str(), strerror(error));
    exit(error ? error : 1);
}

// A new directory of mode 0700 named prefix and six random letters or
// digits, as mkdtemp makes; the random bits come from getrandom, since
// mkdtemp's own read the clock through the vDSO, which reads the counter
// and so faults in a process that is forbidden it.
std::string make_temporary(const std::string &prefix) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bits[6];
        if (getrandom(bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return {};
        std::string name = prefix;
        for (unsigned char b : bits) name += letters[b % (sizeof letters - 1)];
        if (mkdir(name.c_str(), 0700) == 0) return name;
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

void prepare_directory(const std::string &dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) fatal(dir, EEXIST);
        DIR *listing = opendir(dir.c_str());
        if (!listing) fatal(dir, errno);
        bool empty = true;
        while (struct dirent *entry = readdir(listing))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
        closedir(listing);
        if (!empty) fatal(dir, ENOTEMPTY);
    } else if (errno != ENOENT) {
        fatal(dir, errno);
    }
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    final_dir = trimmed;
    temporary_dir = make_temporary((parent == "/" ? "" : parent) + "/." + base + ".");
    if (temporary_dir.empty()) fatal(dir, errno);
    atexit(remove_temporary);
}

// The host path of an image path ("/dev/mem" or "dev/mem").
std::string in_temporary(const std::string &path) {
    return temporary_dir + (path.front() == '/' ? "" : "/") + path;
}

std::string in_final(const std::string &path) { return final_dir + (path.front() == '/' ? "" : "/") + path; }

void make_parents(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = in_temporary(path.substr(0, slash));
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) fatal(in_final(path.substr(0, slash)), errno);
    }
}

struct Piece {
    uint64_t offset;
    const void *data;
    size_t size;
};

// Writes a file of the image, each piece at its offset; holes stay sparse.
void write_image_file(const std::string &path, const std::vector<Piece> &pieces) {
    make_parents(path[0] == '/' ? path : "/" + path);
    std::string host = in_temporary(path);
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fatal(in_final(path), errno);
    for (const Piece &piece : pieces) {
        const auto *from = static_cast<const char *>(piece.data);
        size_t done = 0;
        while (done < piece.size) {
            ssize_t n = pwrite(fd, from + done, piece.size - done, static_cast<off_t>(piece.offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fatal(in_final(path), n < 0 ? errno : ENOSPC);
            done += static_cast<size_t>(n);
        }
    }
    if (::close(fd) != 0) fatal(in_final(path), errno);
}

void write_image_file(const std::string &path, const std::string &text) {
    write_image_file(path, {{0, text.data(), text.size()}});
}

void write_memory_file(const std::string &path, const std::map<uint32_t, std::vector<uint8_t>> &reads) {
    std::vector<Piece> pieces;
    for (const auto &[address, bytes] : reads) pieces.push_back({address, bytes.data(), bytes.size()});
    write_image_file(path, pieces);
}

// ---- What the capture asks itself ----

platform::MachineModel machine;

void capture_machine_facts() {
    step("host name, clock, processor count and memory counts");
    char host[4096];
    machine.hostname_given = true;
    if (platform::gethostname(host, sizeof host - 1) == 0) {
        host[sizeof host - 1] = '\0';
        machine.hostname = std::string(host);
    }
    machine.time = static_cast<long long>(platform::time());
    machine.num_cpu = platform::num_cpu();
    auto known = [](long value) { return value == -1 ? std::nullopt : std::optional<long>(value); };
    machine.memory.pagesize = known(platform::page_size());
    machine.memory.total = known(platform::memory_pages(platform::MemQuery::total));
    machine.memory.usable = known(platform::memory_pages(platform::MemQuery::usable));
    machine.memory.general = known(platform::memory_pages(platform::MemQuery::general));
    machine.memory.dedicated = known(platform::memory_pages(platform::MemQuery::dedicated));
}

FILE *discarding_stream() {
    cookie_io_functions_t io{};
    io.write = [](void *, const char *, size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
    return fopencookie(nullptr, "w", io);
}

// Every report, verbose and plain (they ask for different things), with
// their output and diagnostics thrown away.
void run_reports(FILE *sink) {
    FILE *saved_error = errorFd;
    errorFd = sink;
    for (int pass_verbose : {1, 0}) {
        verbose = pass_verbose;
        for (const stuff &record : tavo_stuff) {
            step("report %s%s", record.names[0], verbose ? ", verbose" : "");
            record.have();
            record.say();
            record.report(sink);
            fflush(sink);
        }
    }
    verbose = 0;
    errorFd = saved_error;
}

// The leaves of the basic and the extended range, on the processor the
// process runs on.
std::map<uint32_t, std::array<uint32_t, 4>> read_cpuid_ranges() {
    std::map<uint32_t, std::array<uint32_t, 4>> leaves;
    auto ask = [&leaves](uint32_t leaf) {
        uint32_t regs[4] = {0, 0, 0, 0};
        platform::cpuid(leaf, regs);
        leaves[leaf] = {regs[0], regs[1], regs[2], regs[3]};
        return regs[0];
    };
    uint32_t last = std::min(ask(0), last_basic_leaf);
    for (uint32_t leaf = 1; leaf <= last; ++leaf) ask(leaf);
    uint32_t last_extended = ask(extended_base);
    if (last_extended > extended_base) {
        last_extended = std::min(last_extended, last_extended_leaf);
        for (uint32_t leaf = extended_base + 1; leaf <= last_extended; ++leaf) ask(leaf);
    }
    return leaves;
}

// Processors 0 up to the count, as far as each can be bound; their CPUID
// answers and local APIC pages reach the recording.
int bound_processors = 0;
std::map<uint32_t, std::array<uint32_t, 4>> unbound_leaves;

void capture_processors() {
    long count = std::max(1L, *machine.num_cpu);
    step("processors: CPUID leaves and local APIC page of each of %ld", count);
    bool memory_open = open_mem() == 0;
    for (long cpu = 0; cpu < count; ++cpu) {
        if (lock_cpu(static_cast<int>(cpu)) != 0) {
            not_captured("processors", std::to_string(cpu) + " and above", errno);
            break;
        }
        read_cpuid_ranges();
        if (memory_open) {
            uint8_t page[platform::lapic_page_size];
            errno = 0;
            if (read_mem(platform::lapic_page, page, sizeof page) < 0)
                not_captured("local APIC page", "/dev/mem", errno ? errno : EIO);
        }
        unlock_cpu();
        ++bound_processors;
    }
    if (bound_processors == 0) unbound_leaves = read_cpuid_ranges();
}

// ---- The counter rate ----

// The counter read faults where the platform forbids it: step over the
// two-byte instruction and remember.
volatile sig_atomic_t counter_faulted = 0;
struct sigaction previous_action;

void catch_counter_fault(int, siginfo_t *, void *context) {
    auto *uc = static_cast<ucontext_t *>(context);
    greg_t &ip = uc->uc_mcontext.gregs[REG_RIP];
    unsigned char code[2];
    memcpy(code, reinterpret_cast<const void *>(ip), sizeof code);
    if (code[0] == 0x0F && code[1] == 0x31) {
        ip += 2;
        counter_faulted = 1;
        return;
    }
    sigaction(SIGSEGV, &previous_action, nullptr);  // not ours: faults again, unhandled
}

std::optional<uint64_t> guarded_counter() {
    struct sigaction action {};
    action.sa_sigaction = catch_counter_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_action);
    uint32_t low = 0, high = 0;
    counter_faulted = 0;
    platform::rdtsc(&low, &high);
    sigaction(SIGSEGV, &previous_action, nullptr);
    if (counter_faulted) return std::nullopt;
    return static_cast<uint64_t>(high) << 32 | low;
}

struct CounterSample {
    uint64_t ticks = 0;
    uint64_t ns = 0;
};

// The counter between two clock reads, the narrowest of a few tries, taken
// at the middle of its bracket.
std::optional<CounterSample> counter_sample() {
    std::optional<CounterSample> best;
    uint64_t best_width = UINT64_MAX;
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint64_t before = platform::raw_clock_ns();
        std::optional<uint64_t> ticks = guarded_counter();
        uint64_t after = platform::raw_clock_ns();
        if (!ticks) return std::nullopt;
        uint64_t width = after - before;
        if (width < best_width) {
            best_width = width;
            best = CounterSample{*ticks, before + width / 2};
        }
    }
    return best;
}

// Every processor's counter across one shared wait of a second.
std::vector<uint64_t> capture_counter_rates() {
    int count = std::max(bound_processors, 1);
    step("counter rate: %d processor%s across one shared wait of a second", count, count == 1 ? "" : "s");
    auto sample_all = [count]() {
        std::vector<std::optional<CounterSample>> samples;
        for (int cpu = 0; cpu < count; ++cpu) {
            if (bound_processors) lock_cpu(cpu);
            samples.push_back(counter_sample());
            if (bound_processors) unlock_cpu();
            if (!samples.back()) break;
        }
        return samples;
    };
    std::vector<std::optional<CounterSample>> start = sample_all();
    if (start.empty() || !start.back()) {
        machine.rdtsc_forbidden = true;
        return {};
    }
    platform::sleep(1);
    std::vector<std::optional<CounterSample>> end = sample_all();
    std::vector<uint64_t> rates;
    for (int cpu = 0; cpu < count; ++cpu) {
        uint64_t rate = 0;
        if (static_cast<size_t>(cpu) < end.size() && end[cpu]) {
            uint64_t ticks = end[cpu]->ticks - start[cpu]->ticks;
            uint64_t ns = end[cpu]->ns - start[cpu]->ns;
            if (ns > 0 && ticks < (uint64_t{1} << 63))
                rate = static_cast<uint64_t>((static_cast<unsigned __int128>(ticks) * 1000000000u + ns / 2) / ns);
        }
        rates.push_back(rate);
    }
    return rates;
}

// ---- Physical memory ----

void capture_low_memory() {
    step("physical memory: the first MiB");
    if (int error = open_mem()) {
        not_captured("physical memory", "/dev/mem", error);
        return;
    }
    // Pages that cannot be read are said as runs: "/dev/mem at 0xa0000-0xbffff".
    uint32_t failed_from = 0;
    int failure = 0;
    auto say_failed_run = [&](uint32_t end) {
        if (!failure) return;
        char range[64];
        snprintf(range, sizeof range, "/dev/mem at 0x%05x-0x%05x", failed_from, end - 1);
        not_captured("physical memory", range, failure);
        failure = 0;
    };
    uint8_t page[memory_page];
    uint32_t address = 0;
    for (; address < low_memory_end; address += memory_page) {
        errno = 0;
        long n = read_mem(address, page, sizeof page);
        int error = n < 0 ? (errno ? errno : EIO) : 0;
        if (error != failure) {
            say_failed_run(address);
            failed_from = address;
            failure = error;
        }
        if (n == 0) break;  // the end of physical memory
    }
    say_failed_run(address);
}

// ---- The Plug-and-Play driver ----

bool is_logical_device_tag(const std::vector<uint8_t> &tag) {
    return !tag.empty() && !(tag[0] & 0x80) && ((tag[0] >> 3) & 0x0F) == 0x2;
}

std::optional<platform::PnpModel> capture_pnp() {
    step("Plug-and-Play driver: bus record, nodes, tags, registers, active flags");
    if (int error = open_PnP()) {
        // A machine without the driver is captured as one: the image has none.
        if (error != ENOENT) not_captured("Plug-and-Play driver", "/dev/pnp", error);
        return std::nullopt;
    }
    struct Tally {
        int asked = 0, io_errors = 0;
    };
    std::map<unsigned long, Tally> tally;
    auto ask = [&tally](unsigned long command, void *argument) {
        int result = platform::pnp_ioctl(pnpFd, command, argument);
        Tally &t = tally[command];
        ++t.asked;
        if (result != 0 && errno == EIO) ++t.io_errors;
        return result == 0;
    };
    platform::PnpModel bus;
    pnp::BusRecord record{};
    if (ask(pnp::PNP_BUS_PRESENT, &record)) {
        bus.type = record.type;
        bus.node_size = record.node_size;
        bus.node_count = record.node_count;
    }
    std::vector<uint8_t> buffer(max_pnp_tag);
    uint32_t nodes = std::min<uint32_t>(bus.node_count, max_pnp_nodes);
    for (uint32_t number = 1; number <= nodes; ++number) {
        pnp::UnitRecord unit{};
        memset(unit.key.vendor_id, 0xff, sizeof unit.key.vendor_id);
        unit.key.serial = 0xffffffff;
        unit.key.unit = -1;
        unit.key.node = static_cast<int32_t>(number);
        if (!ask(pnp::PNP_FIND_UNIT, &unit)) break;
        platform::PnpNodeModel node;
        memcpy(node.id.data(), unit.key.vendor_id, 4);
        node.serial = unit.key.serial;
        node.unit = unit.key.unit;
        node.size = unit.node_size;
        node.resources = unit.resources;
        node.devices = unit.devices;
        size_t logical_devices = 0;
        for (int index = 0; index < max_pnp_tags; ++index) {
            pnp::TagRequest request{};
            request.key = unit.key;
            request.tag_index = index;
            request.length = static_cast<uint32_t>(buffer.size());
            request.buffer = buffer.data();
            if (!ask(pnp::PNP_READ_TAG, &request)) break;
            size_t length = std::min<size_t>(request.length, buffer.size());
            node.tags.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(length));
            logical_devices += is_logical_device_tag(node.tags.back());
        }
        size_t devices = std::min<size_t>(std::max<size_t>(node.devices, logical_devices), 256);
        for (size_t device = 0; device < devices; ++device) {
            uint8_t regs[0xC0] = {};
            pnp::RegsRequest request{};
            request.key = unit.key;
            request.device = static_cast<uint8_t>(device);
            request.first = 0x40;
            request.count = 0xC0;
            request.buffer = regs;
            if (ask(pnp::PNP_READ_REGS, &request)) {
                std::array<uint8_t, 256> block{};
                memcpy(block.data() + 0x40, regs, sizeof regs);
                node.registers.emplace_back(block);
            } else {
                node.registers.emplace_back(std::nullopt);
            }
            pnp::ActiveRequest active{};
            active.key = unit.key;
            active.device = static_cast<uint8_t>(device);
            if (ask(pnp::PNP_READ_ACTIVE, &active))
                node.active.emplace_back(active.active != 0);
            else
                node.active.emplace_back(std::nullopt);
        }
        bus.nodes.push_back(std::move(node));
    }
    // A command that failed with EIO every time it was asked is one the
    // driver refuses.
    for (const auto &[command, t] : tally)
        if (t.asked > 0 && t.io_errors == t.asked) bus.failing.push_back(command);
    return bus;
}

// ---- Putting the image together ----

std::map<uint32_t, uint32_t> apic_registers(const platform::RecordedApicPage &page) {
    std::map<uint32_t, uint32_t> registers;
    for (uint32_t offset = 0; offset < platform::lapic_page_size; offset += 4) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i)
            if (page.seen[offset + i]) value |= static_cast<uint32_t>(page.bytes[offset + i]) << (8 * i);
        if (value) registers[offset] = value;
    }
    return registers;
}

void assemble_processors(const platform::Recording &recorded, const std::vector<uint64_t> &rates) {
    machine.cpus.clear();
    int count = std::max(bound_processors, 1);
    for (int cpu = 0; cpu < count; ++cpu) {
        platform::CpuModel model;
        auto leaves = recorded.cpuid.find(cpu);
        if (bound_processors == 0)
            model.cpuid = unbound_leaves;
        else if (leaves != recorded.cpuid.end())
            model.cpuid = leaves->second;
        if (static_cast<size_t>(cpu) < rates.size()) model.tsc_hz = rates[static_cast<size_t>(cpu)];
        auto page = recorded.apic_pages.find(cpu);
        if (page != recorded.apic_pages.end() && page->second.seen.any()) model.lapic = apic_registers(page->second);
        machine.cpus.push_back(std::move(model));
    }
}

// Failed opens other than of paths that do not exist: the image says that
// they fail the same way.
void assemble_open_errors(const platform::Recording &recorded) {
    auto kmem = recorded.failed_opens.find("/dev/kmem");
    if (kmem != recorded.failed_opens.end()) not_captured("kernel memory", kmem->first, kmem->second);
    for (const auto &[path, error] : recorded.failed_opens) {
        if (error == ENOENT || path.empty() || path[0] != '/') continue;
        machine.open_errors[path] = error;
        if (path != "/dev/mem" && path != "/dev/kmem" && path != "/dev/pnp") not_captured("file", path, error);
    }
}

// A file as the machine gives it, through the doors.
std::optional<std::string> file_text(const std::string &path) {
    FILE *in = platform::fopen(path.c_str(), "r");
    if (!in) return std::nullopt;
    std::string text;
    char piece[65536];
    size_t n;
    while (text.size() < max_file_copy && (n = fread(piece, 1, sizeof piece, in)) > 0)
        text.append(piece, std::min(n, max_file_copy - text.size()));
    fclose(in);
    return text;
}

void write_image(const platform::Recording &recorded) {
    step("writing %s", final_dir.c_str());
    std::set<std::string> written = {"/machine.json"};
    write_image_file("/machine.json", platform::machine_json_text(machine));
    if (recorded.memory_opened) {
        write_memory_file("/dev/mem", recorded.physical);
        written.insert("/dev/mem");
    }
    if (recorded.kernel_memory_opened) {
        write_memory_file("/dev/kmem", recorded.kernel_memory);
        written.insert("/dev/kmem");
    }
    for (const auto &[kernel, symbols] : recorded.kernel_symbols) {
        if (kernel.empty() || kernel[0] != '/') continue;
        std::string path = platform::normalize_absolute(kernel);
        if (!written.insert(path).second) continue;
        write_image_file(path, platform::kernel_image_bytes(symbols));
    }
    // The device database the reports found goes where a replay looks first.
    std::map<std::string, std::string> copies;  // image path -> machine path
    for (const std::string &path : recorded.files)
        if (path[0] == '/') copies[path] = path;
    if (const char *database = get_lib_file_name("eisa.cfg"); database && recorded.files.count(database))
        copies[std::string(dflt_lib_dir) + "/eisa.cfg"] = database;
    for (const auto &[image_path, machine_path] : copies) {
        if (!written.insert(image_path).second) continue;
        std::optional<std::string> text = file_text(machine_path);
        if (!text) {
            not_captured("file", machine_path, errno);
            continue;
        }
        write_image_file(image_path, *text);
    }
    // A file that exists but could not be opened stays, empty, for a look at it.
    for (const auto &[path, error] : machine.open_errors) {
        struct stat st;
        if (written.count(path) || platform::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        written.insert(path);
        write_image_file(path, std::string());
    }
    if (rename(temporary_dir.c_str(), final_dir.c_str()) != 0) fatal(final_dir, errno);
    image_complete = true;
}

}  // namespace

int capture_program(int argc, char **argv) {
    install_out_of_memory_handler();
    platform::select_backend();
    int c;
    while ((c = getopt(argc, argv, "+Vhv")) != -1) {
        switch (c) {
        case 'V':
            fprintf(stderr, "%s\n", version());
            return 0;
        case 'h':
            fputc('\n', stdout);
            help(stdout);
            return 0;
        case 'v':
            say_steps = true;
            break;
        default:
            usage_error("Unexpected parameter: %c", static_cast<unsigned char>(optopt));
        }
    }
    if (optind >= argc) usage_error("No directory given");
    if (optind + 1 < argc) usage_error("Unexpected parameter: %c", static_cast<unsigned char>(argv[optind + 1][0]));
    if (!argv[optind][0]) usage_error("No directory given");
    prepare_directory(argv[optind]);

    FILE *sink = discarding_stream();
    if (!sink) out_of_memory();
    platform::start_recording(sink);
    capture_machine_facts();
    run_reports(sink);
    capture_processors();
    std::vector<uint64_t> rates = capture_counter_rates();
    capture_low_memory();
    std::optional<platform::PnpModel> pnp = capture_pnp();
    platform::stop_recording();
    fclose(sink);

    const platform::Recording &recorded = platform::recording();
    machine.pnp = std::move(pnp);
    machine.commands = recorded.commands;
    assemble_processors(recorded, rates);
    assemble_open_errors(recorded);
    write_image(recorded);
    return 0;
}
