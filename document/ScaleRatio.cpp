#include "document/ScaleRatio.h"

#include <cstdint>

ScaleRatio ReduceRatio(int numerator, int denominator)
{
    auto n = static_cast<std::uint32_t>(numerator);
    auto d = static_cast<std::uint32_t>(denominator);
    if (n == 0 || d == 0) {
        return {numerator, denominator};
    }
    while (n > 1 && d > 1 && n % 2 == 0 && d % 2 == 0) {
        n /= 2;
        d /= 2;
    }
    std::uint32_t i = 3;
    while (n > 1 && d > 1) {
        if (n < i || d < i) {
            break;
        }
        if (n % i == 0 && d % i == 0) {
            n /= i;
            d /= i;
        } else {
            i += 2;
        }
    }
    return {static_cast<int>(n), static_cast<int>(d)};
}
