// SPDX-License-Identifier: GPL-2.0-or-later
// The ISA Plug-and-Play report's state, for runs that read another machine
// in the same process (the fuzz targets do).
#pragma once

// Forgets the driver's bus record and descriptor.
void reset_isa_state();
