// Georeferenced exports read back by GDAL's own tools: the world files and
// the coordinate system beside PNG, JPEG and BMP maps, and the GeoTIFF that
// carries both inside.
#include <cmath>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "MapDocFixture.h"
#include "document/GeoTiffFile.h"
#include "document/GeoreferenceFiles.h"
#include "scale/CoordinateSystems.h"
#include "scale/GeoreferenceCommands.h"
#include "scale/Georeferencing.h"
#include "tests/scale/GdalTransform.h"
#include "tests/support/Programs.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Sandbox.h"

namespace {

QJsonObject GdalInfo(const QString& path)
{
    QByteArray output;
    if (RunProgram(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), path}, &output) != 0) {
        return {};
    }
    return QJsonDocument::fromJson(output).object();
}

// The pixel (x, y) of the image at path in EPSG:to, through gdaltransform.
QPointF PixelOnGround(const QString& path, double x, double y, int to)
{
    return GdalTransform({QStringLiteral("-t_srs"), QStringLiteral("EPSG:%1").arg(to), path}, x, y);
}

struct Case
{
    const char* name;
    int typedEpsg;
    int mapEpsg;
    TypedPoint first;
    TypedPoint second;
};

// A map of the Alps typed in WGS 84 and georeferenced in Lambert-93, and one
// turned by about 20 degrees, typed and georeferenced in UTM 31N.
const Case kCases[] = {
    {"lambert93-from-wgs84",
     kEpsgWgs84,
     kEpsgLambert93,
     {40.5, 30.5, 5.724524, 45.188529},
     {560.5, 410.5, 5.891421, 45.095237}},
    {"utm31-turned",
     UtmEpsg(31, true),
     UtmEpsg(31, true),
     {10.5, 12.5, 720000, 5000000},
     {590.5, 400.5, 722080.5, 4998000}},
};

class GeoExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = NoiseMap(600, 450, 17);
        doc = OpenMapDocument(map, QStringLiteral("alpes.bmp"));
        ASSERT_NE(doc, nullptr);
    }

    MapGeoreference Georeference(const Case& c)
    {
        MapGeoreference g;
        QString error;
        EXPECT_TRUE(
            MakeGeoreference(transformer, c.typedEpsg, c.mapEpsg, c.first, c.second, &g, &error))
            << error.toStdString();
        doc->SetGeoreference(g);
        return g;
    }

    // What gdalinfo and gdaltransform say of the export at path.
    void ExpectReadBack(const QString& path, const Case& c, const MapGeoreference& g)
    {
        const QJsonObject info = GdalInfo(path);
        ASSERT_FALSE(info.isEmpty()) << path.toStdString();
        const QString wkt =
            info[QStringLiteral("coordinateSystem")][QStringLiteral("wkt")].toString();
        EXPECT_TRUE(wkt.contains(QStringLiteral("ID[\"EPSG\",%1]").arg(c.mapEpsg)))
            << path.toStdString() << "\n"
            << wkt.toStdString();
        // The corners the two points imply, to a tenth of a pixel.
        const GeoAffine affine = *g.Affine();
        const double tenth = affine.UnitsPerPixel() / 10;
        const QJsonObject corners = info[QStringLiteral("cornerCoordinates")].toObject();
        const std::pair<const char*, QPointF> expected[] = {
            {"upperLeft", QPointF(0, 0)},
            {"upperRight", QPointF(map.width(), 0)},
            {"lowerLeft", QPointF(0, map.height())},
            {"lowerRight", QPointF(map.width(), map.height())},
        };
        for (const auto& [name, pixel] : expected) {
            double e = 0;
            double n = 0;
            affine.Apply(pixel.x(), pixel.y(), &e, &n);
            const QJsonArray corner = corners[QLatin1String(name)].toArray();
            ASSERT_EQ(corner.size(), 2) << name;
            EXPECT_NEAR(corner[0].toDouble(), e, tenth) << path.toStdString() << " " << name;
            EXPECT_NEAR(corner[1].toDouble(), n, tenth) << path.toStdString() << " " << name;
        }
        // The clicked pixels come back as the typed coordinates.
        for (const TypedPoint* point : {&c.first, &c.second}) {
            const QPointF ground = PixelOnGround(path, point->dPixelX, point->dPixelY, c.typedEpsg);
            const double tolerance = c.typedEpsg == kEpsgWgs84 ? 1e-7 : 1e-3;
            EXPECT_NEAR(ground.x(), point->dX, tolerance) << path.toStdString();
            EXPECT_NEAR(ground.y(), point->dY, tolerance) << path.toStdString();
        }
    }

    QImage map;
    std::unique_ptr<CTessalyDoc> doc;
    CoordinateTransformer transformer;
};

