#include "scale/Georeferencing.h"

#include <cmath>

#include "scale/Calibration.h"
#include "scale/CoordinateSystems.h"
#include "scale/DecimalText.h"

namespace {

bool InRange(int epsg, const TypedPoint& point)
{
    if (!std::isfinite(point.dX) || !std::isfinite(point.dY)) {
        return false;
    }
    return epsg != kEpsgWgs84 || (std::fabs(point.dX) <= 180.0 && std::fabs(point.dY) <= 90.0);
}

} // namespace

bool MakeGeoreference(CoordinateTransformer& transformer, int typedEpsg, int mapEpsg,
                      const TypedPoint& first, const TypedPoint& second,
                      MapGeoreference* pGeoreference, QString* pError)
{
    if (!InRange(typedEpsg, first) || !InRange(typedEpsg, second)) {
        *pError = QStringLiteral("Les longitudes vont de -180 à 180 degrés et les latitudes de "
                                 "-90 à 90 degrés.");
        return false;
    }
    MapGeoreference g;
    g.nEpsg = mapEpsg;
    GeoTie* ties[] = {&g.first, &g.second};
    const TypedPoint* points[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        double x = points[i]->dX;
        double y = points[i]->dY;
        if (!transformer.Transform(typedEpsg, mapEpsg, &x, &y)) {
            *pError = QStringLiteral("Le point %1 ne peut pas être placé dans le système %2.")
                          .arg(i + 1)
                          .arg(CoordinateSystemName(mapEpsg));
            return false;
        }
        *ties[i] = GeoTie{points[i]->dPixelX, points[i]->dPixelY, x, y};
    }
    if (g.first.dPixelX == g.second.dPixelX && g.first.dPixelY == g.second.dPixelY) {
        *pError = QStringLiteral("Les deux points doivent être à des endroits différents de la "
                                 "carte.");
        return false;
    }
    if (!g.Affine()) {
        *pError = QStringLiteral("Les deux points doivent avoir des coordonnées différentes.");
        return false;
    }
    g.strWkt = transformer.Wkt(mapEpsg, false);
    g.strEsriWkt = transformer.Wkt(mapEpsg, true);
    if (g.strWkt.empty()) {
        *pError = QStringLiteral("Le système %1 est inconnu.").arg(CoordinateSystemName(mapEpsg));
        return false;
    }
    *pGeoreference = g;
    return true;
}

bool ScaleFromGeoreference(CoordinateTransformer& transformer, const MapGeoreference& georeference,
                           double dpi, int* pNum, int* pDen)
{
    if (!georeference.Affine() || !(dpi > 0)) {
        return false;
    }
    const GeoTie& a = georeference.first;
    const GeoTie& b = georeference.second;
    const double metres = transformer.GroundDistance(georeference.nEpsg, a.dEasting, a.dNorthing,
                                                     b.dEasting, b.dNorthing);
    if (!(metres > 0)) {
        return false;
    }
    const double pixels = std::hypot(b.dPixelX - a.dPixelX, b.dPixelY - a.dPixelY);
    return CalibratedScale(pixels, metres / 0.0254, dpi, pNum, pDen);
}

QString GeoreferenceDescription(const MapGeoreference& georeference)
{
    const std::optional<GeoAffine> affine = georeference.Affine();
    if (!affine) {
        return {};
    }
    return QStringLiteral("Géoréférencée en %1 : %2 m par pixel, rotation %3°")
        .arg(CoordinateSystemName(georeference.nEpsg),
             FormatDecimal("%.4g", affine->UnitsPerPixel()),
             FormatDecimal("%.2f", affine->RotationDegrees()));
}
