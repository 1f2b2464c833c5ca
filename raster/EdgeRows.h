#pragma once

#include <cstddef>

// The edge strength of every inner pixel of a picture, from its green bytes:
// for the 3 x 3 square around each pixel, N = 5 (sum of the top row) - 3 (sum
// of the other five) and E likewise for the right column against the other
// five; the edge is trunc(float(sqrt(N^2 + E^2))) / 5, at most 255. It is
// stored in the green byte of the same pixel of edgePixels, laid out like
// pixels (rows of stride bytes); nothing else of edgePixels is written.
// Pictures of fewer than 3 rows or columns have no inner pixel.
void BuildEdgeRows(const unsigned char* pixels, std::size_t stride, int width, int rows,
                   unsigned char* edgePixels);
