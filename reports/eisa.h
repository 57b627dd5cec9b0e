// SPDX-License-Identifier: GPL-2.0-or-later
// The EISA report's state, for runs that read another machine in the same
// process (the fuzz targets do).
#pragma once

// Forgets the system-board signature read, so that it is read again.
void reset_eisa_signature();
