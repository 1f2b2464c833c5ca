#include "raster/ReducedLevels.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include "raster/MapRaster.h"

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

// Writes every byte the vectors describe, going on after partial writes.
bool WriteAll(int fd, struct iovec* iov, int count)
{
    while (count > 0) {
        ssize_t written = ::writev(fd, iov, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        while (count > 0 && written >= static_cast<ssize_t>(iov->iov_len)) {
            written -= static_cast<ssize_t>(iov->iov_len);
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + written;
            iov->iov_len -= static_cast<std::size_t>(written);
        }
    }
    return true;
}

// Writes the top-down level held by block as a bottom-up BMP file: the header
// with a positive height, then the rows from the bottom line up. The block
// itself is not touched, so the level stays top-down. Errors are ignored: a
// level that cannot be written keeps what its file held, or part of it.
void WriteLevelFile(int dirFd, const char* name, const unsigned char* block)
{
    if (dirFd < 0) {
        return;
    }
    FileDescriptor fd(
        ::openat(dirFd, name, O_NOFOLLOW | O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return;
    }
    unsigned char header[kRasterHeaderSize];
    std::memcpy(header, block, kRasterHeaderSize);
    const int rows = RasterRows(block);
    RasterSetInt(header, RasterField::kHeight, rows);
    const std::size_t stride = static_cast<std::size_t>(RasterStride(RasterWidth(block)));

    constexpr int kBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;
    struct iovec iov[kBatch];
    int count = 0;
    iov[count++] = {header, sizeof header};
    for (int i = rows - 1; i >= 0; --i) {
        if (count == kBatch) {
            if (!WriteAll(fd.get(), iov, count)) {
                return;
            }
            count = 0;
        }
        iov[count++] = {const_cast<unsigned char*>(RasterStoredRow(block, i)), stride};
    }
    WriteAll(fd.get(), iov, count);
}

// One row of the next level: each output byte is the truncated mean of the
// same byte of a 2 x 2 pixel square of the two source rows.
void AverageRow(const unsigned char* __restrict upper, const unsigned char* __restrict lower,
                unsigned char* __restrict out, int width)
{
    for (int x = 0; x < width; ++x) {
        const unsigned char* a = upper + 6 * static_cast<std::size_t>(x);
        const unsigned char* b = lower + 6 * static_cast<std::size_t>(x);
        unsigned char* o = out + 3 * static_cast<std::size_t>(x);
        for (int c = 0; c < 3; ++c) {
            o[c] = static_cast<unsigned char>((a[c] + a[c + 3] + b[c] + b[c + 3]) / 4);
        }
    }
}

void SetLevelGeometry(unsigned char* block, int width, int rows)
{
    const std::size_t imageSize = RasterByteSize(width, rows) - kRasterHeaderSize;
    RasterSetInt(block, RasterField::kWidth, width);
    RasterSetInt(block, RasterField::kHeight, -rows);
    RasterSetInt(block, RasterField::kImageSize, static_cast<std::int32_t>(imageSize));
    RasterSetInt(block, RasterField::kFileSize,
                 static_cast<std::int32_t>(imageSize + kRasterHeaderSize));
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
    try {
        int levelWidth = RasterWidth(map) / 2;
        int levelRows = RasterRows(map) / 2;
        const RasterPtr owner(AllocateRaster(RasterByteSize(levelWidth, levelRows, 4)));
        unsigned char* block = owner.get();
        std::memcpy(block, map, kRasterHeaderSize);
        // Each output row is built in this buffer, then moved into the block,
        // so the levels computed inside the block never read rewritten bytes.
        std::vector<unsigned char> row(static_cast<std::size_t>(RasterStride(levelWidth)) + 1);
        const FileDescriptor dir(OpenLevelDirectory(nullptr));

        const int h2 = levelRows;
        const int total = h2 + h2 / 4 + h2 / 8 + h2 / 2;
        const unsigned char* source = map;
        int done = 0;
        for (int level = 0; level < kLevelCount; ++level) {
            if (level > 0) {
                source = block;
                levelWidth /= 2;
                levelRows /= 2;
            }
            // The source geometry is read before the header is rewritten for
            // the new level (the source is the block itself from x4 on).
            const std::size_t sourceStride =
                static_cast<std::size_t>(RasterStride(RasterWidth(source)));
            const unsigned char* sourcePixels = RasterPixels(source);
            SetLevelGeometry(block, levelWidth, levelRows);
            const std::size_t stride = static_cast<std::size_t>(RasterStride(levelWidth));
            const std::size_t rowBytes = static_cast<std::size_t>(levelWidth) * 3;
            std::memset(row.data() + rowBytes, 0, stride - rowBytes);
            for (int y = 0; y < levelRows; ++y) {
                if (progress != nullptr) {
                    progress->PostProgress(total, done + y);
                }
                const unsigned char* upper =
                    sourcePixels + 2 * static_cast<std::size_t>(y) * sourceStride;
                AverageRow(upper, upper + sourceStride, row.data(), levelWidth);
                std::memcpy(RasterPixels(block) + static_cast<std::size_t>(y) * stride, row.data(),
                            stride);
            }
            done += levelRows;
            WriteLevelFile(dir.get(), kReducedLevelFileNames[level], block);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
