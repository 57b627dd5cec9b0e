// The vendor and product name database "eisa.cfg": vendor lines keyed by the
// three-letter manufacturer code of an EISA compressed ID, each followed by
// "+" lines naming that vendor's products by their 16-bit product word.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

struct eisa_product {
    uint16_t id;
    std::string name;
};

struct eisa_vendor {
    std::string key;
    std::string name;
    // A deque never moves its elements, so the names handed out stay put.
    std::deque<eisa_product> products;
};

// Vendors in file order; duplicates are kept, lookups take the first match.
extern std::deque<eisa_vendor> eisa_vendors;

// Fills eisa_vendors from "eisa.cfg" once per run. Returns 0 (also when the
// file cannot be opened), 12 when memory ran out, or the errno left by the
// path look-up when no path could be formed.
int load_eisa_data();

// Reads database lines from an open stream into eisa_vendors; path names the
// file in the diagnostics. Returns 0 or 12 (ENOMEM), also left in errno.
int load_eisa_stream(FILE *fp, const char *path);

// The name of the first vendor whose key equals key, or nullptr.
const char *eisa_vendor_name(const char *key);
// The name of product id of the first vendor whose key equals key, or nullptr.
const char *eisa_product_name(const char *key, uint16_t id);

// Empties the database (for tests that load more than once in a process).
void reset_eisa_data();
