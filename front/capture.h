// SPDX-License-Identifier: GPL-2.0-or-later
// tavo-capture: writes a machine image of the machine the program sees.
#pragma once

// The whole program: options, the capture, the image written; the exit status.
int capture_program(int argc, char **argv);
