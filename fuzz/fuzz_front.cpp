// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program from its command line: words from the input under each
// personality (and under a name that is none of them) against the test
// suite's rich machine image, options, operands and report names alike.
//
// Input: one byte choosing the name the program runs under (low two bits;
// bit 2: some other name) and the status the pager ends with (bits 3-4:
// 0, 1, 127 or a signal), then the words, separated by NUL bytes.
//
// The run's exits come back here, and the processes it would start (the
// pager, the platform's commands) are stood in for: a pager is a sink that
// ends with the chosen status, a command answers a fixed line.
#include <fcntl.h>
#include <setjmp.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/output.h"
#include "common/settings.h"
#include "front/pager.h"
#include "front/registry.h"
#include "support.h"
#include "support/rich_image.h"

extern "C" {
void __real_exit(int status) __attribute__((noreturn));
FILE *__real_popen(const char *command, const char *mode);
int __real_pclose(FILE *stream);
}

namespace {

jmp_buf run_end;
bool running = false;
int pager_status = 0;

// The streams handed out for shell commands.
std::vector<FILE *> stood_in;

// The pager: a sink that ends with the chosen status.
int pager_start(const char *, pid_t *pid) {
    *pid = 0;
    return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}
int pager_wait(pid_t) { return pager_status; }
constexpr PagerProcess pager_stand_in = {pager_start, pager_wait};

const char command_output[] = "command output\n";

// The rich image, made once; removed when the fuzzer ends.
tavotest::MachineImage *rich = nullptr;

}  // namespace

extern "C" void __wrap_exit(int status) {
    if (running) longjmp(run_end, 1);
    __real_exit(status);
}

extern "C" FILE *__wrap_popen(const char *command, const char *mode) {
    if (!running) return __real_popen(command, mode);
    FILE *stream = fmemopen(const_cast<char *>(command_output), sizeof command_output - 1, "r");
    if (stream) stood_in.push_back(stream);
    return stream;
}

extern "C" int __wrap_pclose(FILE *stream) {
    for (size_t i = 0; i < stood_in.size(); ++i) {
        if (stood_in[i] != stream) continue;
        stood_in.erase(stood_in.begin() + static_cast<long>(i));
        fclose(stream);
        return 0;
    }
    return __real_pclose(stream);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // What the reports write goes nowhere; the fuzzer's own lines go to standard error.
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) abort();
    ::close(null_fd);
    stand_in_for_pager_process(&pager_stand_in);
    rich = new tavotest::MachineImage;
    tavotest::rich::build(*rich);
    atexit([] { delete rich; });
    setenv("TAVOROOT", rich->path().c_str(), 1);
    setenv("PAGER", "pager", 1);
    unsetenv("TAVOLIBDIR");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static const char *const program_names[] = {"tavo", "kip", "quoddle", "hasit"};
    static const int pager_statuses[] = {0, 1 << 8, 127 << 8, 9};
    const char *name = data[0] & 4 ? "/usr/local/bin/tavo2" : program_names[data[0] & 3];
    pager_status = pager_statuses[(data[0] >> 3) & 3];

    std::vector<std::string> words = {name};
    std::string word;
    for (size_t i = 1; i < size && words.size() < 24; ++i) {
        if (data[i] == '\0') {
            words.push_back(word);
            word.clear();
        } else if (word.size() < 256) {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty() && words.size() < 24) words.push_back(word);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // A fresh run: the settings as at start-up, the parser from its start.
    verbose = debug = silent = sanity = 0;
    lib_dir = nullptr;
    KernelName = nullptr;
    free(report_list);
    report_list = nullptr;
    errorFd = stderr;
    optind = 0;
    fuzz::reset_program_state();
    fuzz::reset_reports();

    running = true;
    if (setjmp(run_end) == 0) run_program(static_cast<int>(argv.size() - 1), argv.data());
    running = false;
    // A run that ended on the way leaves its pager and commands open.
    if (pager_running()) finish_pager();
    for (FILE *stream : stood_in) fclose(stream);
    stood_in.clear();
    fflush(nullptr);
    return 0;
}
