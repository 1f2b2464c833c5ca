#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RasterTestSupport.h"
#include "raster/MapRaster.h"
#include "raster/ReducedLevels.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The next level by the 2 x 2 rule, computed on pictures.
Picture Halve(const Picture& p)
{
    Picture out(p.width / 2, p.height / 2);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const Bgr& a = p.At(2 * x, 2 * y);
            const Bgr& b = p.At(2 * x + 1, 2 * y);
            const Bgr& c = p.At(2 * x, 2 * y + 1);
            const Bgr& d = p.At(2 * x + 1, 2 * y + 1);
            out.At(x, y) = {static_cast<unsigned char>((a.b + b.b + c.b + d.b) / 4),
                            static_cast<unsigned char>((a.g + b.g + c.g + d.g) / 4),
                            static_cast<unsigned char>((a.r + b.r + c.r + d.r) / 4)};
        }
    }
    return out;
}

// Each test runs with a runtime directory of its own, inside the sandbox.
class ReducedLevels : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        m_root = fs::path(tmp != nullptr ? tmp : "/tmp") /
                 ("levels-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "runtime");
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
        fs::create_directories(m_root / "tmp");
        m_oldRuntime = Saved("XDG_RUNTIME_DIR");
        m_oldTmp = Saved("TMPDIR");
        ::setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
        ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        Restore("XDG_RUNTIME_DIR", m_oldRuntime);
        Restore("TMPDIR", m_oldTmp);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    fs::path LevelDir() const { return m_root / "runtime" / "tessaly"; }

    fs::path m_root;

private:
    static std::pair<bool, std::string> Saved(const char* name)
    {
        const char* value = std::getenv(name);
        return {value != nullptr, value != nullptr ? value : ""};
    }
    static void Restore(const char* name, const std::pair<bool, std::string>& saved)
    {
        if (saved.first) {
            ::setenv(name, saved.second.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::pair<bool, std::string> m_oldRuntime;
    std::pair<bool, std::string> m_oldTmp;
};

TEST_F(ReducedLevels, FilesHoldTheLevelsAsBottomUpBmp)
{
    std::mt19937 random(3);
    const Picture map = TexturedPicture(1001, 601, random, 64, 3);
    const RasterPtr raster = ToBottomUpRaster(map, 3779);
    RecordingProgress progress;
    ASSERT_EQ(BuildReducedLevels(raster.get(), 0, &progress), 1);
    EXPECT_EQ(RasterHeightField(raster.get()), -601);
    EXPECT_EQ(FromRaster(raster.get()), map);

    EXPECT_EQ(ReducedLevelDirectory(), LevelDir());
    struct stat st;
    ASSERT_EQ(::lstat(LevelDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const int widths[] = {500, 250, 125, 62};
    const int heights[] = {300, 150, 75, 37};
    Picture level = map;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kReducedLevelFileNames[i]);
        level = Halve(level);
        const fs::path path = ReducedLevelPath(i);
        EXPECT_EQ(path, LevelDir() / kReducedLevelFileNames[i]);
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const std::vector<unsigned char> bytes = ReadFile(path);
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(RasterFileSize(bytes.data()), bytes.size());
        EXPECT_EQ(RasterWidth(bytes.data()), widths[i]);
        EXPECT_EQ(RasterHeightField(bytes.data()), heights[i]);
        EXPECT_EQ(RasterGetInt(bytes.data(), RasterField::kImageSize),
                  RasterStride(widths[i]) * heights[i]);
        EXPECT_EQ(RasterGetInt(bytes.data(), RasterField::kXPelsPerMeter), 3779);
        EXPECT_EQ(bytes.size(), 54u + RasterStride(widths[i]) * heights[i]);
        EXPECT_EQ(FromRaster(bytes.data()), level);
    }
    EXPECT_EQ(RasterStride(125), 376);

    // One progress pair per level row, the same total throughout.
    ASSERT_EQ(progress.posts.size(), 562u);
    for (int done = 0; done < 562; ++done) {
        EXPECT_EQ(progress.posts[done], std::make_pair(562, done));
    }

    // A top-down copy of the same picture gives the same files.
    std::vector<std::vector<unsigned char>> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(ReadFile(ReducedLevelPath(i)));
    }
    ASSERT_EQ(BuildReducedLevels(ToRaster(map, 3779).get(), 0, nullptr), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadFile(ReducedLevelPath(i)), files[i]) << kReducedLevelFileNames[i];
    }

    RemoveReducedLevels();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(fs::exists(ReducedLevelPath(i)));
    }
}

