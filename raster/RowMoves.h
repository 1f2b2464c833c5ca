#pragma once

#include <cstddef>
#include <optional>

// Moving the rows of a picture down inside its own block, as when the block
// grew to hold a wider or taller picture around it.

// The rows of a picture and where they go in the same block: row i's
// rowBytes bytes at data + i x fromStride move into the destination row at
// data + rowBase + i x toStride (toStride bytes long), lead bytes into it.
// toStride >= fromStride, lead + rowBytes <= toStride: every row goes to a
// place at or after its own.
struct RowMove
{
    unsigned char* data = nullptr;
    int count = 0;
    std::size_t fromStride = 0;
    std::size_t rowBase = 0;
    std::size_t toStride = 0;
    std::size_t lead = 0;
    std::size_t rowBytes = 0;
};

// Moves the rows, and when fill is given sets the rest of each destination
// row (its first lead bytes and those after the row's) to it. The rows are cut
// into parts moved on threads of their own (ParallelParts), each part from its
// last row up: the first rows of a part, which the part before it overwrites,
// are first copied aside (at most an eighth of the rows' bytes in all; with
// fewer parts, or a single one, when more would be needed). When that copy
// cannot be allocated, the rows are moved in one part. Every byte outside the
// destination rows is left as it was but for the sources' own.
void MoveRowsDown(const RowMove& move, std::optional<unsigned char> fill);
