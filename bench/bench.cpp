// SPDX-License-Identifier: GPL-2.0-or-later
// Measures tavo: wall time and peak resident set of whole runs, repeated,
// on the rich machine image and on this machine; how the costs grow with
// the work (each family of sizes as a ratio to its smallest); the PCI report
// beside this machine's PCI lister; and the programs of its kind that are
// installed, side by side. A measurement,
// not a test: it prints figures and fails only when a run does.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/cpu_image.h"
#include "support/pnp.h"
#include "support/rich_image.h"
#include "support/syscall_filter.h"

extern char **environ;

namespace {

struct Sample {
    double ms = 0;
    long rss_kib = 0;
};

// Whether the peak resident sets are the programs' own. They are read from
// each program's own account just before it exits; where a program cannot
// be traced, the kernel's account of the finished child serves, and that
// one starts from the benchmark's own peak, inherited across exec.
bool own_peaks = true;

long peak_rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    return 0;
}

struct Command {
    std::string program;
    std::vector<std::string> args;
    std::string root;  // the machine image, or empty for this machine
    std::vector<std::string> env = {};  // more NAME=value entries
    // Whether the kernel refuses the program openat2, so that an image's
    // paths are walked component by component.
    bool refuse_openat2 = false;
};

// One run with output to /dev/null, in the image's directory (so that no
// eisa.cfg of the current directory is found); false when it did not end
// with status 0.
bool run_once(const Command &command, Sample &sample) {
    std::vector<std::string> env_text;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.starts_with("TAVOROOT=") || entry.starts_with("PAGER=") || entry.starts_with("TAVOLIBDIR=") ||
            entry.starts_with("TZ=") || entry.starts_with("LC_ALL="))
            continue;
        env_text.push_back(entry);
    }
    env_text.push_back("TZ=UTC");
    env_text.push_back("LC_ALL=C");
    if (!command.root.empty()) env_text.push_back("TAVOROOT=" + command.root);
    env_text.insert(env_text.end(), command.env.begin(), command.env.end());
    std::vector<char *> envp, argv;
    for (auto &e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {command.program};
    words.insert(words.end(), command.args.begin(), command.args.end());
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    // vfork: the benchmark's memory is neither copied nor counted. The child
    // asks to be traced, so that it stops once more just before it exits.
    const pid_t pid = vfork();
    if (pid < 0) return false;
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0 || (!command.root.empty() && chdir(command.root.c_str()) != 0)) _exit(126);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (command.refuse_openat2) tavotest::refuse_system_call(SYS_openat2, ENOSYS);
        execve(command.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    long own_peak = -1;
    bool traced = false;
    for (;;) {
        if (wait4(pid, &status, 0, &usage) != pid) return false;
        if (!WIFSTOPPED(status)) break;
        if (!traced) {
            traced = true;  // the stop after exec
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)));
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            continue;
        }
        if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
            own_peak = peak_rss_kib(pid);
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            continue;
        }
        // Any other stop is a signal for the program: deliver it.
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(WSTOPSIG(status))));
    }
    sample.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (own_peak > 0) {
        sample.rss_kib = own_peak;
    } else {
        sample.rss_kib = usage.ru_maxrss;
        own_peaks = false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Row {
    std::string name;
    double median_ms = 0, min_ms = 0, max_ms = 0;
    long rss_kib = 0;
};

bool measure(const std::string &name, const Command &command, int runs, std::vector<Row> &rows) {
    if (runs <= 0) return true;
    std::vector<double> ms;
    long rss = 0;
    for (int k = 0; k < runs; ++k) {
        Sample s;
        if (!run_once(command, s)) {
            fprintf(stderr, "tavo_bench: %s did not end with status 0\n", name.c_str());
            return false;
        }
        ms.push_back(s.ms);
        rss = std::max(rss, s.rss_kib);
    }
    std::sort(ms.begin(), ms.end());
    rows.push_back({name, ms[ms.size() / 2], ms.front(), ms.back(), rss});
    return true;
}

int env_int(const char *name, int fallback) {
    const char *v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
    return "unknown processor";
}

// ---- Families of sizes

// Plug-and-Play nodes whose IDs name vendors of the database: a logical
// device of the same ID, an I/O port and the end.
nlohmann::json pnp_nodes(int count) {
    nlohmann::json nodes = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        char id[8];
        snprintf(id, sizeof id, "%c%c%c%04X", 'A' + i % 26, 'A' + i / 26 % 26, 'Q', 0x1000 + i % 16);
        tavotest::Bytes logical = tavotest::pnp::eisa_id(id);
        logical.insert(logical.end(), {0x01, 0x00});
        nodes.push_back(tavotest::pnp::node(
            id, {tavotest::pnp::small_tag(0x2, logical), tavotest::pnp::small_tag(0x8, {1, 0xE0, 2, 0xE0, 2, 8, 8}),
                 tavotest::pnp::small_tag(0xF, {0})}));
    }
    return nodes;
}

