// SPDX-License-Identifier: GPL-2.0-or-later
// The one backend of the run, chosen at start-up.
#include <cstdio>
#include <cstdlib>

#include "platform/image/image.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Holds the table of functions through which the program reaches its machine, the live host until
// another is chosen. A root that cannot be opened as an image leaves the current table in place.
const Doors *current = &host_doors;

}  // namespace

const Doors &doors() { return *current; }

const Doors &replace_backend(const Doors &replacement) {
    // Bound to the old table, not to the pointer, so the assignment below does not change what is
    // returned.
    const Doors &replaced = *current;
    current = &replacement;
    return replaced;
}

std::string try_select_backend(const char *root) {
    if (!root || !*root) {
        current = &host_doors;
        return {};
    }
    std::string error;
    const Doors *image = open_image(root, error);
    if (!image) return error;
    current = image;
    return {};
}

void select_backend() {
    std::string error = try_select_backend(getenv("TAVOROOT"));
    if (!error.empty()) {
        fprintf(stderr, "TAVOROOT %s\n", error.c_str());
        exit(bad_image_status);
    }
}

}  // namespace platform
