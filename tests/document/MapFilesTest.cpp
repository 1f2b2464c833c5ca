// Map files through the document: the open job on every kind of file, the
// open queue under Stop and quick successive requests, the memory limit,
// saving by extension, the EXIF tag, and saves that fail.

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include "BadFiles.h"
#include "DocTestSupport.h"
#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/DocMessages.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void Put32(QByteArray& bytes, int offset, std::int32_t value)
{
    RasterSetInt(reinterpret_cast<unsigned char*>(bytes.data()), offset, value);
}

// A bottom-up 24-bit BMP file with random pixels and padding, header words
// no converter would write, and two bytes after the rows that the file-size
// field covers.
QByteArray HandMadeBmp(int width, int rows, std::uint32_t seed)
{
    const int stride = RasterStride(width);
    QByteArray bytes(54 + stride * rows + 2, '\0');
    std::mt19937 random(seed);
    for (qsizetype i = 54; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(random() >> 24);
    }
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, RasterField::kFileSize, static_cast<std::int32_t>(bytes.size()));
    Put32(bytes, 6, 0x12345678);
    Put32(bytes, RasterField::kPixelOffset, 54);
    Put32(bytes, RasterField::kInfoSize, 40);
    Put32(bytes, RasterField::kWidth, width);
    Put32(bytes, RasterField::kHeight, rows);
    bytes[RasterField::kPlanes] = 1;
    bytes[RasterField::kBitCount] = 24;
    Put32(bytes, RasterField::kImageSize, stride * rows);
    Put32(bytes, RasterField::kXPelsPerMeter, 11811);
    Put32(bytes, RasterField::kYPelsPerMeter, 11811);
    return bytes;
}

QImage RandomImage(int width, int rows, QImage::Format format, std::uint32_t seed)
{
    QImage image(width, rows, format);
    std::mt19937 random(seed);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, random());
        }
    }
    return image;
}

// Runs a program and returns its standard output (empty when it failed).
QString RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class Files : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = SandboxPath(
            QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()));
        QDir().mkpath(m_dir);
    }

    QString Path(const QString& name) const { return m_dir + QLatin1Char('/') + name; }

    // Opens path and waits for its outcome: 0x472 with the map's size, or
    // 0x473 with 0 or 1.
    std::optional<Message> Open(const QString& path)
    {
        h.view.Clear();
        h.bar.Clear();
        h.doc->OnOpenDocument(path);
        std::optional<Message> outcome;
        WaitFor(
            [&] {
                for (const Message& m : h.view.messages) {
                    if ((m.message == WM_MAP_SHOWN && m.wParam != 0) ||
                        (m.message == WM_MAP_OPEN_FAILED && m.wParam != OPEN_STOPPED)) {
                        outcome = m;
                        return true;
                    }
                }
                return false;
            },
            kWorkerWaitMs);
        return outcome;
    }

    // A 400 x 300 map made of random bytes, shown.
    RasterPtr MakeMap(std::uint32_t seed)
    {
        RasterPtr source = NoiseRaster(400, 300, seed);
        h.OpenCapture(Cut(source.get(), 0, 0, 400, 300));
        return source;
    }

    DocHarness h;
    QString m_dir;
};