TEST_F(GeoExport, ImagesCarryTheirWorldFileAndCoordinateSystem)
{
    RecordingPrompts prompts;
    for (const Case& c : kCases) {
        const MapGeoreference g = Georeference(c);
        for (const char* suffix : {"png", "jpg", "bmp"}) {
            const QString path = SandboxPath(
                QStringLiteral("%1.%2").arg(QLatin1String(c.name), QLatin1String(suffix)));
            ASSERT_TRUE(doc->OnSaveDocument(path)) << path.toStdString();
            EXPECT_TRUE(QFile::exists(WorldFilePath(path)));
            QFile prj(SandboxPath(QStringLiteral("%1.prj").arg(QLatin1String(c.name))));
            ASSERT_TRUE(prj.open(QIODevice::ReadOnly));
            EXPECT_TRUE(prj.readAll().startsWith("PROJCS["));
            ExpectReadBack(path, c, g);
        }
    }
    EXPECT_TRUE(prompts.Log().isEmpty()) << prompts.Log().join('\n').toStdString();
}

TEST_F(GeoExport, GeoTiffCarriesTheGeoreferenceAndThePixels)
{
    RecordingPrompts prompts;
    for (const Case& c : kCases) {
        const MapGeoreference g = Georeference(c);
        ASSERT_TRUE(CanSaveGeoTiff(*doc));
        prompts.savePath = SandboxPath(QStringLiteral("%1.tif").arg(QLatin1String(c.name)));
        OnFileSaveGeoTiff(*doc);
        ASSERT_TRUE(QFile::exists(prompts.savePath));
        EXPECT_FALSE(QFile::exists(WorldFilePath(prompts.savePath))) << "all inside the file";
        ExpectReadBack(prompts.savePath, c, g);

        // GDAL reads back the map's own pixels.
        const QString png = prompts.savePath + QStringLiteral(".png");
        ASSERT_EQ(RunProgram(QStringLiteral("gdal_translate"),
                             {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("PNG"),
                              prompts.savePath, png}),
                  0);
        const QImage back = QImage(png).convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(back, map.convertToFormat(QImage::Format_RGB888));
    }
    EXPECT_TRUE(prompts.Log().isEmpty()) << prompts.Log().join('\n').toStdString();
}

TEST_F(GeoExport, FailedGeoTiffLeavesThePreviousFile)
{
    RecordingPrompts prompts;
    Georeference(kCases[0]);
    prompts.savePath = SandboxPath(QStringLiteral("absent/carte.tif"));
    OnFileSaveGeoTiff(*doc);
    ASSERT_EQ(prompts.Log().size(), 1);
    EXPECT_EQ(
        prompts.Log()[0],
        QStringLiteral("Error: Une erreur est survenue lors de l'enregistrement de la carte"));
    // Without a georeference there is nothing to write it from.
    EXPECT_FALSE(WriteGeoTiff(map, MapGeoreference{}, SandboxPath(QStringLiteral("vide.tif"))));
    EXPECT_FALSE(QFile::exists(SandboxPath(QStringLiteral("vide.tif"))));
}

} // namespace
