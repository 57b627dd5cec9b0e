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
#include <string>
#include <string_view>
#include <vector>

namespace console {

// Graphics adapters and monitors.
void displayCard(FILE *out);
// The assignments a section will describe, told before the first
// description (displayCard tells those of its whole list): while one lives,
// each adapter file is read once, for all the assignments expected of it,
// keeping only what their descriptions print. An assignment not expected is
// described from a reading of its own. Memory that runs out while a file is
// read ends that file's reading, not the run.
class AdapterFiles {
public:
    AdapterFiles();
    ~AdapterFiles();
    AdapterFiles(const AdapterFiles &) = delete;
    AdapterFiles &operator=(const AdapterFiles &) = delete;
    void expect(const char *vendor, const char *model, const char *klass, const char *mode);
    struct Reading;
    struct Entry;
    struct Files;

private:
    friend int displayOneCard(FILE *, const char *, const char *, const char *, const char *);
    std::unique_ptr<Files> files_;
    AdapterFiles *outer_;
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
// The types the section will ask getMouseInfo for: the description list is
// read once for all of them, at the first search. A type not expected is
// looked for by a reading of its own.
void expect_mouse_types(const std::vector<std::string> &types);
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