TEST_F(Files, BmpIsUsedAsTheRasterAndSavedBackByteForByte)
{
    const QByteArray file = HandMadeBmp(301, 201, 1);
    WriteAll(Path("in.bmp"), file);
    const std::optional<Message> outcome = Open(Path("in.bmp"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, WM_MAP_SHOWN);
    EXPECT_EQ(outcome->wParam, 301);
    EXPECT_EQ(outcome->lParam, 201);

    // Read in chunks of 32768 bytes, with progress before each and at the end.
    std::vector<qintptr> read;
    for (const Message& m : h.bar.messages) {
        if (m.message == WM_PROGRESS && m.wParam == file.size()) {
            read.push_back(m.lParam);
        }
    }
    std::vector<qintptr> expected;
    for (qintptr done = 0; done < file.size(); done += 32768) {
        expected.push_back(done);
    }
    expected.push_back(file.size());
    EXPECT_EQ(read, expected);
    EXPECT_EQ(h.bar.Count(WM_PHASE, PHASE_CONVERSION), 0) << "no conversion";
    EXPECT_EQ(h.doc->GetResolution(), 300.0);

    const RasterPtr raster = h.RasterCopy();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(RasterGetInt(raster.get(), 6), 0x12345678) << "the file's own header";
    EXPECT_EQ(RasterHeightField(raster.get()), -201) << "turned top-down";
    EXPECT_EQ(RasterFileSize(raster.get()), static_cast<std::uint32_t>(file.size()));

    ASSERT_TRUE(h.doc->OnSaveDocument(Path("out.bmp")));
    EXPECT_EQ(ReadAll(Path("out.bmp")), file);
}

TEST_F(Files, OtherImagesAreConvertedTo24BitMaps)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> write;
        double dpi;
    };
    const Case cases[] = {
        {"colours256.bmp",
         [](const QString& path) {
             QImage image(83, 61, QImage::Format_Indexed8);
             image.setColorCount(256);
             for (int i = 0; i < 256; ++i) {
                 image.setColor(i, qRgb(i, 255 - i, (i * 7) & 255));
             }
             std::mt19937 random(2);
             for (int y = 0; y < image.height(); ++y) {
                 for (int x = 0; x < image.width(); ++x) {
                     image.setPixel(x, y, random() & 255);
                 }
             }
             image.setDotsPerMeterX(5905);
             image.setDotsPerMeterY(5905);
             ASSERT_TRUE(image.save(path, "BMP"));
             ASSERT_EQ(ReadAll(path)[RasterField::kBitCount], 8);
         },
         150},
        {"map.png",
         [](const QString& path) {
             QImage image = RandomImage(120, 90, QImage::Format_RGB32, 3);
             image.setDotsPerMeterX(11811);
             image.setDotsPerMeterY(11811);
             ASSERT_TRUE(image.save(path, "PNG"));
         },
         300},
        {"alpha.png",
         [](const QString& path) {
             ASSERT_TRUE(RandomImage(64, 48, QImage::Format_ARGB32, 4).save(path, "PNG"));
         },
         96},
        {"photo.jpg",
         [](const QString& path) {
             QImage image = RandomImage(97, 55, QImage::Format_RGB32, 5);
             image.setDotsPerMeterX(2835);
             image.setDotsPerMeterY(2835);
             ASSERT_TRUE(image.save(path, "JPEG"));
         },
         96},
        {"anim.gif",
         [this](const QString& path) {
             ASSERT_TRUE(RandomImage(70, 40, QImage::Format_RGB32, 6).save(Path("gif.png")));
             ASSERT_EQ(QProcess::execute("convert", {Path("gif.png"), path}), 0);
         },
         96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        c.write(path);
        const QImage expected(path);
        ASSERT_FALSE(expected.isNull());

        const std::optional<Message> outcome = Open(path);
        ASSERT_TRUE(outcome);
        ASSERT_EQ(outcome->message, WM_MAP_SHOWN);
        EXPECT_EQ(outcome->wParam, expected.width());
        EXPECT_EQ(h.doc->GetResolution(), c.dpi);
        EXPECT_EQ(h.bar.Count(WM_PHASE, PHASE_CONVERSION), 1);

        const RasterPtr raster = h.RasterCopy();
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(RasterGetShort(raster.get(), RasterField::kBitCount), 24);
        const QImage picture = ImageOfRaster(raster.get());
        int wrong = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                wrong += (expected.pixel(x, y) & 0xffffff) != (picture.pixel(x, y) & 0xffffff);
            }
        }
        EXPECT_EQ(wrong, 0);

        // Saved as the document's own type it becomes a 24-bit BMP.
        const QString saved = path + ".bmp";
        ASSERT_TRUE(h.doc->OnSaveDocument(saved));
        const QByteArray bytes = ReadAll(saved);
        ASSERT_GE(bytes.size(), 54);
        EXPECT_EQ(bytes[RasterField::kBitCount], 24);
        EXPECT_EQ(QImage(saved).convertToFormat(QImage::Format_RGB888), picture);
    }
}

