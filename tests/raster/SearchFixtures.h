#pragma once

// Maps and captures built on purpose for the full search: each one drives the
// row index down a given path (a second residue for rows of one colour, the
// dense scan when too many rows are plain or the keys hit everywhere, keys
// built to collide) or the scan to a given end (periodic ambiguity, captures
// at every edge and corner, white bands, flat regions, uniform blocks).

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RasterTestSupport.h"
#include "ReferenceSearch.h"

// What the row index should do with the textured blocks of a case.
enum class IndexPath
{
    Decides,   // every textured block is looked up
    FallsBack, // every textured block goes to the dense scan
    EitherWay, // depends on the block (periodic maps, captures past the map)
};

struct SearchCase
{
    std::string name;
    Picture map;
    Picture capture;
    IndexPath path = IndexPath::EitherWay;
    SearchEnd end = SearchEnd::Count; // how the uncancelled search ends; Count: any way
};

// Low-amplitude noise around one colour: edges, but blocks that count as uniform.
Picture FaintNoise(int w, int h, std::mt19937& random);

// The centres of the capture's blocks in the search's order: rows of centres
// from the bottom up, each from right to left.
std::vector<std::pair<int, int>> BlockCentres(const Picture& capture);

// Every purpose-built case, the same for a given seed.
std::vector<SearchCase> PurposeBuiltSearchCases(std::uint32_t seed);
