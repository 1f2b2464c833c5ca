// tessaly-mapcompare: finds an assembled map inside the source map it was
// captured from and compares them pixel for pixel.
//   tessaly-mapcompare source.png map.png
// Prints one line: the map's size, where it lies in the source and how many
// of its pixels equal the source there. Exit status 0 when every pixel is
// equal, 1 when the map differs or cannot be found, 2 on a usage or read
// error.

#include <algorithm>
#include <cstdio>
#include <optional>

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>

namespace {

// Side of the block of the map's centre looked for in the source: large
// enough to be found at one place only, small enough to fit any map.
constexpr int kProbeSide = 48;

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

qint64 EqualPixels(const QImage& source, const QImage& map, QPoint origin)
{
    qint64 equal = 0;
    for (int y = 0; y < map.height(); ++y) {
        const auto* s =
            reinterpret_cast<const QRgb*>(source.constScanLine(origin.y() + y)) + origin.x();
        const auto* m = reinterpret_cast<const QRgb*>(map.constScanLine(y));
        for (int x = 0; x < map.width(); ++x) {
            equal += s[x] == m[x] ? 1 : 0;
        }
    }
    return equal;
}

// The place of the source where the map fits best, judged on the whole map
// at every place its centre block appears.
std::optional<QPoint> Locate(const QImage& source, const QImage& map, qint64& bestEqual)
{
    const int side = std::min({kProbeSide, map.width(), map.height()});
    const QRect probe((map.width() - side) / 2, (map.height() - side) / 2, side, side);
    const QRgb first = map.pixel(probe.topLeft());
    std::optional<QPoint> best;
    bestEqual = -1;
    for (int y = probe.top(); y + map.height() - probe.top() <= source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = probe.left(); x + map.width() - probe.left() <= source.width(); ++x) {
            if (line[x] != first || !BlockMatches(source, map, probe, QPoint(x, y))) {
                continue;
            }
            const QPoint origin(x - probe.left(), y - probe.top());
            const qint64 equal = EqualPixels(source, map, origin);
            if (equal > bestEqual) {
                bestEqual = equal;
                best = origin;
            }
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessaly-mapcompare source.png map.png\n");
        return 2;
    }
    const QImage source =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QImage map =
        QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (source.isNull() || map.isNull()) {
        std::fprintf(stderr, "tessaly-mapcompare: cannot read %s\n",
                     source.isNull() ? argv[1] : argv[2]);
        return 2;
    }
    const qint64 total = qint64(map.width()) * map.height();
    qint64 equal = 0;
    const std::optional<QPoint> origin =
        map.width() <= source.width() && map.height() <= source.height()
            ? Locate(source, map, equal)
            : std::nullopt;
    if (!origin) {
        std::printf("map %d x %d: not found in the source %d x %d\n", map.width(), map.height(),
                    source.width(), source.height());
        return 1;
    }
    std::printf("map %d x %d = source region (%d, %d)-(%d, %d): %lld of %lld pixels identical\n",
                map.width(), map.height(), origin->x(), origin->y(), origin->x() + map.width(),
                origin->y() + map.height(), static_cast<long long>(equal),
                static_cast<long long>(total));
    return equal == total ? 0 : 1;
}
