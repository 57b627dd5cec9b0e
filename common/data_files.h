// SPDX-License-Identifier: GPL-2.0-or-later
// Where the program's data files are found: -l, then TAVOLIBDIR, then the
// current directory, the data directory taken relative, and the data
// directory itself.
#pragma once

extern const char lib_dir_env[];
extern const char dflt_lib_dir[];

// The path of file, in a buffer that stays valid until the next call;
// nullptr for an empty name or when memory is exhausted.
const char *get_lib_file_name(const char *file);
