#include "raster/ReducedLevels.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "raster/MapRaster.h"
#include "raster/ParallelParts.h"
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

// A half-open range of level pixels, columns or rows.
struct Span
{
    int first = 0;
    int end = 0;

    int size() const { return end > first ? end - first : 0; }
};

// The part of one level a build makes and the part of it that goes to the
// file, in the level's pixels: everything for a full build; for an update,
// the changed rectangle rounded out to the 16-pixel grid of the smallest
// level (so that every level's part is made from the part above it alone)
// and, to be written, the changed rectangle rounded out to this level's grid.
struct LevelWindow
{
    int width = 0;
    int rows = 0;
    Span columns;
    Span lines;
    Span writtenColumns;
    Span writtenLines;
};

// Level rows are kept in bands of this many rows (an even number, so that the
// two rows the next level reads from always share a band) and written to the
// level file a band at a time.
constexpr int kBandRows = 32;

// The level's 54 header bytes: mapHeader with the level's geometry.
void LevelHeader(const unsigned char* mapHeader, int width, int rows, unsigned char* header)
{
    const std::size_t imageSize =
        static_cast<std::size_t>(RasterStride(width)) * static_cast<std::size_t>(rows);
    std::memcpy(header, mapHeader, kRasterHeaderSize);
    RasterSetInt(header, RasterField::kWidth, width);
    RasterSetInt(header, RasterField::kHeight, rows);
    RasterSetInt(header, RasterField::kImageSize, static_cast<std::int32_t>(imageSize));
    RasterSetInt(header, RasterField::kFileSize,
                 static_cast<std::int32_t>(kRasterHeaderSize + imageSize));
}

