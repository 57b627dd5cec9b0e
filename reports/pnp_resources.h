// SPDX-License-Identifier: GPL-2.0-or-later
// The Plug-and-Play resource decoder: prints one node's resource data tag by
// tag (small and large tags, each through its row of a constant table), and
// a logical device's current settings from its configuration registers.
//
// The decoder keeps the numbers of the logical device and of the dependent
// function it is inside; reset_decoder starts a new node. The request's
// buffer must hold at least its length in bytes; fields past the length read
// as zero.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/pnp.h"

extern int deviceNumber;
extern int functionNumber;
extern int endFound;
void reset_decoder();
// The indent of the current nesting: node, logical device, dependent function.
const char *devTab();
const char *SmallResName(const uint8_t *tag);
const char *LargeResName(const uint8_t *tag);
void ResCommon(FILE *file, int index, const pnp::TagRequest &request);
void SmallRes(FILE *file, int index, const pnp::TagRequest &request);
void LargeRes(FILE *file, int index, const pnp::TagRequest &request);
void CurrentSettings(FILE *file, const pnp::TagRequest &request);
