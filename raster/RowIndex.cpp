#include "raster/RowIndex.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace row_index {

namespace {

using block_matching::Image;
using block_matching::kBlock;
using block_matching::kHalf;

constexpr int kKeyBytes = 8;
constexpr int kKeyPixels = 3; // the pixels a key reads bytes of
constexpr int kBitSetLog = 16;
// Residues read at most: a third of the map's rows. A block with few keyed
// rows (a line across a flat fill) needs many, and even then costs less than
// the dense scan, whose candidates on such a block are everywhere the fill is.
constexpr int kMaxResidues = 32;
// Checks allowed before the index gives up, on top of one per four
// positions read: beyond that, the dense scan is the cheaper way.
constexpr long kCheckAllowance = 4096;

std::uint64_t KeyAt(const unsigned char* p)
{
    std::uint64_t key;
    std::memcpy(&key, p, kKeyBytes);
    return key;
}

// The column of the key of a block row: the first whose key spans the most
// changes of colour, or -1 when every key of the row is of one colour.
int KeyColumn(const unsigned char* row)
{
    int best = -1;
    int bestChanges = 0;
    for (int c = 0; c + kKeyPixels <= kBlock; ++c) {
        const unsigned char* p = row + 3 * c;
        const int changes = (std::memcmp(p, p + 3, 3) != 0 ? 1 : 0) +
                            (std::memcmp(p + 3, p + 6, kKeyBytes - 6) != 0 ? 1 : 0);
        if (changes > bestChanges) {
            best = c;
            bestChanges = changes;
        }
    }
    return best;
}

// A block row looked up, by the key at one of its columns.
struct Entry
{
    std::uint64_t key;
    int row;
    int column;
    // The first entry, in key order, of the block rows equal to this one (a
    // line crossing a flat fill repeats the same row down the block): a map
    // row compared with one of them is compared with all.
    int copyOf = 0;
};

bool Before(const Position& a, const Position& b)
{
    return a.j < b.j || (a.j == b.j && a.k < b.k);
}

// The first positions found so far, in scan order.
class FirstPositions
{
public:
    FirstPositions(int wanted, Position* out) : m_wanted(wanted), m_out(out) {}

    // False when a position there would not be among the first wanted.
    bool WorthChecking(const Position& p) const
    {
        return m_count < m_wanted || Before(p, m_out[m_count - 1]);
    }
    void Add(const Position& p)
    {
        if (std::find(m_out, m_out + m_count, p) != m_out + m_count) {
            return;
        }
        if (m_count < m_wanted) {
            m_out[m_count++] = p;
        } else {
            m_out[m_count - 1] = p;
        }
        std::sort(m_out, m_out + m_count, Before);
    }
    // False when no block meeting map row r or a row below it can be among
    // the first wanted: such a block's centre is at most kBlock - 1 - kHalf
    // rows above r, below the last position kept.
    bool RowWorthReading(int r) const
    {
        return m_count < m_wanted || m_out[m_count - 1].j >= r - (kBlock - 1) + kHalf;
    }
    bool Enough() const { return false; } // the rows read say when
    int count() const { return m_count; }

private:
    int m_wanted;
    Position* m_out;
    int m_count = 0;
};

// Every position found, in the order found, until there are more than limit.
class AllPositions
{
public:
    AllPositions(int limit, std::vector<Position>& out) : m_limit(limit), m_out(out) {}

    bool WorthChecking(const Position&) const { return true; }
    void Add(const Position& p)
    {
        if (std::find(m_out.begin(), m_out.end(), p) == m_out.end()) {
            m_out.push_back(p);
        }
    }
    bool RowWorthReading(int) const { return true; }
    bool Enough() const { return static_cast<int>(m_out.size()) > m_limit; }
    int count() const { return static_cast<int>(m_out.size()); }

private:
    int m_limit;
    std::vector<Position>& m_out;
};

// The block rows keyed, for the map rows of one residue modulo kBlock.
struct Residue
{
    int residue = 0;
    std::vector<Entry> entries; // sorted by key
    std::array<std::uint64_t, (std::size_t{1} << kBitSetLog) / 64> bits{};

