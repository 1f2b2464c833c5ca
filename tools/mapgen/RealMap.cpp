#include "RealMap.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "PixelFont.h"
#include "Terrain.h"

namespace {

struct Colour
{
    unsigned char r, g, b;
};

constexpr Colour kSea{170, 211, 223};
constexpr Colour kCoast{110, 160, 195};
constexpr Colour kLand{242, 239, 233};
constexpr Colour kForest{173, 209, 158};
constexpr Colour kForestEdge{140, 185, 125};
constexpr Colour kContour{214, 190, 160};
constexpr Colour kRiver{125, 175, 220};
constexpr Colour kMajorCasing{190, 110, 80};
constexpr Colour kMajorRoad{248, 178, 156};
constexpr Colour kMinorCasing{185, 185, 185};
constexpr Colour kMinorRoad{255, 255, 255};
constexpr Colour kGraticule{140, 140, 215};
constexpr Colour kPlaceLabel{55, 55, 55};
constexpr Colour kSeaLabel{70, 115, 165};
constexpr Colour kGridLabel{100, 100, 175};

constexpr double kContourStep = 40.0; // metres between contour lines

enum class Ground : unsigned char
{
    Sea,
    Land,
    Forest
};

struct Point
{
    double x;
    double y;
};

class Canvas
{
public:
    explicit Canvas(RgbPicture& picture) : m_picture(picture) {}

    bool Contains(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_picture.width && y < m_picture.height;
    }

    void Set(int x, int y, Colour c)
    {
        if (Contains(x, y)) {
            unsigned char* p = m_picture.Pixel(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }

    // A round pen of the given radius dragged along the polyline.
    void Stroke(const std::vector<Point>& line, int radius, Colour c)
    {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
            const int steps = std::max(1, static_cast<int>(std::ceil(2 * std::hypot(dx, dy))));
            for (int s = 0; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                Dot(static_cast<int>(std::lround(line[i].x + t * dx)),
                    static_cast<int>(std::lround(line[i].y + t * dy)), radius, c);
            }
        }
    }

    // Text with its top-left corner at (x, y), each font pixel scale x scale.
    void Text(const std::string& text, int x, int y, int scale, Colour c)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int left = x + static_cast<int>(i) * kGlyphAdvance * scale;
            for (int row = 0; row < kGlyphHeight; ++row) {
                for (int column = 0; column < kGlyphWidth; ++column) {
                    if (!GlyphInk(text[i], column, row)) {
                        continue;
                    }
                    for (int v = 0; v < scale; ++v) {
                        for (int u = 0; u < scale; ++u) {
                            Set(left + column * scale + u, y + row * scale + v, c);
                        }
                    }
                }
            }
        }
    }

private:
    void Dot(int cx, int cy, int radius, Colour c)
    {
        for (int v = -radius; v <= radius; ++v) {
            for (int u = -radius; u <= radius; ++u) {
                if (u * u + v * v <= radius * radius + radius) {
                    Set(cx + u, cy + v, c);
                }
            }
        }
    }

    RgbPicture& m_picture;
};

// The value below which the given share of a field's samples lies, from one
// sample every 16 pixels each way.
double Quantile(const std::vector<double>& field, int width, int height, double share)
{
    std::vector<double> samples;
    for (int y = 0; y < height; y += 16) {
        for (int x = 0; x < width; x += 16) {
            samples.push_back(field[static_cast<std::size_t>(y) * width + x]);
        }
    }
    const auto nth = samples.begin() + static_cast<std::ptrdiff_t>(share * (samples.size() - 1));
    std::nth_element(samples.begin(), nth, samples.end());
    return *nth;
}

class MapPainter
{
public:
    MapPainter(const RealMapOptions& options, RgbPicture& picture)
        : m_options(options), m_width(options.width), m_height(options.height), m_canvas(picture),
          m_random(options.seed * 2654435761u + 97u)
    {
    }

