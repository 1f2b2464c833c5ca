#include "SearchFixtures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>

#include "raster/RowIndex.h"

namespace {

int Uniform(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

Bgr RandomColour(std::mt19937& random)
{
    return {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
            static_cast<unsigned char>(random())};
}

// Rows [top, top + height) each of one random colour, or all of colour when
// given.
void PlainRows(Picture& p, int top, int height, std::mt19937& random, const Bgr* colour = nullptr)
{
    for (int y = top; y < top + height && y < p.height; ++y) {
        const Bgr fill = colour != nullptr ? *colour : RandomColour(random);
        for (int x = 0; x < p.width; ++x) {
            p.At(x, y) = fill;
        }
    }
}

// The 8 bytes a key reads from the first of three pixels.
std::uint64_t KeyOf(const Bgr* pixels)
{
    unsigned char bytes[9];
    for (int i = 0; i < 3; ++i) {
        const Bgr& px = pixels[i];
        bytes[3 * i] = px.b;
        bytes[3 * i + 1] = px.g;
        bytes[3 * i + 2] = px.r;
    }
    std::uint64_t key;
    std::memcpy(&key, bytes, sizeof key);
    return key;
}

// Outside the capture's footprint at (dx, dy), every third pixel of the map
// starts 8 bytes whose pre-filter bit is that of a key the index looks up for
// one of the capture's blocks, but which are not that key; and rows of the
// capture's blocks are copied across the map, so that whole rows match where
// the blocks do not.
void BuildCollisions(Picture& map, const Picture& capture, int dx, int dy, std::mt19937& random)
{
    const RasterPtr raster = ToRaster(capture);
    const block_matching::Image image(raster.get());
    std::set<unsigned> bits;
    std::set<std::uint64_t> keys;
    for (const auto& [x, y] : BlockCentres(capture)) {
        for (const row_index::RowKey& key : row_index::BlockRowKeys(image, x, y)) {
            if (key.column >= 0) {
                keys.insert(key.key);
                bits.insert(row_index::KeyBit(key.key));
            }
        }
    }
    // Pixels whose keys collide, drawn from until every place has some.
    std::vector<std::array<Bgr, 3>> colliding;
    while (colliding.size() < 1000) {
        const std::array<Bgr, 3> pixels{RandomColour(random), RandomColour(random),
                                        RandomColour(random)};
        const std::uint64_t key = KeyOf(pixels.data());
        if (bits.count(row_index::KeyBit(key)) != 0 && keys.count(key) == 0) {
            colliding.push_back(pixels);
        }
    }
    const auto outside = [&](int x, int y) {
        return x + 3 <= dx || x >= dx + capture.width || y < dy || y >= dy + capture.height;
    };
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x + 3 <= map.width; x += 3) {
            if (outside(x, y)) {
                const auto& pixels = colliding[random() % colliding.size()];
                std::copy(pixels.begin(), pixels.end(), &map.At(x, y));
            }
        }
    }
    for (int r = 0; r < map.height; r += 10) {
        for (int copy = 0; copy < 3; ++copy) {
            const int x = Uniform(random, 0, map.width - 100);
            if (!outside(x, r) || !outside(x + 99, r)) {
                continue;
            }
            const int sourceX = Uniform(random, 0, capture.width - 100);
            const int sourceY = Uniform(random, 0, capture.height - 1);
            for (int i = 0; i < 100; ++i) {
                map.At(x + i, r) = capture.At(sourceX + i, sourceY);
            }
        }
    }
}

SearchCase Cut(std::string name, Picture map, int dx, int dy, int w, int h, IndexPath path,
               SearchEnd end)
{
    Picture capture = map.Cut(dx, dy, w, h);
    return {std::move(name), std::move(map), std::move(capture), path, end};
}

} // namespace

