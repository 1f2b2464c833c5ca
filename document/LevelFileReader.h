#pragma once

#include <cstdint>

#include <QFile>
#include <QImage>
#include <QRect>
#include <QSize>

// Reads rectangles of one reduced level file (raster/ReducedLevels.h), a
// 24-bit BMP of either row order, as pictures: the reduced display is drawn
// from them whole, and updated from the part a change touched. Used on the
// worker thread; no lock of its own (the worker is the only writer of the
// level files).
class LevelFileReader
{
public:
    // Opens level index (0 = x2 ... 3 = x16). False, with nothing open, when
    // the file is missing or holds no usable 24-bit picture of exactly size.
    bool Open(int index, const QSize& size);

    // The pixels of rect (inside the level) as a Format_BGR888 image carrying
    // no resolution; a null image when rect is not inside the level, its
    // bytes would exceed limitBytes, the memory is refused or the file cannot
    // be read.
    QImage Read(const QRect& rect, std::int64_t limitBytes);

private:
    QFile m_file;
    QSize m_size;
    std::int64_t m_nStride = 0;
    bool m_bTopDown = false;
};