// A database of vendors: those the nodes name come last, behind the rest,
// each with the products the nodes ask for.
std::string eisa_cfg(int vendors) {
    std::string text = "# vendors and products\n";
    const int named = std::min(vendors, 26 * 26);
    for (int i = 0; i < vendors - named; ++i) {
        char line[96];
        snprintf(line, sizeof line, "X%06d Filler Vendor Number %06d\n+1230 Filler product\n", i, i);
        text += line;
    }
    for (int i = 0; i < named; ++i) {
        char line[160];
        snprintf(line, sizeof line, "%c%cQ Vendor %c%cQ Incorporated\n+1000 First product\n+100f Last product\n",
                 'A' + i % 26, 'A' + i / 26 % 26, 'A' + i % 26, 'A' + i / 26 % 26);
        text += line;
    }
    return text;
}

std::string mouse_ttys(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "tty" + std::to_string(i) + (i % 2 ? " serial\n" : " ps2\n");
    return text;
}

std::string mouse_devices() {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "mouse" + std::to_string(i) + " /dev/m" + std::to_string(i) + " 1 drv\n";
    return text + "ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"\nserial /dev/tty00 1 msdrv NAME=\"Serial\"\n";
}

// A description list of n lines: the types asked for come last.
std::string long_mouse_devices(int lines) {
    std::string text;
    for (int i = 0; i < lines - 2; ++i) text += "mouse" + std::to_string(i) + " /dev/m" + std::to_string(i) + " 1 drv\n";
    return text + "ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"\nserial /dev/tty00 1 msdrv NAME=\"Serial\"\n";
}

std::string one_type_ttys(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "tty" + std::to_string(i) + " serial\n";
    return text;
}

// Assignments of modes spread over the whole adapter file.
std::string pixcards_spread(int lines, int modes) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "tty" + std::to_string(i) + ":acme.vga.c.m" + std::to_string(static_cast<long>(i) * modes / lines) + "\n";
    return text;
}

// The image's dev/mem through a chain of 40 links (itself the first), each
// going depth directories down and as many back up before it names the
// next; with links 0, dev/mem itself.
void link_chain(tavotest::MachineImage &image, int links, int depth) {
    if (links == 0) return;
    namespace fs = std::filesystem;
    fs::rename(image / "dev/mem", image / "mem.real");
    std::string down, up;
    for (int i = 0; i < depth; ++i) {
        down += "a/";
        up += "../";
    }
    if (depth) fs::create_directories(image / ("chain/" + down));
    fs::create_directories(image / "chain");
    fs::create_symlink("/chain/l1", image / "dev/mem");
    for (int k = 1; k < links; ++k)
        fs::create_symlink(k + 1 < links ? down + up + "l" + std::to_string(k + 1) : down + up + "../mem.real",
                           image / ("chain/l" + std::to_string(k)));
}

std::string pixcards(int lines, int modes) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "tty" + std::to_string(i) + ":acme.vga.c.m" + std::to_string(i % modes) + "\n";
    return text;
}

std::string adapter(int modes) {
    std::string text = "VENDOR acme \"Acme\"\nMODEL vga \"VGA\"\nCLASS c \"Colour\"\n";
    for (int i = 0; i < modes; ++i)
        text += "MODE m" + std::to_string(i) +
                " \"640x480\"\nDATA\n{\n  XDRIVER = vga;\n  VISUAL = PseudoColor;\n  DEPTH = 8;\n"
                "  PIXWIDTH = 640;\n  PIXHEIGHT = 480;\n}\n";
    return text;
}

std::vector<tavotest::CpuSpec> processors(int n) {
    tavotest::CpuSpec cpu;
    cpu.id = tavotest::cpu_id(0, 6, 5, 2);
    cpu.tsc_hz = 2400000000ull;
    return std::vector<tavotest::CpuSpec>(static_cast<size_t>(n), cpu);
}

struct Family {
    std::string title;  // what is measured and what the sizes count
    std::vector<std::string> args;
    std::vector<std::string> sizes;
    std::function<void(tavotest::MachineImage &, size_t)> build;  // the image of size k
    bool refuse_openat2 = false;
};

