// SPDX-License-Identifier: GPL-2.0-or-later
// Personalities, options, help texts and the version.
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/data_files.h"
#include "common/output.h"
#include "common/settings.h"
#include "front/exit_status.h"
#include "front/pager.h"
#include "front/registry.h"
#include "platform/platform.h"

// Stamped by the build when the executable is linked; this stand-in serves
// programs linked without the stamp (the test programs).
extern const char LinkDate[];
__attribute__((weak)) extern const char LinkDate[] = " Jan  1 1970 00:00:00";

namespace {

const char tavo_name[] = "tavo";
const char kip_name[] = "kip";
const char quoddle_name[] = "quoddle";
const char hasit_name[] = "hasit";

const char tavo_opt[] = "Vhvmp:l:n:r:s";
const char kip_opt[] = "Vhvmp:l:n:r:X";

const char pager_env[] = "PAGER";
const char dflt_pager[] = "/usr/bin/more";

void std_help(FILE *out, const char *name, const char *extra) {
    const char *v = version();
    fprintf(out,
            "%s   %s\n\nUse:\n    %s -V\n        Display version message\n    %s -h\n        Display this help "
            "message\n    %s [-v] [-l <lib_dir>] [-m] [-p <pager>] [-n <kernel>]",
            name, v, name, name, name);
    if (extra && *extra) fprintf(out, " %s", extra);
    fprintf(out,
            "\n        -v           Verbose output\n        -l <lib_dir> Specify library directory\n"
            "                         default: $%s or .:.%s:%s\n        -m           Output processed by a pager\n"
            "        -p <pager>   Specify pager (implies -m)\n                         default: $%s or %s\n"
            "        -n <kernel>  Specify kernel\n                         default: search for it\n",
            lib_dir_env, dflt_lib_dir, dflt_lib_dir, pager_env, dflt_pager);
}

void tavo_help(FILE *out) {
    std_help(out, tavo_name, "[-r <report>] [-s]");
    fputs("        -r <report>  Specify report\n                         Note: multiple reports are supported\n"
          "        -s           Silent; return success or fail status\n",
          out);
    show_tavo_stuff(out);
}

void kip_help(FILE *out) {
    std_help(out, kip_name, "[-r] <stuff>");
    show_tavo_stuff(out);
}

void quoddle_help(FILE *out) { std_help(out, quoddle_name, nullptr); }

void hasit_help(FILE *out) {
    std_help(out, hasit_name, "<stuff>");
    show_tavo_stuff(out);
}

struct personality {
    int index;
    const char *name;
    int (*main_operation)(int personality, FILE *out, int argc, char **argv);
    void (*help)(FILE *out);
    const char *options;
    int sanity;
};

constexpr personality my_names[] = {
    {0, tavo_name, tavo_main, tavo_help, tavo_opt, 1},
    {1, kip_name, kip_main, kip_help, kip_opt, 0},
    {2, quoddle_name, quoddle_main, quoddle_help, kip_opt, 0},
    {3, hasit_name, hasit_main, hasit_help, kip_opt, 0},
};
constexpr int num_names = sizeof my_names / sizeof my_names[0];
static_assert(num_names == 4);

void add_report(const char *name) {
    int count = 0;
    if (report_list)
        while (report_list[count]) ++count;
    auto **list = static_cast<const char **>(Fmalloc(sizeof(char *) * static_cast<size_t>(count + 2)));
    for (int i = 0; i < count; ++i) list[i] = report_list[i];
    list[count] = name;
    list[count + 1] = nullptr;
    free(report_list);
    report_list = list;
}

// Standard output as the stream the reports write to. stdio remembers only
// that a write failed, and by the end of the run errno tells of later
// calls; this stream keeps the error of the first failed write, so that the
// run can name it. It buffers as stdout would: by lines on a terminal,
// otherwise in blocks of the output's own size.
int output_error = 0;

ssize_t write_output(void *, const char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!output_error) output_error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

FILE *standard_output() {
    static FILE *stream = [] {
        cookie_io_functions_t io = {nullptr, write_output, nullptr, nullptr};
        FILE *made = fopencookie(nullptr, "w", io);
        if (!made) return stdout;
        static char buffer[BUFSIZ];
        size_t size = sizeof buffer;
        bool terminal = false;
        struct stat st;
        if (fstat(STDOUT_FILENO, &st) == 0) {
            if (st.st_blksize > 0 && static_cast<size_t>(st.st_blksize) < size) size = static_cast<size_t>(st.st_blksize);
            terminal = S_ISCHR(st.st_mode) && isatty(STDOUT_FILENO);
        }
        setvbuf(made, buffer, terminal ? _IOLBF : _IOFBF, size);
        return made;
    }();
    return stream;
}

// The status the run ends with once its output to standard output is
// written out: a write that failed ends it with the one line naming the
// error and that errno value, whatever the reports answered.
int written(FILE *out, int status) {
    int flushed = fflush(out);
    if (flushed == 0 && !ferror(out)) return status;
    int error = output_error ? output_error : flushed != 0 && errno ? errno : EIO;
    fprintf(stderr, "Cannot write output: %s\n", strerror(error));
    return error;
}

// The command line of the pager the output goes to; nullptr while it goes
// to standard output.
const char *running_pager = nullptr;

// The status the run ends with, however it ends, once its output is
// delivered: written out to standard output, or taken in by the pager,
// which is waited for. A pager that could not run, or failed, has lost the
// text; its status is the run's.
int delivered(FILE *out, int status) {
    if (!running_pager) return written(out, status);
    int pager_status = finish_pager();
    errorFd = stderr;
    if (pager_status != 0) {
        fprintf(stderr, "Pager %s ended with status %d\n", running_pager, pager_status);
        status = pager_status;
    }
    running_pager = nullptr;
    return status;
}

// A command the shell would run as nothing at all, and so read nothing.
bool blank_command(const char *command) { return command[strspn(command, " \t\n")] == '\0'; }

// The last path component, by the rules of basename(): trailing slashes go.
std::string invocation_name(const char *argv0) {
    std::string copy = argv0 ? argv0 : "";
    return basename(copy.data());
}

}  // namespace

