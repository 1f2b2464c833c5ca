#include <cmath>
#include <sstream>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "document/GeoreferenceFiles.h"
#include "document/GeoreferenceSettings.h"

namespace {

// Two ties of a map whose pixels are `size` ground units, turned by `degrees`
// counter-clockwise, its top-left corner at (x0, y0).
struct Similarity
{
    double size;
    double degrees;
    double x0;
    double y0;

    void Ground(double px, double py, double* pE, double* pN) const
    {
        const double r = degrees * M_PI / 180.0;
        // x runs east turned by r, y runs south turned by r.
        *pE = x0 + size * (px * std::cos(r) + py * std::sin(r));
        *pN = y0 + size * (px * std::sin(r) - py * std::cos(r));
    }
    GeoTie Tie(double px, double py) const
    {
        GeoTie tie{px, py, 0, 0};
        Ground(px, py, &tie.dEasting, &tie.dNorthing);
        return tie;
    }
};

TEST(Georeference, TwoTiesGiveThePositionScaleAndRotation)
{
    const Similarity cases[] = {
        {2.5, 0, 652000, 6862000},     // north up, Lambert-93 metres
        {0.5, 90, 0, 0},               // a quarter turn
        {10, -30, 500000, 4500000},    // turned clockwise
        {1.19, 179, -20037508, 100.5}, // almost upside down
    };
    for (const Similarity& s : cases) {
        const std::optional<GeoAffine> affine = AffineFromTies(s.Tie(10.5, 20.5), s.Tie(812, 95));
        ASSERT_TRUE(affine) << s.degrees;
        EXPECT_NEAR(affine->UnitsPerPixel(), s.size, 1e-9 * s.size);
        EXPECT_NEAR(affine->RotationDegrees(), s.degrees, 1e-9);
        // Any pixel, not only the two ties, lands where the similarity puts it.
        for (const auto& [px, py] : std::vector<std::pair<double, double>>{
                 {0, 0}, {1000, 0}, {0, 700}, {333.25, 612.75}}) {
            double e = 0, n = 0, expectedE = 0, expectedN = 0;
            affine->Apply(px, py, &e, &n);
            s.Ground(px, py, &expectedE, &expectedN);
            EXPECT_NEAR(e, expectedE, 1e-6) << s.degrees << " at " << px << "," << py;
            EXPECT_NEAR(n, expectedN, 1e-6) << s.degrees << " at " << px << "," << py;
        }
    }
}

TEST(Georeference, CoincidingOrNonFinitePointsMakeNoTransform)
{
    const GeoTie a{10, 10, 1000, 2000};
    EXPECT_FALSE(AffineFromTies(a, GeoTie{10, 10, 5000, 6000})) << "same pixel";
    EXPECT_FALSE(AffineFromTies(a, GeoTie{50, 90, 1000, 2000})) << "same ground point";
    EXPECT_FALSE(AffineFromTies(a, GeoTie{50, 90, NAN, 2000}));
    EXPECT_FALSE(AffineFromTies(a, GeoTie{50, 90, INFINITY, 2000}));
    EXPECT_FALSE(MapGeoreference{}.Affine()) << "unset";
}

TEST(Georeference, WorldFileHoldsThePixelCentreOfTheTopLeftPixel)
{
    const Similarity north{2.5, 0, 652000, 6862000};
    const std::optional<GeoAffine> affine =
        AffineFromTies(north.Tie(0.5, 0.5), north.Tie(400.5, 300.5));
    ASSERT_TRUE(affine);
    std::istringstream lines(WorldFileText(*affine));
    std::vector<double> values;
    for (double v = 0; lines >> v;) {
        values.push_back(v);
    }
    ASSERT_EQ(values.size(), 6u);
    const double expected[] = {2.5, 0, 0, -2.5, 652000 + 1.25, 6862000 - 1.25};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(values[i], expected[i], 1e-7) << "line " << i + 1;
    }
}

TEST(Georeference, CropKeepsEveryPixelOnItsGround)
{
    const Similarity turned{3, 25, 100000, 200000};
    MapGeoreference g;
    g.nEpsg = 2154;
    g.first = turned.Tie(100, 200);
    g.second = turned.Tie(900, 50);
    const MapGeoreference cropped = g.Shifted(40, 70);
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    g.Affine()->Apply(140, 270, &e0, &n0);
    cropped.Affine()->Apply(100, 200, &e1, &n1);
    EXPECT_NEAR(e0, e1, 1e-6);
    EXPECT_NEAR(n0, n1, 1e-6);
}

TEST(Georeference, WorldFileNamesFollowTheImageSuffix)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/cartes/massif.png", "/cartes/massif.pgw"},
        {"/cartes/massif.jpg", "/cartes/massif.jgw"},
        {"/cartes/massif.jpeg", "/cartes/massif.jgw"},
        {"/cartes/massif.bmp", "/cartes/massif.bpw"},
        {"/cartes/massif.PNG", "/cartes/massif.PGW"},
        {"/cartes/massif", "/cartes/massif.wld"},
        {"/cartes/v1.2/massif.x", "/cartes/v1.2/massif.wld"},
    };
    for (const auto& [image, world] : cases) {
        EXPECT_EQ(WorldFilePath(QString::fromLatin1(image)), QString::fromLatin1(world)) << image;
    }
}

TEST(Georeference, KeptWithTheSettingsOfEachMapFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("carte.bmp"));
    const QString other = dir.filePath(QStringLiteral("autre.bmp"));
    MapGeoreference g;
    g.nEpsg = 2154;
    g.first = GeoTie{10.5, 20.5, 652000.125, 6862000.5};
    g.second = GeoTie{800.5, 640.5, 654000.25, 6860400.75};
    g.strWkt = "PROJCS[\"RGF93 v1 / Lambert-93\"]";
    g.strEsriWkt = "PROJCS[\"RGF_1993_Lambert_93\"]";
    StoreGeoreference(path, g);
    EXPECT_EQ(LoadGeoreference(path), g);
    EXPECT_FALSE(LoadGeoreference(other).IsSet());
    // Stored points that make no transform are not a georeference.
    MapGeoreference broken = g;
    broken.second = broken.first;
    StoreGeoreference(other, broken);
    EXPECT_FALSE(LoadGeoreference(other).IsSet());
    StoreGeoreference(path, MapGeoreference{});
    EXPECT_FALSE(LoadGeoreference(path).IsSet());
}

} // namespace
