#pragma once

#include <system_error>
#include <thread>
#include <vector>

// Whole-map passes spread over the machine's cores: a range of items (rows)
// cut into contiguous parts, each run on a thread of its own.

// Threads a whole-map pass uses: the machine's cores, at most 8 (beyond that
// the memory's bandwidth, not the cores, sets the pace).
int PassThreadCount();

// Items [first, end) of a range.
struct Part
{
    int first = 0;
    int end = 0;
};

// [0, count) cut into at most PassThreadCount() (and at most most) parts in
// order, each a whole number of grain items (but the last one) and at least
// minimum items (but when the range is shorter: then one part). count >= 0,
// grain >= 1.
std::vector<Part> SplitIntoParts(int count, int grain, int minimum, int most = 1 << 30);

namespace parallel_parts_detail {

// Starts work(index, parts[index]) on a thread of its own for every index
// from first on, runs onCaller() on the calling thread, then waits for the
// threads. A part whose thread cannot be started runs on the calling thread
// at once.
template <class Work, class OnCaller>
void RunFrom(const std::vector<Part>& parts, std::size_t first, Work& work, OnCaller onCaller)
{
    std::vector<std::thread> threads;
    for (std::size_t i = first; i < parts.size(); ++i) {
        try {
            threads.emplace_back(work, i, parts[i]);
        } catch (const std::exception&) {
            work(i, parts[i]);
        }
    }
    onCaller();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace parallel_parts_detail

// Runs work(index, part) for every part, the first on the calling thread and
// the others on threads of their own, and returns when every part is done. A
// thread that cannot be started has its part run on the calling thread.
// work must not throw.
template <class Work> void RunParts(const std::vector<Part>& parts, Work work)
{
    parallel_parts_detail::RunFrom(parts, 1, work, [&] {
        if (!parts.empty()) {
            work(std::size_t{0}, parts[0]);
        }
    });
}

// Runs work(index, part) for every part on threads of their own while the
// calling thread runs alongside() (which waits for the parts as it needs),
// and returns when both are done. A part whose thread cannot be started runs
// on the calling thread before alongside(). Neither may throw.
template <class Work, class Alongside>
void RunPartsAlongside(const std::vector<Part>& parts, Work work, Alongside alongside)
{
    parallel_parts_detail::RunFrom(parts, 0, work, alongside);
}
