// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/buses.h"

#include <unistd.h>

#include <cctype>
#include <fstream>

namespace tavotest::buses {

namespace {

// Runs programs against a machine image and finds out what the shell is given and what it says.
// Standard error comes from running a command line under sh directly. The command lines themselves
// come from a trace: the program runs under the tracer, its log is searched for execve calls of
// the shell, and each quoted argument is cut out and unescaped to give the text the shell
// received. Where the tracer is missing or its trial run fails, the traced result comes back with
// its defaults and the program is not run.
constexpr const char *tracer = "/usr/bin/strace";

}  // namespace

RunResult run_on(const MachineImage *image, const std::string &program, const std::vector<std::string> &args) {
    Invocation inv;
    inv.program = program;
    inv.args = args;
    inv.image = image;
    return run(inv);
}

void stamp(MachineImage &image) {
    image.machine["hostname"] = std::string(host);
    image.machine["time"] = epoch;
    image.save();
}

bool host_has_pci_tool() { return access("/usr/sbin/vortab", F_OK) == 0; }

std::string shell_stderr(std::string_view command) {
    Invocation inv;
    inv.program = "/bin/sh";
    // Shells commonly begin their own messages with argv[0], so the path would otherwise show up
    // in the compared text.
    inv.argv0 = "sh";
    inv.args = {"-c", std::string(command)};
    return run(inv).err;
}

std::string pci_stderr() { return shell_stderr(pci_long_command) + shell_stderr(pci_resdump_command); }

std::string unescape_traced(std::string_view q) {
    std::string text;
    for (size_t i = 0; i < q.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is copied as it is.
        if (q[i] != '\\' || i + 1 == q.size()) {
            text += q[i];
            continue;
        }
        char c = q[++i];
        switch (c) {
        case 't': text += '\t'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 'v': text += '\v'; break;
        case 'f': text += '\f'; break;
        case 'x': {
            unsigned v = 0;
            int digits = 0;
            // Takes at most two hex digits, so "\x414" is "A" followed by "4". Setting bit 0x20
            // folds upper case to lower: "C" becomes "c" and counts as 12.
            while (digits < 2 && i + 1 < q.size() && isxdigit(static_cast<unsigned char>(q[i + 1]))) {
                char h = q[++i];
                v = v * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                ++digits;
            }
            text += static_cast<char>(v);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                unsigned v = static_cast<unsigned>(c - '0');
                // The first octal digit is already in v, so at most two more are taken: "\1012"
                // gives 1, 8, 65, which is "A", and then a plain "2".
                for (int digits = 1; digits < 3 && i + 1 < q.size() && q[i + 1] >= '0' && q[i + 1] <= '7'; ++digits)
                    v = v * 8 + static_cast<unsigned>(q[++i] - '0');
                text += static_cast<char>(v);
            } else {
                text += c;  // \\ and \" and anything else stand for themselves
            }
        }
    }
    return text;
}

namespace {

// The text between the quotes that start at `open`, escapes kept.
std::string_view quoted_at(std::string_view line, size_t open) {
    size_t i = open + 1;
    while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
    // An escape is skipped as two characters, so an escaped quote does not end the text. A
    // backslash at the end of the line can carry i past the end, hence the limit.
    return line.substr(open + 1, (i < line.size() ? i : line.size()) - open - 1);
}

}  // namespace

TracedRun run_tracing_shell(const Invocation &invocation) {
    TracedRun traced;
    if (access(tracer, X_OK) != 0) return traced;
    TempDir dir;
    std::string log = dir / "trace";

    Invocation probe;
    probe.program = tracer;
    probe.args = {"-f", "-qq", "-e", "trace=execve", "-o", log, "/bin/true"};
    // The tracer may be installed and still not be allowed to trace, which only a trial shows. The
    // real run writes its log over this one.
    if (run(probe).status != 0) return traced;

    Invocation inv = invocation;
    // The program becomes an argument of the tracer, so a bare name has to be turned into its
    // build path here.
    std::string program =
        inv.program.find('/') == std::string::npos ? build_path(inv.program) : inv.program;
    // -f follows child processes, where the shells may be started, and -s raises the tracer's
    // short default limit on printed strings, which would cut the commands.
    inv.args.insert(inv.args.begin(), {"-f", "-qq", "-e", "trace=execve", "-s", "65536", "-o", log, "--", program});
    inv.program = tracer;
    inv.argv0.clear();
    // The leak checker cannot run under a tracer.
    inv.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    traced.result = run(inv);
    traced.available = true;

    std::ifstream in(log);
    std::string line;
    // Matches this path and these first arguments exactly; a shell started in another way is not
    // listed.
    constexpr std::string_view shell_call = R"(execve("/bin/sh", ["sh", "-c", )";
    while (std::getline(in, line)) {
        size_t at = line.find(shell_call);
        if (at == std::string::npos) continue;
        size_t open = at + shell_call.size();
        if (open >= line.size() || line[open] != '"') continue;
        traced.shell_commands.push_back(unescape_traced(quoted_at(line, open)));
    }
    return traced;
}

}  // namespace tavotest::buses
