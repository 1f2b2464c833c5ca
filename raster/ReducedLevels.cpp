#include "raster/ReducedLevels.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "raster/MapRaster.h"
#include "raster/RowHalving.h"

namespace {

constexpr int kLevelCount = 4;

// A descriptor closed when it goes out of scope.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens dir, creating it with mode 0700 when missing, and returns its
// descriptor when it is a real directory (the last component is never
// followed as a link) owned by this user and closed to everybody else.
int OpenPrivateDirectory(const std::filesystem::path& dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::filesystem::path> CandidateDirectories()
{
    std::vector<std::filesystem::path> dirs;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        dirs.push_back(std::filesystem::path(runtime) / "tessaly");
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    dirs.push_back(base / ("tessaly-" + std::to_string(::geteuid())));
    return dirs;
}

// The private directory and an open descriptor on it (-1 when none can be had).
int OpenLevelDirectory(std::filesystem::path* dir)
{
    for (const std::filesystem::path& candidate : CandidateDirectories()) {
        const int fd = OpenPrivateDirectory(candidate);
        if (fd >= 0) {
            if (dir != nullptr) {
                *dir = candidate;
            }
            return fd;
        }
    }
    return -1;
}

// Writes every byte of data at offset, going on after partial writes.
bool WriteAllAt(int fd, const unsigned char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

// Level rows are kept in bands of this many rows (an even number, so that the
// two rows the next level reads from always share a band) and written to the
// level file a band at a time.
constexpr int kBandRows = 32;

// One level while it is built: its geometry, its file and the band of rows
// not written yet. The file is a bottom-up BMP, so a band of consecutive rows
// is one contiguous stretch of it, the lowest row first: the band is filled
// from its end.
class LevelBuilder
{
public:
    LevelBuilder(int width, int rows)
        : m_width(width), m_rows(rows), m_stride(static_cast<std::size_t>(RasterStride(width))),
          m_band(m_stride * kBandRows)
    {
    }
    LevelBuilder(const LevelBuilder&) = delete;
    LevelBuilder& operator=(const LevelBuilder&) = delete;
    ~LevelBuilder()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    int width() const { return m_width; }
    int rows() const { return m_rows; }

    // Opens the level's file and writes its header (mapHeader with this
    // level's geometry). The file is rewritten in place, cut to its new size
    // when it was longer. A level whose file cannot be written is still
    // built; its file keeps what it held, or part of it.
    void Open(int dirFd, const char* name, const unsigned char* mapHeader)
    {
        if (dirFd < 0) {
            return;
        }
        m_fd = ::openat(dirFd, name, O_NOFOLLOW | O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            return;
        }
        const std::size_t imageSize = m_stride * static_cast<std::size_t>(m_rows);
        const off_t fileSize = static_cast<off_t>(kRasterHeaderSize + imageSize);
        struct stat st;
        unsigned char header[kRasterHeaderSize];
        std::memcpy(header, mapHeader, kRasterHeaderSize);
        RasterSetInt(header, RasterField::kWidth, m_width);
        RasterSetInt(header, RasterField::kHeight, m_rows);
        RasterSetInt(header, RasterField::kImageSize, static_cast<std::int32_t>(imageSize));
        RasterSetInt(header, RasterField::kFileSize, static_cast<std::int32_t>(fileSize));
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_size > fileSize && ::ftruncate(m_fd, fileSize) != 0) ||
            !WriteAllAt(m_fd, header, sizeof header, 0)) {
            Close();
        }
    }

    // Where row y (rows are made in order from 0) is to be built.
    unsigned char* Row(int y)
    {
        return m_band.data() +
               static_cast<std::size_t>(kBandRows - 1 - (y - m_bandFirst)) * m_stride;
    }

    // Row y has been built: the band is written out when full or complete.
    void RowDone(int y)
    {
        const int count = y + 1 - m_bandFirst;
        if (count == kBandRows || y + 1 == m_rows) {
            if (m_fd >= 0 && m_stride > 0) {
                const std::size_t bytes = static_cast<std::size_t>(count) * m_stride;
                const off_t offset =
                    kRasterHeaderSize +
                    static_cast<off_t>(m_rows - m_bandFirst - count) * static_cast<off_t>(m_stride);
                if (!WriteAllAt(m_fd, m_band.data() + m_band.size() - bytes, bytes, offset)) {
                    Close();
                }
            }
            m_bandFirst = y + 1;
        }
    }

private:
    void Close()
    {
        ::close(m_fd);
        m_fd = -1;
    }

    int m_width;
    int m_rows;
    std::size_t m_stride;
    std::vector<unsigned char> m_band; // padding bytes stay zero
    int m_bandFirst = 0;
    int m_fd = -1;
};

// Builds row y of level index level, then the rows of the smaller levels it
// completes: row y / 2 of the next level once both its source rows are there.
void BuildRow(LevelBuilder* const* levels, int level, int y, const unsigned char* upper,
              const unsigned char* lower)
{
    LevelBuilder& current = *levels[level];
    HalveRow(upper, lower, current.Row(y), current.width());
    if (level + 1 < kLevelCount && y % 2 == 1 && y / 2 < levels[level + 1]->rows()) {
        BuildRow(levels, level + 1, y / 2, current.Row(y - 1), current.Row(y));
    }
    current.RowDone(y);
}

} // namespace

