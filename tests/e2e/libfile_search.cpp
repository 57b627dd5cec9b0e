// SPDX-License-Identifier: GPL-2.0-or-later
// Where the program finds "eisa.cfg": the -l directory, else $TAVOLIBDIR,
// else the current directory, ./usr/lib/tavo and /usr/lib/tavo. Each copy of
// the file names the vendor differently, so the report shows which was read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/pnp.h"

using namespace tavotest;
using namespace tavotest::pnp;
using nlohmann::json;

namespace {

// Runs "kip -X isa" once per table row and tells from its output which copy of the database was
// used. For each row the test builds a new image and a new working directory, plants the copies
// that the row's flags ask for, and starts the program with the row's options and variable.
// Absolute paths are looked up inside the image and relative ones in the working directory, so the
// two sets of copies do not mix. The vendor in the report and the debug line on stderr must then
// both match the row.
struct Places {
    bool option_dir = false;    // /opt/db in the image
    bool env_dir = false;       // /env/db in the image
    bool current = false;       // ./eisa.cfg
    bool relative = false;      // ./usr/lib/tavo/eisa.cfg
    bool relative_env = false;  // ./db/eisa.cfg
    bool image_default = false; // /usr/lib/tavo/eisa.cfg in the image
};

struct Case {
    const char *what;
    Places places;
    std::vector<std::string> options;
    std::optional<std::string> libdir;
    std::string vendor;  // the name the report shows
    std::string path;    // the file named in the debug line; empty: none read
};

// The flags are set by position, so the order of the fields in Places matters here and in the rows
// below. With all six copies present, a row that names a winner shows it preferred to the other
// five.
const Places everywhere{true, true, true, true, true, true};

// A directory that is named ends the search even when it holds no file: with /nowhere the vendor
// stays the bare PNP although six copies exist. For libdir, {} leaves the variable unset.
const Case cases[] = {
    {"-l beats everything", everywhere, {"-l", "/opt/db"}, "/env/db", "Option dir", "/opt/db/eisa.cfg"},
    {"-l is not checked", everywhere, {"-l", "/nowhere"}, "/env/db", "PNP", ""},
    {"-l relative", everywhere, {"-l", "db"}, {}, "Relative env", "db/eisa.cfg"},
    {"TAVOLIBDIR beats the search", everywhere, {}, "/env/db", "Env dir", "/env/db/eisa.cfg"},
    {"TAVOLIBDIR is not checked", everywhere, {}, "/nowhere", "PNP", ""},
    {"TAVOLIBDIR relative", everywhere, {}, "db", "Relative env", "db/eisa.cfg"},
    {"empty TAVOLIBDIR counts as unset", everywhere, {}, "", "Current dir", "eisa.cfg"},
    {"current directory first", everywhere, {}, {}, "Current dir", "eisa.cfg"},
    {"then ./usr/lib/tavo", {true, true, false, true, true, true}, {}, {}, "Relative default", "usr/lib/tavo/eisa.cfg"},
    {"then /usr/lib/tavo", {true, true, false, false, true, true}, {}, {}, "Image default", "/usr/lib/tavo/eisa.cfg"},
    {"nowhere", {true, true, false, false, true, false}, {}, {}, "PNP", ""},
};

std::string cfg(const char *name) { return std::string("PNP ") + name + "\n"; }

}  // namespace

TEST(LibFileReport, FindsTheDatabase) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MachineImage image;
        stamp(image);
        image.set_mem_size(0x110000);
        // The node's data is just the end tag, 0x79 and its checksum byte, which gives the
        // NodeSize of 2 and the single End tag in the report.
        image.machine["pnp"] = {{"type", 1}, {"nodes", json::array({node("PNP0501", {{0x79, 0x00}})})}};
        image.save();
        TempDir cwd;
        const Places &p = c.places;
        if (p.option_dir) image.write_file("opt/db/eisa.cfg", cfg("Option dir"));
        if (p.env_dir) image.write_file("env/db/eisa.cfg", cfg("Env dir"));
        if (p.image_default) image.write_file("usr/lib/tavo/eisa.cfg", cfg("Image default"));
        if (p.current) cwd.write_file("eisa.cfg", cfg("Current dir"));
        if (p.relative) cwd.write_file("usr/lib/tavo/eisa.cfg", cfg("Relative default"));
        if (p.relative_env) cwd.write_file("db/eisa.cfg", cfg("Relative env"));

        Invocation inv;
        inv.program = "kip";
        inv.args = c.options;
        inv.args.insert(inv.args.end(), {"-X", "isa"});
        inv.image = &image;
        inv.cwd = cwd.path();
        if (c.libdir) inv.env.emplace_back("TAVOLIBDIR", *c.libdir);
        RunResult r = run(inv);

        EXPECT_EQ(r.out, header("ISA Plug-and-Play", host, epoch) +
                             "    PnP Type:    BIOS\n    Nodes:       1\n    NodeSize:    0\n"
                             "\n    Node:        1\n\n"
                             "\tCfg file:         !PNP0501.CFG\n"
                             "\tVendor:           " + c.vendor + "\n"
                             "\tProduct:          0x050\n"
                             "        Serial:           None\n"
                             "\tUnit:             0\n"
                             "\tNodeSize:         2\n"
                             "\tResources:        1\n"
                             "\tDevices:          0\n"
                             "\n\tResource:   0     End tag\n");
        // With no database read, stderr stays empty and the status is still 0. The count of 1 is
        // the single line that cfg() writes.
        EXPECT_EQ(r.err, c.path.empty() ? "" : "\nDEBUG: " + c.path + ": lines read 1\n");
        EXPECT_EQ(r.status, 0);
    }
}
