// SPDX-License-Identifier: GPL-2.0-or-later
// The Plug-and-Play driver behind /dev/pnp, opened once and shared by the
// ISA report (bus record, nodes, tags) and the resource decoder (a logical
// device's registers and whether it is active).
#pragma once

// The driver's descriptor once open_PnP succeeded, else -1.
extern int pnpFd;
// 0 when open, else the errno of the failed open (a debug line says why).
int open_PnP();
// Forgets the descriptor, so that the next open_PnP asks again.
void reset_pnp_driver();