std::filesystem::path ReducedLevelDirectory()
{
    std::filesystem::path dir;
    const int fd = OpenLevelDirectory(&dir);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return dir;
}

std::filesystem::path ReducedLevelPath(int level)
{
    if (level < 0 || level >= kLevelCount) {
        return {};
    }
    const std::filesystem::path dir = ReducedLevelDirectory();
    return dir.empty() ? dir : dir / kReducedLevelFileNames[level];
}

void RemoveReducedLevels()
{
    const FileDescriptor dir(OpenLevelDirectory(nullptr));
    if (dir.get() < 0) {
        return;
    }
    for (const char* name : kReducedLevelFileNames) {
        ::unlinkat(dir.get(), name, 0);
    }
}

int BuildReducedLevels(unsigned char* map, std::size_t /*mapBytes*/, ProgressSink* progress)
{
    if (!IsRaster24(map)) {
        return 0;
    }
    MakeTopDown(map);
    // The levels are built together, a row of x2 at a time: each x2 row makes
    // the rows of x4, x8 and x16 it completes while it is still in cache, and
    // every level goes to its file band by band. Only the bands are held.
    std::vector<std::unique_ptr<LevelBuilder>> owners;
    try {
        int width = RasterWidth(map);
        int rows = RasterRows(map);
        for (int level = 0; level < kLevelCount; ++level) {
            width /= 2;
            rows /= 2;
            owners.push_back(std::make_unique<LevelBuilder>(width, rows));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    LevelBuilder* levels[kLevelCount];
    for (int level = 0; level < kLevelCount; ++level) {
        levels[level] = owners[level].get();
    }
    const FileDescriptor dir(OpenLevelDirectory(nullptr));
    for (int level = 0; level < kLevelCount; ++level) {
        levels[level]->Open(dir.get(), kReducedLevelFileNames[level], map);
    }

    // One progress pair per level row, x2's first, then x4's, x8's and x16's,
    // posted as the work they stand for goes along.
    const int h2 = levels[0]->rows();
    const int total = h2 + h2 / 4 + h2 / 8 + h2 / 2;
    int posted = 0;
    const auto postUntil = [&](int done) {
        for (; progress != nullptr && posted <= done && posted < total; ++posted) {
            progress->PostProgress(total, posted);
        }
    };
    const std::size_t mapStride = static_cast<std::size_t>(RasterStride(RasterWidth(map)));
    const unsigned char* pixels = RasterPixels(map);
    for (int y = 0; y < h2; ++y) {
        postUntil(static_cast<int>(static_cast<std::int64_t>(y) * total / h2));
        const unsigned char* upper = pixels + 2 * static_cast<std::size_t>(y) * mapStride;
        BuildRow(levels, 0, y, upper, upper + mapStride);
    }
    postUntil(total - 1);
    return 1;
}
