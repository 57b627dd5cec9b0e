// SPDX-License-Identifier: GPL-2.0-or-later
// The report registry and the four ways of walking it.
#include "front/registry.h"

#include <strings.h>

#include <string>

#include "common/output.h"
#include "common/settings.h"
#include "platform/notes.h"
#include "reports/reports.h"

// Drives the reports from one fixed table, walked in table order or by names that get_stuff_index
// looks up, and follows each report with its notes. The default walks pass over records marked
// skip and ask say() or have() first; a report run by name gets none of these checks. A run ends
// with 22 for an unknown name, and where presence is the question, 19 for a report whose have() is
// 0.
#define TAVO_RECORD(name, skip) \
    { callme_##name, short_help_##name, have_##name, say_##name, report_##name, skip }

// The order is the order of default output and of the printed list.
const stuff tavo_stuff[num_tavo_stuff] = {
    TAVO_RECORD(cpu, 0),  TAVO_RECORD(ram, 0),  TAVO_RECORD(rom, 0),    TAVO_RECORD(mp, 0),
    TAVO_RECORD(con, 0),  TAVO_RECORD(bus, 1),  TAVO_RECORD(eisa, 0),   TAVO_RECORD(isa, 0),
    TAVO_RECORD(pci, 0),  TAVO_RECORD(pcmcia, 0), TAVO_RECORD(cfg, 0),
};

#undef TAVO_RECORD

namespace {

// What the platform noticed while answering a report's doors (a fact it
// could not read, say) is said after the report, on the debug stream.
void run_report(const stuff &record, FILE *out) {
    record.report(out);
    for (const std::string &text : platform::take_notes()) debug_print("%s", text.c_str());
}

}  // namespace

// Case is ignored and any of a record's names will do; the first match in table order wins.
// Callers must catch the -1 before indexing the table.
int get_stuff_index(const char *name) {
    for (int i = 0; i < num_tavo_stuff; ++i)
        for (const char *const *n = tavo_stuff[i].names; *n; ++n)
            if (strcasecmp(*n, name) == 0) return i;
    return -1;
}

void show_tavo_stuff(FILE *out) {
    fputs(sanity ? "\nReports available:\n" : "\nStuff I Think I know about:\n", out);
    fputs("    ", out);
    for (int i = 0; i < num_tavo_stuff; ++i) {
        for (const char *const *n = tavo_stuff[i].names; *n; ++n) {
            if (n != tavo_stuff[i].names) fputs(", ", out);
            fprintf(out, "%s", *n);
        }
        fprintf(out, "\n        %s\n", tavo_stuff[i].short_help);
        // The next record's indent is written here, so the last record leaves no stray spaces.
        if (i != num_tavo_stuff - 1) fputs("    ", out);
    }
}

int tavo_main(int p, FILE *out, int argc, char **argv) {
    if (argc > 0) bad_param(p, out, argv[0][0]);
    if (silent) {
        // Silent runs answer by status alone, and the first failing name decides: an absent report
        // ahead of an unknown one gives 19, not 22.
        if (report_list) {
            for (const char **name = report_list; *name; ++name) {
                int index = get_stuff_index(*name);
                if (index < 0) return 22;
                if (tavo_stuff[index].have() == 0) return 19;
            }
        }
        return 0;
    }
    if (report_list) {
        for (const char **name = report_list; *name; ++name) {
            int index = get_stuff_index(*name);
            // example() does not return, so a negative index never reaches the table; reports
            // named earlier have already been written.
            if (index < 0) example(p, out, 22, "No such report: %s", *name);
            run_report(tavo_stuff[index], out);
        }
        return 0;
    }
    for (const stuff &record : tavo_stuff) {
        if (record.skip || !record.say()) continue;
        run_report(record, out);
        fflush(out);
    }
    return 0;
}

int kip_main(int p, FILE *out, int argc, char **argv) {
    if (argc == 0) example(p, out, 0, "What kip need?");
    for (int i = 0; i < argc; ++i) {
        int index = get_stuff_index(argv[i]);
        if (index < 0) example(p, out, 22, "I don't grok %s?", argv[i]);
        run_report(tavo_stuff[index], out);
        fflush(out);
    }
    return 0;
}

int quoddle_main(int p, FILE *out, int argc, char **argv) {
    if (argc > 0) bad_param(p, out, argv[0][0]);
    for (const stuff &record : tavo_stuff) {
        // The default tavo run asks say() at this point, so the two can pick different reports.
        if (record.skip || !record.have()) continue;
        run_report(record, out);
        fflush(out);
    }
    return 0;
}

int hasit_main(int p, FILE *out, int argc, char **argv) {
    bool all_present = true;
    if (argc == 0) example(p, out, 0, "What I got you need?");
    for (int i = 0; i < argc; ++i) {
        int index = get_stuff_index(argv[i]);
        if (index < 0) example(p, out, 22, "I don't grok %s?", argv[i]);
        // The loop goes on after an absent report, so a later unknown name still ends the run with
        // 22 rather than 19.
        if (tavo_stuff[index].have() == 0) all_present = false;
    }
    if (verbose) fputs(all_present ? "Sure do! :-)\n" : "Nope! :-(\n", out);
    return all_present ? 0 : 19;
}