// The files, byte for byte, are the levels made by the rule on pictures and
// stored as fresh bottom-up rasters, whatever the files held before: files of
// a larger map, of a smaller one, or unrelated longer bytes are rewritten in
// place and cut to size. Map widths give every padding length.
TEST_F(ReducedLevels, FilesAreRewrittenByteForByte)
{
    fs::create_directories(LevelDir());
    fs::permissions(LevelDir(), fs::perms::owner_all);
    for (const char* name : kReducedLevelFileNames) {
        WriteFile(LevelDir() / name, std::string(3 << 20, 'x'));
    }
    std::mt19937 random(5);
    // The tall maps are built in parts on several threads (rows not on the
    // parts' grid at the end).
    const int sizes[][2] = {{517, 263}, {35, 70}, {1030, 99}, {66, 33},
                            {517, 263}, {4, 2},   {61, 2083}, {130, 4101}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        const Picture map = TexturedPicture(size[0], size[1], random, 255, 2);
        RecordingProgress progress;
        ASSERT_EQ(BuildReducedLevels(ToRaster(map, 2835).get(), 0, &progress), 1);
        const int h2 = size[1] / 2;
        const int total = h2 + h2 / 4 + h2 / 8 + h2 / 2;
        ASSERT_EQ(progress.posts.size(), static_cast<std::size_t>(total));
        for (int done = 0; done < total; ++done) {
            ASSERT_EQ(progress.posts[done], std::make_pair(total, done));
        }
        Picture level = map;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(kReducedLevelFileNames[i]);
            level = Halve(level);
            EXPECT_EQ(ReadFile(ReducedLevelPath(i)),
                      RasterBytes(ToBottomUpRaster(level, 2835).get()));
        }
    }
}

// The four level files as a full build of picture writes them.
std::vector<std::vector<unsigned char>> ReferenceFiles(const Picture& picture, std::int32_t pels)
{
    std::vector<std::vector<unsigned char>> files;
    Picture level = picture;
    for (int i = 0; i < 4; ++i) {
        level = Halve(level);
        files.push_back(RasterBytes(ToBottomUpRaster(level, pels).get()));
    }
    return files;
}

std::vector<std::vector<unsigned char>> LevelFiles()
{
    std::vector<std::vector<unsigned char>> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(ReadFile(ReducedLevelPath(i)));
    }
    return files;
}

void WriteLevelFiles(const std::vector<std::vector<unsigned char>>& files)
{
    for (int i = 0; i < 4; ++i) {
        std::ofstream(ReducedLevelPath(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i].data()),
                   static_cast<std::streamsize>(files[i].size()));
    }
}

// Calls visit(offset, rewritten) for every pixel byte of a level file of
// level index level of a width x height map: rewritten when the square of
// map pixels that the level pixel stands for meets the changed rectangle
// (clamped to the map).
template <typename Visit>
void ForEachLevelByte(int width, int height, int level, const LevelRect& changed, Visit visit)
{
    const int scale = 2 << level;
    const int levelWidth = width / scale;
    const int levelHeight = height / scale;
    const int left = std::clamp(changed.left, 0, width);
    const int right = std::clamp(changed.right, 0, width);
    const int top = std::clamp(changed.top, 0, height);
    const int bottom = std::clamp(changed.bottom, 0, height);
    const auto meets = [scale](int first, int end, int i) {
        return first < end && i * scale < end && (i + 1) * scale > first;
    };
    for (int y = 0; y < levelHeight; ++y) {
        for (int x = 0; x < levelWidth; ++x) {
            const bool rewritten = meets(left, right, x) && meets(top, bottom, y);
            const std::size_t offset = 54 +
                                       static_cast<std::size_t>(levelHeight - 1 - y) *
                                           static_cast<std::size_t>(RasterStride(levelWidth)) +
                                       3 * static_cast<std::size_t>(x);
            for (int c = 0; c < 3; ++c) {
                visit(offset + c, rewritten);
            }
        }
    }
}