TEST_F(Files, UnreadableOrCorruptFilesReportTheOpenError)
{
    const QByteArray png = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        RandomImage(200, 100, QImage::Format_RGB32, 7).save(&buffer, "PNG");
        return bytes;
    }();
    const QByteArray eightBit = [this] {
        QImage image(300, 200, QImage::Format_Indexed8);
        image.setColorCount(256);
        image.fill(9);
        image.save(Path("full8.bmp"), "BMP");
        return ReadAll(Path("full8.bmp"));
    }();
    QByteArray rowsBeyondEnd = HandMadeBmp(1000, 1000, 8).left(2000);
    Put32(rowsBeyondEnd, RasterField::kFileSize, 2000); // passes the quick test
    QByteArray negativeWidth = HandMadeBmp(40, 30, 9);
    Put32(negativeWidth, RasterField::kWidth, -40);
    QByteArray garbage(5000, '\0');
    std::mt19937 random(11);
    for (char& c : garbage) {
        c = static_cast<char>(random());
    }

    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {"missing.bmp", std::nullopt},
        {"empty.png", QByteArray()},
        {"garbage.bmp", garbage},
        {"half.png", png.left(png.size() / 2)},
        {"rows-beyond-end.bmp", rowsBeyondEnd},
        {"negative-width.bmp", negativeWidth},
        {"half8.bmp", eightBit.left(eightBit.size() / 2)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        if (bytes) {
            WriteAll(Path(name), *bytes);
        }
        const std::optional<Message> outcome = Open(Path(name));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->message, WM_MAP_OPEN_FAILED);
        EXPECT_EQ(outcome->wParam, OPEN_NOT_AN_IMAGE);
        EXPECT_FALSE(h.doc->IsMapStarted());
        EXPECT_EQ(h.RasterCopy(), nullptr);
    }
    // A directory opens for reading but yields no bytes.
    const std::optional<Message> outcome = Open(m_dir);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, WM_MAP_OPEN_FAILED);
}

// Every file of the generated corpus through the open job: opened with
// exactly the pixels it defines, or refused with the right message. A file
// that opens gives the same saved bytes when it is opened and saved again.
TEST_F(Files, GeneratedBadFilesOpenWithTheirOwnPixelsOrAreRefused)
{
    CTessalyDoc::SetImageMemoryLimit(kBadFilesMemoryLimit);
    for (const BadFile& file : BadFiles()) {
        SCOPED_TRACE(file.name);
        const QString path = Path(QString::fromStdString(file.name));
        WriteAll(path, file.bytes);
        const std::optional<Message> outcome = Open(path);
        ASSERT_TRUE(outcome);
        if (file.outcome != BadFileOutcome::kOpens) {
            EXPECT_EQ(outcome->message, WM_MAP_OPEN_FAILED);
            EXPECT_EQ(outcome->wParam, file.outcome == BadFileOutcome::kOutOfMemory
                                           ? OPEN_OUT_OF_MEMORY
                                           : OPEN_NOT_AN_IMAGE);
            EXPECT_FALSE(h.doc->IsMapStarted());
            EXPECT_EQ(h.RasterCopy(), nullptr);
            continue;
        }
        EXPECT_EQ(outcome->message, WM_MAP_SHOWN);
        const RasterPtr raster = h.RasterCopy();
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(ImageOfRaster(raster.get()), file.picture);
        ASSERT_TRUE(h.doc->OnSaveDocument(Path("first-save.bmp")));
        ASSERT_TRUE(Open(path));
        ASSERT_TRUE(h.doc->OnSaveDocument(Path("second-save.bmp")));
        EXPECT_EQ(ReadAll(Path("first-save.bmp")), ReadAll(Path("second-save.bmp")));
    }
    CTessalyDoc::SetImageMemoryLimit(0);
}

