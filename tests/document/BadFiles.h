#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>

// A generated corpus of good, questionable and bad map files: BMP of every
// depth, header and compression, with bad run-length data, short and missing
// colour tables, lying sizes, zero, negative and huge dimensions; JPEG, PNG
// and GIF; and truncations of each format at several points.

enum class BadFileOutcome
{
    kOpens,       // opens, showing exactly picture
    kNotAnImage,  // refused with the open error (0x473 with 0)
    kOutOfMemory, // refused from its header with the out-of-memory error (0x473 with 1)
};

struct BadFile
{
    std::string name; // file name, with the format's extension
    QByteArray bytes;
    BadFileOutcome outcome;
    QImage picture; // kOpens: the map's pixels (Format_RGB888); null otherwise
};

// The memory limit the outcomes assume (8 GiB): files declaring 60000 x 60000
// pixels exceed it, the truncated 20000 x 20000 JPEG does not.
inline constexpr std::int64_t kBadFilesMemoryLimit = std::int64_t{8} << 30;

std::vector<BadFile> BadFiles();