const char *personality_name(int personality) {
    return personality >= 0 && personality < num_names ? my_names[personality].name : nullptr;
}

const char *personality_options(int personality) {
    return personality >= 0 && personality < num_names ? my_names[personality].options : nullptr;
}

const char *version() {
    static char *text = nullptr;
    if (!text) {
        text = static_cast<char *>(Fmalloc(256));
        snprintf(text, 256, "%s:%s", "Version", LinkDate);
    }
    return text;
}

void example(int p, FILE *out, int status, const char *fmt, ...) {
    fputc('\n', out);
    if (fmt && *fmt) {
        va_list ap;
        va_start(ap, fmt);
        vfprintf(out, fmt, ap);
        va_end(ap);
        fputc('\n', out);
    }
    if (my_names[p].help) my_names[p].help(out);
    exit(delivered(out, status));
}

void bad_param(int p, FILE *out, int c) { example(p, out, exit_status::usage, "Unexpected parameter: %c", static_cast<unsigned char>(c)); }

int run_program(int argc, char **argv) {
    install_out_of_memory_handler();
    platform::select_backend();

    std::string name = invocation_name(argc > 0 ? argv[0] : nullptr);
    const personality *selected = &my_names[0];
    for (const personality &candidate : my_names) {
        if (name == candidate.name) {
            selected = &candidate;
            break;
        }
    }
    int p = my_names[selected->index].index;
    sanity = my_names[p].sanity;

    const char *pager = getenv(pager_env);
    if (!pager || !*pager) pager = dflt_pager;
    FILE *out = standard_output();

    // "+" keeps the parser POSIX: it stops at the first operand and never
    // reorders the words.
    std::string options = std::string("+") + my_names[p].options;
    int c;
    while ((c = getopt(argc, argv, options.c_str())) != -1) {
        switch (c) {
        case 'V':
            fprintf(stderr, "%s\n", version());
            return delivered(out, exit_status::success);
        case 'h':
            example(p, out, exit_status::success, nullptr);
        case 'v':
            verbose = 1;
            break;
        case 'X':
            debug = 1;
            break;
        case 'l':
            lib_dir = optarg;
            debug_print("lib_dir is: %s", optarg);
            break;
        case 'n':
            KernelName = optarg;
            break;
        case 'p':
            pager = optarg;
            [[fallthrough]];
        case 'm': {
            debug_print("Pager is: %s", pager);
            if (running_pager) {
                finish_pager();
                out = standard_output();
                running_pager = nullptr;
                errorFd = stderr;
            }
            FILE *stream = blank_command(pager) ? nullptr : start_pager(pager);
            if (!stream) {
                int error = blank_command(pager) ? EINVAL : errno;
                fprintf(stderr, "Cannot open pager: %s\n", pager);
                return error;
            }
            out = stream;
            running_pager = pager;
            errorFd = stream;
            break;
        }
        case 'r':
            if (p != 0 && p != 1) bad_param(p, out, 'r');
            add_report(optarg);
            break;
        case 's':
            silent = 1;
            break;
        default:
            bad_param(p, out, optopt);
        }
    }

    int result = my_names[p].main_operation(p, out, argc - optind, argv + optind);
    return delivered(out, result);
}
