// SPDX-License-Identifier: GPL-2.0-or-later
// tavo-capture DIR: runs every report through a recorder, asks the machine
// for more than the reports did, and writes what it answered as a machine
// image that replays every report.
#include "front/capture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/output.h"
#include "common/settings.h"
#include "front/capture_directory.h"
#include "front/capture_output.h"
#include "front/capture_questions.h"
#include "front/exit_status.h"
#include "front/registry.h"
#include "platform/image/model.h"
#include "platform/image/writer.h"
#include "platform/platform.h"
#include "platform/recording.h"

using namespace capture;

namespace {

// Drives a capture from its options to the finished image, in phases whose order matters. The
// directory is prepared before the machine is asked anything; then the reports and the extra
// questions run between the start and the stop of the recording. Answers arrive by two ways, the
// recording and the return values of the questions, and both are merged into the one shared
// machine model. That model must be complete before the image is written, since its JSON text is
// the first file to go out. The rename that puts the image in place comes last.
void help(FILE *out) {
    fprintf(out,
            "%s   %s\n\nUse:\n    %s -V\n        Display version message\n    %s -h\n        Display this help "
            "message\n    %s [-v] <dir>\n        -v           Say each step on standard error as it runs\n"
            "        <dir>        The machine image to write: a new directory, or an empty one\n",
            program_name, version(), program_name, program_name, program_name);
}

// Does not return, so callers go on without a check of their own. The message and the help both go
// to standard output.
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

// The write callback claims every byte as written, so output to this stream is dropped without an
// error. Returns null when the stream cannot be made.
FILE *discarding_stream() {
    cookie_io_functions_t io{};
    io.write = [](void *, const char *, size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
    return fopencookie(nullptr, "w", io);
}

// Every report, verbose and plain (they ask for different things), with
// their output and diagnostics thrown away.
void run_reports(FILE *sink) {
    // Diagnostics go through the global errorFd, so it points at the sink only for the length of
    // the reports.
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

// Filled by the questions, the assemble functions and capture_program itself; write_image then
// reads it both for the JSON text and for the open errors.
platform::MachineModel machine;

// ---- Putting the image together ----

std::map<uint32_t, uint32_t> apic_registers(const platform::RecordedApicPage &page) {
    std::map<uint32_t, uint32_t> registers;
    for (uint32_t offset = 0; offset < platform::lapic_page_size; offset += 4) {
        // The four bytes are joined with the lowest address as the lowest byte, and bytes that
        // were not seen count as zero. With 0, 0, 0, 2 at offsets 0x20 to 0x23, register 0x20
        // becomes 0x02000000. A register that comes to zero gets no entry.
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i)
            if (page.seen[offset + i]) value |= static_cast<uint32_t>(page.bytes[offset + i]) << (8 * i);
        if (value) registers[offset] = value;
    }
    return registers;
}

void assemble_processors(const platform::Recording &recorded, const Processors &processors,
                         const std::vector<uint64_t> &rates) {
    machine.cpus.clear();
    // With no processor bound there is still one model, and it takes the leaves read without
    // binding. Otherwise a model's place in the list is its processor number, so a processor
    // without recorded leaves keeps its place with an empty set.
    int count = std::max(processors.bound, 1);
    for (int cpu = 0; cpu < count; ++cpu) {
        platform::CpuModel model;
        auto leaves = recorded.cpuid.find(cpu);
        if (processors.bound == 0)
            model.cpuid = processors.unbound_leaves;
        else if (leaves != recorded.cpuid.end())
            model.cpuid = leaves->second;
        // The rates may be fewer than the models, or none at all when the counter could not be
        // read; a model past their end keeps its default rate.
        if (static_cast<size_t>(cpu) < rates.size()) model.tsc_hz = rates[static_cast<size_t>(cpu)];
        auto page = recorded.apic_pages.find(cpu);
        if (page != recorded.apic_pages.end() && page->second.seen.any()) model.lapic = apic_registers(page->second);
        machine.cpus.push_back(std::move(model));
    }
}

// Failed opens other than of paths that do not exist: the image says that
// they fail the same way.
void assemble_open_errors(const platform::Recording &recorded) {
    // Looked up apart from the loop because kernel memory is reported even when its device does
    // not exist, which the loop passes over.
    auto kmem = recorded.failed_opens.find("/dev/kmem");
    if (kmem != recorded.failed_opens.end()) not_captured("kernel memory", kmem->first, kmem->second);
    for (const auto &[path, error] : recorded.failed_opens) {
        if (error == ENOENT || path.empty() || path[0] != '/') continue;
        machine.open_errors[path] = error;
        // The three devices still get their error in the model; they are only kept out of the
        // messages about files.
        if (path != "/dev/mem" && path != "/dev/kmem" && path != "/dev/pnp") not_captured("file", path, error);
    }
}

void write_image(const platform::Recording &recorded) {
    step("writing %s", quoted_path(image_name()).c_str());
    // Image files are created exclusively, so writing one path twice would be fatal. Each step
    // below checks or adds to this set, and the earlier step wins a path that two of them want.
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
        // Different spellings of one kernel path meet here in the same normal form, and only the
        // first of them is written.
        std::string path = platform::normalize_absolute(kernel);
        if (!written.insert(path).second) continue;
        write_image_file(path, platform::kernel_image_bytes(symbols));
    }
    // The device database the reports found goes where a replay looks
    // first, however its path was spelt (the recording keeps the normal form).
    std::map<std::string, std::string> copies;  // image path -> machine path
    std::set<std::string> directories = {recorded.directories.begin(), recorded.directories.end()};
    for (const std::string &path : recorded.files)
        if (path[0] == '/') copies[path] = path;
    const std::string replayed_database = std::string(dflt_lib_dir) + "/eisa.cfg";
    if (const char *database = get_lib_file_name("eisa.cfg")) {
        std::string recorded_as = platform::normalize_absolute(database);
        // The key is the place in the image and the value the place on the machine. A database
        // found elsewhere under an absolute path is thus copied twice, to its own path and to the
        // replayed one; if both are the same, the map holds a single entry.
        if (recorded.files.count(recorded_as)) copies[replayed_database] = database;
        if (recorded.directories.count(recorded_as)) directories.insert(replayed_database);
    }
    for (const auto &[image_path, machine_path] : copies) {
        if (!written.insert(image_path).second) continue;
        Copied copied = copy_into_image(image_path, machine_path);
        if (!copied.opened)
            not_captured("file", machine_path, copied.error);
        else if (copied.error)
            not_captured("file", machine_path, copied.error, " from byte " + std::to_string(copied.bytes));
    }
    // A directory where a report opened a file opened, and read as nothing.
    for (const std::string &path : directories)
        if (path[0] == '/' && written.insert(path).second) make_image_directory(path);
    // A file that exists but could not be opened stays, empty, for a look at it.
    for (const auto &[path, error] : machine.open_errors) {
        struct stat st;
        // Paths already written, paths that cannot be examined and directories get no placeholder.
        // The error itself is already in the JSON text, so the empty file does not stand for the
        // contents.
        if (written.count(path) || platform::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        written.insert(path);
        write_image_file(path, std::string());
    }
    // Until this rename everything lies in the temporary directory, so nothing may be added to the
    // image after it.
    complete_image();
}

}  // namespace

int capture_program(int argc, char **argv) {
    install_out_of_memory_handler();
    platform::select_backend();
    int c;
    // The leading "+" stops option parsing at the first argument that is not an option. A "-v"
    // after the directory is therefore a surplus argument and ends in the usage error below.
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
    // Only the first character of the surplus argument is shown, so "extra" is reported as "e".
    if (optind + 1 < argc) usage_error("Unexpected parameter: %c", static_cast<unsigned char>(argv[optind + 1][0]));
    if (!argv[optind][0]) usage_error("No directory given");
    prepare_directory(argv[optind]);

    FILE *sink = discarding_stream();
    if (!sink) out_of_memory();
    platform::start_recording(sink);
    ask_machine_facts(machine);
    run_reports(sink);
    // The processor count comes from ask_machine_facts, which must have run before; a count below
    // 1 is taken as 1.
    Processors processors = ask_processors(std::max(1L, *machine.num_cpu));
    // Asks for one rate per bound processor, or for a single one when none could be bound. No
    // value at all marks the counter as forbidden in the image.
    std::optional<std::vector<uint64_t>> rates = ask_counter_rates(std::max(processors.bound, 1), processors.bound > 0);
    machine.rdtsc_forbidden = !rates;
    ask_low_memory();
    std::optional<platform::PnpModel> pnp = ask_pnp();
    platform::stop_recording();
    // Closed only after the recording has stopped, because the recorder was started with this
    // stream.
    fclose(sink);

    const platform::Recording &recorded = platform::recording();
    machine.pnp = std::move(pnp);
    if (machine.pnp) machine.pnp_notes = recorded.pnp_notes;
    machine.memory.notes = recorded.memory_notes;
    // Only absolute paths have a place in the image, so notes on relative ones are left out.
    for (const auto &[path, notes] : recorded.file_notes)
        if (path[0] == '/') machine.file_notes[path] = notes;
    machine.commands = recorded.commands;
    assemble_processors(recorded, processors, rates.value_or(std::vector<uint64_t>{}));
    assemble_open_errors(recorded);
    write_image(recorded);
    return 0;
}
