// SPDX-License-Identifier: GPL-2.0-or-later
// The vendor and product name database "eisa.cfg": vendor lines keyed by the
// three-letter manufacturer code of an EISA compressed ID, each followed by
// "+" lines naming that vendor's products by their 16-bit product word.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>

// Fills the database from "eisa.cfg" once per run. Returns 0 (also when the
// file cannot be opened), 12 when memory ran out, or the errno left by the
// path look-up when no path could be formed.
int load_eisa_data();

// Reads database lines from an open stream into the database; path names the
// file in the diagnostics. Returns 0 or 12 (ENOMEM), also left in errno.
int load_eisa_stream(FILE *fp, const char *path);

// The name of the first vendor whose key equals key, or nullptr.
const char *eisa_vendor_name(const char *key);
// The name of product id of the first vendor whose key equals key, or nullptr.
const char *eisa_product_name(const char *key, uint16_t id);

// What a look-up can find: the vendors in file order, each one's products
// in a run ordered by product word. The first vendor line of a key answers
// for it and only its block's products are searched, so a later line of the
// same key, and a repeated product word of a vendor, are never kept.
struct EisaVendor {
    const char *key;
    const char *name;
    size_t first_product;  // its run of products, by number
    size_t product_count;
};
struct EisaProduct {
    uint16_t id;
    const char *name;
};
size_t eisa_vendor_count();
EisaVendor eisa_vendor(size_t n);
EisaProduct eisa_product(size_t n);

// Empties the database (for tests that load more than once in a process).
void reset_eisa_data();
