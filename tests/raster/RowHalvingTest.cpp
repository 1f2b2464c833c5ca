#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "raster/RowHalving.h"

namespace {

using HalveForm = void (*)(const unsigned char*, const unsigned char*, unsigned char*, int);

struct Form
{
    const char* name;
    HalveForm halve;
    bool available;
};

std::vector<Form> Forms()
{
    return {{"portable", HalveRowPortable, true},
            {"ssse3", HalveRowSsse3, HalveRowSsse3Available()},
            {"avx2", HalveRowAvx2, HalveRowAvx2Available()},
            {"avx512", HalveRowAvx512, HalveRowAvx512Available()},
            {"chosen", HalveRow, true}};
}

// The rule itself, one byte at a time.
std::vector<unsigned char> Expected(const std::vector<unsigned char>& upper,
                                    const std::vector<unsigned char>& lower, int width)
{
    std::vector<unsigned char> out(3 * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t s = 6 * (i / 3) + i % 3;
        out[i] =
            static_cast<unsigned char>((upper[s] + upper[s + 3] + lower[s] + lower[s + 3]) / 4);
    }
    return out;
}

// Every form against the rule, at widths around the vector steps (tails of
// every length), with bytes of every kind: random, near 0 and 255, and all
// sixteen combinations of low bits that decide the rounding. The output
// byte past the row must stay as it was.
TEST(RowHalving, EveryFormGivesTheTruncatedMeanOfFour)
{
    std::mt19937 random(11);
    const int widths[] = {0,  1,  2,  7,  8,  9,  15, 16, 17, 20, 21,  22,
                          23, 24, 25, 31, 32, 33, 41, 42, 43, 64, 333, 1000};
    const auto fillers = {
        +[](std::mt19937& r, std::size_t) { return static_cast<unsigned char>(r()); },
        +[](std::mt19937& r, std::size_t) { return static_cast<unsigned char>(255 - r() % 4); },
        +[](std::mt19937& r, std::size_t) { return static_cast<unsigned char>(r() % 4); },
        +[](std::mt19937& r, std::size_t i) {
            return static_cast<unsigned char>(4 * (r() % 64) + (i * 7 + r() % 2) % 4);
        }};
    for (const Form& form : Forms()) {
        if (!form.available) {
            std::printf("The %s form is not run by this processor.\n", form.name);
            continue;
        }
        SCOPED_TRACE(form.name);
        for (const int width : widths) {
            SCOPED_TRACE(width);
            for (const auto& fill : fillers) {
                std::vector<unsigned char> upper(6 * static_cast<std::size_t>(width));
                std::vector<unsigned char> lower(upper.size());
                for (std::size_t i = 0; i < upper.size(); ++i) {
                    upper[i] = fill(random, i);
                    lower[i] = fill(random, i);
                }
                std::vector<unsigned char> out(3 * static_cast<std::size_t>(width) + 1, 0x5a);
                form.halve(upper.data(), lower.data(), out.data(), width);
                EXPECT_EQ(out.back(), 0x5a);
                out.pop_back();
                EXPECT_EQ(out, Expected(upper, lower, width));
            }
        }
    }
}

// Every combination of the four bytes at the edges of the range and of the
// low bits, checked at every lane of a vector step.
TEST(RowHalving, EveryFormIsExactOnEveryRoundingCase)
{
    const unsigned char values[] = {0,   1,   2,   3,   4,   5,   6,   7,  127,
                                    128, 129, 250, 251, 252, 253, 254, 255};
    std::vector<unsigned char> upper;
    std::vector<unsigned char> lower;
    for (const unsigned char a : values) {
        for (const unsigned char b : values) {
            for (const unsigned char c : values) {
                for (const unsigned char d : values) {
                    // One pixel pair per combination, each colour shifted so
                    // that the combination meets every lane.
                    for (int colour = 0; colour < 3; ++colour) {
                        upper.push_back(a);
                        lower.push_back(c);
                    }
                    for (int colour = 0; colour < 3; ++colour) {
                        upper.push_back(b);
                        lower.push_back(d);
                    }
                }
            }
        }
    }
    const int width = static_cast<int>(upper.size() / 6);
    const std::vector<unsigned char> expected = Expected(upper, lower, width);
    for (const Form& form : Forms()) {
        if (!form.available) {
            continue;
        }
        SCOPED_TRACE(form.name);
        std::vector<unsigned char> out(expected.size());
        form.halve(upper.data(), lower.data(), out.data(), width);
        EXPECT_EQ(out, expected);
        // Shifted by one pixel pair, to move every case to other lanes.
        form.halve(upper.data() + 6, lower.data() + 6, out.data(), width - 1);
        EXPECT_TRUE(std::equal(out.begin(), out.end() - 3, expected.begin() + 3));
    }
}

} // namespace
