// Georeferencing from two points: the coordinates through PROJ checked
// against GDAL's own transformation tool, the scale that follows, and the
// dialog and its command driven as a user would.
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "MapDocFixture.h"
#include "scale/CoordinateSystems.h"
#include "scale/GeoreferenceCommands.h"
#include "scale/GeoreferenceDlg.h"
#include "scale/Georeferencing.h"
#include "tests/scale/GdalTransform.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/WhenModal.h"

namespace {

// Two places in Paris, typed as longitude and latitude.
const TypedPoint kNotreDame{120.5, 80.5, 2.349902, 48.852968};
const TypedPoint kEtoile{380.5, 260.5, 2.295028, 48.873792};

TEST(Georeferencing, PointsTypedInWgs84AgreeWithProjsOwnTransformation)
{
    CoordinateTransformer transformer;
    for (const int epsg : {int{kEpsgLambert93}, int{kEpsgWebMercator}, UtmEpsg(31, true)}) {
        MapGeoreference g;
        QString error;
        ASSERT_TRUE(
            MakeGeoreference(transformer, kEpsgWgs84, epsg, kNotreDame, kEtoile, &g, &error))
            << error.toStdString();
        EXPECT_EQ(g.nEpsg, epsg);
        const GeoTie* ties[] = {&g.first, &g.second};
        const TypedPoint* typed[] = {&kNotreDame, &kEtoile};
        for (int i = 0; i < 2; ++i) {
            const QPointF expected =
                GdalTransform({QStringLiteral("-s_srs"), QStringLiteral("EPSG:%1").arg(kEpsgWgs84),
                               QStringLiteral("-t_srs"), QStringLiteral("EPSG:%1").arg(epsg)},
                              typed[i]->dX, typed[i]->dY);
            EXPECT_NEAR(ties[i]->dEasting, expected.x(), 0.001) << epsg;
            EXPECT_NEAR(ties[i]->dNorthing, expected.y(), 0.001) << epsg;
            EXPECT_EQ(ties[i]->dPixelX, typed[i]->dPixelX);
            EXPECT_EQ(ties[i]->dPixelY, typed[i]->dPixelY);
        }
        EXPECT_NE(g.strWkt.find("AUTHORITY[\"EPSG\",\"" + std::to_string(epsg) + "\"]"),
                  std::string::npos)
            << g.strWkt;
        EXPECT_FALSE(g.strEsriWkt.empty());
    }
    EXPECT_NE(transformer.Wkt(kEpsgLambert93, false).find("Lambert-93"), std::string::npos);
}

TEST(Georeferencing, PointsTypedInTheMapsSystemAreKeptAsTyped)
{
    CoordinateTransformer transformer;
    const TypedPoint a{10, 20, 652000, 6862000};
    const TypedPoint b{810, 620, 654000, 6860500};
    MapGeoreference g;
    QString error;
    ASSERT_TRUE(MakeGeoreference(transformer, kEpsgLambert93, kEpsgLambert93, a, b, &g, &error));
    EXPECT_EQ(g.first, (GeoTie{10, 20, 652000, 6862000}));
    EXPECT_EQ(g.second, (GeoTie{810, 620, 654000, 6860500}));
}

TEST(Georeferencing, RefusesPointsThatMakeNoGeoreference)
{
    CoordinateTransformer transformer;
    struct Case
    {
        int typed;
        TypedPoint a;
        TypedPoint b;
        const char* reason;
    };
    const Case cases[] = {
        {kEpsgWgs84, {0, 0, 2.3, 95}, {100, 100, 2.4, 48}, "latitude beyond 90"},
        {kEpsgWgs84, {0, 0, 190, 45}, {100, 100, 2.4, 48}, "longitude beyond 180"},
        {kEpsgWgs84, {50, 50, 2.3, 48}, {50, 50, 2.4, 48.1}, "the same pixel"},
        {kEpsgLambert93, {0, 0, 652000, 6862000}, {80, 9, 652000, 6862000}, "the same ground"},
        {kEpsgLambert93, {0, 0, NAN, 6862000}, {80, 9, 652000, 6862000}, "not a number"},
    };
    for (const Case& c : cases) {
        MapGeoreference g;
        QString error;
        EXPECT_FALSE(MakeGeoreference(transformer, c.typed, kEpsgLambert93, c.a, c.b, &g, &error))
            << c.reason;
        EXPECT_FALSE(error.isEmpty()) << c.reason;
        EXPECT_FALSE(g.IsSet()) << c.reason;
    }
}

TEST(Georeferencing, ScaleFollowsFromTheTrueGroundDistance)
{
    CoordinateTransformer transformer;
    // At 60 degrees north Web Mercator about doubles distances: two points
    // 1000 pixels apart on that parallel, as far apart on the ground as 1000
    // pixels of a 96-DPI map at 1:25000 (6614.58 m).
    const double a = 6378137.0;
    const double e2 = 0.00669437999014;
    const double phi = M_PI / 3;
    const double northing = a * std::log(std::tan(M_PI / 4 + phi / 2));
    const double metres = 1000 * 0.0254 / 96 * 25000;
    const double parallelRadius =
        a * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const double mercator = metres / parallelRadius * a;
    EXPECT_NEAR(
        transformer.GroundDistance(kEpsgWebMercator, 1e6, northing, 1e6 + mercator, northing),
        metres, 0.01);
    MapGeoreference g;
    g.nEpsg = kEpsgWebMercator;
    g.first = GeoTie{0, 0, 1e6, northing};
    g.second = GeoTie{1000, 0, 1e6 + mercator, northing};
    int num = 0;
    int den = 0;
    ASSERT_TRUE(ScaleFromGeoreference(transformer, g, 96, &num, &den));
    EXPECT_NEAR(static_cast<double>(den) / num, 25000.0, 10.0);

    // Lambert-93 keeps distances within a thousandth, though not exactly.
    const double lambert =
        transformer.GroundDistance(kEpsgLambert93, 652000, 6862000, 658000, 6870000);
    EXPECT_NEAR(lambert / 10000.0, 1.0, 1e-3);
    EXPECT_NE(lambert, 10000.0);
}

class GeoreferenceCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc = OpenMapDocument(NoiseMap(400, 300, 5), QStringLiteral("paris.bmp"));
        ASSERT_NE(doc, nullptr);
        doc->SetScale(1, 25000);
        // Each test starts from a map that was never georeferenced.
        doc->SetGeoreference(MapGeoreference{});
        ASSERT_TRUE(CanGeoreference(*doc));
        EXPECT_FALSE(CanSaveGeoTiff(*doc));
    }

    // Clicks both points on the map and types their longitude and latitude.
    static void FillIn(GeoreferenceDlg* dlg)
    {
        const TypedPoint* points[] = {&kNotreDame, &kEtoile};
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(
                dlg->Picker(), Qt::LeftButton, {},
                QPoint(static_cast<int>(points[i]->dPixelX), static_cast<int>(points[i]->dPixelY)));
            // A French decimal comma is understood.
            dlg->CoordinateEdit(i, 0)->setText(QString::number(points[i]->dX, 'f', 6));
            dlg->CoordinateEdit(i, 1)->setText(
                QString::number(points[i]->dY, 'f', 6).replace(QLatin1Char('.'), QLatin1Char(',')));
        }
    }

    std::unique_ptr<CTessalyDoc> doc;
    RecordingPrompts prompts;
};

