#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QPoint>
#include <QString>

#include "document/ScaleRatio.h"

// The recovery file: what a start after a crash needs to give back the map
// of an instance that died with unsaved changes. A text header of
// "key=value" lines after the line "TESSALY-RECOVERY 1", ended by an empty
// line, then the map raster as it is in memory (a top-down 24-bit BMP file
// image). The header names the raster's byte count and its SHA-1, so that
// a file cut short or damaged is recognised before anything of it is used.
// Pure functions on their arguments: any thread.
struct RecoveryData
{
    QDateTime time; // when the map was in this state
    ScaleRatio scale;
    ScaleRatio printScale;
    double dpi = 0;
    QPoint lastPos;
    QString title;
    QString path; // the map's file, empty when it had none
    std::vector<unsigned char> raster;

    int Width() const;
    int Height() const;
};

// The state directory, $XDG_STATE_HOME/Tessaly or else
// ~/.local/state/Tessaly, created with mode 0700 when missing; empty when it
// cannot be created.
QString RecoveryDirectory();
// The recovery file in that directory (empty when it has none).
QString RecoveryFilePath();

// Writes data atomically (a temporary file beside path, flushed to disk and
// renamed over it), mode 0600. raster and rasterSize stand for data.raster,
// so that a caller's buffer need not be copied. False on any write error,
// path then unchanged.
bool WriteRecoveryFile(const QString& path, const RecoveryData& data, const unsigned char* raster,
                       std::size_t rasterSize);

enum class RecoveryRead
{
    Missing,
    Damaged,
    Read,
};
// Reads and checks the whole file; data is filled only when it is intact.
RecoveryRead ReadRecoveryFile(const QString& path, RecoveryData& data);

// Removes what writes cut short left in the state directory (the
// temporaries of WriteRecoveryFile). Only when no other copy runs.
void RemoveUnfinishedRecoveryFiles();

// Renames a damaged recovery file aside ("....endommage-<time>") and returns
// the new name; empty when it could not be renamed (it is then removed).
QString SetRecoveryFileAside(const QString& path);
