#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Joining raw DEFLATE streams compressed one by one (libdeflate has no
// streaming) into one stream, as a PNG's image data must be. Pure functions
// on their arguments: any thread, no locks.

// Where the last block of a complete raw DEFLATE stream lies.
struct DeflateStreamEnd
{
    std::size_t finalHeaderBit = 0; // bit offset of the final block's BFINAL bit
    std::size_t endBit = 0;         // bit offset just past the final block
    std::size_t decodedBytes = 0;   // bytes the stream decodes to
};

// Walks every block of the raw DEFLATE stream in data (size bytes), decoding
// each code without producing the output. Nullopt when the data is not one
// complete, valid stream within size bytes.
std::optional<DeflateStreamEnd> FindDeflateStreamEnd(const unsigned char* data, std::size_t size);

// Appends the raw stream data (as described by end) to out so that more
// blocks may follow: its final block is marked non-final, and an empty stored
// block after it brings the joined stream back to a byte boundary. Bytes past
// end.endBit are not copied. data is left as it was.
void AppendContinuedDeflateStream(const unsigned char* data, const DeflateStreamEnd& end,
                                  std::vector<unsigned char>& out);
