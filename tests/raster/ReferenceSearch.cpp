#include "ReferenceSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const char* SearchEndName(SearchEnd end)
{
    switch (end) {
    case SearchEnd::NoBlocks:
        return "no blocks";
    case SearchEnd::NoEdges:
        return "no edges";
    case SearchEnd::Confirmed:
        return "confirmed by a second block";
    case SearchEnd::SingleAtEnd:
        return "one candidate at the end";
    case SearchEnd::AmbiguousStop:
        return "stopped at a third match";
    case SearchEnd::AmbiguousAtEnd:
        return "two candidates at the end";
    case SearchEnd::NoCandidate:
        return "no candidate";
    case SearchEnd::Cancelled:
        return "cancelled";
    case SearchEnd::NearZeroMove:
        return "near: no displacement";
    case SearchEnd::NearRefused:
        return "near: displacement too large";
    case SearchEnd::NearUnchecked:
        return "near: strip past the map";
    case SearchEnd::NearExact:
        return "near: exact strip";
    case SearchEnd::Count:
        break;
    }
    return "?";
}

std::vector<int> ReferenceEdgeMap(const Picture& capture)
{
    const int w = capture.width;
    const int h = capture.height;
    std::vector<int> edge(std::size_t(w) * h, 0);
    auto g = [&](int i, int j) { return int(capture.At(i, j).g); };
    for (int y = 1; y <= h - 2; ++y) {
        for (int x = 1; x <= w - 2; ++x) {
            const int n =
                5 * (g(x - 1, y - 1) + g(x, y - 1) + g(x + 1, y - 1)) -
                3 * (g(x - 1, y) + g(x + 1, y) + g(x - 1, y + 1) + g(x, y + 1) + g(x + 1, y + 1));
            const int e =
                5 * (g(x + 1, y - 1) + g(x + 1, y) + g(x + 1, y + 1)) -
                3 * (g(x - 1, y - 1) + g(x, y - 1) + g(x - 1, y) + g(x - 1, y + 1) + g(x, y + 1));
            const float root = static_cast<float>(std::sqrt(double(n * n + e * e)));
            const int s = static_cast<int>(root);
            edge[std::size_t(y) * w + x] = std::min(255, s / 5);
        }
    }
    return edge;
}

std::vector<int> ReferenceBlockScores(const Picture& capture)
{
    const int wc = capture.width;
    const int hc = capture.height;
    const std::vector<int> edge = ReferenceEdgeMap(capture);
    std::vector<int> scores;
    for (int y = hc - 51; y >= 50; y -= 100) {
        for (int x = wc - 51; x >= 50; x -= 100) {
            int sum = 0;
            for (int j = y - 50; j < y + 50; ++j) {
                for (int i = x - 50; i < x + 50; ++i) {
                    sum += edge[std::size_t(j) * wc + i];
                }
            }
            scores.push_back(sum);
        }
    }
    return scores;
}

bool ReferenceEligible(int score, int smax)
{
    return smax >= 256 ? score >= smax / 128 : score > 0;
}

int ReferenceCompareBlocks(const Picture& map, const Picture& capture, int k, int j, int x, int y)
{
    if (k - 50 < 0 || j - 50 < 0 || k + 50 > map.width || j + 50 > map.height) {
        return 0;
    }
    if (x - 50 < 0 || y - 50 < 0 || x + 50 > capture.width || y + 50 > capture.height) {
        return 0;
    }
    for (int r = 0; r < 100; ++r) {
        for (int c = 0; c < 100; ++c) {
            const Bgr& a = map.At(k - 50 + c, j - 50 + r);
            const Bgr& b = capture.At(x - 50 + c, y - 50 + r);
            if (a.b != b.b || a.g != b.g || a.r != b.r) {
                return 0;
            }
        }
    }
    const Bgr origin = capture.At(x - 50, y - 50);
    for (int r = 0; r < 100; ++r) {
        for (int c = 0; c < 100; ++c) {
            const Bgr& p = capture.At(x - 50 + c, y - 50 + r);
            if (std::abs(p.b - origin.b) > 20 || std::abs(p.g - origin.g) > 20 ||
                std::abs(p.r - origin.r) > 20) {
                return 1;
            }
        }
    }
    return 2;
}

