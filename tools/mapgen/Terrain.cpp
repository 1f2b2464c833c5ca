#include "Terrain.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

double Fade(double t)
{
    return t * t * (3 - 2 * t);
}

} // namespace

Terrain::Terrain(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double& v : m_lattice) {
        v = unit(rng);
    }
    for (int i = 0; i < kSize; ++i) {
        m_perm[i] = i;
    }
    std::shuffle(m_perm.begin(), m_perm.end(), rng);
}

double Terrain::Height(double x, double y) const
{
    double sum = 0, amplitude = 420, frequency = 1.0 / 900;
    for (int octave = 0; octave < 6; ++octave) {
        sum += amplitude * Noise(x * frequency + octave * 17.3, y * frequency - octave * 9.1);
        amplitude *= 0.48;
        frequency *= 2.05;
    }
    return sum;
}

double Terrain::Lattice(int i, int j) const
{
    return m_lattice[m_perm[(m_perm[i & (kSize - 1)] + j) & (kSize - 1)]];
}

double Terrain::Noise(double x, double y) const
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int i = static_cast<int>(fx), j = static_cast<int>(fy);
    const double u = Fade(x - fx), v = Fade(y - fy);
    const double a = Lattice(i, j), b = Lattice(i + 1, j);
    const double c = Lattice(i, j + 1), d = Lattice(i + 1, j + 1);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}