std::vector<Family> families() {
    using tavotest::MachineImage;
    auto stamped = [](MachineImage &image) {
        image.machine["hostname"] = "benchbox";
        image.machine["time"] = 946684800;
    };
    std::vector<Family> f;
    const int vendors[] = {10, 1000, 10000, 100000};
    f.push_back({"eisa.cfg vendors (kip isa, 255 Plug-and-Play nodes)",
                 {"isa"},
                 {"10", "1000", "10000", "100000"},
                 [stamped, vendors](MachineImage &image, size_t k) {
                     stamped(image);
                     image.machine["pnp"] = {{"type", 1}, {"node_size", 64}, {"nodes", pnp_nodes(255)}};
                     image.write_file("usr/lib/tavo/eisa.cfg", eisa_cfg(vendors[k]));
                 }});
    const int nodes[] = {1, 16, 255};
    f.push_back({"Plug-and-Play nodes (kip -v isa, 10 vendors)",
                 {"-v", "isa"},
                 {"1", "16", "255"},
                 [stamped, nodes](MachineImage &image, size_t k) {
                     stamped(image);
                     image.set_mem_size(0x100000);
                     image.machine["pnp"] = {{"type", 1}, {"node_size", 64}, {"nodes", pnp_nodes(nodes[k])}};
                     image.write_file("usr/lib/tavo/eisa.cfg", eisa_cfg(10));
                 }});
    const int ttys[] = {10, 100, 1000, 10000};
    f.push_back({"ttys lines of two alternating mouse types, described at the end of 1000 lines (kip con)",
                 {"con"},
                 {"10", "100", "1000", "10000"},
                 [stamped, ttys](MachineImage &image, size_t k) {
                     stamped(image);
                     tavotest::write_mouse_ttys(image, mouse_ttys(ttys[k]));
                     tavotest::write_mouse_devices(image, mouse_devices());
                 }});
    const int cards[] = {100, 300, 1000};
    f.push_back({"pixcards lines x modes of their adapter file (kip con)",
                 {"con"},
                 {"100 x 100", "300 x 300", "1000 x 1000"},
                 [stamped, cards](MachineImage &image, size_t k) {
                     stamped(image);
                     tavotest::write_pixcards(image, pixcards(cards[k], cards[k]));
                     tavotest::write_adapter(image, "acme", "vga", adapter(cards[k]));
                 }});
    const int mouse_lines[] = {1000, 10000, 100000};
    f.push_back({"mouse description lines, the two alternating types of 1000 ttys lines at their end (kip con)",
                 {"con"},
                 {"1000", "10000", "100000"},
                 [stamped, mouse_lines](MachineImage &image, size_t k) {
                     stamped(image);
                     tavotest::write_mouse_ttys(image, mouse_ttys(1000));
                     tavotest::write_mouse_devices(image, long_mouse_devices(mouse_lines[k]));
                 }});
    f.push_back({"mouse description lines, the one type of 1000 ttys lines at their end (kip con)",
                 {"con"},
                 {"1000", "10000", "100000"},
                 [stamped, mouse_lines](MachineImage &image, size_t k) {
                     stamped(image);
                     tavotest::write_mouse_ttys(image, one_type_ttys(1000));
                     tavotest::write_mouse_devices(image, long_mouse_devices(mouse_lines[k]));
                 }});
    const int modes[] = {10000, 20000, 40000, 80000};
    f.push_back({"modes of an adapter file, 100 pixcards lines asking for modes all over it (kip con)",
                 {"con"},
                 {"10000", "20000", "40000", "80000"},
                 [stamped, modes](MachineImage &image, size_t k) {
                     stamped(image);
                     tavotest::write_pixcards(image, pixcards_spread(100, modes[k]));
                     tavotest::write_adapter(image, "acme", "vga", adapter(modes[k]));
                 }});
    const int chain_depths[] = {0, 0, 100, 800};
    f.push_back({"dev/mem of the rich image through 40 links, each going n directories down and back up, "
                 "openat2 refused (kip -v rom)",
                 {"-v", "rom"},
                 {"no links", "40 links", "40 links, n = 100", "40 links, n = 800"},
                 [chain_depths](MachineImage &image, size_t k) {
                     tavotest::rich::build(image);
                     link_chain(image, k ? 40 : 0, chain_depths[k]);
                 },
                 true});
    const int cpus[] = {1, 8, 64, 256};
    f.push_back({"recognised processors (kip cpu; the image's sleep is virtual)",
                 {"cpu"},
                 {"1", "8", "64", "256"},
                 [stamped, cpus](MachineImage &image, size_t k) {
                     stamped(image);
                     image.machine["cpus"] = tavotest::cpus_json(processors(cpus[k]));
                 }});
    return f;
}

