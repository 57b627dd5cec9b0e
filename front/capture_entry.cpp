// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/capture.h"

// Passes the command line to capture_program, whose result becomes the exit status.
int main(int argc, char **argv) { return capture_program(argc, argv); }
