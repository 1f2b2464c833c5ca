#include "scale/Calibration.h"

#include <cmath>
#include <cstdint>

#include "scale/ScaleText.h"

double EnteredLengthInches(double entered, int unitIndex)
{
    return entered * DistanceUnitFactor(unitIndex) / 0.0254;
}

double TracedLengthInches(double tracedPixels, double dpi, double ratio)
{
    return tracedPixels / dpi / ratio;
}

bool DiffersByLessThanOnePercent(double measuredInches, double enteredInches)
{
    return std::fabs(measuredInches - enteredInches) / measuredInches * 100.0 < 1.0;
}

double CalibratedResolution(double tracedPixels, double enteredInches, double ratio)
{
    return tracedPixels / enteredInches / ratio;
}

bool CalibratedScale(double tracedPixels, double enteredInches, double dpi, int* pNum, int* pDen)
{
    const double r = tracedPixels / enteredInches / dpi;
    if (!(r > 0.0) || !std::isfinite(r)) {
        return false;
    }
    const double q = r < 1.0 ? 1.0 / r : r;
    const double hundredfold = q * 100.0;
    if (hundredfold >= 4294967296.0) {
        return false; // beyond 1:42949672, no 32-bit scale can hold it
    }
    auto n = static_cast<std::uint32_t>(hundredfold);
    if (n == 0) {
        return false;
    }
    const int k = static_cast<int>(std::ceil(std::log10(static_cast<double>(n)))) - 4;
    if (k > 0) {
        std::uint32_t power = 1;
        for (int i = 0; i < k; ++i) {
            power *= 10;
        }
        n = power * (n / power);
    }
    if (n > static_cast<std::uint32_t>(INT32_MAX)) {
        return false;
    }
    if (r < 1.0) {
        *pNum = 100;
        *pDen = static_cast<int>(n);
    } else {
        *pNum = static_cast<int>(n);
        *pDen = 100;
    }
    return true;
}
