#include "document/DeflateStreams.h"

#include <array>
#include <cstring>

namespace {

constexpr int kMaxCodeBits = 15;
// Codes up to this long are found with one table look-up; longer ones (rare:
// the least frequent symbols) are decoded bit by bit.
constexpr int kTableBits = 10;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the code lengths of its code
// length alphabet.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Least significant bit first, as DEFLATE packs its bits. Reading past the
// end yields zero bits; Overrun() tells afterwards.
class BitReader
{
public:
    BitReader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    // At least 56 bits are buffered afterwards.
    void Refill()
    {
        if (m_next + 8 <= m_size) {
            std::uint64_t word;
            std::memcpy(&word, m_data + m_next, sizeof word);
            // Bits already buffered are ored again with the same values.
            m_buffer |= word << m_count;
            m_next += (63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        while (m_count < 56) {
            const std::uint64_t byte = m_next < m_size ? m_data[m_next] : 0;
            m_buffer |= byte << m_count;
            ++m_next;
            m_count += 8;
        }
    }
    std::uint32_t Peek(int bits) const
    {
        return static_cast<std::uint32_t>(m_buffer & ((std::uint64_t{1} << bits) - 1));
    }
    void Drop(int bits)
    {
        m_buffer >>= bits;
        m_count -= bits;
    }
    std::uint32_t Take(int bits)
    {
        const std::uint32_t value = Peek(bits);
        Drop(bits);
        return value;
    }
    std::size_t BitPosition() const { return m_next * 8 - static_cast<std::size_t>(m_count); }
    bool Overrun() const { return BitPosition() > m_size * 8; }
    // Moves to a byte offset (clamped past the end, which Overrun reports).
    void SeekByte(std::size_t byte)
    {
        m_next = byte;
        m_buffer = 0;
        m_count = 0;
        if (m_next > m_size) {
            m_next = m_size + 1;
        }
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_next = 0; // next byte to buffer
    std::uint64_t m_buffer = 0;
    int m_count = 0; // bits buffered
};

// A canonical Huffman code: a direct table for the short codes and the
// counts and sorted symbols for the long ones.
class HuffmanCode
{
public:
    // False when the lengths over-subscribe the code space. An incomplete
    // code is accepted (a stream may use a single distance code); decoding
    // one of its unused codes fails.
    bool Build(const std::uint8_t* lengths, int symbols)
    {
        m_counts.fill(0);
        for (int s = 0; s < symbols; ++s) {
            ++m_counts[lengths[s]];
        }
        m_counts[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            left = left * 2 - m_counts[len];
            if (left < 0) {
                return false;
            }
        }
        std::array<std::uint16_t, kMaxCodeBits + 2> offsets{};
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + m_counts[len]);
        }
        for (int s = 0; s < symbols; ++s) {
            if (lengths[s] != 0) {
                m_sorted[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
            }
        }
        m_table.fill(0);
        int code = 0;
        int index = 0;
        for (int len = 1; len <= kTableBits; ++len) {
            for (int i = 0; i < m_counts[len]; ++i, ++code, ++index) {
                const int reversed = Reverse(code, len);
                const auto entry = static_cast<std::uint16_t>((m_sorted[index] << 4) | len);
                for (int fill = reversed; fill < (1 << kTableBits); fill += 1 << len) {
                    m_table[fill] = entry;
                }
            }
            code <<= 1;
        }
        return true;
    }

    // The next symbol, or -1 for a code the lengths left unused. Needs 15
    // bits buffered.
    int Decode(BitReader& bits) const
    {
        const std::uint16_t entry = m_table[bits.Peek(kTableBits)];
        if (entry != 0) {
            bits.Drop(entry & 15);
            return entry >> 4;
        }
        // Bit by bit from the code's first bit, counting the codes of each
        // length in canonical order.
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            code |= static_cast<int>(bits.Take(1));
            const int count = m_counts[len];
            if (code - first < count) {
                return m_sorted[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static int Reverse(int code, int len)
    {
        int reversed = 0;
        for (int i = 0; i < len; ++i) {
            reversed = (reversed << 1) | ((code >> i) & 1);
        }
        return reversed;
    }

    std::array<std::uint16_t, 1 << kTableBits> m_table{};
    std::array<std::uint16_t, kMaxCodeBits + 1> m_counts{};
    std::array<std::uint16_t, 288> m_sorted{};
};

// Reads a dynamic block's two codes. False on a malformed header.
bool ReadDynamicCodes(BitReader& bits, HuffmanCode& literals, HuffmanCode& distances)
{
    bits.Refill();
    const int literalCount = static_cast<int>(bits.Take(5)) + 257;
    const int distanceCount = static_cast<int>(bits.Take(5)) + 1;
    const int codeLengthCount = static_cast<int>(bits.Take(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) {
        return false;
    }
    std::array<std::uint8_t, 19> codeLengthLengths{};
    for (int i = 0; i < codeLengthCount; ++i) {
        bits.Refill();
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits.Take(3));
    }
    HuffmanCode codeLengths;
    if (!codeLengths.Build(codeLengthLengths.data(), 19)) {
        return false;
    }
    std::array<std::uint8_t, 286 + 30> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        bits.Refill();
        const int symbol = codeLengths.Decode(bits);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        int repeat;
        if (symbol == 16) {
            if (i == 0) {
                return false;
            }
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(bits.Take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(bits.Take(3));
        } else {
            repeat = 11 + static_cast<int>(bits.Take(7));
        }
        if (i + repeat > total) {
            return false;
        }
        std::memset(lengths.data() + i, value, static_cast<std::size_t>(repeat));
        i += repeat;
    }
    if (lengths[256] == 0) {
        return false; // no end-of-block code
    }
    return literals.Build(lengths.data(), literalCount) &&
           distances.Build(lengths.data() + literalCount, distanceCount);
}

void BuildFixedCodes(HuffmanCode& literals, HuffmanCode& distances)
{
    std::array<std::uint8_t, 288> lengths{};
    std::memset(lengths.data(), 8, 144);
    std::memset(lengths.data() + 144, 9, 112);
    std::memset(lengths.data() + 256, 7, 24);
    std::memset(lengths.data() + 280, 8, 8);
    literals.Build(lengths.data(), 288);
    std::memset(lengths.data(), 5, 30);
    distances.Build(lengths.data(), 30);
}

// Skips the codes of one compressed block up to its end-of-block code,
// adding the bytes they stand for to decoded. False on a bad code.
bool SkipCodes(BitReader& bits, const HuffmanCode& literals, const HuffmanCode& distances,
               std::size_t& decoded)
{
    for (;;) {
        // One refill covers the longest sequence: 15 + 5 + 15 + 13 bits.
        bits.Refill();
        if (bits.Overrun()) {
            return false; // a damaged stream runs on into the zeros past its end
        }
        const int symbol = literals.Decode(bits);
        if (symbol < 256) {
            if (symbol < 0) {
                return false;
            }
            ++decoded;
            continue;
        }
        if (symbol == 256) {
            return true;
        }
        const int lengthCode = symbol - 257;
        if (lengthCode >= 29) {
            return false;
        }
        decoded += kLengthBase[lengthCode] + bits.Take(kLengthExtra[lengthCode]);
        const int distanceCode = distances.Decode(bits);
        if (distanceCode < 0 || distanceCode >= 30) {
            return false;
        }
        bits.Drop(kDistanceExtra[distanceCode]);
    }
}

} // namespace

std::optional<DeflateStreamEnd> FindDeflateStreamEnd(const unsigned char* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        return std::nullopt;
    }
    BitReader bits(data, size);
    HuffmanCode literals;
    HuffmanCode distances;
    DeflateStreamEnd end;
    bool final = false;
    while (!final) {
        bits.Refill();
        end.finalHeaderBit = bits.BitPosition();
        final = bits.Take(1) != 0;
        const std::uint32_t type = bits.Take(2);
        if (type == 0) {
            const std::size_t byte = (bits.BitPosition() + 7) / 8;
            if (byte + 4 > size) {
                return std::nullopt;
            }
            const unsigned length = data[byte] | (data[byte + 1] << 8);
            const unsigned complement = data[byte + 2] | (data[byte + 3] << 8);
            if ((length ^ 0xffffu) != complement) {
                return std::nullopt;
            }
            bits.SeekByte(byte + 4 + length);
            end.decodedBytes += length;
        } else if (type == 1 || type == 2) {
            if (type == 1) {
                BuildFixedCodes(literals, distances);
            } else if (!ReadDynamicCodes(bits, literals, distances)) {
                return std::nullopt;
            }
            if (!SkipCodes(bits, literals, distances, end.decodedBytes)) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        if (bits.Overrun()) {
            return std::nullopt;
        }
    }
    end.endBit = bits.BitPosition();
    return end;
}

void AppendContinuedDeflateStream(const unsigned char* data, const DeflateStreamEnd& end,
                                  std::vector<unsigned char>& out)
{
    const std::size_t start = out.size();
    const std::size_t bytes = (end.endBit + 7) / 8;
    out.insert(out.end(), data, data + bytes);
    out[start + end.finalHeaderBit / 8] &=
        static_cast<unsigned char>(~(1u << (end.finalHeaderBit % 8)));
    const unsigned used = static_cast<unsigned>(end.endBit % 8);
    if (used != 0) {
        out.back() &= static_cast<unsigned char>((1u << used) - 1);
    }
    // The stored block's three header bits (non-final, type 0) are zero: they
    // fit in the last byte's padding when at least three bits of it are free.
    if (used == 0 || used > 5) {
        out.push_back(0);
    }
    const unsigned char emptyStored[4] = {0x00, 0x00, 0xff, 0xff};
    out.insert(out.end(), emptyStored, emptyStored + 4);
}
