#pragma once

#include <array>
#include <cstdint>

// Smooth value noise on a lattice, summed over octaves: a terrain height in
// metres at any pixel. The same seed always gives the same heights.
class Terrain
{
public:
    explicit Terrain(std::uint32_t seed);

    // Height in metres at pixel (x, y).
    double Height(double x, double y) const;

private:
    static constexpr int kSize = 256;

    double Lattice(int i, int j) const;
    double Noise(double x, double y) const;

    std::array<double, kSize> m_lattice{};
    std::array<int, kSize> m_perm{};
};