// A run of changes made in place, each followed by an update of the levels:
// after each, the files are byte for byte those of a full build of the map
// as it now is, and the update writes exactly the level pixels whose squares
// meet the rectangle (bytes outside it, spoilt on purpose before a second
// update, stay spoilt). Rectangles at every edge and corner, of one pixel,
// of odd sizes and places that each level rounds differently, aligned to the
// smallest level's grid, across the whole width or height, in the strips
// the levels drop, partly outside the map, empty, and the whole map; on a
// second map, smaller, many of them reach past its edges.
TEST_F(ReducedLevels, UpdatesGiveTheFilesOfAFullBuild)
{
    const LevelRect rects[] = {
        {0, 0, 1, 1},       {202, 156, 203, 157}, {0, 156, 1, 157},     {202, 0, 203, 1},
        {37, 21, 38, 22},   {16, 16, 32, 32},     {15, 17, 49, 33},     {1, 3, 30, 4},
        {0, 40, 203, 41},   {0, 150, 203, 157},   {100, 0, 151, 157},   {202, 0, 203, 157},
        {0, 156, 203, 157}, {-10, -10, 5, 5},     {190, 140, 260, 300}, {50, 60, 50, 90},
        {50, 60, 90, 60},   {31, 31, 33, 33},     {0, 0, 203, 157},     {65, 47, 66, 126},
    };
    std::mt19937 random(17);
    for (const auto& size : {std::pair{203, 157}, std::pair{190, 141}}) {
        const auto [width, height] = size;
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        Picture map = TexturedPicture(width, height, random, 255, 2);
        ASSERT_EQ(BuildReducedLevels(ToRaster(map, 2835).get(), 0, nullptr), 1);
        RecordingProgress fullProgress;
        ASSERT_EQ(BuildReducedLevels(ToRaster(map, 2835).get(), 0, &fullProgress), 1);
        for (const LevelRect& rect : rects) {
            SCOPED_TRACE(testing::Message() << "[" << rect.left << ", " << rect.right << ") x ["
                                            << rect.top << ", " << rect.bottom << ")");
            for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, height); ++y) {
                for (int x = std::max(rect.left, 0); x < std::min(rect.right, width); ++x) {
                    map.At(x, y) = {static_cast<unsigned char>(random()),
                                    static_cast<unsigned char>(random()),
                                    static_cast<unsigned char>(random())};
                }
            }
            const RasterPtr raster = ToRaster(map, 2835);
            const std::vector<std::vector<unsigned char>> expected = ReferenceFiles(map, 2835);
            RecordingProgress progress;
            ASSERT_EQ(UpdateReducedLevels(raster.get(), rect, &progress), 1);
            EXPECT_EQ(progress.posts, fullProgress.posts);
            ASSERT_EQ(LevelFiles(), expected);

            std::vector<std::vector<unsigned char>> spoilt = expected;
            for (int i = 0; i < 4; ++i) {
                ForEachLevelByte(width, height, i, rect, [&](std::size_t offset, bool rewritten) {
                    spoilt[i][offset] = rewritten ? ~expected[i][offset] : 0x5a;
                });
            }
            WriteLevelFiles(spoilt);
            ASSERT_EQ(UpdateReducedLevels(raster.get(), rect, nullptr), 1);
            const std::vector<std::vector<unsigned char>> files = LevelFiles();
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(kReducedLevelFileNames[i]);
                ASSERT_EQ(files[i].size(), expected[i].size());
                EXPECT_TRUE(
                    std::equal(files[i].begin(), files[i].begin() + 54, expected[i].begin()));
                int wrong = 0;
                ForEachLevelByte(width, height, i, rect, [&](std::size_t offset, bool rewritten) {
                    wrong += files[i][offset] != (rewritten ? expected[i][offset] : 0x5a);
                });
                EXPECT_EQ(wrong, 0);
            }
            WriteLevelFiles(expected);
        }
    }
}

