#include "document/PngWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <QIODevice>

#include <libdeflate.h>

#include "document/DeflateStreams.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSALY_PNG_FILTER_SSSE3 1
#endif

namespace {

// Filtered bytes a band aims at: large enough that restarting the
// compressor's window costs little, small enough to keep memory low.
constexpr std::size_t kBandBytes = std::size_t{2} << 20;
constexpr unsigned kMaxThreads = 8;
// Level 1 leaves flat maps (web maps) a sixth larger than zlib does, and is
// no faster on them; level 2 is within a twentieth on every kind measured.
constexpr int kCompressionLevel = 2;
constexpr unsigned char kFilterUp = 2;

void PutBigEndian32(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

bool WriteBytes(QIODevice* device, const unsigned char* data, std::size_t size)
{
    return device->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
           static_cast<qint64>(size);
}

bool WriteChunk(QIODevice* device, const char (&type)[5], const unsigned char* data,
                std::size_t size)
{
    unsigned char head[8];
    PutBigEndian32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size != 0) {
        // With no buffer, libdeflate returns its initial value instead.
        crc = libdeflate_crc32(crc, data, size);
    }
    unsigned char tail[4];
    PutBigEndian32(tail, crc);
    return WriteBytes(device, head, sizeof head) && WriteBytes(device, data, size) &&
           WriteBytes(device, tail, sizeof tail);
}

// One row's Up filter, row minus the row above, byte by byte, with each
// pixel turned from blue-green-red to red-green-blue. The difference is
// taken byte by byte, so swapping before or after it is the same.
void FilterRowPortable(const unsigned char* row, const unsigned char* above, unsigned char* out,
                       std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 3) {
        out[i] = static_cast<unsigned char>(row[i + 2] - above[i + 2]);
        out[i + 1] = static_cast<unsigned char>(row[i + 1] - above[i + 1]);
        out[i + 2] = static_cast<unsigned char>(row[i] - above[i]);
    }
}

#ifdef TESSALY_PNG_FILTER_SSSE3
// Four pixels a step: 16 bytes read from each row, the first 12 swapped and
// stored with 4 more that the next step overwrites.
__attribute__((target("ssse3"))) void FilterRowSsse3(const unsigned char* row,
                                                     const unsigned char* above, unsigned char* out,
                                                     std::size_t bytes)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 12) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_shuffle_epi8(_mm_sub_epi8(a, b), order));
    }
    FilterRowPortable(row + i, above + i, out + i, bytes - i);
}
#endif

using FilterRow = void (*)(const unsigned char*, const unsigned char*, unsigned char*, std::size_t);

FilterRow ChooseFilterRow()
{
#ifdef TESSALY_PNG_FILTER_SSSE3
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) {
        return FilterRowSsse3;
    }
#endif
    return FilterRowPortable;
}

struct CompressorDeleter
{
    void operator()(libdeflate_compressor* compressor) const
    {
        libdeflate_free_compressor(compressor);
    }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// A band of rows, filtered and compressed on its own thread.
struct Band
{
    int firstRow = 0;
    int rowCount = 0;
    std::vector<unsigned char> filtered;
    std::vector<unsigned char> compressed;
    std::optional<DeflateStreamEnd> end; // empty when the band could not be compressed
};

struct BandJob
{
    const BgrRows& rows;
    const unsigned char* zeroRow;
    FilterRow filterRow;
};

void PrepareBand(const BandJob& job, libdeflate_compressor* compressor, Band& band)
{
    band.end.reset();
    const std::size_t rowBytes = static_cast<std::size_t>(job.rows.width) * 3;
    const std::size_t filteredBytes = static_cast<std::size_t>(band.rowCount) * (rowBytes + 1);
    band.filtered.resize(filteredBytes);
    unsigned char* out = band.filtered.data();
    for (int r = 0; r < band.rowCount; ++r) {
        const int y = band.firstRow + r;
        const unsigned char* row = job.rows.top + static_cast<std::ptrdiff_t>(y) * job.rows.stride;
        const unsigned char* above = y == 0 ? job.zeroRow : row - job.rows.stride;
        *out++ = kFilterUp;
        job.filterRow(row, above, out, rowBytes);
        out += rowBytes;
    }
    band.compressed.resize(libdeflate_deflate_compress_bound(compressor, filteredBytes));
    const std::size_t size =
        libdeflate_deflate_compress(compressor, band.filtered.data(), filteredBytes,
                                    band.compressed.data(), band.compressed.size());
    // The walk that finds where the stream ends also proves it whole.
    std::optional<DeflateStreamEnd> end = FindDeflateStreamEnd(band.compressed.data(), size);
    if (size != 0 && end && end->decodedBytes == filteredBytes) {
        band.end = end;
    }
}

class PngBandWriter
{
public:
    PngBandWriter(const BgrRows& rows, QIODevice* device, const WriteProgress& progress)
        : m_rows(rows), m_device(device), m_progress(progress)
    {
    }

