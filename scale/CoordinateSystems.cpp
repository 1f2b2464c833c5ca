#include "scale/CoordinateSystems.h"

#include <cmath>
#include <map>
#include <utility>

#include <proj.h>

namespace {

struct PjDeleter
{
    void operator()(PJ* pj) const { proj_destroy(pj); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

struct ContextDeleter
{
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};

std::string EpsgText(int epsg)
{
    return "EPSG:" + std::to_string(epsg);
}

} // namespace

int UtmEpsg(int zone, bool bNorth)
{
    if (zone < 1 || zone > 60) {
        return 0;
    }
    return (bNorth ? 32600 : 32700) + zone;
}

int UtmZone(int epsg, bool* pNorth)
{
    const bool bNorth = epsg > 32600 && epsg <= 32660;
    const bool bSouth = epsg > 32700 && epsg <= 32760;
    if (!bNorth && !bSouth) {
        return 0;
    }
    if (pNorth != nullptr) {
        *pNorth = bNorth;
    }
    return epsg % 100;
}

QString CoordinateSystemName(int epsg)
{
    switch (epsg) {
    case kEpsgWgs84:
        return QStringLiteral("WGS 84 (longitude, latitude)");
    case kEpsgWebMercator:
        return QStringLiteral("Web Mercator (EPSG:3857)");
    case kEpsgLambert93:
        return QStringLiteral("Lambert-93 (EPSG:2154)");
    default:
        break;
    }
    bool bNorth = true;
    if (const int zone = UtmZone(epsg, &bNorth)) {
        return QStringLiteral("UTM zone %1%2 (EPSG:%3)")
            .arg(zone)
            .arg(bNorth ? QLatin1Char('N') : QLatin1Char('S'))
            .arg(epsg);
    }
    return QStringLiteral("EPSG:%1").arg(epsg);
}

struct CoordinateTransformer::Impl
{
    std::unique_ptr<PJ_CONTEXT, ContextDeleter> context{proj_context_create()};
    std::map<std::pair<int, int>, PjPtr> transforms;

    PJ* TransformBetween(int from, int to)
    {
        auto found = transforms.find({from, to});
        if (found != transforms.end()) {
            return found->second.get();
        }
        PjPtr raw(proj_create_crs_to_crs(context.get(), EpsgText(from).c_str(),
                                         EpsgText(to).c_str(), nullptr));
        PjPtr normalised;
        if (raw) {
            normalised.reset(proj_normalize_for_visualization(context.get(), raw.get()));
        }
        PJ* pj = normalised.get();
        transforms.emplace(std::make_pair(from, to), std::move(normalised));
        return pj;
    }
};

CoordinateTransformer::CoordinateTransformer() : m_pImpl(std::make_unique<Impl>())
{
    // Messages go to the caller's error handling, not to standard error.
    proj_log_level(m_pImpl->context.get(), PJ_LOG_NONE);
}

CoordinateTransformer::~CoordinateTransformer() = default;

bool CoordinateTransformer::Transform(int from, int to, double* pX, double* pY)
{
    if (!std::isfinite(*pX) || !std::isfinite(*pY)) {
        return false;
    }
    if (from == to) {
        return true;
    }
    PJ* pj = m_pImpl->TransformBetween(from, to);
    if (pj == nullptr) {
        return false;
    }
    proj_errno_reset(pj);
    const PJ_COORD out = proj_trans(pj, PJ_FWD, proj_coord(*pX, *pY, 0, 0));
    if (proj_errno(pj) != 0 || !std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) {
        return false;
    }
    *pX = out.xy.x;
    *pY = out.xy.y;
    return true;
}

std::string CoordinateTransformer::Wkt(int epsg, bool bEsri)
{
    PjPtr crs(proj_create(m_pImpl->context.get(), EpsgText(epsg).c_str()));
    if (!crs) {
        return {};
    }
    const char* const options[] = {"MULTILINE=NO", nullptr};
    const char* wkt = proj_as_wkt(m_pImpl->context.get(), crs.get(),
                                  bEsri ? PJ_WKT1_ESRI : PJ_WKT1_GDAL, options);
    return wkt != nullptr ? std::string(wkt) : std::string();
}

double CoordinateTransformer::GroundDistance(int epsg, double x1, double y1, double x2, double y2)
{
    if (!Transform(epsg, kEpsgWgs84, &x1, &y1) || !Transform(epsg, kEpsgWgs84, &x2, &y2)) {
        return -1;
    }
    PjPtr wgs84(proj_create(m_pImpl->context.get(), EpsgText(kEpsgWgs84).c_str()));
    if (!wgs84) {
        return -1;
    }
    const double distance =
        proj_lp_dist(wgs84.get(), proj_coord(proj_torad(x1), proj_torad(y1), 0, 0),
                     proj_coord(proj_torad(x2), proj_torad(y2), 0, 0));
    return std::isfinite(distance) ? distance : -1;
}