// A sysfs tree of n PCI functions (vendor, device, class, interrupt and
// one memory range each), for the test-only roots build.
void write_pci_tree(const tavotest::TempDir &root, int n) {
    root.make_dir("sys/bus/pci/devices");
    for (int i = 0; i < n; ++i) {
        char name[16], range[96];
        snprintf(name, sizeof name, "0000:%02x:%02x.%d", i / 256, i / 8 % 32, i % 8);
        snprintf(range, sizeof range, "0x%016x 0x%016x 0x0000000000040200\n", 0xfe000000u + i * 0x1000u,
                 0xfe000fffu + i * 0x1000u);
        const std::string dir = "sys/devices/pci0000:00/" + std::string(name);
        root.write_file(dir + "/vendor", "0x8086\n");
        root.write_file(dir + "/device", "0x7010\n");
        root.write_file(dir + "/class", "0x010180\n");
        root.write_file(dir + "/irq", std::to_string(i % 16) + "\n");
        root.write_file(dir + "/resource", range);
        symlink(("../../../devices/pci0000:00/" + std::string(name)).c_str(),
                (root / ("sys/bus/pci/devices/" + std::string(name))).c_str());
    }
}

// ---- Peers

std::string find_program(const std::string &name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find(':', at);
        if (end == std::string::npos) end = path.size();
        std::string candidate = path.substr(at, end - at) + "/" + name;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

void print_rows(const std::vector<Row> &rows) {
    printf("| run | median ms | min ms | max ms | peak RSS KiB |\n|---|---:|---:|---:|---:|\n");
    for (const Row &r : rows)
        printf("| %s | %.1f | %.1f | %.1f | %ld |\n", r.name.c_str(), r.median_ms, r.min_ms, r.max_ms, r.rss_kib);
}

}  // namespace

