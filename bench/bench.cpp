// Measures tavo: wall time and peak resident set of whole runs, repeated,
// on the rich machine image and on this machine. A measurement, not a test:
// it prints figures and fails only when a run does.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/rich_image.h"

extern char **environ;

namespace {

struct Sample {
    double ms;
    long rss_kib;
};

// One run with output to /dev/null; false when it did not end with status 0.
bool run_once(const std::string &program, const std::vector<std::string> &args, const std::string &root,
              Sample &sample) {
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
    if (!root.empty()) env_text.push_back("TAVOROOT=" + root);
    std::vector<char *> envp, argv;
    for (auto &e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    sample.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    sample.rss_kib = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Row {
    std::string name;
    double median_ms, min_ms, max_ms;
    long rss_kib;
};

bool measure(const std::string &name, const std::string &program, const std::vector<std::string> &args,
             const std::string &root, int runs, std::vector<Row> &rows) {
    if (runs <= 0) return true;
    std::vector<Sample> samples;
    for (int k = 0; k < runs; ++k) {
        Sample s;
        if (!run_once(program, args, root, s)) {
            fprintf(stderr, "tavo_bench: %s did not end with status 0\n", name.c_str());
            return false;
        }
        samples.push_back(s);
    }
    std::vector<double> ms;
    long rss = 0;
    for (const auto &s : samples) {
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

}  // namespace

int main(int argc, char **argv) {
    std::string build = argc > 1 ? argv[1] : "build-bench";
    std::string tavo = build + "/tavo", kip = build + "/kip";
    int runs = env_int("TAVO_BENCH_RUNS", 21);
    int live_runs = env_int("TAVO_BENCH_LIVE_RUNS", 3);

    tavotest::MachineImage image;
    tavotest::rich::build(image);

    std::vector<Row> rows;
    // What every run pays before its first report, and what one shell
    // command costs the reports that run them.
    bool ok = measure("kip (start-up, no report)", kip, {}, image.path(), runs, rows);
    ok = measure("sh -c true (one shell command)", "/bin/sh", {"-c", "true"}, "", runs, rows) && ok;
    ok = measure("tavo -v (rich image)", tavo, {"-v"}, image.path(), runs, rows) && ok;
    for (const char *report : {"cpu", "ram", "rom", "mp", "con", "bus", "eisa", "isa", "pci", "pcmcia", "cfg"})
        ok = measure(std::string("kip -v ") + report, kip, {"-v", report}, image.path(), runs, rows) && ok;
    ok = measure("tavo -v (this machine)", tavo, {"-v"}, "", live_runs, rows) && ok;

    struct utsname u {};
    uname(&u);
    printf("machine: %s, %ld processors, %s %s\n", cpu_model().c_str(), sysconf(_SC_NPROCESSORS_ONLN), u.sysname,
           u.release);
    printf("runs: %d on the image, %d on this machine\n\n", runs, live_runs);
    printf("| run | median ms | min ms | max ms | peak RSS KiB |\n|---|---:|---:|---:|---:|\n");
    for (const Row &r : rows)
        printf("| %s | %.1f | %.1f | %.1f | %ld |\n", r.name.c_str(), r.median_ms, r.min_ms, r.max_ms, r.rss_kib);
    return ok ? 0 : 1;
}
