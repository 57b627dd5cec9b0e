// SPDX-License-Identifier: GPL-2.0-or-later
// make_eisa_cfg OUTPUT TABLE [REGISTRY]: writes the eisa.cfg built from the
// project's table of device IDs and, when given, the vendor registry.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "data/eisa_cfg_build.h"

namespace {

// Builds one text from its input files and swaps it in for the output in a single step. The inputs
// are read whole into memory, and the build hands back an error text, empty on success, beside the
// result and its counts. The result goes to a neighbouring file first, so a failure before the
// rename leaves an existing output as it was. Wrong usage ends with status 2, other failures with
// 1.
std::optional<std::string> slurp(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: make_eisa_cfg OUTPUT TABLE [REGISTRY]\n");
        return 2;
    }
    std::optional<std::string> table = slurp(argv[2]);
    if (!table) {
        fprintf(stderr, "make_eisa_cfg: %s cannot be read\n", argv[2]);
        return 1;
    }
    std::optional<std::string> registry;
    if (argc == 4) {
        registry = slurp(argv[3]);
        if (!registry) {
            fprintf(stderr, "make_eisa_cfg: %s cannot be read\n", argv[3]);
            return 1;
        }
    }
    // A registry that was given but is empty still counts as given; nullopt stands only for the
    // absent argument.
    EisaCfgBuild build = build_eisa_cfg(registry ? std::optional<std::string_view>(*registry) : std::nullopt, *table);
    if (!build.error.empty()) {
        fprintf(stderr, "%s: %s\n", argv[2], build.error.c_str());
        return 1;
    }
    std::string partial = std::string(argv[1]) + ".new";
    {
        // The inner block closes the stream before the rename. The explicit flush brings out a
        // write failure, such as a full disk, while the rename can still be skipped.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << build.text;
        if (!out.flush()) {
            fprintf(stderr, "make_eisa_cfg: %s cannot be written\n", partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), argv[1]) != 0) {
        perror("make_eisa_cfg: rename");
        return 1;
    }
    printf("eisa.cfg: %lu vendors, %lu products", build.vendors, build.products);
    if (build.passed_over) printf("; registry lines passed over (no vendor code an ID can hold): %lu", build.passed_over);
    printf("\n");
    return 0;
}
