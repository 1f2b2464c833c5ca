#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "raster/CaptureMasks.h"

// Rectangles of an image written "X,Y,LxH" (left, top, width, height in
// pixels), the form the assembly mode's options and the settings share, and
// lists of them. Pure functions; any thread.

// "X,Y,LxH", every term a non-negative integer, width and height positive,
// the right and bottom edges within int. Nothing otherwise.
std::optional<MaskRect> ParsePixelRect(const QString& text);

QString FormatPixelRect(const MaskRect& rect);

// "X,Y,LxH X,Y,LxH ...": entries apart by spaces or ";" (or both); an empty
// text is an empty list. Nothing when one entry is not a rectangle.
std::optional<std::vector<MaskRect>> ParsePixelRectList(const QString& text);

// The entries apart by one space.
QString FormatPixelRectList(const std::vector<MaskRect>& rects);
