// EISA compressed IDs, shared by the EISA and ISA Plug-and-Play reports, and
// the Plug-and-Play identification and resource decoding of the ISA report.
//
// A compressed ID is four bytes: three 5-bit letter codes packed into bytes
// 0-1, a 12-bit product number and a 4-bit revision in bytes 2-3.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/pnp.h"

using eisa_id = std::span<const uint8_t, 4>;

// The three-letter vendor key, in a buffer overwritten by the next call.
const char *eisa_vendor_key(eisa_id id);
// "!" key, product word in four upper-case hex digits, ".CFG"; in a buffer
// overwritten by the next call (it also overwrites the key buffer).
const char *eisa_cfg_name(eisa_id id);
// Byte 2 high, byte 3 low: the product number and revision.
inline uint16_t eisa_product_word(eisa_id id) { return static_cast<uint16_t>(id[2] << 8 | id[3]); }

// The identification block of one device ID, each line led by indent.
void PnPvendorID(FILE *file, const char *indent, eisa_id id);

// The resource decoder. The request's buffer must hold at least its length
// in bytes; fields past the length read as zero.
extern int deviceNumber;
extern int functionNumber;
extern int endFound;
void reset_decoder();
const char *devTab();
const char *SmallResName(const uint8_t *tag);
const char *LargeResName(const uint8_t *tag);
void ResCommon(FILE *file, int index, const pnp::TagRequest &request);
void SmallRes(FILE *file, int index, const pnp::TagRequest &request);
void LargeRes(FILE *file, int index, const pnp::TagRequest &request);
void CurrentSettings(FILE *file, const pnp::TagRequest &request);

// The driver behind /dev/pnp: 0 when open, else the errno of the failed open.
extern int pnpFd;
int open_PnP();

// Forget the signature read and the driver's answer, so that the reports can
// run again in one process on another machine (the fuzz targets do).
void reset_eisa_signature();
void reset_isa_state();