int main(int argc, char **argv) {
    std::string build = argc > 1 ? argv[1] : "build-bench";
    std::string tavo = build + "/tavo", kip = build + "/kip";
    const int runs = env_int("TAVO_BENCH_RUNS", 21);
    const int live_runs = env_int("TAVO_BENCH_LIVE_RUNS", 3);
    const int scale_runs = env_int("TAVO_BENCH_SCALE_RUNS", 7);
    const int peer_runs = env_int("TAVO_BENCH_PEER_RUNS", 3);
    bool ok = true;

    struct utsname u {};
    uname(&u);
    printf("machine: %s, %ld processors, %s %s\n", cpu_model().c_str(), sysconf(_SC_NPROCESSORS_ONLN), u.sysname,
           u.release);
    printf("runs: %d on the image, %d on this machine, %d per size, %d per peer\n\n", runs, live_runs, scale_runs,
           peer_runs);

    {
        tavotest::MachineImage image;
        tavotest::rich::build(image);
        std::vector<Row> rows;
        // What every run pays before its first report, and what one shell
        // command costs the reports that run them.
        ok = measure("kip (start-up, no report)", {kip, {}, image.path()}, runs, rows) && ok;
        ok = measure("sh -c true (one shell command)", {"/bin/sh", {"-c", "true"}, ""}, runs, rows) && ok;
        ok = measure("tavo -v (rich image)", {tavo, {"-v"}, image.path()}, runs, rows) && ok;
        for (const char *report :
             {"cpu", "ram", "rom", "mp", "con", "bus", "eisa", "isa", "pci", "pcmcia", "cfg"})
            ok = measure(std::string("kip -v ") + report, {kip, {"-v", report}, image.path()}, runs, rows) && ok;
        ok = measure("tavo -v (this machine)", {tavo, {"-v"}, ""}, live_runs, rows) && ok;
        print_rows(rows);
    }

    // TAVO_BENCH_ONLY: only the families whose title holds this text.
    const std::string only = getenv("TAVO_BENCH_ONLY") ? getenv("TAVO_BENCH_ONLY") : "";
    for (const Family &family : families()) {
        if (scale_runs <= 0) break;
        if (family.title.find(only) == std::string::npos) continue;
        printf("\n%s\n\n| size | median ms | min ms | max ms | x smallest | peak RSS KiB |\n"
               "|---|---:|---:|---:|---:|---:|\n",
               family.title.c_str());
        double smallest = 0;
        for (size_t k = 0; k < family.sizes.size(); ++k) {
            tavotest::MachineImage image;
            family.build(image, k);
            image.save();
            std::vector<Row> rows;
            ok = measure(family.sizes[k], {kip, family.args, image.path(), {}, family.refuse_openat2}, scale_runs, rows) &&
                 ok;
            if (rows.empty()) continue;
            const Row &r = rows.front();
            if (k == 0) smallest = r.median_ms;
            printf("| %s | %.1f | %.1f | %.1f | %.1f | %ld |\n", r.name.c_str(), r.median_ms, r.min_ms, r.max_ms,
                   smallest > 0 ? r.median_ms / smallest : 0.0, r.rss_kib);
        }
    }

    // The PCI tool's answers on trees of growing size: the cost grows with
    // the functions, pci.ids (this machine's) read once whatever their number.
    const std::string fixture_roots = build + "/tests/tavo_fixture_roots";
    const std::string pci_title = "PCI functions in sysfs (kip pci, the test-only roots build)";
    if (scale_runs > 0 && pci_title.find(only) != std::string::npos && access(fixture_roots.c_str(), X_OK) == 0) {
        printf("\n%s\n\n"
               "| size | median ms | min ms | max ms | x smallest | peak RSS KiB |\n|---|---:|---:|---:|---:|---:|\n",
               pci_title.c_str());
        double smallest = 0;
        for (int n : {10, 100, 1000, 10000}) {
            tavotest::TempDir tree;
            write_pci_tree(tree, n);
            std::vector<Row> rows;
            // argv[0] names the personality: the roots build runs as kip under a kip link.
            const std::string kip_link = tree / "kip";
            symlink(fixture_roots.c_str(), kip_link.c_str());
            ok = measure(std::to_string(n), {kip_link, {"pci"}, "", {"TAVOTEST_SYS=" + tree / "sys", "TAVOTEST_PROC=/proc"}},
                         scale_runs, rows) && ok;
            if (rows.empty()) continue;
            const Row &r = rows.front();
            if (smallest == 0) smallest = r.median_ms;
            printf("| %s | %.1f | %.1f | %.1f | %.1f | %ld |\n", r.name.c_str(), r.median_ms, r.min_ms, r.max_ms,
                   smallest > 0 ? r.median_ms / smallest : 0.0, r.rss_kib);
        }
    }

    // The PCI report against the PCI lister of this machine: both read
    // sysfs and pci.ids.
    if (peer_runs > 0) {
        const std::string lspci = find_program("lspci");
        if (lspci.empty()) {
            printf("\nkip pci against lspci -vmm: lspci is not installed\n");
        } else {
            std::vector<Row> rows;
            ok = measure("kip pci", {kip, {"pci"}, ""}, runs, rows) && ok;
            ok = measure("lspci -vmm", {lspci, {"-vmm"}, ""}, runs, rows) && ok;
            if (rows.size() == 2) {
                printf("\nkip pci against lspci -vmm on this machine, side by side\n\n");
                print_rows(rows);
                printf("\nkip pci time as a ratio to lspci -vmm: %.2f\n", rows[0].median_ms / rows[1].median_ms);
            }
        }
    }

    if (peer_runs > 0) {
        std::vector<Row> rows;
        std::vector<std::string> missing;
        ok = measure("tavo -v", {tavo, {"-v"}, ""}, peer_runs, rows) && ok;
        for (const char *peer : {"lshw", "hwinfo", "lscpu", "lspci"}) {
            std::string path = find_program(peer);
            if (path.empty()) {
                missing.push_back(peer);
                continue;
            }
            ok = measure(peer, {path, {}, ""}, peer_runs, rows) && ok;
        }
        printf("\nPrograms of its kind on this machine (default runs)\n\n"
               "| program | median ms | peak RSS KiB | tavo -v time as a ratio to it |\n|---|---:|---:|---:|\n");
        for (const Row &r : rows)
            printf("| %s | %.1f | %ld | %.2f |\n", r.name.c_str(), r.median_ms, r.rss_kib,
                   rows.front().median_ms / r.median_ms);
        if (!missing.empty()) {
            printf("\nnot installed:");
            for (const std::string &m : missing) printf(" %s", m.c_str());
            printf("\n");
        }
    }
    if (!own_peaks)
        printf("\nThese programs could not be traced: the peak RSS figures start from the benchmark's own.\n");
    return ok ? 0 : 1;
}
