// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/linux_sysfs.h"

#include <filesystem>

namespace tavotest::linux_pc {

void write_pnp_devices(const TempDir &root, std::span<const PnpDevice> devices) {
    // Made up front, so an empty device list still gives an existing, empty directory.
    root.make_dir("sys/bus/pnp/devices");
    for (const PnpDevice &d : devices) {
        std::string dir = "sys/devices/pnp0/" + std::string(d.name);
        root.write_file(dir + "/id", d.id);
        root.write_file(dir + "/options", d.options);
        root.write_file(dir + "/resources", d.resources);
        // The target is relative to the link's own directory: three steps up from
        // sys/bus/pnp/devices is sys, so the link stays inside root.
        std::filesystem::create_symlink("../../../devices/pnp0/" + std::string(d.name),
                                        root / ("sys/bus/pnp/devices/" + std::string(d.name)));
    }
}

void write_online_cpus(const TempDir &root, std::string_view list) {
    root.write_file("sys/devices/system/cpu/online", list);
}

void write_kernel_version(const TempDir &root, std::string_view version) {
    root.write_file("proc/sys/kernel/version", version);
}

Invocation roots_invocation(const std::string &root, std::string_view name, const std::vector<std::string> &args,
                            const std::vector<std::pair<std::string, std::string>> &env) {
    // The image pointer stays null, so run() adds no TAVOROOT.
    Invocation inv;
    inv.program = TAVO_FIXTURE_ROOTS_PROGRAM;
    inv.argv0 = std::string(name);
    inv.args = args;
    inv.env = env;
    inv.env.emplace_back("TAVOTEST_SYS", root + "/sys");
    inv.env.emplace_back("TAVOTEST_PROC", root + "/proc");
    inv.env.emplace_back("TAVOTEST_DEV", root + "/dev");
    return inv;
}

RunResult run_with_roots(const TempDir &root, std::string_view name, const std::vector<std::string> &args,
                         const std::vector<std::pair<std::string, std::string>> &env,
                         const std::function<void()> &in_child) {
    // Lives until run() has returned, so the child's working directory outlasts the child.
    TempDir empty;
    Invocation inv = roots_invocation(root.path(), name, args, env);
    inv.cwd = empty.path();
    inv.in_child = in_child;
    return run(inv);
}

}  // namespace tavotest::linux_pc
