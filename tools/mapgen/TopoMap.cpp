#include "TopoMap.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "Terrain.h"

namespace {

QRgb ReliefColour(double height, double shade)
{
    // Low ground pale green, then yellows and browns towards the summits.
    const double t = std::clamp(height / 700.0, 0.0, 1.0);
    const double r = 200 + 45 * t, g = 225 - 40 * t, b = 180 - 80 * t;
    const double s = std::clamp(0.82 + shade, 0.55, 1.12);
    auto channel = [s](double c) { return std::clamp(static_cast<int>(c * s), 0, 255); };
    return qRgb(channel(r), channel(g), channel(b));
}

void PaintRelief(QImage& image, const Terrain& terrain, std::vector<double>& heights)
{
    const int w = image.width(), h = image.height();
    heights.assign(static_cast<size_t>(w) * h, 0.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            heights[static_cast<size_t>(y) * w + x] = terrain.Height(x, y);
        }
    }
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return heights[static_cast<size_t>(y) * w + x];
    };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double height = at(x, y);
            // Light from the north-west.
            const double shade = ((at(x - 1, y - 1) - at(x + 1, y + 1)) / 12.0);
            QRgb colour = ReliefColour(height, shade);
            // Contour lines every 10 m, index contours every 50 m.
            const double step = 10.0;
            const double below = std::floor(height / step);
            const bool crossing = std::floor(at(x + 1, y) / step) != below ||
                                  std::floor(at(x, y + 1) / step) != below;
            if (crossing) {
                const bool index = static_cast<long long>(below + 1) % 5 == 0;
                colour = index ? qRgb(140, 80, 30) : qRgb(185, 125, 70);
            }
            line[x] = colour;
        }
    }
}

QPainterPath Meander(std::mt19937& rng, QPointF from, QPointF direction, int steps, double length)
{
    std::normal_distribution<double> turn(0.0, 0.35);
    QPainterPath path(from);
    double angle = std::atan2(direction.y(), direction.x());
    QPointF p = from;
    for (int i = 0; i < steps; ++i) {
        angle += turn(rng);
        p += QPointF(std::cos(angle), std::sin(angle)) * length;
        path.lineTo(p);
    }
    return path;
}

const char* const kPlaceNames[] = {
    "Le Mas Blanc", "Combe Noire", "La Grange", "Pont-Vieux", "Les Aiguilles", "Col du Loup",
    "Bois Joli",    "Fontfroide",  "Le Moulin", "Roc Trouvé", "Les Essarts",   "Prat Long",
    "La Chapelle",  "Mont Rond",   "Val Clair", "Saint-Ours", "La Bastide",    "Les Granges",
};

} // namespace