// An update never trusts files that are not this map's levels: a missing
// file, files of a map of another size, of another resolution, one cut short
// or grown, a header changed. All four are then built whole.
TEST_F(ReducedLevels, UpdatesOfFilesOfAnotherMapBuildWhole)
{
    std::mt19937 random(23);
    const Picture map = TexturedPicture(150, 90, random, 255, 2);
    const Picture other = TexturedPicture(150, 90, random, 255, 2);
    const Picture larger = TexturedPicture(152, 90, random, 255, 2);
    const std::vector<std::vector<unsigned char>> expected = ReferenceFiles(map, 2835);
    const auto spoilers = {
        +[] { fs::remove(ReducedLevelPath(2)); },
        +[] { fs::resize_file(ReducedLevelPath(3), fs::file_size(ReducedLevelPath(3)) - 1); },
        +[] { fs::resize_file(ReducedLevelPath(1), fs::file_size(ReducedLevelPath(1)) + 4); },
        +[] {
            std::vector<unsigned char> x2 = ReadFile(ReducedLevelPath(0));
            x2[6] = 1; // a reserved header byte
            std::ofstream(ReducedLevelPath(0), std::ios::binary)
                .write(reinterpret_cast<const char*>(x2.data()),
                       static_cast<std::streamsize>(x2.size()));
        },
        +[] {},
    };
    int index = 0;
    for (const auto& spoil : spoilers) {
        SCOPED_TRACE(index++);
        // Levels of another picture of the same size: updated whole when a
        // file does not fit, otherwise (the last case) only the rectangle.
        ASSERT_EQ(BuildReducedLevels(ToRaster(other, 2835).get(), 0, nullptr), 1);
        spoil();
        ASSERT_EQ(UpdateReducedLevels(ToRaster(map, 2835).get(), {10, 10, 20, 20}, nullptr), 1);
        if (index < static_cast<int>(spoilers.size())) {
            EXPECT_EQ(LevelFiles(), expected);
        } else {
            EXPECT_NE(LevelFiles(), expected);
        }
    }
    for (const auto& [previous, pels] : {std::pair{larger, 2835}, std::pair{map, 3779}}) {
        ASSERT_EQ(BuildReducedLevels(ToRaster(previous, pels).get(), 0, nullptr), 1);
        ASSERT_EQ(UpdateReducedLevels(ToRaster(map, 2835).get(), {10, 10, 20, 20}, nullptr), 1);
        EXPECT_EQ(LevelFiles(), expected);
    }
    // An invalid map touches no file.
    const std::vector<std::vector<unsigned char>> before = LevelFiles();
    EXPECT_EQ(UpdateReducedLevels(nullptr, {0, 0, 5, 5}, nullptr), 0);
    EXPECT_EQ(LevelFiles(), before);
}

// Records the thread of each pair and, at the last pair, the files as they
// are then.
class ProgressWatch : public ProgressSink
{
public:
    void PostProgress(int total, int done) override
    {
        posts.emplace_back(total, done);
        threads.push_back(std::this_thread::get_id());
        if (done == total - 1) {
            filesAtLast = LevelFiles();
        }
    }
    std::vector<std::pair<int, int>> posts;
    std::vector<std::thread::id> threads;
    std::vector<std::vector<unsigned char>> filesAtLast;
};