    // Writes the IDAT chunks of every band in order.
    bool WriteImageData()
    {
        const std::size_t rowBytes = static_cast<std::size_t>(m_rows.width) * 3;
        const int rowsPerBand = static_cast<int>(
            std::clamp<std::size_t>(kBandBytes / (rowBytes + 1), 1, m_rows.height));
        const int bandCount = (m_rows.height + rowsPerBand - 1) / rowsPerBand;
        const unsigned threads =
            std::min<unsigned>({kMaxThreads, std::max(1u, std::thread::hardware_concurrency()),
                                static_cast<unsigned>(bandCount)});
        const std::vector<unsigned char> zeroRow(rowBytes, 0);
        const BandJob job{m_rows, zeroRow.data(), ChooseFilterRow()};

        std::vector<Compressor> compressors;
        for (unsigned i = 0; i < threads; ++i) {
            compressors.emplace_back(libdeflate_alloc_compressor(kCompressionLevel));
            if (!compressors.back()) {
                return false;
            }
        }
        std::vector<Band> bands(threads);
        // Declared last, so that leaving early waits for every band still
        // being prepared before the bands go.
        std::vector<std::future<void>> running(threads);
        const auto emitSlot = [&](unsigned slot, bool last) {
            running[slot].get();
            return EmitBand(bands[slot], last);
        };
        for (int b = 0; b < bandCount; ++b) {
            const unsigned slot = static_cast<unsigned>(b) % threads;
            if (running[slot].valid() && !emitSlot(slot, false)) {
                return false;
            }
            Band& band = bands[slot];
            band.firstRow = b * rowsPerBand;
            band.rowCount = std::min(rowsPerBand, m_rows.height - band.firstRow);
            running[slot] = std::async(std::launch::async, PrepareBand, std::cref(job),
                                       compressors[slot].get(), std::ref(band));
        }
        for (int b = std::max(0, bandCount - static_cast<int>(threads)); b < bandCount; ++b) {
            if (!emitSlot(static_cast<unsigned>(b) % threads, b == bandCount - 1)) {
                return false;
            }
        }
        return true;
    }

private:
    bool EmitBand(const Band& band, bool last)
    {
        if (!band.end) {
            return false;
        }
        m_chunk.clear();
        if (band.firstRow == 0) {
            // zlib: deflate with a 32 KiB window, a fast level, no dictionary.
            m_chunk.push_back(0x78);
            m_chunk.push_back(0x5e);
        }
        m_adler = libdeflate_adler32(m_adler, band.filtered.data(), band.filtered.size());
        if (!last) {
            AppendContinuedDeflateStream(band.compressed.data(), *band.end, m_chunk);
        } else {
            const unsigned char* data = band.compressed.data();
            m_chunk.insert(m_chunk.end(), data, data + (band.end->endBit + 7) / 8);
            unsigned char adler[4];
            PutBigEndian32(adler, m_adler);
            m_chunk.insert(m_chunk.end(), adler, adler + 4);
        }
        if (!WriteChunk(m_device, "IDAT", m_chunk.data(), m_chunk.size())) {
            return false;
        }
        if (m_progress) {
            m_progress(band.firstRow + band.rowCount, m_rows.height);
        }
        return true;
    }

    const BgrRows& m_rows;
    QIODevice* m_device;
    const WriteProgress& m_progress;
    std::vector<unsigned char> m_chunk;
    std::uint32_t m_adler = 1;
};

} // namespace

bool WritePng(const BgrRows& rows, std::int32_t pelsPerMeterX, std::int32_t pelsPerMeterY,
              QIODevice* device, const WriteProgress& progress)
{
    if (device == nullptr || rows.top == nullptr || rows.width <= 0 || rows.height <= 0 ||
        static_cast<std::size_t>(std::abs(rows.stride)) <
            static_cast<std::size_t>(rows.width) * 3) {
        return false;
    }
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char header[13];
    PutBigEndian32(header, static_cast<std::uint32_t>(rows.width));
    PutBigEndian32(header + 4, static_cast<std::uint32_t>(rows.height));
    header[8] = 8;  // bits per sample
    header[9] = 2;  // truecolour
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, one filter type per row
    header[12] = 0; // not interlaced
    if (!WriteBytes(device, kSignature, sizeof kSignature) ||
        !WriteChunk(device, "IHDR", header, sizeof header)) {
        return false;
    }
    if (pelsPerMeterX > 0 && pelsPerMeterY > 0) {
        unsigned char physical[9];
        PutBigEndian32(physical, static_cast<std::uint32_t>(pelsPerMeterX));
        PutBigEndian32(physical + 4, static_cast<std::uint32_t>(pelsPerMeterY));
        physical[8] = 1; // the metre
        if (!WriteChunk(device, "pHYs", physical, sizeof physical)) {
            return false;
        }
    }
    try {
        PngBandWriter writer(rows, device, progress);
        if (!writer.WriteImageData()) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::system_error&) {
        return false; // no thread could be started
    }
    return WriteChunk(device, "IEND", nullptr, 0);
}
