#include "document/Georeference.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

void GeoAffine::Apply(double x, double y, double* pEasting, double* pNorthing) const
{
    *pEasting = a * x + b * y + c;
    *pNorthing = d * x + e * y + f;
}

double GeoAffine::UnitsPerPixel() const
{
    return std::hypot(a, d);
}

double GeoAffine::RotationDegrees() const
{
    return std::atan2(d, a) * 180.0 / std::numbers::pi;
}

std::optional<GeoAffine> AffineFromTies(const GeoTie& first, const GeoTie& second)
{
    // With pixels as z = x - iy (y turned up) and ground points as
    // w = easting + i northing, a similarity is w = alpha z + beta.
    const std::complex<double> z1(first.dPixelX, -first.dPixelY);
    const std::complex<double> z2(second.dPixelX, -second.dPixelY);
    const std::complex<double> w1(first.dEasting, first.dNorthing);
    const std::complex<double> w2(second.dEasting, second.dNorthing);
    if (std::abs(z2 - z1) == 0 || std::abs(w2 - w1) == 0) {
        return std::nullopt;
    }
    const std::complex<double> alpha = (w2 - w1) / (z2 - z1);
    const std::complex<double> beta = w1 - alpha * z1;
    GeoAffine affine;
    affine.a = alpha.real();
    affine.b = alpha.imag();
    affine.c = beta.real();
    affine.d = alpha.imag();
    affine.e = -alpha.real();
    affine.f = beta.imag();
    for (const double v : {affine.a, affine.b, affine.c, affine.f}) {
        if (!std::isfinite(v)) {
            return std::nullopt;
        }
    }
    return affine;
}

std::optional<GeoAffine> MapGeoreference::Affine() const
{
    if (!IsSet()) {
        return std::nullopt;
    }
    return AffineFromTies(first, second);
}

MapGeoreference MapGeoreference::Shifted(double left, double top) const
{
    MapGeoreference shifted = *this;
    for (GeoTie* tie : {&shifted.first, &shifted.second}) {
        tie->dPixelX -= left;
        tie->dPixelY -= top;
    }
    return shifted;
}

std::string WorldFileText(const GeoAffine& affine)
{
    double x0 = 0;
    double y0 = 0;
    affine.Apply(0.5, 0.5, &x0, &y0);
    std::string text;
    char line[64];
    for (const double v : {affine.a, affine.d, affine.b, affine.e, x0, y0}) {
        std::snprintf(line, sizeof line, "%.17g\n", v);
        text += line;
    }
    return text;
}
