#include "platform/kernel_image.h"

#include <nlist.h>

#include <cstring>

namespace platform {

int nlist_symbol(const char *path, const char *name, uint64_t *value) {
    struct nlist entries[2];
    memset(entries, 0, sizeof entries);
    entries[0].n_name = const_cast<char *>(name);
    nlist(path, entries);
    if (entries[0].n_value == 0) return -1;
    *value = static_cast<uint64_t>(entries[0].n_value);
    return 0;
}

}  // namespace platform
