// tessaly-mapcompare: finds an assembled map inside the source map it was
// captured from and compares them pixel for pixel.
//   tessaly-mapcompare [--canvas-aside] source.png map.png
// The map is located by its most textured block without white canvas, so
// flat seas and repeated grid squares do not mislead it. Prints one line: the
// map's size, where it lies in the source, how many of its pixels equal the
// source there and how many others are white canvas; or why it cannot be
// located. Exit status 0 when every pixel is equal (with --canvas-aside, every
// pixel but white canvas), 1 when the map differs or cannot be located, 2 on
// a usage or read error.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>

namespace {

// Side of the block of the map looked for in the source: large enough to be
// found at one place only, small enough to fit any map.
constexpr int kProbeSide = 48;
// A probe needs at least this many pixels that differ from their left
// neighbour: flat sea or a lone grid line is found at too many places.
constexpr int kMinimumProbeTexture = 2 * kProbeSide;
constexpr QRgb kCanvas = 0xffffffff; // the white of a map's unfilled canvas

bool BlockMatches(const QImage& source, const QImage& map, const QRect& probe, QPoint at)
{
    for (int y = 0; y < probe.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(source.constScanLine(at.y() + y)) + at.x();
        const auto* m =
            reinterpret_cast<const QRgb*>(map.constScanLine(probe.top() + y)) + probe.left();
        if (!std::equal(m, m + probe.width(), s)) {
            return false;
        }
    }
    return true;
}

struct Comparison
{
    qint64 equal = 0;
    qint64 canvas = 0; // white map pixels over a source pixel that is not white
};

Comparison Compare(const QImage& source, const QImage& map, QPoint origin)
{
    Comparison result;
    for (int y = 0; y < map.height(); ++y) {
        const auto* s =
            reinterpret_cast<const QRgb*>(source.constScanLine(origin.y() + y)) + origin.x();
        const auto* m = reinterpret_cast<const QRgb*>(map.constScanLine(y));
        for (int x = 0; x < map.width(); ++x) {
            result.equal += s[x] == m[x] ? 1 : 0;
            result.canvas += s[x] != m[x] && m[x] == kCanvas ? 1 : 0;
        }
    }
    return result;
}

// Pixels of the block that differ from their left neighbour, or -1 when the
// block holds canvas white (which the source need not have there).
int Texture(const QImage& map, const QRect& block)
{
    int texture = 0;
    for (int y = block.top(); y <= block.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(map.constScanLine(y));
        for (int x = block.left(); x <= block.right(); ++x) {
            if (line[x] == kCanvas) {
                return -1;
            }
            texture += x > block.left() && line[x] != line[x - 1] ? 1 : 0;
        }
    }
    return texture;
}

// The most textured block of the map, on a grid of half a block, or nothing
// when no block without canvas has enough texture to be found at one place.
std::optional<QRect> TexturedProbe(const QImage& map)
{
    const int side = std::min({kProbeSide, map.width(), map.height()});
    std::optional<QRect> best;
    int bestTexture = std::min(kMinimumProbeTexture, side * (side - 1)) - 1;
    const int step = std::max(1, side / 2);
    for (int y = 0; y + side <= map.height(); y += step) {
        for (int x = 0; x + side <= map.width(); x += step) {
            const QRect block(x, y, side, side);
            const int texture = Texture(map, block);
            if (texture > bestTexture) {
                bestTexture = texture;
                best = block;
            }
        }
    }
    return best;
}

// The probe's pixel whose colour the source has least often: the scan tests
// the whole probe only where the source has that colour.
QPoint RarestPixel(const QImage& source, const QImage& map, const QRect& probe)
{
    std::unordered_map<QRgb, qint64> counts;
    for (int y = probe.top(); y <= probe.bottom(); ++y) {
        for (int x = probe.left(); x <= probe.right(); ++x) {
            counts.emplace(map.pixel(x, y), 0);
        }
    }
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const auto found = counts.find(line[x]);
            if (found != counts.end()) {
                ++found->second;
            }
        }
    }
    QPoint rarest = probe.topLeft();
    for (int y = probe.top(); y <= probe.bottom(); ++y) {
        for (int x = probe.left(); x <= probe.right(); ++x) {
            if (counts[map.pixel(x, y)] < counts[map.pixel(rarest)]) {
                rarest = QPoint(x, y);
            }
        }
    }
    return rarest;
}

// The place of the source where the map fits best, judged on the whole map
// at every place its probe block appears.
std::optional<QPoint> Locate(const QImage& source, const QImage& map, const QRect& probe,
                             Comparison& best)
{
    const QPoint anchor = RarestPixel(source, map, probe);
    const QRgb colour = map.pixel(anchor);
    std::optional<QPoint> origin;
    best = {-1, 0};
    for (int y = anchor.y(); y + map.height() - anchor.y() <= source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = anchor.x(); x + map.width() - anchor.x() <= source.width(); ++x) {
            const QPoint at(x - anchor.x(), y - anchor.y());
            if (line[x] != colour || !BlockMatches(source, map, probe, at + probe.topLeft())) {
                continue;
            }
            const Comparison comparison = Compare(source, map, at);
            if (comparison.equal > best.equal) {
                best = comparison;
                origin = at;
            }
        }
    }
    return origin;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const bool canvasAside =
        arguments.size() == 3 && arguments[0] == QLatin1String("--canvas-aside");
    if (arguments.size() != (canvasAside ? 3 : 2)) {
        std::fprintf(stderr, "usage: tessaly-mapcompare [--canvas-aside] source.png map.png\n");
        return 2;
    }
    const QString sourceName = arguments[canvasAside ? 1 : 0];
    const QString mapName = arguments[canvasAside ? 2 : 1];
    const QImage source = QImage(sourceName).convertToFormat(QImage::Format_RGB32);
    const QImage map = QImage(mapName).convertToFormat(QImage::Format_RGB32);
    if (source.isNull() || map.isNull()) {
        std::fprintf(stderr, "tessaly-mapcompare: cannot read %s\n",
                     qPrintable(source.isNull() ? sourceName : mapName));
        return 2;
    }
    if (map.width() > source.width() || map.height() > source.height()) {
        std::printf("map %d x %d: larger than the source %d x %d\n", map.width(), map.height(),
                    source.width(), source.height());
        return 1;
    }
    const std::optional<QRect> probe = TexturedProbe(map);
    if (!probe) {
        std::printf("map %d x %d: no textured part without white canvas to locate it by\n",
                    map.width(), map.height());
        return 1;
    }
    Comparison comparison;
    const std::optional<QPoint> origin = Locate(source, map, *probe, comparison);
    if (!origin) {
        std::printf("map %d x %d: its part (%d, %d)-(%d, %d) is not in the source %d x %d\n",
                    map.width(), map.height(), probe->left(), probe->top(), probe->right() + 1,
                    probe->bottom() + 1, source.width(), source.height());
        return 1;
    }
    const qint64 total = qint64(map.width()) * map.height();
    std::printf("map %d x %d = source region (%d, %d)-(%d, %d): %lld of %lld pixels identical, "
                "%lld more white canvas\n",
                map.width(), map.height(), origin->x(), origin->y(), origin->x() + map.width(),
                origin->y() + map.height(), static_cast<long long>(comparison.equal),
                static_cast<long long>(total), static_cast<long long>(comparison.canvas));
    const qint64 accepted = comparison.equal + (canvasAside ? comparison.canvas : 0);
    return accepted == total ? 0 : 1;
}
