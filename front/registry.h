// SPDX-License-Identifier: GPL-2.0-or-later
// The report registry and the personalities' main operations.
#pragma once

#include <cstdio>

struct stuff {
    const char *const *names;  // NULL-terminated; the first is the report's own name
    const char *short_help;
    int (*have)();
    int (*say)();
    void (*report)(FILE *out);
    int skip;                  // kept out of the default runs
};

constexpr int num_tavo_stuff = 11;
extern const stuff tavo_stuff[num_tavo_stuff];

int get_stuff_index(const char *name);
void show_tavo_stuff(FILE *out);

int tavo_main(int personality, FILE *out, int argc, char **argv);
int kip_main(int personality, FILE *out, int argc, char **argv);
int quoddle_main(int personality, FILE *out, int argc, char **argv);
int hasit_main(int personality, FILE *out, int argc, char **argv);

// Usage errors and help end the run (front/main.cpp).
[[noreturn]] void example(int personality, FILE *out, int status, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
[[noreturn]] void bad_param(int personality, FILE *out, int c);
const char *version();

// Personality n's invocation name and its option string as the parser gets
// it, for n from 0; nullptr past the last one.
const char *personality_name(int personality);
const char *personality_options(int personality);

// The whole program: personality, options, pager, main operation.
int run_program(int argc, char **argv);
