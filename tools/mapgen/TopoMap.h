#pragma once

#include <cstdint>

#include <QImage>

// A generated topographic map: shaded relief, contour lines with index
// contours, rivers and lakes, forests, roads, a kilometre grid and place
// names. The same (width, height, seed) always gives the same pixels, so a
// test can regenerate the source it captured from.
struct TopoMapOptions
{
    int width = 4000;
    int height = 3000;
    std::uint32_t seed = 1;
    int gridSpacing = 378; // pixels per grid square (10 cm at 96 dpi: 2.5 km at 1:25000)
};

QImage GenerateTopoMap(const TopoMapOptions& options);
