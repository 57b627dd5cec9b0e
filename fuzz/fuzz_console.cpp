// SPDX-License-Identifier: GPL-2.0-or-later
// The console report on whatever its seven files hold: the graphics
// assignment list and the description file it names, the monitor list and
// its description file, the mouse assignment and description lists, and
// the sound status text. Pieces are separated by lines of "%%"; the
// description files live where the seeds' assignments point (adapter
// vendor "v" model "m", monitor vendor "mv" model "mm"), so the fuzzer
// reaches them by keeping those names.
#include <cstddef>
#include <cstdint>

#include "reports/con.h"
#include "reports/reports.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text = fuzz::take_options({reinterpret_cast<const char *>(data), size});
    auto pieces = fuzz::split_files(text, 7);
    fuzz::reset_image();
    fuzz::write_piece("usr/lib/pixdex/pixcards", pieces[0]);
    fuzz::write_piece("usr/lib/pixdex/v/m.pxd", pieces[1]);
    fuzz::write_piece("usr/lib/pixdex/pixscreens", pieces[2]);
    fuzz::write_piece("usr/lib/pixdex/scrdex/mv/mm.mon", pieces[3]);
    fuzz::write_piece("usr/lib/event/ttys", pieces[4]);
    fuzz::write_piece("usr/lib/event/devices", pieces[5]);
    fuzz::write_piece("dev/sndstat", pieces[6]);
    fuzz::use_image();
    console::reset_mouse_cache();
    report_con(fuzz::sink());

    // The logical lines of the mouse description list, read to the end.
    if (FILE *f = fmemopen(const_cast<char *>(pieces[5].data()), pieces[5].size(), "r")) {
        while (console::readCfgLine(f)) {
        }
        fclose(f);
    }
    return 0;
}