Picture FaintNoise(int w, int h, std::mt19937& random)
{
    const Bgr base{static_cast<unsigned char>(Uniform(random, 30, 220)),
                   static_cast<unsigned char>(Uniform(random, 30, 220)),
                   static_cast<unsigned char>(Uniform(random, 30, 220))};
    const int amplitude = Uniform(random, 1, 10);
    Picture p(w, h);
    for (Bgr& px : p.pixels) {
        const int d = Uniform(random, -amplitude, amplitude);
        px = {static_cast<unsigned char>(base.b + d), static_cast<unsigned char>(base.g + d),
              static_cast<unsigned char>(base.r - d)};
    }
    return p;
}

std::vector<std::pair<int, int>> BlockCentres(const Picture& capture)
{
    std::vector<std::pair<int, int>> centres;
    for (int y = capture.height - 51; y >= 50; y -= 100) {
        for (int x = capture.width - 51; x >= 50; x -= 100) {
            centres.emplace_back(x, y);
        }
    }
    return centres;
}

std::vector<SearchCase> PurposeBuiltSearchCases(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const int w = 430;
    const int h = 390;
    std::vector<SearchCase> cases;
    const auto textured = [&] { return TexturedPicture(w, h, random, 24, 6); };

    cases.push_back(Cut("textured, inside", textured(), 97, 83, 230, 220, IndexPath::Decides,
                        SearchEnd::Confirmed));

    // Flush with each side and corner, where the last block's place is one
    // column or row past the scanned range, and across them.
    const Picture edges = textured();
    const struct
    {
        const char* name;
        int dx;
        int dy;
        int w = 230;
        int h = 220;
    } places[] = {
        {"flush top-left", 0, 0},
        {"flush top-right", w - 230, 0},
        {"flush bottom-left", 0, h - 220},
        {"flush bottom-right", w - 230, h - 220},
        {"one column past the right edge", w - 229, 40},
        {"one row past the bottom edge", 30, h - 219},
        {"one past the bottom-right corner", w - 229, h - 219},
        {"across the left edge", -60, 90},
        {"across the right edge", w - 170, 90},
        {"across the top edge", 100, -45},
        {"across the bottom edge", 100, h - 160},
        {"across the top-left corner", -35, -70},
        {"across the top-right corner", w - 180, -20},
        {"across the bottom-left corner", -20, h - 150},
        {"across the bottom-right corner", w - 140, h - 130},
        {"the whole map", 0, 0, w, h},
    };
    for (const auto& place : places) {
        cases.push_back(Cut(std::string("textured, ") + place.name, edges, place.dx, place.dy,
                            place.w, place.h, IndexPath::EitherWay, SearchEnd::Count));
    }

    // Rows of one colour but for their last two pixels, next to the right
    // edge: the keys at the last column a key can start, the block at the
    // last place of the scanned range, the last position read.
    {
        Picture map = textured();
        for (int y = 0; y < h; ++y) {
            const Bgr fill = RandomColour(random);
            for (int x = w - 101; x < w - 3; ++x) {
                map.At(x, y) = fill;
            }
            map.At(w - 3, y) = RandomColour(random);
            map.At(w - 2, y) = RandomColour(random);
        }
        cases.push_back(Cut("keys in the last columns, flush right", map, w - 230, 70, 230, 220,
                            IndexPath::Decides, SearchEnd::Confirmed));
    }

    // Rows of one colour make blocks look up other residues.
    {
        Picture map = textured();
        const Bgr white = kWhite;
        PlainRows(map, 110, 45, random, &white);
        PlainRows(map, 250, 12, random, &white);
        for (int y = 0; y < h; ++y) {
            for (int x = 300; x < 330; ++x) {
                map.At(x, y) = kWhite;
            }
        }
        cases.push_back(Cut("white bands across the capture", map, 90, 60, 330, 230,
                            IndexPath::EitherWay, SearchEnd::Confirmed));
    }
    {
        Picture map = textured();
        PlainRows(map, 120, 60, random);
        cases.push_back(Cut("a band of rows of one colour each", map, 80, 90, 230, 220,
                            IndexPath::Decides, SearchEnd::Confirmed));
    }
    {
        Picture map = textured();
        for (int y = 1; y < h; y += 2) {
            PlainRows(map, y, 1, random);
        }
        cases.push_back(Cut("every other row of one colour", map, 60, 70, 230, 220,
                            IndexPath::Decides, SearchEnd::Confirmed));
    }

    {
        Picture map(w, h);
        PlainRows(map, 0, h, random);
        for (int y = 3; y < h; y += 10) {
            Paste(map, TexturedPicture(w, 1, random, 24, 3), 0, y);
        }
        cases.push_back(Cut("a keyed row every 10", map, 70, 50, 230, 220, IndexPath::Decides,
                            SearchEnd::Confirmed));
    }

    // Too few keyed rows, or keys found everywhere: the dense scan.
    {
        Picture map(w, h);
        PlainRows(map, 0, h, random);
        // Equal at every column: ambiguous.
        cases.push_back(Cut("every row of one colour", map, 70, 50, 230, 220, IndexPath::FallsBack,
                            SearchEnd::AmbiguousStop));
    }
    {
        Picture map(w, h);
        PlainRows(map, 0, h, random);
        for (int y = 0; y < h; y += 50) {
            Paste(map, TexturedPicture(w, 1, random, 24, 3), 0, y);
        }
        cases.push_back(Cut("a keyed row every 50", map, 70, 50, 230, 220, IndexPath::FallsBack,
                            SearchEnd::Confirmed));
    }
    cases.push_back(Cut("two colours, keys everywhere", TexturedPicture(w, h, random, 2, 1), 40,
                        100, 230, 220, IndexPath::FallsBack, SearchEnd::Confirmed));

    {
        Picture map = textured();
        const Picture capture = map.Cut(120, 95, 230, 220);
        BuildCollisions(map, capture, 120, 95, random);
        cases.push_back(Cut("keys built to collide", map, 120, 95, 230, 220, IndexPath::Decides,
                            SearchEnd::Confirmed));
    }

    // Ambiguity: a periodic map, and a motif placed twice.
    {
        const Picture tile = TexturedPicture(37, 41, random, 6, 3);
        Picture map(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                map.At(x, y) = tile.At(x % tile.width, y % tile.height);
            }
        }
        cases.push_back(Cut("periodic motif", map, 66, 52, 230, 220, IndexPath::EitherWay,
                            SearchEnd::AmbiguousStop));
    }
    // A motif placed twice under the capture's first block: the second
    // candidate ends the scan, or the centre's colour, found once more in the
    // next pixel, stops the search.
    for (const bool again : {false, true}) {
        Picture map = textured();
        Picture motif = TexturedPicture(100, 100, random, 24, 4);
        const Bgr unique{1, 2, 3};
        motif.At(50, 50) = unique;
        if (again) {
            motif.At(51, 50) = unique;
        }
        Paste(map, motif, 0, 0);
        Paste(map, motif, again ? w - 170 : w - 101, again ? h - 150 : h - 101);
        cases.push_back(Cut(again ? "a motif twice, its centre's colour once more"
                                  : "a motif twice, the second at the end",
                            map, -129, -119, 230, 220, IndexPath::Decides,
                            again ? SearchEnd::AmbiguousStop : SearchEnd::AmbiguousAtEnd));
    }

    // Flat regions and uniform blocks.
    {
        Picture map(w, h, {40, 180, 90});
        Paste(map, TexturedPicture(150, 120, random, 5, 3), 140, 150);
        cases.push_back(Cut("a feature on a flat map", map, 60, 80, 230, 220, IndexPath::EitherWay,
                            SearchEnd::Count));
    }
    {
        Picture map = textured();
        Paste(map, FaintNoise(150, 150, random), 210, 190);
        cases.push_back(Cut("faint noise over uniform blocks", map, 90, 80, 230, 220,
                            IndexPath::EitherWay, SearchEnd::Count));
    }

    cases.push_back({"a capture from elsewhere", textured(),
                     TexturedPicture(230, 220, random, 24, 6), IndexPath::Decides,
                     SearchEnd::NoCandidate});
    return cases;
}