// Opens the level file name for writing, never through a link; -1 when it
// cannot be had or is not a regular file.
int OpenLevelFile(int dirFd, const char* name, int flags)
{
    if (dirFd < 0) {
        return -1;
    }
    const int fd = ::openat(dirFd, name, flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the level file name holds a level of exactly this geometry and
// header (what a build of the same map would have written), so that a part
// of it can be rewritten.
bool LevelFileFits(int dirFd, const char* name, const unsigned char* header)
{
    const FileDescriptor file(OpenLevelFile(dirFd, name, O_RDONLY));
    struct stat st;
    unsigned char stored[kRasterHeaderSize];
    return file.get() >= 0 && ::fstat(file.get(), &st) == 0 &&
           st.st_size == static_cast<off_t>(RasterFileSize(header)) &&
           ::pread(file.get(), stored, sizeof stored, 0) == static_cast<ssize_t>(sizeof stored) &&
           std::memcmp(stored, header, sizeof stored) == 0;
}

// The four level files of one build, open for writing, and which of them
// could not be written. A file that could not be written is cut to nothing
// when the build ends, so that it is never taken for a level to update.
// Parts of a build running on several threads write to the same files, each
// its own rows.
class LevelFiles
{
public:
    // Opens the files and, for a full build, writes their headers (mapHeader
    // with each level's geometry), cutting each file to its new size when it
    // was longer. A level whose file cannot be written is still built; its
    // file is cut to nothing at the end.
    LevelFiles(int dirFd, const unsigned char* mapHeader, const LevelWindow* windows, bool whole)
    {
        for (int level = 0; level < kLevelCount; ++level) {
            m_fd[level] = OpenLevelFile(dirFd, kReducedLevelFileNames[level],
                                        O_WRONLY | (whole ? O_CREAT : 0));
            if (m_fd[level] < 0 || !whole) {
                continue;
            }
            unsigned char header[kRasterHeaderSize];
            LevelHeader(mapHeader, windows[level].width, windows[level].rows, header);
            const auto fileSize = static_cast<off_t>(RasterFileSize(header));
            struct stat st;
            if (::fstat(m_fd[level], &st) != 0 ||
                (st.st_size > fileSize && ::ftruncate(m_fd[level], fileSize) != 0) ||
                !WriteAllAt(m_fd[level], header, sizeof header, 0)) {
                Fail(level);
            }
        }
    }
    LevelFiles(const LevelFiles&) = delete;
    LevelFiles& operator=(const LevelFiles&) = delete;
    ~LevelFiles()
    {
        for (int level = 0; level < kLevelCount; ++level) {
            if (m_fd[level] < 0) {
                continue;
            }
            if (m_failed[level].load() && ::ftruncate(m_fd[level], 0) != 0) {
                // Nothing more can be done for it.
            }
            ::close(m_fd[level]);
        }
    }

    // The level's file, or -1 when it is not to be written (any more).
    int Writable(int level) const { return m_failed[level].load() ? -1 : m_fd[level]; }
    void Fail(int level) { m_failed[level].store(true); }

private:
    int m_fd[kLevelCount] = {-1, -1, -1, -1};
    std::atomic<bool> m_failed[kLevelCount] = {};
};

// One level while it is built: its window, its file and the band of rows not
// written yet. The file is a bottom-up BMP, so a band of consecutive full rows
// is one contiguous stretch of it, the lowest row first: the band is filled
// from its end.
class LevelBuilder
{
public:
    LevelBuilder(const LevelWindow& window, int level)
        : m_window(window), m_fileStride(static_cast<std::size_t>(RasterStride(window.width))),
          m_bandStride(static_cast<std::size_t>(RasterStride(window.columns.size()))),
          m_band(m_bandStride * kBandRows), m_bandFirst(window.lines.first), m_level(level)
    {
    }
    LevelBuilder(const LevelBuilder&) = delete;
    LevelBuilder& operator=(const LevelBuilder&) = delete;

    const LevelWindow& window() const { return m_window; }
    // The files the bands go to, set before the first row is built.
    void Attach(LevelFiles* files) { m_files = files; }

    // Where row y (rows are made in order from the window's first) is to be
    // built; it starts with the window's first column.
    unsigned char* Row(int y)
    {
        return m_band.data() +
               static_cast<std::size_t>(kBandRows - 1 - (y - m_bandFirst)) * m_bandStride;
    }

    // Row y has been built: the band is written out when full or complete.
    void RowDone(int y)
    {
        const int count = y + 1 - m_bandFirst;
        if (count == kBandRows || y + 1 == m_window.lines.end) {
            WriteBand(count);
            m_bandFirst = y + 1;
        }
    }

private:
    // The part of the band's count rows that is to be written goes to its
    // place in the file: full rows in one stretch, parts of rows one by one.
    void WriteBand(int count)
    {
        const Span rows{std::max(m_bandFirst, m_window.writtenLines.first),
                        std::min(m_bandFirst + count, m_window.writtenLines.end)};
        const Span& columns = m_window.writtenColumns;
        const int fd = m_files->Writable(m_level);
        if (fd < 0 || rows.size() == 0 || columns.size() == 0) {
            return;
        }
        // Row y lies in the file at rowOffset(y), in the band at bandRow(y).
        const auto rowOffset = [this](int y) {
            return kRasterHeaderSize +
                   static_cast<off_t>(m_window.rows - 1 - y) * static_cast<off_t>(m_fileStride);
        };
        const auto bandRow = [this](int y) {
            return m_band.data() +
                   static_cast<std::size_t>(kBandRows - 1 - (y - m_bandFirst)) * m_bandStride;
        };
        bool written = true;
        if (columns.first == 0 && columns.end == m_window.width) {
            written = WriteAllAt(fd, bandRow(rows.end - 1),
                                 static_cast<std::size_t>(rows.size()) * m_fileStride,
                                 rowOffset(rows.end - 1));
        } else {
            const std::size_t skipped =
                3 * static_cast<std::size_t>(columns.first - m_window.columns.first);
            for (int y = rows.first; y < rows.end && written; ++y) {
                written = WriteAllAt(fd, bandRow(y) + skipped,
                                     3 * static_cast<std::size_t>(columns.size()),
                                     rowOffset(y) + 3 * static_cast<off_t>(columns.first));
            }
        }
        if (!written) {
            m_files->Fail(m_level);
        }
    }

    LevelWindow m_window;
    std::size_t m_fileStride;
    std::size_t m_bandStride;
    std::vector<unsigned char> m_band; // padding bytes stay zero
    int m_bandFirst;
    int m_level;
    LevelFiles* m_files = nullptr;
};

// Builds row y of level index level, then the rows of the smaller levels it
// completes: row y / 2 of the next level once both its source rows are there.
void BuildRow(LevelBuilder* const* levels, int level, int y, const unsigned char* upper,
              const unsigned char* lower)
{
    LevelBuilder& current = *levels[level];
    HalveRow(upper, lower, current.Row(y), current.window().columns.size());
    if (level + 1 < kLevelCount && y % 2 == 1 && y / 2 < levels[level + 1]->window().lines.end) {
        BuildRow(levels, level + 1, y / 2, current.Row(y - 1), current.Row(y));
    }
    current.RowDone(y);
}

// span (of map pixels) in pixels of a grid 2^shift times coarser: the first
// rounded down, the end rounded up, both kept within limit.
Span RoundOut(Span span, int shift, int limit)
{
    const int first = span.first >> shift;
    const auto end =
        static_cast<int>((static_cast<std::int64_t>(span.end) + (1 << shift) - 1) >> shift);
    return {std::min(first, limit), std::min(end, limit)};
}

// The four windows of a build of map (width x rows) for the changed map
// pixels columns x lines: the whole of every level when whole, nothing when
// the change is empty.
void LevelWindows(int width, int rows, Span columns, Span lines, bool whole, LevelWindow* windows)
{
    constexpr int kGrid = 16; // the smallest level's pixel in map pixels
    const auto aligned = [](Span span) {
        return Span{span.first / kGrid * kGrid, (span.end + kGrid - 1) / kGrid * kGrid};
    };
    const bool empty = columns.size() == 0 || lines.size() == 0;
    int levelWidth = width;
    int levelRows = rows;
    for (int level = 0; level < kLevelCount; ++level) {
        levelWidth /= 2;
        levelRows /= 2;
        LevelWindow& window = windows[level];
        window.width = levelWidth;
        window.rows = levelRows;
        if (whole) {
            window.columns = window.writtenColumns = {0, levelWidth};
            window.lines = window.writtenLines = {0, levelRows};
        } else if (empty) {
            window.columns = window.writtenColumns = window.lines = window.writtenLines = {};
        } else {
            const int shift = level + 1;
            window.columns = RoundOut(aligned(columns), shift, levelWidth);
            window.lines = RoundOut(aligned(lines), shift, levelRows);
            window.writtenColumns = RoundOut(columns, shift, levelWidth);
            window.writtenLines = RoundOut(lines, shift, levelRows);
        }
    }
}

// The progress of a build: one pair per level row of the whole levels, x2's
// first, then x4's, x8's and x16's, posted as the x2 rows they stand for are
// made, by the calling thread alone. Posting may cost more than making the
// rows (a pair becomes an event for another thread), so the calling thread
// makes none of them while a sink listens: it posts while the parts run on
// threads of their own.
class LevelProgress
{
public:
    // The pairs of levels whose x2 has h2 rows, for a build of parts parts
    // that make lines x2 rows in all.
    LevelProgress(ProgressSink* sink, int h2, int lines, std::size_t parts)
        : m_sink(sink), m_total(h2 + h2 / 4 + h2 / 8 + h2 / 2), m_lines(lines), m_parts(parts)
    {
    }

    // One more x2 row made; any thread. The calling thread is woken every few
    // rows only.
    void RowMade()
    {
        constexpr int kRowsPerWake = 16;
        const int made = m_made.fetch_add(1, std::memory_order_relaxed) + 1;
        if (m_sink != nullptr && made % kRowsPerWake == 0) {
            Wake();
        }
    }

    // A part has made all its rows and written them; its thread.
    void PartEnded()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_partsEnded;
        }
        m_wake.notify_one();
    }

    // Posts the pairs of the rows made as they are made, the last pair held
    // back, and returns once every part has ended. Calling thread.
    void PostWhileThePartsRun()
    {
        for (;;) {
            const int made = m_made.load(std::memory_order_relaxed);
            PostUntil(std::min(
                static_cast<int>(static_cast<std::int64_t>(made) * m_total / std::max(m_lines, 1)),
                m_total - 2));
            std::unique_lock lock(m_mutex);
            if (m_partsEnded == m_parts) {
                return;
            }
            m_wake.wait(lock, [&] {
                return m_partsEnded == m_parts || m_made.load(std::memory_order_relaxed) != made;
            });
        }
    }

    // Posts every pair not posted yet, once the work is done. Calling thread.
    void PostTheRest() { PostUntil(m_total - 1); }

private:
    // Posts the pairs up to done.
    void PostUntil(int done)
    {
        for (; m_sink != nullptr && m_posted <= done; ++m_posted) {
            m_sink->PostProgress(m_total, m_posted);
        }
    }

    // Wakes the calling thread, the mutex taken so that the wake cannot fall
    // between its look at the count and its wait.
    void Wake()
    {
        {
            const std::lock_guard lock(m_mutex);
        }
        m_wake.notify_one();
    }

    ProgressSink* m_sink;
    const int m_total;
    const int m_lines;
    const std::size_t m_parts;
    std::atomic<int> m_made{0};
    std::mutex m_mutex;
    std::condition_variable m_wake; // rows made or parts ended since the calling thread looked
    std::size_t m_partsEnded = 0;   // guarded by m_mutex
    int m_posted = 0;
};