// A GIF header declaring 60000 x 60000 pixels, without the pixels.
QByteArray HugeGif()
{
    QByteArray gif("GIF89a");
    auto put16 = [&gif](int v) {
        gif.append(static_cast<char>(v & 0xff));
        gif.append(static_cast<char>(v >> 8));
    };
    put16(60000);
    put16(60000);
    gif.append("\x80\x00\x00", 3); // global table of 2 colours
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    gif.append('\x2c');
    put16(0);
    put16(0);
    put16(60000);
    put16(60000);
    gif.append('\x00');
    gif.append("\x02\x02\x44\x01\x00\x3b", 6);
    return gif;
}

TEST_F(Files, ImagesBeyondTheMemoryLimitAreRefused)
{
    EXPECT_GT(QImageReader::allocationLimit(), 0) << "never unlimited";
    EXPECT_EQ(QImageReader::allocationLimit(), CTessalyDoc::ImageMemoryLimit() >> 20);

    QImage large(2000, 1500, QImage::Format_RGB32);
    large.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(large.save(Path("large.png")));
    QByteArray bmp = HandMadeBmp(2000, 1500, 12); // 9 MB
    WriteAll(Path("large.bmp"), bmp);
    WriteAll(Path("huge.gif"), HugeGif());
    QByteArray absurdWidth = HandMadeBmp(40, 30, 10);
    Put32(absurdWidth, RasterField::kWidth, 0x7fffffff);
    Put32(absurdWidth, RasterField::kHeight, 1);
    WriteAll(Path("absurd-width.bmp"), absurdWidth);

    // Refused from the header with the out-of-memory message.
    CTessalyDoc::SetImageMemoryLimit(8 << 20);
    EXPECT_EQ(QImageReader::allocationLimit(), 8);
    for (const char* name : {"large.png", "large.bmp", "huge.gif", "absurd-width.bmp"}) {
        SCOPED_TRACE(name);
        const std::optional<Message> outcome = Open(Path(name));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->message, WM_MAP_OPEN_FAILED);
        EXPECT_EQ(outcome->wParam, OPEN_OUT_OF_MEMORY);
    }

    // Larger than Qt's own default limit of 128 MB, within the machine's.
    CTessalyDoc::SetImageMemoryLimit(0);
    QImage wide(12000, 4000, QImage::Format_RGB32);
    wide.fill(qRgb(200, 10, 30));
    ASSERT_TRUE(wide.save(Path("wide.png")));
    for (const char* name : {"large.png", "large.bmp", "wide.png"}) {
        SCOPED_TRACE(name);
        const std::optional<Message> outcome = Open(Path(name));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->message, WM_MAP_SHOWN);
    }
    EXPECT_EQ(h.doc->GetMapWidth(), 12000);
}

TEST_F(Files, StopDuringAnOpenEmptiesTheDocumentSilently)
{
    WriteAll(Path("map.bmp"), HandMadeBmp(300, 200, 13));
    // Hold the worker where it is about to adopt the file as the raster.
    h.doc->LockRaster();
    h.doc->OnOpenDocument(Path("map.bmp"));
    QCoreApplication::processEvents();
    h.view.Clear();
    h.doc->RequestStop();
    h.doc->UnlockRaster();

    ASSERT_TRUE(WaitFor([&] { return h.view.Count(WM_MAP_OPEN_FAILED) > 0; }, kWorkerWaitMs));
    EXPECT_EQ(h.view.Count(WM_MAP_OPEN_FAILED, OPEN_STOPPED), 1);
    EXPECT_EQ(h.view.Count(WM_MAP_OPEN_FAILED), 1) << "no error message";
    EXPECT_EQ(h.view.Count(WM_MAP_SHOWN), 0);
    EXPECT_FALSE(h.doc->IsMapStarted());
    EXPECT_FALSE(h.doc->IsImageValid());
    EXPECT_EQ(h.RasterCopy(), nullptr);
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Error).isEmpty());
}