TEST_F(GeoreferenceCommand, ClickedPointsAndTypedCoordinatesGeoreferenceTheMap)
{
    WhenModal<GeoreferenceDlg>([](GeoreferenceDlg* dlg) {
        EXPECT_EQ(SelectedEpsg(dlg->TypedSystemCombo(), dlg->TypedZoneSpin()), kEpsgWgs84);
        EXPECT_EQ(SelectedEpsg(dlg->MapSystemCombo(), dlg->MapZoneSpin()), kEpsgLambert93);
        FillIn(dlg);
        dlg->accept();
    });
    OnMapGeoreference(*doc, nullptr);
    EXPECT_TRUE(prompts.Log().isEmpty()) << prompts.Log().join('\n').toStdString();

    CoordinateTransformer transformer;
    MapGeoreference expected;
    QString error;
    ASSERT_TRUE(MakeGeoreference(transformer, kEpsgWgs84, kEpsgLambert93, kNotreDame, kEtoile,
                                 &expected, &error));
    EXPECT_EQ(doc->GetGeoreference(), expected);
    EXPECT_TRUE(CanSaveGeoTiff(*doc));
    EXPECT_EQ(doc->GetScale(), (ScaleRatio{1, 25000})) << "the scale stays unless asked";
    EXPECT_TRUE(GeoreferenceDescription(doc->GetGeoreference())
                    .startsWith(QStringLiteral("Géoréférencée en Lambert-93 (EPSG:2154)")));

    // Opened again, the dialog shows the georeference in the map's system;
    // with the scale asked for, OK sets the scale the points imply.
    WhenModal<GeoreferenceDlg>([](GeoreferenceDlg* dlg) {
        EXPECT_EQ(SelectedEpsg(dlg->TypedSystemCombo(), dlg->TypedZoneSpin()), kEpsgLambert93);
        EXPECT_EQ(dlg->PixelEdit(1, 0)->value(), kEtoile.dPixelX);
        dlg->ScaleCheck()->setChecked(true);
        dlg->accept();
    });
    OnMapGeoreference(*doc, nullptr);
    int num = 0;
    int den = 0;
    ASSERT_TRUE(ScaleFromGeoreference(transformer, expected, 96, &num, &den));
    const ScaleRatio scale = doc->GetScale();
    EXPECT_DOUBLE_EQ(static_cast<double>(scale.denominator) / scale.numerator,
                     static_cast<double>(den) / num);
    EXPECT_NE(scale, (ScaleRatio{1, 25000}));
    EXPECT_NEAR(doc->GetGeoreference().first.dEasting, expected.first.dEasting, 0.001);

    // Reopened, the map's file brings its georeference back.
    const QString path = doc->GetPathName();
    ASSERT_FALSE(path.isEmpty());
    std::unique_ptr<CTessalyDoc> reopened =
        OpenMapDocument(NoiseMap(400, 300, 5), QStringLiteral("paris.bmp"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_NEAR(reopened->GetGeoreference().second.dNorthing, expected.second.dNorthing, 0.001);
}

TEST_F(GeoreferenceCommand, BadCoordinatesKeepTheDialogOpenAndChangeNothing)
{
    GeoreferenceDlg dlg(*doc);
    FillIn(&dlg);
    dlg.CoordinateEdit(1, 1)->setText(QStringLiteral("quarante-huit"));
    dlg.show();
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(prompts.Log().size(), 1);
    EXPECT_EQ(prompts.Log()[0], QStringLiteral("Error: Entrez les deux coordonnées du point 2."));
    dlg.CoordinateEdit(1, 1)->setText(QStringLiteral("91"));
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(prompts.Log().size(), 2);
    EXPECT_FALSE(doc->GetGeoreference().IsSet());
}

} // namespace