// Map rows a thread of a whole build takes at least.
constexpr int kRowsPerThread = 512;

// The builders of the four windows of one part of a build, their bands
// allocated (std::bad_alloc when they cannot be).
class WindowBuilders
{
public:
    explicit WindowBuilders(const LevelWindow* windows)
    {
        for (int level = 0; level < kLevelCount; ++level) {
            m_owners.push_back(std::make_unique<LevelBuilder>(windows[level], level));
            m_levels[level] = m_owners.back().get();
        }
    }

    // Builds the windows of map and writes them to files: a row of x2 at a
    // time, each making the rows of x4, x8 and x16 it completes while it is
    // still in cache, every level going to its file band by band. Each x2 row
    // made is counted in progress.
    void Build(const unsigned char* map, LevelFiles& files, LevelProgress& progress)
    {
        for (LevelBuilder* level : m_levels) {
            level->Attach(&files);
        }
        const LevelWindow& top = m_levels[0]->window();
        const std::size_t mapStride = static_cast<std::size_t>(RasterStride(RasterWidth(map)));
        const unsigned char* pixels =
            RasterPixels(map) + 6 * static_cast<std::size_t>(top.columns.first);
        for (int y = top.lines.first; y < top.lines.end; ++y) {
            const unsigned char* upper = pixels + 2 * static_cast<std::size_t>(y) * mapStride;
            BuildRow(m_levels, 0, y, upper, upper + mapStride);
            progress.RowMade();
        }
    }

private:
    std::vector<std::unique_ptr<LevelBuilder>> m_owners;
    LevelBuilder* m_levels[kLevelCount] = {};
};