TEST_F(Files, OfTwoOpenRequestsQueuedQuicklyOnlyTheNewestOpens)
{
    MakeMap(14);
    WriteAll(Path("older.bmp"), HandMadeBmp(120, 80, 15));
    WriteAll(Path("newer.bmp"), HandMadeBmp(90, 70, 16));
    // An edit holds the worker at the raster while both requests queue. The
    // requests are queued only once the worker is inside the edit: were it
    // still idle, it would take the first open and reset the map, which needs
    // the raster this thread holds.
    h.doc->LockRaster();
    h.doc->CropMap({0, 0, 200, 200});
    const bool inEdit = WaitFor([&] { return h.doc->IsEditBusy(); }, kWorkerWaitMs);
    if (!inEdit) {
        h.doc->UnlockRaster();
    }
    ASSERT_TRUE(inEdit) << "the worker never started the edit";
    h.view.Clear();
    h.doc->OnOpenDocument(Path("older.bmp"));
    h.doc->OnOpenDocument(Path("newer.bmp"));
    h.doc->UnlockRaster();

    ASSERT_TRUE(WaitFor(
        [&] {
            const Message* m = h.view.Last(WM_MAP_SHOWN);
            return m != nullptr && m->wParam != 0;
        },
        kWorkerWaitMs));
    int opened = 0;
    for (const Message& m : h.view.messages) {
        if (m.message == WM_MAP_SHOWN && m.wParam != 0) {
            ++opened;
            EXPECT_EQ(m.wParam, 90);
            EXPECT_EQ(m.lParam, 70);
        }
    }
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(h.view.Count(WM_MAP_OPEN_FAILED, OPEN_NOT_AN_IMAGE), 0);
    EXPECT_EQ(h.doc->GetMapWidth(), 90);
}