QImage GenerateTopoMap(const TopoMapOptions& options)
{
    QImage image(options.width, options.height, QImage::Format_RGB32);
    Terrain terrain(options.seed);
    std::vector<double> heights;
    PaintRelief(image, terrain, heights);

    std::mt19937 rng(options.seed * 7919u + 13u);
    std::uniform_real_distribution<double> ux(0, options.width), uy(0, options.height);
    std::uniform_real_distribution<double> unit(0, 1);
    const double area = double(options.width) * options.height;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Forests: irregular green patches with a tree pattern.
    const int forests = std::max(1, static_cast<int>(area / 900000));
    for (int i = 0; i < forests; ++i) {
        QPainterPath blob;
        const QPointF c(ux(rng), uy(rng));
        const double radius = 60 + 160 * unit(rng);
        for (int k = 0; k <= 24; ++k) {
            const double a = k * 2 * M_PI / 24;
            const double r = radius * (0.7 + 0.5 * unit(rng));
            const QPointF p = c + QPointF(std::cos(a) * r, std::sin(a) * r);
            k == 0 ? blob.moveTo(p) : blob.lineTo(p);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(QColor(120, 190, 110, 150)));
        painter.drawPath(blob);
        painter.setBrush(QBrush(QColor(70, 140, 60, 120), Qt::Dense6Pattern));
        painter.drawPath(blob);
    }

    // Lakes.
    const int lakes = std::max(1, static_cast<int>(area / 4000000));
    for (int i = 0; i < lakes; ++i) {
        painter.setPen(QPen(QColor(40, 90, 170), 2));
        painter.setBrush(QColor(150, 195, 235));
        painter.drawEllipse(QPointF(ux(rng), uy(rng)), 40 + 90 * unit(rng), 30 + 60 * unit(rng));
    }

    // Rivers.
    const int rivers = std::max(2, static_cast<int>(area / 2500000));
    for (int i = 0; i < rivers; ++i) {
        const QPointF start(ux(rng), uy(rng));
        const QPainterPath river =
            Meander(rng, start, QPointF(unit(rng) - 0.5, unit(rng) - 0.5), 160, 18);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(50, 110, 200), 3 + 2 * unit(rng)));
        painter.drawPath(river);
    }

    // Roads: a white casing with a red or yellow core, and dashed tracks.
    const int roads = std::max(3, static_cast<int>(area / 1500000));
    for (int i = 0; i < roads; ++i) {
        const QPointF start(ux(rng), uy(rng));
        const QPainterPath road =
            Meander(rng, start, QPointF(unit(rng) - 0.5, unit(rng) - 0.5), 120, 30);
        const bool major = unit(rng) < 0.4;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(60, 60, 60), major ? 7 : 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(road);
        painter.setPen(QPen(major ? QColor(220, 50, 40) : QColor(250, 215, 60), major ? 4 : 3,
                            Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(road);
    }
    const int tracks = std::max(4, static_cast<int>(area / 800000));
    for (int i = 0; i < tracks; ++i) {
        const QPointF start(ux(rng), uy(rng));
        painter.setPen(QPen(QColor(30, 30, 30), 1.5, Qt::DashLine));
        painter.drawPath(Meander(rng, start, QPointF(unit(rng) - 0.5, unit(rng) - 0.5), 60, 20));
    }

    // Buildings and place names.
    QFont font("Liberation Sans");
    const int places = std::max(4, static_cast<int>(area / 500000));
    for (int i = 0; i < places; ++i) {
        const QPointF c(ux(rng), uy(rng));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 40, 40));
        const int houses = 2 + static_cast<int>(unit(rng) * 6);
        for (int k = 0; k < houses; ++k) {
            painter.drawRect(QRectF(c.x() + 30 * unit(rng) - 15, c.y() + 30 * unit(rng) - 15,
                                    5 + 6 * unit(rng), 5 + 6 * unit(rng)));
        }
        font.setPixelSize(12 + static_cast<int>(unit(rng) * 8));
        font.setItalic(unit(rng) < 0.3);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        const char* name = kPlaceNames[static_cast<size_t>(unit(rng) * std::size(kPlaceNames)) %
                                       std::size(kPlaceNames)];
        painter.drawText(c + QPointF(12, -10), QString::fromUtf8(name));
    }

    // Spot heights.
    font.setPixelSize(10);
    font.setItalic(false);
    painter.setFont(font);
    const int spots = std::max(4, static_cast<int>(area / 300000));
    for (int i = 0; i < spots; ++i) {
        const int x = static_cast<int>(ux(rng)), y = static_cast<int>(uy(rng));
        const double height = heights[static_cast<size_t>(y) * options.width + x];
        painter.setPen(QColor(110, 60, 20));
        painter.drawText(QPointF(x, y), QString::number(static_cast<int>(height) + 200));
    }

    // Kilometre grid.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(30, 60, 160, 140), 1));
    for (int x = options.gridSpacing; x < options.width; x += options.gridSpacing) {
        painter.drawLine(x, 0, x, options.height - 1);
    }
    for (int y = options.gridSpacing; y < options.height; y += options.gridSpacing) {
        painter.drawLine(0, y, options.width - 1, y);
    }
    painter.end();
    return image.convertToFormat(QImage::Format_RGB888);
}