// The build itself: validates map, then computes the levels over their
// windows (the whole levels, or the parts the changed rectangle touches) and
// writes them. An update falls back to a whole build when any level file is
// not one of this map's.
int BuildLevels(unsigned char* map, const LevelRect* changed, ProgressSink* progress)
{
    if (!IsRaster24(map)) {
        return 0;
    }
    MakeTopDown(map);
    const int width = RasterWidth(map);
    const int rows = RasterRows(map);
    const FileDescriptor dir(OpenLevelDirectory(nullptr));
    LevelWindow windows[kLevelCount];
    LevelWindows(width, rows, {}, {}, true, windows);
    bool whole = changed == nullptr;
    for (int level = 0; level < kLevelCount && !whole; ++level) {
        unsigned char header[kRasterHeaderSize];
        LevelHeader(map, windows[level].width, windows[level].rows, header);
        whole = !LevelFileFits(dir.get(), kReducedLevelFileNames[level], header);
    }
    if (!whole) {
        const Span columns{std::clamp(changed->left, 0, width),
                           std::clamp(changed->right, 0, width)};
        const Span lines{std::clamp(changed->top, 0, rows), std::clamp(changed->bottom, 0, rows)};
        LevelWindows(width, rows, columns, lines, false, windows);
    }

    // An update is built in one part; a whole build is cut into bands of map
    // rows on the 16-row grid of the smallest level, each band's part of every
    // level built on a thread of its own. Every band is allocated before any
    // file is touched.
    const std::vector<Part> parts =
        whole ? SplitIntoParts(rows, 16, kRowsPerThread) : std::vector<Part>{{0, rows}};
    std::vector<std::unique_ptr<WindowBuilders>> builders;
    try {
        for (const Part& part : parts) {
            LevelWindow band[kLevelCount];
            if (whole) {
                LevelWindows(width, rows, {0, width}, {part.first, part.end}, false, band);
            }
            builders.push_back(std::make_unique<WindowBuilders>(whole ? band : windows));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    LevelProgress posts(progress, windows[0].rows, windows[0].lines.size(), parts.size());
    {
        // Gone (its files written, those that failed cut) before the last
        // pair is posted.
        LevelFiles files(dir.get(), map, windows, whole);
        const auto build = [&](std::size_t index, const Part&) {
            builders[index]->Build(map, files, posts);
            posts.PartEnded();
        };
        if (progress == nullptr) {
            RunParts(parts, build);
        } else {
            RunPartsAlongside(parts, build, [&] { posts.PostWhileThePartsRun(); });
        }
    }
    posts.PostTheRest();
    return 1;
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
    return BuildLevels(map, nullptr, progress);
}

int UpdateReducedLevels(unsigned char* map, const LevelRect& changed, ProgressSink* progress)
{
    return BuildLevels(map, &changed, progress);
}