TEST_F(Files, SavingFollowsTheExtensionIgnoringCase)
{
    const RasterPtr source = MakeMap(17);
    const std::pair<const char*, QByteArray> cases[] = {
        {"a.PNG", QByteArray("\x89PNG", 4)},  {"b.png", QByteArray("\x89PNG", 4)},
        {"c.jpg", QByteArray("\xff\xd8", 2)}, {"d.JPEG", QByteArray("\xff\xd8", 2)},
        {"e.bmp", QByteArray("BM")},          {"f.tif", QByteArray("BM")},
        {"noext", QByteArray("BM")},          {"g.png.bmp", QByteArray("BM")},
    };
    for (const auto& [name, magic] : cases) {
        SCOPED_TRACE(name);
        h.doc->SetModifiedFlag(true);
        ASSERT_TRUE(h.doc->OnSaveDocument(Path(name)));
        EXPECT_FALSE(h.doc->IsModified());
        const QByteArray bytes = ReadAll(Path(name));
        EXPECT_TRUE(bytes.startsWith(magic));
        const QImage image = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(image.size(), QSize(400, 300));
        if (magic != QByteArray("\xff\xd8", 2)) {
            EXPECT_EQ(image, ImageOfRaster(source.get())) << "lossless";
        }
    }
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Error).isEmpty());
    EXPECT_TRUE(QDir(m_dir).entryList({"*.tmp", ".*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Quality 75 scales the standard luminance table by half: its first entry,
// 16, becomes 8.
int FirstLuminanceQuantizer(const QByteArray& jpeg)
{
    const qsizetype dqt = jpeg.indexOf(QByteArray("\xff\xdb", 2));
    return dqt < 0 || dqt + 5 >= jpeg.size() ? -1 : static_cast<unsigned char>(jpeg[dqt + 5]);
}

TEST_F(Files, JpegCarriesTheSoftwareTagInARealExifSegment)
{
    MakeMap(18);
    h.doc->SetResolution(200);
    ASSERT_TRUE(h.doc->OnSaveDocument(Path("map.jpg")));
    EXPECT_EQ(RunProgram("exiftool", {"-s3", "-EXIF:Software", Path("map.jpg")}),
              QStringLiteral("Quarvel Tessaly"));
    EXPECT_EQ(RunProgram("exiftool", {"-s3", "-JFIF:XResolution", Path("map.jpg")}),
              QStringLiteral("200"));
    const QString warnings = RunProgram("exiftool", {"-s3", "-Warning", Path("map.jpg")});
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    EXPECT_EQ(FirstLuminanceQuantizer(ReadAll(Path("map.jpg"))), 8);
}

// Lowers this thread's effective capabilities so that file modes bind even
// for root, and raises them back at the end of the scope.
class WithoutDacOverride
{
public:
    WithoutDacOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_bSaved = syscall(SYS_capget, &m_header, m_saved) == 0;
        if (m_bSaved) {
            __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
            lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            syscall(SYS_capset, &m_header, lowered);
        }
    }
    ~WithoutDacOverride()
    {
        if (m_bSaved) {
            syscall(SYS_capset, &m_header, m_saved);
        }
    }
    WithoutDacOverride(const WithoutDacOverride&) = delete;
    WithoutDacOverride& operator=(const WithoutDacOverride&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_bSaved = false;
};

// Makes every write beyond limit bytes fail as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(Files, AFailedSaveLeavesThePreviousFileAndTheModifiedFlag)
{
    MakeMap(19);
    const QByteArray previous("the previous map, which must survive");
    for (const char* name : {"map.bmp", "map.jpg", "map.png"}) {
        SCOPED_TRACE(name);
        WriteAll(Path(name), previous);
        h.doc->SetModifiedFlag(true);
        h.prompts.Clear();
        {
            const FileSizeLimit full(4096);
            EXPECT_FALSE(h.doc->OnSaveDocument(Path(name)));
        }
        EXPECT_EQ(ReadAll(Path(name)), previous);
        EXPECT_TRUE(h.doc->IsModified());
        EXPECT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Error),
                  QStringList{"Une erreur est survenue lors de l'enregistrement de la carte"});
    }

    const QString locked = Path("locked");
    QDir().mkpath(locked);
    WriteAll(locked + "/map.bmp", previous);
    WriteAll(locked + "/map.png", previous);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    h.prompts.Clear();
    {
        const WithoutDacOverride asUser;
        ASSERT_FALSE(QFile(locked + "/probe").open(QIODevice::WriteOnly))
            << "the directory must refuse writes";
        EXPECT_FALSE(h.doc->OnSaveDocument(locked + "/map.bmp"));
        EXPECT_FALSE(h.doc->OnSaveDocument(locked + "/map.png"));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReadAll(locked + "/map.bmp"), previous);
    EXPECT_EQ(ReadAll(locked + "/map.png"), previous);
    EXPECT_TRUE(h.doc->IsModified());
    EXPECT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Error).size(), 2);
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"map.bmp", "map.png"}));
}

