// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/registry.h"

// Passes the command line to run_program, whose result becomes the exit status.
int main(int argc, char **argv) { return run_program(argc, argv); }
