#include "raster/RowMoves.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "raster/ParallelParts.h"

namespace {

// Rows a part of a move takes at least.
constexpr int kRowsPerPart = 256;

// Moves row i from the bytes at from and fills the rest of its destination.
void MoveRow(const RowMove& move, int i, const unsigned char* from,
             std::optional<unsigned char> fill)
{
    unsigned char* row = move.data + move.rowBase + static_cast<std::size_t>(i) * move.toStride;
    if (row + move.lead != from) {
        std::memmove(row + move.lead, from, move.rowBytes);
    }
    if (fill) {
        std::memset(row, *fill, move.lead);
        std::memset(row + move.lead + move.rowBytes, *fill,
                    move.toStride - move.lead - move.rowBytes);
    }
}

// For each part, the end of its first rows that the part before it
// overwrites: the rows whose sources start before the end of that part's
// destination rows. Empty when a part would overwrite rows of the part after
// the next one.
std::vector<int> OverwrittenEnds(const RowMove& move, const std::vector<Part>& parts)
{
    std::vector<int> ends(parts.size(), 0);
    for (std::size_t p = 1; p < parts.size(); ++p) {
        const std::size_t reach =
            move.rowBase + static_cast<std::size_t>(parts[p].first) * move.toStride;
        const std::size_t rows = (reach + move.fromStride - 1) / move.fromStride;
        const int end =
            static_cast<int>(std::min<std::size_t>(rows, static_cast<std::size_t>(move.count)));
        if (end > parts[p].end) {
            return {};
        }
        ends[p] = std::max(end, parts[p].first);
    }
    return ends;
}

} // namespace

void MoveRowsDown(const RowMove& move, std::optional<unsigned char> fill)
{
    if (move.fromStride == 0) {
        return;
    }
    // The most parts whose rows copied aside stay within the bound.
    const std::size_t bound = static_cast<std::size_t>(move.count) * move.rowBytes / 8;
    std::vector<Part> parts;
    std::vector<int> ends;
    std::size_t aside = 0;
    for (int most = PassThreadCount(); most > 1; --most) {
        parts = SplitIntoParts(move.count, 1, kRowsPerPart, most);
        ends = OverwrittenEnds(move, parts);
        aside = 0;
        for (std::size_t p = 1; p < ends.size(); ++p) {
            aside += static_cast<std::size_t>(ends[p] - parts[p].first) * move.rowBytes;
        }
        if (parts.size() > 1 && !ends.empty() && aside <= bound) {
            break;
        }
        parts.clear();
    }
    std::vector<unsigned char> saved;
    try {
        saved.resize(aside);
    } catch (const std::bad_alloc&) {
        parts.clear();
    }
    if (parts.empty()) {
        for (int i = move.count; i-- > 0;) {
            MoveRow(move, i, move.data + static_cast<std::size_t>(i) * move.fromStride, fill);
        }
        return;
    }
    std::vector<const unsigned char*> copies(parts.size(), nullptr);
    unsigned char* next = saved.data();
    for (std::size_t p = 1; p < parts.size(); ++p) {
        copies[p] = next;
        for (int i = parts[p].first; i < ends[p]; ++i, next += move.rowBytes) {
            std::memcpy(next, move.data + static_cast<std::size_t>(i) * move.fromStride,
                        move.rowBytes);
        }
    }
    RunParts(parts, [&](std::size_t p, const Part& part) {
        for (int i = part.end; i-- > part.first;) {
            const unsigned char* from =
                i < ends[p] ? copies[p] + static_cast<std::size_t>(i - part.first) * move.rowBytes
                            : move.data + static_cast<std::size_t>(i) * move.fromStride;
            MoveRow(move, i, from, fill);
        }
    });
}
