#pragma once

#include <string_view>

// A 5 x 7 pixel font for the labels of the generated maps: capitals, digits,
// space, '-', '.', '\'' and the degree sign written as '*'. Drawn without
// smoothing, so a label's pixels depend on nothing but its text and place.

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6; // one column of space between letters

// True when pixel (column, row) of the glyph for c is inked. Characters
// without a glyph (lower case letters are drawn as capitals) are blank.
bool GlyphInk(char c, int column, int row);

// Width in font pixels of text drawn with GlyphInk.
int TextWidth(std::string_view text);
