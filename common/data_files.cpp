// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/data_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/settings.h"
#include "platform/platform.h"

// Builds the path of a data file in one heap buffer that successive calls share and enlarge. A
// directory from lib_dir or a non-empty environment variable is joined to the name without testing
// that the file exists. Otherwise the candidates are probed for read access in turn.
const char lib_dir_env[] = "TAVOLIBDIR";
const char dflt_lib_dir[] = "/usr/lib/tavo";

namespace {
char *path_buffer = nullptr;
size_t path_capacity = 0;
}  // namespace

const char *get_lib_file_name(const char *file) {
    if (!file || !*file) return nullptr;
    const char *env = getenv(lib_dir_env);
    if (env && !*env) env = nullptr;
    const char *dir = lib_dir ? lib_dir : env ? env : dflt_lib_dir;
    // For eisa.cfg and the default directory this is 13 + 8 + 5 = 26, so 154 bytes are allocated.
    size_t needed = strlen(dir) + strlen(file) + 5;
    if (!path_buffer || path_capacity < needed) {
        free(path_buffer);
        path_buffer = static_cast<char *>(malloc(needed + 128));
        if (!path_buffer) {
            path_capacity = 0;
            errno = ENOMEM;
            return nullptr;
        }
        path_capacity = needed + 128;
    }
    if (lib_dir || env) {
        snprintf(path_buffer, path_capacity, "%s/%s", dir, file);
        return path_buffer;
    }
    snprintf(path_buffer, path_capacity, "%s", file);
    if (platform::eaccess(path_buffer, R_OK) == 0) return path_buffer;
    snprintf(path_buffer, path_capacity, "%s/%s", dflt_lib_dir + 1, file);
    if (platform::eaccess(path_buffer, R_OK) == 0) return path_buffer;
    // The last candidate is returned unprobed: a non-null result does not prove the file exists.
    snprintf(path_buffer, path_capacity, "%s/%s", dflt_lib_dir, file);
    return path_buffer;
}