// A file system of a few kilobytes mounted over dir, seen by this process
// only (a mount namespace of its own); needs the right to mount.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& dir) : m_dir(QFile::encodeName(dir))
    {
        m_bMounted = unshare(CLONE_NEWNS) == 0 &&
                     mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     mount("tessaly-test", m_dir.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        if (m_bMounted) {
            umount2(m_dir.constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_bMounted; }

private:
    QByteArray m_dir;
    bool m_bMounted = false;
};

TEST_F(Files, AFullDiskIsNamedAndLeavesThePreviousFile)
{
    MakeMap(23);
    const QString dir = Path("small");
    QDir().mkpath(dir);
    const SmallDisk disk(dir);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no right to mount a small file system here";
    }
    const QByteArray previous("the previous map, which must survive");
    for (const char* name : {"map.bmp", "map.jpg", "map.png"}) {
        SCOPED_TRACE(name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        WriteAll(path, previous);
        h.doc->SetModifiedFlag(true);
        h.prompts.Clear();
        EXPECT_FALSE(h.doc->OnSaveDocument(path));
        EXPECT_EQ(ReadAll(path), previous);
        EXPECT_TRUE(h.doc->IsModified());
        EXPECT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Error),
                  QStringList{"Une erreur est survenue lors de l'enregistrement de la carte\n"
                              "Le disque est plein : libérez de la place ou enregistrez la "
                              "carte sur un autre disque."});
        QFile::remove(path);
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << "nothing half-written stays";
    }
}

// While a save runs (the test holds the lock its thread waits for, so the
// check below runs inside it), events are handled, the status bar is told,
// and nothing may change the map.
TEST_F(Files, DuringASaveTheWindowRunsAndTheMapCannotChange)
{
    h.OpenCapture(NoiseRaster(1100, 1000, 24));
    h.doc->SetResolution(300);
    // The worker finishes the capture's job after the map is shown.
    ASSERT_TRUE(WaitFor([this]() { return h.doc->CanUndo(); }));
    const ScaleRatio scale = h.doc->GetScale();
    CommandRouter router;
    h.doc->RegisterCommands(router);
    int helpShown = 0;
    int cropRun = 0;
    router.SetHandler(CommandRouter::Target::View, ID_HELP_START, [&] { ++helpShown; });
    router.SetHandler(CommandRouter::Target::View, ID_TOOL_CROP, [&] { ++cropRun; });

    for (const char* name : {"busy.png", "busy.jpg", "busy.bmp"}) {
        SCOPED_TRACE(name);
        const bool bmp = MapFileFormatOf(QLatin1String(name)) == MapFileFormat::Bmp;
        h.bar.Clear();
        h.prompts.Clear();
        bool checked = false;
        if (bmp) {
            h.doc->LockRaster();
        } else {
            h.doc->LockImage();
        }
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(h.doc->IsSaving());
            EXPECT_FALSE(h.doc->OnSaveDocument(Path("again.png"))) << "one save at a time";
            h.doc->CropMap(DocRect{0, 0, 10, 10});
            h.doc->EraseZone(DocRect{0, 0, 10, 10});
            h.doc->SetResolution(150);
            h.doc->SetScale(1, 50000);
            EXPECT_FALSE(h.doc->CanUndo());
            EXPECT_FALSE(router.QueryState(ID_EDIT_UNDO).bEnabled);
            EXPECT_FALSE(router.Execute(ID_TOOL_CROP));
            EXPECT_FALSE(router.QueryState(ID_FILE_SAVE).bEnabled);
            EXPECT_TRUE(router.QueryState(ID_HELP_START).bEnabled);
            EXPECT_TRUE(router.Execute(ID_HELP_START));
            checked = true;
            bmp ? h.doc->UnlockRaster() : h.doc->UnlockImage();
        });
        EXPECT_TRUE(h.doc->OnSaveDocument(Path(name)));
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(checked);
        EXPECT_FALSE(h.doc->IsSaving());
        EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Error).isEmpty());

        ASSERT_FALSE(h.bar.messages.empty());
        EXPECT_EQ(h.bar.messages.front().message, WM_PHASE);
        EXPECT_EQ(h.bar.messages.front().wParam, PHASE_SAVE);
        const Message* last = h.bar.Last(WM_PROGRESS);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->wParam, last->lParam) << "the bar is hidden at the end";
        EXPECT_GT(h.bar.Count(WM_PROGRESS), 1) << "progress while the file is written";
    }
    EXPECT_EQ(cropRun, 0);
    EXPECT_EQ(helpShown, 3);
    EXPECT_EQ(h.doc->GetMapWidth(), 1100);
    EXPECT_EQ(h.doc->GetResolution(), 300);
    EXPECT_EQ(h.doc->GetScale().denominator, scale.denominator);
    EXPECT_TRUE(h.doc->CanUndo());
    EXPECT_EQ(QImage(Path("busy.png")).dotsPerMeterX(), DpiToPelsPerMeter(300));
}