// Writes at or beyond limit bytes into any file fail, as on a full disk.
class WritesFailBeyond
{
public:
    explicit WritesFailBeyond(rlim_t limit) : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    WritesFailBeyond(const WritesFailBeyond&) = delete;
    WritesFailBeyond& operator=(const WritesFailBeyond&) = delete;
    ~WritesFailBeyond()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int);
};

// A tall map is built in parts on several threads, each writing its bands of
// x2 into the same file: when the writes past a point fail, bands of some
// parts are written and others not. That file is then cut to nothing, the
// other levels are whole, the progress is the same, its last pair posted
// once the file is cut; the next update, finding it cut, builds the four
// files again. Fresh files and files rewritten in place alike.
TEST_F(ReducedLevels, AFileWhoseWritesFailHalfWayIsCutToNothing)
{
    std::mt19937 random(29);
    const Picture map = TexturedPicture(1000, 2200, random, 255, 2);
    const std::vector<std::vector<unsigned char>> expected = ReferenceFiles(map, 2835);
    // Past half of x2 (1.65 MB), beyond the whole of x4 (413 KB).
    const rlim_t limit = 800000;
    ASSERT_GT(expected[0].size(), 2 * limit);
    ASSERT_LT(expected[1].size(), limit);
    RecordingProgress whole;
    ASSERT_EQ(BuildReducedLevels(ToRaster(map, 2835).get(), 0, &whole), 1);
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "fresh files" : "files rewritten in place");
        if (fresh) {
            RemoveReducedLevels();
        }
        ProgressWatch progress;
        {
            const WritesFailBeyond failing(limit);
            ASSERT_EQ(BuildReducedLevels(ToRaster(map, 2835).get(), 0, &progress), 1);
        }
        EXPECT_EQ(progress.posts, whole.posts);
        const std::vector<std::vector<unsigned char>> files = LevelFiles();
        EXPECT_EQ(progress.filesAtLast, files);
        EXPECT_TRUE(fs::exists(ReducedLevelPath(0)));
        EXPECT_EQ(files[0].size(), 0u);
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(files[i], expected[i]) << kReducedLevelFileNames[i];
        }

        ASSERT_EQ(UpdateReducedLevels(ToRaster(map, 2835).get(), {10, 10, 20, 20}, nullptr), 1);
        EXPECT_EQ(LevelFiles(), expected);
    }
}

// The pairs come in order, all from the thread that asked for the levels, the
// last once the files are written: for a whole build, in parts on several
// threads, and for an update.
TEST_F(ReducedLevels, ProgressComesFromTheCallingThreadTheLastPairAfterTheFiles)
{
    std::mt19937 random(31);
    Picture map = TexturedPicture(301, 3001, random, 255, 2);
    const int h2 = 1500;
    const int total = h2 + h2 / 4 + h2 / 8 + h2 / 2;
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "whole build");
        if (update) {
            for (int y = 1000; y < 1300; ++y) {
                map.At(150, y) = {1, 2, 3};
            }
        }
        ProgressWatch watch;
        const RasterPtr raster = ToRaster(map, 2835);
        ASSERT_EQ(update ? UpdateReducedLevels(raster.get(), {150, 1000, 151, 1300}, &watch)
                         : BuildReducedLevels(raster.get(), 0, &watch),
                  1);
        ASSERT_EQ(watch.posts.size(), static_cast<std::size_t>(total));
        for (int done = 0; done < total; ++done) {
            ASSERT_EQ(watch.posts[done], std::make_pair(total, done));
        }
        EXPECT_EQ(
            std::count(watch.threads.begin(), watch.threads.end(), std::this_thread::get_id()),
            total);
        EXPECT_EQ(watch.filesAtLast, ReferenceFiles(map, 2835));
    }
}