SearchOutcome ReferenceFindCommonZone(const Picture& map, const Picture& capture,
                                      const PollableEvent* const* events, int eventCount)
{
    SearchOutcome out;
    const int wc = capture.width;
    const int hc = capture.height;
    if (wc < 101 || hc < 101) {
        out.end = SearchEnd::NoBlocks;
        return out;
    }
    const std::vector<int> scores = ReferenceBlockScores(capture);
    const int smax = *std::max_element(scores.begin(), scores.end());
    if (smax == 0) {
        out.end = SearchEnd::NoEdges;
        return out;
    }

    std::vector<std::pair<int, int>> candidates;
    const int total = (hc - 101) / 100;
    bool stop = false;
    bool cancelled = false;
    std::size_t block = 0;
    for (int y = hc - 51, i = 0; y >= 50 && !stop; y -= 100, ++i) {
        out.progress.emplace_back(total, i);
        for (int x = wc - 51; x >= 50 && !stop; x -= 100, ++block) {
            if (eventCount > 0) {
                bool signalled = false;
                for (int e = 0; e < eventCount && !signalled; ++e) {
                    signalled = events[e]->IsSignalled();
                }
                if (signalled) {
                    candidates.clear();
                    cancelled = true;
                    break;
                }
            }
            if (!ReferenceEligible(scores[block], smax)) {
                continue;
            }
            bool nextBlock = false;
            for (int j = 50; j < map.height - 50 && !stop && !nextBlock; ++j) {
                for (int k = 50; k < map.width - 50; ++k) {
                    if (!(map.At(k, j) == capture.At(x, y))) {
                        continue;
                    }
                    if (candidates.size() >= 2) {
                        stop = true;
                        out.end = SearchEnd::AmbiguousStop;
                        break;
                    }
                    const int compared = ReferenceCompareBlocks(map, capture, k, j, x, y);
                    if (compared == 1) {
                        const std::pair<int, int> candidate(k - x, j - y);
                        if (candidates.size() == 1 && candidates[0] == candidate) {
                            stop = true;
                            out.end = SearchEnd::Confirmed;
                            break;
                        }
                        candidates.push_back(candidate);
                    } else if (compared == 2) {
                        out.uniformBlockAbandoned = true;
                        nextBlock = true;
                        break;
                    }
                }
            }
        }
    }
    if (!stop) {
        out.end = cancelled                ? SearchEnd::Cancelled
                  : candidates.empty()     ? SearchEnd::NoCandidate
                  : candidates.size() == 1 ? SearchEnd::SingleAtEnd
                                           : SearchEnd::AmbiguousAtEnd;
    }
    if (candidates.size() == 1) {
        out.result = 1;
        out.dx = candidates[0].first;
        out.dy = candidates[0].second;
    }
    return out;
}

SearchOutcome ReferenceFindCommonZoneNear(const Picture& map, const Picture& capture, int lastX,
                                          int lastY, int moveX, int moveY,
                                          const PollableEvent* const* events, int eventCount)
{
    SearchOutcome out;
    const int wc = capture.width;
    const int hc = capture.height;
    if (moveX == 0 && moveY == 0) {
        out.result = 1;
        out.dx = lastX;
        out.dy = lastY;
        out.end = SearchEnd::NearZeroMove;
        return out;
    }
    // The engine's own choice for displacements of a whole capture or more.
    if ((moveX != 0 && std::abs(moveX) >= wc) || (moveX == 0 && std::abs(moveY) >= hc)) {
        out.end = SearchEnd::NearRefused;
        return out;
    }
    int left = lastX;
    int top = lastY;
    int right = lastX + wc;
    int bottom = lastY + hc;
    int cx = 0;
    int cy = 0;
    if (moveX > 0) {
        left = lastX + moveX;
    } else if (moveX < 0) {
        right = lastX + wc + moveX;
        cx = -moveX;
    } else if (moveY > 0) {
        top = lastY + moveY;
    } else {
        bottom = lastY + hc + moveY;
        cy = -moveY;
    }
    if (left < 0 || top < 0 || right > map.width || bottom > map.height) {
        out.result = 1;
        out.dx = lastX + moveX;
        out.dy = lastY + moveY;
        out.end = SearchEnd::NearUnchecked;
        return out;
    }
    const Picture strip = map.Cut(left, top, right - left, bottom - top);
    bool equal = true;
    for (int y = 0; y < strip.height && equal; ++y) {
        for (int x = 0; x < strip.width; ++x) {
            if (!(strip.At(x, y) == capture.At(cx + x, cy + y))) {
                equal = false;
                break;
            }
        }
    }
    if (equal) {
        out.result = 1;
        out.dx = lastX + moveX;
        out.dy = lastY + moveY;
        out.end = SearchEnd::NearExact;
        return out;
    }
    out = ReferenceFindCommonZone(strip, capture, events, eventCount);
    out.stripEnd = out.end;
    if (out.result) {
        out.dx += left;
        out.dy += top;
    }
    return out;
}
