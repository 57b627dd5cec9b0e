// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the Linux doors: what Linux's PnP layer showed on real
// machines (its sysfs files, as captured), and trees of the kernel's file
// systems made from them.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/image.h"

namespace tavotest::linux_pc {

// One device directory of /sys/bus/pnp/devices.
struct PnpDevice {
    std::string_view name;  // "00:04"
    std::string_view id;
    std::string_view options;
    std::string_view resources;
};

// A PC with SeaBIOS (QEMU's pc machine) and Debian's 6.1 kernel.
extern const std::vector<PnpDevice> seabios_pc;
// A KVM micro VM: interrupts above 15.
extern const std::vector<PnpDevice> microvm;
// A serial port with three dependent configurations, in the kernel's format.
extern const std::vector<PnpDevice> options_example;

// Writes sys/devices/pnp0/NAME/{id,options,resources} below root, with
// sys/bus/pnp/devices/NAME a link to it as Linux makes it.
void write_pnp_devices(const TempDir &root, std::span<const PnpDevice> devices);

// Writes sys/devices/system/cpu/online.
void write_online_cpus(const TempDir &root, std::string_view list);

// Writes proc/sys/kernel/version.
void write_kernel_version(const TempDir &root, std::string_view version);

// The program (a build of it made for the tests) under the given name, with
// the kernel's file systems read from sys, proc and dev below root, on the
// live machine otherwise.
Invocation roots_invocation(const std::string &root, std::string_view name, const std::vector<std::string> &args,
                            const std::vector<std::pair<std::string, std::string>> &env = {});

// Runs that invocation in an empty directory; in_child as for run().
RunResult run_with_roots(const TempDir &root, std::string_view name, const std::vector<std::string> &args,
                         const std::vector<std::pair<std::string, std::string>> &env = {},
                         const std::function<void()> &in_child = {});

}  // namespace tavotest::linux_pc