    void Add(const Entry& entry)
    {
        entries.push_back(entry);
        const unsigned bit = KeyBit(entry.key);
        bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
};

// The first position in [pos, end) of row whose key's bit is set, or end.
// Kept out of line, so that its loop has the registers to itself.
[[gnu::noinline]] int NextPossibleKey(const std::uint64_t* bits, const unsigned char* row, int pos,
                                      int end)
{
    const auto set = [&](int at) {
        const unsigned bit = KeyBit(KeyAt(row + 3 * static_cast<std::size_t>(at)));
        return (bits[bit / 64] >> (bit % 64)) & 1;
    };
    // Four positions a step, one branch for them.
    for (; pos + 4 <= end; pos += 4) {
        if ((set(pos) | set(pos + 1) | set(pos + 2) | set(pos + 3)) != 0) {
            break;
        }
    }
    for (; pos < end; ++pos) {
        if (set(pos) != 0) {
            break;
        }
    }
    return pos;
}

// Which residues to read and which block row each one looks up. Residue 0
// takes every keyed row t, for the placements whose top lies t rows above a
// row of that residue. The placements meeting a row of one colour there meet
// row (t + d) mod kBlock in residue d, so further residues are chosen, each
// serving the most of those left, until none is left. False when that takes
// more than kMaxResidues.
bool ChooseResidues(const std::array<RowKey, kBlock>& keys, std::vector<Residue>& residues)
{
    std::array<bool, kBlock> left{};
    int leftCount = 0;
    residues.emplace_back();
    for (int t = 0; t < kBlock; ++t) {
        if (keys[t].column >= 0) {
            residues[0].Add({keys[t].key, t, keys[t].column});
        } else {
            left[t] = true;
            ++leftCount;
        }
    }
    while (leftCount > 0) {
        if (static_cast<int>(residues.size()) == kMaxResidues) {
            return false;
        }
        int bestShift = 0;
        int bestServed = 0;
        for (int d = 1; d < kBlock; ++d) {
            int served = 0;
            for (int t = 0; t < kBlock; ++t) {
                served += left[t] && keys[(t + d) % kBlock].column >= 0 ? 1 : 0;
            }
            if (served > bestServed) {
                bestShift = d;
                bestServed = served;
            }
        }
        if (bestServed == 0) {
            return false;
        }
        Residue& next = residues.emplace_back();
        next.residue = bestShift;
        for (int t = 0; t < kBlock; ++t) {
            const int row = (t + bestShift) % kBlock;
            if (left[t] && keys[row].column >= 0) {
                next.Add({keys[row].key, row, keys[row].column});
                left[t] = false;
                --leftCount;
            }
        }
    }
    return true;
}

// The order in which a hit's rows are compared with the capture block's:
// rows whose content is rarest in the block first, a row in ten before the
// rows between among equally rare ones. A hit found through a common row (a
// line crossing a flat fill, repeated down the block) usually differs where
// the block has something else, which the first rows of that order meet.
std::array<int, kBlock> ComparisonOrder(const Image& capture, int x, int y)
{
    const auto row = [&](int t) { return capture.Pixel(x - kHalf, y - kHalf + t); };
    const auto less = [&](int a, int b) { return std::memcmp(row(a), row(b), 3 * kBlock) < 0; };
    std::array<int, kBlock> byContent;
    for (int t = 0; t < kBlock; ++t) {
        byContent[t] = t;
    }
    std::sort(byContent.begin(), byContent.end(), less);
    std::array<int, kBlock> copies{}; // rows of the block with the same content
    for (int first = 0; first < kBlock;) {
        int last = first + 1;
        while (last < kBlock && !less(byContent[first], byContent[last])) {
            ++last;
        }
        for (int i = first; i < last; ++i) {
            copies[byContent[i]] = last - first;
        }
        first = last;
    }
    constexpr int kStride = 10;
    std::array<int, kBlock> order;
    for (int i = 0; i < kBlock; ++i) {
        order[i] = (i % kStride) * kStride + i / kStride;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return copies[a] < copies[b]; });
    return order;
}

// The map block whose top-left pixel is (left, top) equals the capture block
// centred at (x, y), its rows compared in the given order.
bool HitEqual(const Image& map, int left, int top, const Image& capture, int x, int y,
              const std::array<int, kBlock>& order)
{
    for (const int t : order) {
        if (std::memcmp(map.Pixel(left, top + t), capture.Pixel(x - kHalf, y - kHalf + t),
                        3 * kBlock) != 0) {
            return false;
        }
    }
    return true;
}

// The lookup itself: every position whose block may equal the capture's is
// offered to found, which says which positions are worth checking, which rows
// are worth reading and when it holds enough. Returns how many positions found
// holds, or -1 when the index cannot decide.
template <class Found>
int LookUp(const Image& map, const Image& capture, int x, int y, Found& found)
{
    if (map.width <= 2 * kHalf || map.rows <= 2 * kHalf) {
        return 0; // no block fits with its centre in the scanned range
    }
    const int lastLeft = map.width - 2 * kHalf - 1;
    const int lastTop = map.rows - 2 * kHalf - 1;

    std::vector<Residue> residues;
    if (!ChooseResidues(BlockRowKeys(capture, x, y), residues)) {
        return -1;
    }

    long positions = 0;
    for (Residue& residue : residues) {
        const auto rowOf = [&](const Entry& e) {
            return capture.Pixel(x - kHalf, y - kHalf + e.row);
        };
        std::sort(residue.entries.begin(), residue.entries.end(),
                  [&](const Entry& a, const Entry& b) {
                      return a.key != b.key ? a.key < b.key
                                            : std::memcmp(rowOf(a), rowOf(b), 3 * kBlock) < 0;
                  });
        for (std::size_t i = 0; i < residue.entries.size(); ++i) {
            Entry& e = residue.entries[i];
            const Entry& first = residue.entries[i == 0 ? 0 : residue.entries[i - 1].copyOf];
            const bool copy =
                i > 0 && first.key == e.key && std::memcmp(rowOf(first), rowOf(e), 3 * kBlock) == 0;
            e.copyOf = copy ? first.copyOf : static_cast<int>(i);
        }
        positions += static_cast<long>((map.rows - residue.residue + kBlock - 1) / kBlock) *
                     (lastLeft + kBlock - kKeyPixels + 1);
    }
    const long allowance = kCheckAllowance + positions / 4;
    const std::array<int, kBlock> order = ComparisonOrder(capture, x, y);

    long checks = 0;
    for (const Residue& residue : residues) {
        int lowColumn = kBlock;
        int highColumn = 0;
        for (const Entry& entry : residue.entries) {
            lowColumn = std::min(lowColumn, entry.column);
            highColumn = std::max(highColumn, entry.column);
        }
        const auto byKey = [](const Entry& entry, std::uint64_t key) { return entry.key < key; };
        for (int r = residue.residue; r < map.rows && found.RowWorthReading(r); r += kBlock) {
            const unsigned char* row = map.Row(r);
            const int end = lastLeft + highColumn + 1;
            for (int pos = lowColumn;; ++pos) {
                pos = NextPossibleKey(residue.bits.data(), row, pos, end);
                if (pos >= end) {
                    break;
                }
                const std::uint64_t key = KeyAt(row + 3 * static_cast<std::size_t>(pos));
                int compared = -1; // the entry whose row was last compared here
                bool rowEqual = false;
                for (auto e = std::lower_bound(residue.entries.begin(), residue.entries.end(), key,
                                               byKey);
                     e != residue.entries.end() && e->key == key; ++e) {
                    const int top = r - e->row;
                    const int left = pos - e->column;
                    const Position at{left + kHalf, top + kHalf};
                    if (top < 0 || top > lastTop || left < 0 || left > lastLeft ||
                        !found.WorthChecking(at)) {
                        continue;
                    }
                    if (++checks > allowance) {
                        return -1;
                    }
                    if (compared != e->copyOf) {
                        compared = e->copyOf;
                        rowEqual = std::memcmp(map.Pixel(left, r),
                                               capture.Pixel(x - kHalf, y - kHalf + e->row),
                                               3 * kBlock) == 0;
                    }
                    if (rowEqual && HitEqual(map, left, top, capture, x, y, order)) {
                        found.Add(at);
                        if (found.Enough()) {
                            return found.count();
                        }
                    }
                }
            }
        }
    }
    return found.count();
}

} // namespace

std::array<RowKey, kBlock> BlockRowKeys(const Image& capture, int x, int y)
{
    std::array<RowKey, kBlock> keys;
    for (int t = 0; t < kBlock; ++t) {
        const unsigned char* row = capture.Pixel(x - kHalf, y - kHalf + t);
        keys[t].column = KeyColumn(row);
        if (keys[t].column >= 0) {
            keys[t].key = KeyAt(row + 3 * keys[t].column);
        }
    }
    return keys;
}

unsigned KeyBit(std::uint64_t key)
{
    return static_cast<unsigned>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBitSetLog));
}

int FirstEqualPositions(const Image& map, const Image& capture, int x, int y, int wanted,
                        Position out[2])
{
    FirstPositions first(wanted, out);
    return LookUp(map, capture, x, y, first);
}

int EqualPositions(const Image& map, const Image& capture, int x, int y, int limit,
                   std::vector<Position>& out)
{
    out.clear();
    AllPositions all(limit, out);
    const int found = LookUp(map, capture, x, y, all);
    if (found < 0) {
        out.clear();
    }
    return found;
}

} // namespace row_index