TEST_F(Files, SaveCommandsAskForANameAndRetitle)
{
    MakeMap(20);
    h.doc->UpdateTitle();
    h.doc->SetModifiedFlag(true);

    // Save with no path asks, with the document type's filter.
    h.prompts.savePath.clear();
    h.doc->OnFileSave();
    EXPECT_EQ(h.prompts.saveFilters, QStringList{"Fichiers bitmap (*.bmp)"});
    EXPECT_EQ(h.prompts.saveSuffix, "bmp");
    EXPECT_EQ(h.prompts.saveInitial, QStringLiteral("Carte non enregistrée.bmp"));
    EXPECT_TRUE(h.doc->IsModified()) << "cancelled";

    h.prompts.savePath = Path("first.bmp");
    h.doc->OnFileSave();
    EXPECT_TRUE(ReadAll(Path("first.bmp")).startsWith("BM"));
    EXPECT_EQ(h.doc->GetPathName(), Path("first.bmp"));
    EXPECT_EQ(h.doc->GetTitle(), "first.bmp");
    EXPECT_FALSE(h.doc->IsModified());

    // The PNG export replaces the document's path.
    h.prompts.savePath = Path("export.png");
    h.doc->OnFileSavePng();
    EXPECT_EQ(h.prompts.saveFilters.value(0), "Fichiers Png (*.png)");
    EXPECT_EQ(h.prompts.saveSuffix, "png");
    EXPECT_EQ(h.prompts.saveInitial, "first.bmp");
    EXPECT_EQ(h.doc->GetTitle(), "export.png");

    // Save again writes there without asking.
    h.prompts.savePath.clear();
    h.prompts.saveInitial.clear();
    QFile::remove(Path("export.png"));
    h.doc->SetModifiedFlag(true);
    h.doc->OnFileSave();
    EXPECT_TRUE(h.prompts.saveInitial.isEmpty());
    EXPECT_TRUE(ReadAll(Path("export.png")).startsWith("\x89PNG"));
    EXPECT_FALSE(h.doc->IsModified());

    h.prompts.savePath = Path("photo.jpeg");
    h.doc->OnFileSaveJpeg();
    EXPECT_EQ(h.prompts.saveFilters.value(0), "Fichiers jpeg (*.jpeg *.jpg)");
    EXPECT_EQ(h.prompts.saveSuffix, "jpeg");
    EXPECT_TRUE(ReadAll(Path("photo.jpeg")).startsWith("\xff\xd8"));
    EXPECT_EQ(h.doc->GetTitle(), "photo.jpeg");
}

TEST_F(Files, WithoutAMapABmpSaveFailsSilently)
{
    h.doc->SetModifiedFlag(true);
    EXPECT_FALSE(h.doc->OnSaveDocument(Path("nothing.bmp")));
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Error).isEmpty());
    EXPECT_TRUE(h.doc->IsModified());
    EXPECT_FALSE(QFile::exists(Path("nothing.bmp")));
}

TEST_F(Files, NewDocumentIsTitledQuarvel)
{
    MakeMap(21);
    h.doc->SetPathName(Path("old.bmp"));
    ASSERT_TRUE(h.doc->OnNewDocument());
    EXPECT_EQ(h.doc->GetTitle(), "Quarvel");
    EXPECT_TRUE(h.doc->GetPathName().isEmpty());
    EXPECT_FALSE(h.doc->IsMapShown());
    EXPECT_EQ(h.RasterCopy(), nullptr);
}

} // namespace
