#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The toolbar's and the menus' icons are 16 x 15 pixel art. At a desktop
// scale of 2 Qt would double every pixel into a blurred 2 x 2 block; these
// icons carry a second pixmap for that scale, enlarged by the Scale2x rule,
// which keeps edges sharp and fills in diagonals instead of blurring them.

// image enlarged to twice its size: each pixel becomes four, each of which
// takes the colour of the two neighbours it touches when they agree (and the
// others do not), otherwise the pixel's own.
QImage Scale2x(const QImage& image);

// The icon of the image at path, at 1x and 2x; a null icon when the file
// cannot be read.
QIcon ToolbarIcon(const QString& path);
