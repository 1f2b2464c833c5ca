#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "raster/EngineSignals.h"

// The four reduced copies of the map kept on disk (halved 1 to 4 times), used
// to display maps too large for a full-size display bitmap.

// The file names of the levels x2, x4, x8 and x16, in that order.
inline constexpr const char* kReducedLevelFileNames[4] = {"Tessaly_x2.tmp", "Tessaly_x4.tmp",
                                                          "Tessaly_x8.tmp", "Tessaly_x16.tmp"};

// The private per-user directory that holds the level files:
// $XDG_RUNTIME_DIR/tessaly when XDG_RUNTIME_DIR is set (to an absolute path)
// and that directory can be had, otherwise $TMPDIR (or /tmp)/tessaly-<uid>.
// It is created with mode 0700 when missing; an existing entry is accepted
// only when it is a real directory (its last component is never followed as a
// symbolic link) owned by the current user with no access for others. The
// level files inside it are opened without following links, mode 0600.
// Returns an empty path when no such directory can be had. Any thread.
std::filesystem::path ReducedLevelDirectory();

// Full path of level index 0..3 (x2..x16) inside ReducedLevelDirectory(), or an
// empty path when the directory cannot be had.
std::filesystem::path ReducedLevelPath(int level);

// Removes the four level files (nothing happens for files that do not exist).
void RemoveReducedLevels();

// Computes the x2, x4, x8 and x16 levels of map by averaging 2 x 2 squares,
// level from level, and writes each as a bottom-up BMP file (an existing file
// is rewritten in place and cut to its new size). map is made top-down and
// otherwise only read; mapBytes is not used. progress (may be null) receives
// (T, done) once for each level row, done counting up from 0 to T - 1 as the
// work goes along, T = H2 + H2/4 + H2/8 + H2/2. Returns 1 when the levels were
// computed, even if a file could not be written (such a file is cut to
// nothing, so that no update takes it for a level); 0 when map is invalid or
// the work memory (a few bands of rows) cannot be allocated, in which case no
// file is touched. The work runs on up to PassThreadCount() threads; with a
// sink the calling thread takes none of it and posts the pairs, the last once
// the files are written and those that failed cut. No cancellation.
int BuildReducedLevels(unsigned char* map, std::size_t mapBytes, ProgressSink* progress);

// A rectangle of map pixels: columns [left, right), rows [top, bottom).
struct LevelRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The levels after the pixels of map inside changed (clamped to the map) were
// changed in place, the level files holding the levels of the map as it was
// before: only the changed rectangle's part of each level, rounded out to the
// level's pixel grid, is computed and written, each part of a row at its
// place in the file. The files end as BuildReducedLevels would leave them.
// When any of the four files does not hold a level of this map's size and
// header (missing, of another map, cut short by a failed write), all four are
// built whole as BuildReducedLevels does. Progress, result and the map's row
// order as for BuildReducedLevels: the same pairs, posted as the smaller work
// goes along.
int UpdateReducedLevels(unsigned char* map, const LevelRect& changed, ProgressSink* progress);