TEST_F(ReducedLevels, TinyMaps)
{
    Picture twoByTwo(2, 2);
    for (int i = 0; i < 4; ++i) {
        twoByTwo.pixels[i] = {static_cast<unsigned char>(10 + i), 0, 0};
    }
    ASSERT_EQ(BuildReducedLevels(ToRaster(twoByTwo).get(), 0, nullptr), 1);
    const std::vector<unsigned char> x2 = ReadFile(ReducedLevelPath(0));
    ASSERT_EQ(x2.size(), 58u);
    EXPECT_EQ(x2[54], 11); // 46 / 4, truncated

    // 20 x 10: the x16 level is 1 x 0 pixels, a bare header.
    ASSERT_EQ(BuildReducedLevels(ToRaster(Picture(20, 10, {9, 9, 9})).get(), 0, nullptr), 1);
    const std::vector<unsigned char> x16 = ReadFile(ReducedLevelPath(3));
    ASSERT_EQ(x16.size(), 54u);
    EXPECT_EQ(RasterWidth(x16.data()), 1);
    EXPECT_EQ(RasterHeightField(x16.data()), 0);
    EXPECT_EQ(RasterFileSize(x16.data()), 54u);
}

TEST_F(ReducedLevels, InvalidMapTouchesNoFile)
{
    ASSERT_EQ(BuildReducedLevels(ToRaster(Picture(8, 8, {1, 2, 3})).get(), 0, nullptr), 1);
    const std::vector<unsigned char> before = ReadFile(ReducedLevelPath(0));
    const RasterPtr invalid = ToRaster(Picture(16, 16));
    invalid.get()[1] = 'X';
    EXPECT_EQ(BuildReducedLevels(invalid.get(), 0, nullptr), 0);
    EXPECT_EQ(BuildReducedLevels(nullptr, 0, nullptr), 0);
    EXPECT_EQ(ReadFile(ReducedLevelPath(0)), before);
}

TEST_F(ReducedLevels, NoFileIsWrittenThroughALink)
{
    fs::create_directories(LevelDir());
    fs::permissions(LevelDir(), fs::perms::owner_all);
    const fs::path victim = m_root / "victim";
    WriteFile(victim, "precious");
    fs::create_symlink(victim, LevelDir() / kReducedLevelFileNames[0]);
    ASSERT_EQ(BuildReducedLevels(ToRaster(Picture(64, 64, {5, 6, 7})).get(), 0, nullptr), 1);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    // The other levels are written as usual.
    EXPECT_EQ(ReadFile(ReducedLevelPath(1)).size(), 54u + RasterStride(16) * 16);
}

TEST_F(ReducedLevels, UnsafeDirectoriesAreRefused)
{
    const fs::path fallback = m_root / "tmp" / ("tessaly-" + std::to_string(::geteuid()));
    // A link planted where the directory goes is never followed.
    fs::create_directories(m_root / "elsewhere");
    fs::permissions(m_root / "elsewhere", fs::perms::owner_all);
    fs::create_directory_symlink(m_root / "elsewhere", LevelDir());
    EXPECT_EQ(ReducedLevelDirectory(), fallback);
    ASSERT_EQ(BuildReducedLevels(ToRaster(Picture(8, 8, {1, 2, 3})).get(), 0, nullptr), 1);
    EXPECT_TRUE(fs::is_empty(m_root / "elsewhere"));
    EXPECT_TRUE(fs::exists(fallback / kReducedLevelFileNames[0]));
    struct stat st;
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A directory others may enter is refused too, and so is a plain file.
    fs::remove(LevelDir());
    fs::create_directory(LevelDir());
    fs::permissions(LevelDir(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::remove_all(fallback);
    WriteFile(fallback, "not a directory");
    EXPECT_EQ(ReducedLevelDirectory(), fs::path());
    EXPECT_EQ(ReducedLevelPath(0), fs::path());
    // The levels are still computed; there is just nowhere to write them.
    EXPECT_EQ(BuildReducedLevels(ToRaster(Picture(8, 8, {1, 2, 3})).get(), 0, nullptr), 1);
    EXPECT_TRUE(fs::is_empty(LevelDir()));
}

} // namespace
