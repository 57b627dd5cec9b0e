// SPDX-License-Identifier: GPL-2.0-or-later
// The console report's sections. Graphics (con_graphics.cpp): adapters and
// their modes from the graphics description database, monitors from its
// screen list. Mice and sound (con_mouse_sound.cpp): mice from the
// input-event files, the sound driver's status text. Every section whose
// file is missing is left out.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace console {

// Graphics adapters and monitors.
void displayCard(FILE *out);
// While one lives (displayCard keeps one for its section), each adapter file
// is read once, into an index from which every assignment is described as a
// reading of the whole file would describe it. The indexes, and the entries
// that remember files (those that cannot be opened too), together take at
// most budget bytes; a file beyond that is read again for each description.
class AdapterFileIndex {
public:
    explicit AdapterFileIndex(size_t budget = 16u << 20);
    ~AdapterFileIndex();
    AdapterFileIndex(const AdapterFileIndex &) = delete;
    AdapterFileIndex &operator=(const AdapterFileIndex &) = delete;
    struct Files;

private:
    friend int displayOneCard(FILE *, const char *, const char *, const char *, const char *);
    std::unique_ptr<Files> files_;
    AdapterFileIndex *outer_;
};
int displayOneCard(FILE *out, const char *vendor, const char *model, const char *klass, const char *mode);
void displayScreen(FILE *out);
int displayOneScreen(FILE *out, const char *path);
// Whether line is "key = value" (key ignoring case, the value possibly
// quoted, a ';' ending it); the value is left in *value.
bool key_line_applies(char *line, const char *key, std::string_view *value);

// Mice and sound.
void displayMouse(FILE *out);
void displayOneMouse(FILE *out, const char *type);
const char *getMouseInfo(const char *type);
// One logical line of an input-event file: physical lines ending in '\'
// are joined; blank lines are skipped. nullptr at the end.
char *readCfgLine(FILE *f);
void displaySound(FILE *out);
// Whether a sound device line reads " at 0 irq 0 drq 0" (found nowhere).
bool resources_all_zero(const char *item);
// Forgets the description list read and the line found last (for fuzzing,
// which runs the report again and again in one process).
void reset_mouse_cache();

}  // namespace console
