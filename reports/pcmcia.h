// SPDX-License-Identifier: GPL-2.0-or-later
// The PC Card controller probe.
#pragma once

// Reads a controller register of a socket through the I/O ports; 0 or -1.
int pcmcia_read(unsigned char socket, unsigned char reg, unsigned char *value);
// Whether an identification register value names a controller.
int pcmcia_answers(unsigned char id);