    void Paint()
    {
        ComputeGround();
        PaintGround();
        PaintRivers();
        PaintRoads();
        PaintGraticule();
        PaintLabels();
    }

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * m_width + x; }

    Ground GroundAt(int x, int y) const
    {
        x = std::clamp(x, 0, m_width - 1);
        y = std::clamp(y, 0, m_height - 1);
        return m_ground[Index(x, y)];
    }

    double HeightAt(int x, int y) const
    {
        x = std::clamp(x, 0, m_width - 1);
        y = std::clamp(y, 0, m_height - 1);
        return m_heights[Index(x, y)];
    }

    void ComputeGround()
    {
        const Terrain relief(m_options.seed);
        const Terrain vegetation(m_options.seed ^ 0x5bd1e995u);
        const std::size_t size = static_cast<std::size_t>(m_width) * m_height;
        m_heights.resize(size);
        std::vector<double> cover(size);
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                m_heights[Index(x, y)] = relief.Height(x, y);
                cover[Index(x, y)] = vegetation.Height(x * 1.7, y * 1.7);
            }
        }
        // About two fifths of the map under the sea, a third of the land wooded.
        m_seaLevel = Quantile(m_heights, m_width, m_height, 0.42);
        const double woods = Quantile(cover, m_width, m_height, 0.72);
        m_ground.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            m_ground[i] = m_heights[i] < m_seaLevel ? Ground::Sea
                          : cover[i] > woods        ? Ground::Forest
                                                    : Ground::Land;
        }
    }

    void PaintGround()
    {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const Ground here = GroundAt(x, y);
                const bool border = GroundAt(x + 1, y) != here || GroundAt(x, y + 1) != here;
                Colour colour = here == Ground::Sea      ? kSea
                                : here == Ground::Forest ? kForest
                                                         : kLand;
                if (here != Ground::Sea) {
                    const double below = std::floor(HeightAt(x, y) / kContourStep);
                    if (std::floor(HeightAt(x + 1, y) / kContourStep) != below ||
                        std::floor(HeightAt(x, y + 1) / kContourStep) != below) {
                        colour = kContour;
                    }
                }
                if (border) {
                    const bool coast = here == Ground::Sea || GroundAt(x + 1, y) == Ground::Sea ||
                                       GroundAt(x, y + 1) == Ground::Sea;
                    colour = coast ? kCoast : kForestEdge;
                }
                m_canvas.Set(x, y, colour);
            }
        }
    }

    double Unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random); }

    Point RandomPoint() { return {Unit() * m_width, Unit() * m_height}; }

    // A random point on land, or on the sea when sea is true; falls back to
    // any point when the map has none after a few tries.
    Point RandomPointOn(bool sea)
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const Point p = RandomPoint();
            if ((GroundAt(static_cast<int>(p.x), static_cast<int>(p.y)) == Ground::Sea) == sea) {
                return p;
            }
        }
        return RandomPoint();
    }

    // A wandering line of segments of the given length, stopped at the sea
    // or the map's edge (with a margin so pens reach the edge).
    std::vector<Point> Meander(Point from, int steps, double length, double wander)
    {
        std::normal_distribution<double> turn(0.0, wander);
        double angle = Unit() * 2 * M_PI;
        std::vector<Point> line{from};
        for (int i = 0; i < steps; ++i) {
            angle += turn(m_random);
            const Point next{line.back().x + std::cos(angle) * length,
                             line.back().y + std::sin(angle) * length};
            const int x = static_cast<int>(next.x), y = static_cast<int>(next.y);
            if (x < -20 || y < -20 || x > m_width + 20 || y > m_height + 20) {
                break;
            }
            line.push_back(next);
            if (m_canvas.Contains(x, y) && GroundAt(x, y) == Ground::Sea) {
                break;
            }
        }
        return line;
    }

    double Area() const { return static_cast<double>(m_width) * m_height; }

    void PaintRivers()
    {
        const int rivers = std::max(2, static_cast<int>(Area() / 1500000));
        for (int i = 0; i < rivers; ++i) {
            m_canvas.Stroke(Meander(RandomPointOn(false), 200, 12, 0.3), 1, kRiver);
        }
    }

    void PaintRoads()
    {
        const int roads = std::max(4, static_cast<int>(Area() / 700000));
        for (int i = 0; i < roads; ++i) {
            const bool major = Unit() < 0.35;
            const std::vector<Point> road = Meander(RandomPointOn(false), 150, 20, 0.2);
            m_canvas.Stroke(road, major ? 3 : 2, major ? kMajorCasing : kMinorCasing);
            m_canvas.Stroke(road, major ? 2 : 1, major ? kMajorRoad : kMinorRoad);
        }
    }

    void PaintGraticule()
    {
        const int step = m_options.gridSpacing;
        for (int x = step; x < m_width; x += step) {
            for (int y = 0; y < m_height; ++y) {
                m_canvas.Set(x, y, kGraticule);
            }
        }
        for (int y = step; y < m_height; y += step) {
            for (int x = 0; x < m_width; ++x) {
                m_canvas.Set(x, y, kGraticule);
            }
        }
        // One crossing in three each way carries its coordinates, in minutes
        // of a made-up grid; the others are alike.
        for (int y = step; y < m_height; y += 3 * step) {
            for (int x = step; x < m_width; x += 3 * step) {
                const std::string label =
                    std::to_string(x / step * 5) + "'" + std::to_string(y / step * 5);
                m_canvas.Text(label, x + 3, y + 3, 1, kGridLabel);
            }
        }
    }

    void PaintLabels()
    {
        static const char* const kPlaces[] = {
            "Le Mas Blanc", "Combe Noire", "La Grange",   "Pont-Vieux", "Les Aiguilles",
            "Col du Loup",  "Bois Joli",   "Fontfroide",  "Le Moulin",  "Roc Troue",
            "Les Essarts",  "Prat Long",   "La Chapelle", "Mont Rond",  "Val Clair",
            "Saint-Ours",   "La Bastide",  "Les Granges",
        };
        static const char* const kSeas[] = {"Golfe du Lion", "Anse des Pins", "Mer Blanche"};
        const int places = std::max(4, static_cast<int>(Area() / 400000));
        for (int i = 0; i < places; ++i) {
            const Point p = RandomPointOn(false);
            const char* name =
                kPlaces[static_cast<std::size_t>(Unit() * std::size(kPlaces)) % std::size(kPlaces)];
            m_canvas.Text(name, static_cast<int>(p.x), static_cast<int>(p.y), 2, kPlaceLabel);
        }
        const int seas = std::max(1, static_cast<int>(Area() / 3000000));
        for (int i = 0; i < seas; ++i) {
            const Point p = RandomPointOn(true);
            const char* name =
                kSeas[static_cast<std::size_t>(Unit() * std::size(kSeas)) % std::size(kSeas)];
            m_canvas.Text(name, static_cast<int>(p.x), static_cast<int>(p.y), 3, kSeaLabel);
        }
    }

    const RealMapOptions& m_options;
    int m_width;
    int m_height;
    Canvas m_canvas;
    std::mt19937 m_random;
    std::vector<double> m_heights;
    std::vector<Ground> m_ground;
    double m_seaLevel = 0;
};

} // namespace

RgbPicture GenerateRealMap(const RealMapOptions& options)
{
    RgbPicture picture;
    picture.width = options.width;
    picture.height = options.height;
    picture.rgb.assign(static_cast<std::size_t>(options.width) * options.height * 3, 0);
    MapPainter(options, picture).Paint();
    return picture;
}
