// The recovery file and the autosave that keeps it: the file's check of
// every way it can be damaged, the state directory's mode, a map's changes
// written from the worker's results and removed once saved, and a restored
// map with everything the next start needs.

#include <functional>

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "document/DocMessages.h"
#include "document/RecoveryFile.h"

namespace {

constexpr int kTileW = 400;
constexpr int kTileH = 300;

RecoveryData SampleData()
{
    RecoveryData data;
    data.time = QDateTime::fromString(QStringLiteral("2026-12-24T14:30:05.250"), Qt::ISODateWithMs);
    data.scale = {1, 50000};
    data.printScale = {1, 25000};
    data.dpi = 127.5;
    data.lastPos = QPoint(120, -7);
    data.title = QStringLiteral("vallée = nord.bmp");
    data.path = QStringLiteral("/home/u/cartes/vallée = nord.bmp");
    const RasterPtr raster = NoiseRaster(150, 90, 3);
    data.raster.assign(raster.get(), raster.get() + RasterFileSize(raster.get()));
    return data;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of a file.
unsigned ModeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(RecoveryFile, StateDirectoryIsPrivateAndTheFileComesBackWhole)
{
    const QString dir = RecoveryDirectory();
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(dir.endsWith(QStringLiteral("/.local/state/Tessaly"))) << dir.toStdString();
    EXPECT_EQ(ModeOf(dir), 0700);

    const RecoveryData data = SampleData();
    const QString path = RecoveryFilePath();
    ASSERT_TRUE(WriteRecoveryFile(path, data, data.raster.data(), data.raster.size()));
    RecoveryData read;
    ASSERT_EQ(ReadRecoveryFile(path, read), RecoveryRead::Read);
    EXPECT_EQ(read.time, data.time);
    EXPECT_EQ(read.scale, data.scale);
    EXPECT_EQ(read.printScale, data.printScale);
    EXPECT_EQ(read.dpi, data.dpi);
    EXPECT_EQ(read.lastPos, data.lastPos);
    EXPECT_EQ(read.title, data.title);
    EXPECT_EQ(read.path, data.path);
    EXPECT_EQ(read.raster, data.raster);
    EXPECT_EQ(read.Width(), 150);
    EXPECT_EQ(read.Height(), 90);
    QFile::remove(path);
    EXPECT_EQ(ReadRecoveryFile(path, read), RecoveryRead::Missing);
}

TEST(RecoveryFile, EveryDamageIsRecognisedAndTheFileIsSetAside)
{
    const RecoveryData data = SampleData();
    const QString path = RecoveryFilePath();
    ASSERT_TRUE(WriteRecoveryFile(path, data, data.raster.data(), data.raster.size()));
    const QByteArray good = ReadAll(path);
    const qsizetype body = good.indexOf("\n\n") + 2;

    const struct
    {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
    } kCases[] = {
        {"cut short", [](QByteArray b) { return b.chopped(1); }},
        {"cut in its header", [body](QByteArray b) { return b.left(body / 2); }},
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"a byte longer", [](QByteArray b) { return b + 'x'; }},
        {"a pixel changed",
         [](QByteArray b) {
             b[b.size() - 10] = char(b[b.size() - 10] ^ 1);
             return b;
         }},
        {"another format",
         [](QByteArray b) {
             b[15] = '9';
             return b;
         }},
        {"a header field lost", [](QByteArray b) { return b.replace("dpi=", "dip="); }},
        {"a scale of zero",
         [](QByteArray b) { return b.replace("scale=1:50000", "scale=0:50000"); }},
        {"not a raster, hash right",
         [body](QByteArray b) {
             QByteArray pixels = b.mid(body);
             pixels[0] = 'X';
             const QByteArray hash =
                 QCryptographicHash::hash(pixels, QCryptographicHash::Sha1).toHex();
             QByteArray header = b.left(body);
             const qsizetype at = header.indexOf("sha1=") + 5;
             header.replace(at, 40, hash);
             return header + pixels;
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteAll(path, c.damage(good));
        RecoveryData read;
        read.title = QStringLiteral("untouched");
        EXPECT_EQ(ReadRecoveryFile(path, read), RecoveryRead::Damaged);
        EXPECT_EQ(read.title, QStringLiteral("untouched")) << "nothing of a damaged file is used";
    }
    const QString aside = SetRecoveryFileAside(path);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(QFile::exists(aside));
    EXPECT_TRUE(aside.startsWith(path + QStringLiteral(".endommage-")));
    QFile::remove(aside);
}

class Autosave : public testing::Test
{
protected:
    DocHarness h;
    RasterPtr source = NoiseRaster(3 * kTileW, kTileH, 31);
    QString path = RecoveryFilePath();

    void SetUp() override
    {
        QFile::remove(path);
        h.doc->Autosave().SetInterval(std::chrono::milliseconds(0));
    }

    void Capture(int x)
    {
        const int changed = h.view.Count(WM_MAP_CHANGED);
        h.doc->QueueCaptureImage(Cut(source.get(), x, 0, kTileW, kTileH), 0, 0);
        ASSERT_NE(h.WaitView(WM_MAP_CHANGED, changed), nullptr);
        // What the view does with the message.
        h.doc->SyncModifiedFlag();
    }
};

TEST_F(Autosave, ChangesAreWrittenFromTheMapAsItIsAndRemovedOnceSaved)
{
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));
    h.doc->SetScale(1, 10000);
    h.doc->SetResolution(150);
    Capture(200);
    ASSERT_TRUE(WaitFor([&] { return h.doc->Autosave().WriteCount() > 0; }));
    Capture(400);
    ASSERT_TRUE(WaitFor([&] {
        RecoveryData data;
        return ReadRecoveryFile(path, data) == RecoveryRead::Read &&
               data.Width() == 3 * kTileW - 400;
    }));
    RecoveryData data;
    ASSERT_EQ(ReadRecoveryFile(path, data), RecoveryRead::Read);
    const RasterPtr map = h.RasterCopy();
    EXPECT_EQ(data.raster,
              std::vector<unsigned char>(map.get(), map.get() + RasterFileSize(map.get())));
    EXPECT_EQ(data.scale, (ScaleRatio{1, 10000}));
    EXPECT_EQ(data.dpi, 150);
    EXPECT_EQ(data.lastPos, h.doc->GetLastPos());
    EXPECT_EQ(data.title, h.doc->GetTitle());
    EXPECT_LE(std::abs(data.time.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(ModeOf(path), 0600);

    ASSERT_TRUE(h.doc->DoSave(SandboxPath(QStringLiteral("saved.bmp"))));
    EXPECT_FALSE(QFile::exists(path)) << "saved: nothing left to recover";

    // A change undone back to the saved map removes its file again.
    Capture(200 + 1);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(path); }));
    const int changed = h.view.Count(WM_MAP_CHANGED);
    h.doc->OnEditUndo();
    ASSERT_NE(h.WaitView(WM_MAP_CHANGED, changed), nullptr);
    h.doc->SyncModifiedFlag();
    EXPECT_FALSE(h.doc->IsModified());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Autosave, AnotherInstancesFileIsLeftAloneUntilThisOneRestoresIt)
{
    RecoveryData data = SampleData();
    ASSERT_TRUE(WriteRecoveryFile(path, data, data.raster.data(), data.raster.size()));
    h.doc->OnNewDocument();
    h.doc->SetModifiedFlag(false);
    EXPECT_TRUE(QFile::exists(path)) << "not this instance's file";

    const int shown = h.view.Count(WM_MAP_SHOWN);
    h.doc->RestoreRecovered(data);
    ASSERT_TRUE(WaitFor([&] {
        const Message* m = h.view.Last(WM_MAP_SHOWN);
        return h.view.Count(WM_MAP_SHOWN) > shown && m->wParam != 0;
    }));
    const RasterPtr map = h.RasterCopy();
    EXPECT_EQ(std::vector<unsigned char>(map.get(), map.get() + RasterFileSize(map.get())),
              data.raster);
    EXPECT_TRUE(h.doc->IsModified());
    EXPECT_EQ(h.doc->GetScale(), data.scale);
    EXPECT_EQ(h.doc->GetPrintScale(), data.printScale);
    EXPECT_EQ(h.doc->GetResolution(), data.dpi);
    EXPECT_EQ(h.doc->GetLastPos(), data.lastPos);
    EXPECT_EQ(h.doc->GetPathName(), data.path);
    EXPECT_EQ(h.doc->GetTitle(), QStringLiteral("vallée = nord.bmp"));
    EXPECT_FALSE(h.doc->CanUndo());

    // Given up by the user for a new map: the file goes.
    h.doc->OnNewDocument();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
