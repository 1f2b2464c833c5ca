// The offer made at start of a map left by a copy that ended without saving
// it: one question with the map's time and size, restore or discard; a
// damaged file reported and set aside without anything of it opened; no
// question without a file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/RecoveryOffer.h"
#include "document/DocMessages.h"
#include "document/RecoveryFile.h"
#include "document/TessalyDoc.h"
#include "raster/MapRaster.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Wait.h"

namespace {

RecoveryData LeftBehind()
{
    RecoveryData data;
    data.time = QDateTime(QDate(2026, 12, 24), QTime(9, 5));
    data.dpi = 150;
    data.lastPos = QPoint(40, 0);
    unsigned char* block = nullptr;
    EXPECT_TRUE(CreateRaster(320, 200, DpiToPelsPerMeter(150), 0x5a, &block));
    const RasterPtr raster(block);
    data.raster.assign(block, block + RasterFileSize(block));
    return data;
}

class RecoveryOffer : public testing::Test
{
protected:
    void SetUp() override
    {
        const RecoveryData data = LeftBehind();
        ASSERT_TRUE(WriteRecoveryFile(path, data, data.raster.data(), data.raster.size()));
        doc.ReplaceDisplayFormat(CreateScreenFormatBitmap());
        doc.OnNewDocument();
    }
    void TearDown() override
    {
        doc.OnCloseDocument();
        for (const QString& name : QDir(RecoveryDirectory()).entryList(QDir::Files)) {
            QFile::remove(QDir(RecoveryDirectory()).filePath(name));
        }
    }

    RecordingPrompts prompts;
    CTessalyDoc doc;
    QString path = RecoveryFilePath();
};

TEST_F(RecoveryOffer, AcceptedTheMapComesBackModifiedAndTheFileStaysUntilSaved)
{
    prompts.AnswerNext(true);
    OfferRecovery(doc, prompts);
    ASSERT_EQ(prompts.entries.size(), 1u);
    const RecordingPrompts::Entry& question = prompts.entries[0];
    EXPECT_EQ(question.kind, RecordingPrompts::Entry::Confirm);
    EXPECT_EQ(question.title, QStringLiteral("Tessaly"));
    EXPECT_TRUE(question.text.contains(QStringLiteral("du 24/12/2026 à 09:05")))
        << qPrintable(question.text);
    EXPECT_TRUE(question.text.contains(QStringLiteral("320 x 200 pixels, 0,2 Mo")))
        << qPrintable(question.text);
    ASSERT_TRUE(WaitFor([&] { return doc.IsMapShown() && doc.GetMapWidth() == 320; }));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetResolution(), 150);
    EXPECT_EQ(doc.GetLastPos(), QPoint(40, 0));
    EXPECT_TRUE(QFile::exists(path)) << "kept until the map is saved";
}

TEST_F(RecoveryOffer, RefusedTheFileIsRemovedAndTheMapStaysEmpty)
{
    prompts.AnswerNext(false);
    OfferRecovery(doc, prompts);
    ASSERT_EQ(prompts.entries.size(), 1u);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(doc.IsMapStarted());
    EXPECT_FALSE(doc.IsModified());
    prompts.Clear();
    OfferRecovery(doc, prompts);
    EXPECT_TRUE(prompts.entries.empty()) << "no file, no question";
}

TEST_F(RecoveryOffer, ADamagedFileIsReportedAndSetAsideNeverOpened)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 100));
    file.close();
    OfferRecovery(doc, prompts);
    ASSERT_EQ(prompts.entries.size(), 1u);
    EXPECT_EQ(prompts.entries[0].kind, RecordingPrompts::Entry::Warning);
    EXPECT_TRUE(prompts.entries[0].text.contains(QStringLiteral("endommagée")));
    EXPECT_FALSE(QFile::exists(path));
    const QStringList aside =
        QDir(RecoveryDirectory()).entryList({QStringLiteral("*.endommage-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(prompts.entries[0].text.contains(aside[0]));
    EXPECT_FALSE(doc.IsMapStarted());
}

} // namespace
