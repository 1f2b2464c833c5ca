#include "raster/ParallelParts.h"

#include <algorithm>
#include <cstdint>

int PassThreadCount()
{
    constexpr unsigned kMaxThreads = 8;
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads));
}

std::vector<Part> SplitIntoParts(int count, int grain, int minimum, int most)
{
    const int grains = (count + grain - 1) / grain;
    const int parts = std::clamp(std::min({PassThreadCount(), most, count / std::max(minimum, 1)}),
                                 1, std::max(grains, 1));
    const auto bound = [&](int part) {
        return std::min(count,
                        static_cast<int>(static_cast<std::int64_t>(grains) * part / parts) * grain);
    };
    std::vector<Part> split;
    for (int part = 0; part < parts; ++part) {
        split.push_back({bound(part), bound(part + 1)});
    }
    return split;
}
