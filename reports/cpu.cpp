// Placeholder until the report lands.
#include "common/util.h"
#include "reports/reports.h"

const char *const callme_cpu[] = {"cpu", "cpu_id", "cpu_type", nullptr};
const char short_help_cpu[] = "CPU model and speed";

int have_cpu() { return 1; }
int say_cpu() { return have_cpu(); }
void report_cpu(FILE *out) { report_when(out, "cpu"); }

#include "reports/cpu.h"

int show_num_cpu(FILE *fp) {
    int n = get_num_cpu();
    if (n < 0) n = 1;
    if (n > 1)
        fprintf(fp, "    There are %d CPUs on this system.\n", n);
    else
        fprintf(fp, "    There is one CPU on this system.\n");
    fprintf(fp, "\n");
    return n;
}
