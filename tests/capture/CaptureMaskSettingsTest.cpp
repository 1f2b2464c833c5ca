// The capture masks kept in the settings: what a hand-written settings file
// gives, what the program writes and reads back, and which masks a target of
// a given size is offered.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include "capture/CaptureMaskSettings.h"
#include "document/ProgramSettings.h"

namespace {

class CaptureMaskSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ProgramSettings().remove(QStringLiteral("Capture")); }

    // Replaces the settings file with text, as a script would write it.
    static void WriteSettingsFile(const QByteArray& text)
    {
        const QString path = ProgramSettings().fileName();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
};

struct HandWrittenCase
{
    const char* text;
    std::vector<MaskRect> masks;
    QSize target;
};

TEST_F(CaptureMaskSettingsTest, ReadsWhatAScriptWrites)
{
    const std::vector<HandWrittenCase> cases = {
        {"[Capture]\nMasks=\"8,8,30x62;1000,760,280x20\"\nMasksTarget=1280x800\n",
         {{8, 8, 38, 70}, {1000, 760, 1280, 780}},
         QSize(1280, 800)},
        // Unquoted, and no target size: any target will do.
        {"[Capture]\nMasks=8,8,30x62  0,0,1x1\n", {{8, 8, 38, 70}, {0, 0, 1, 1}}, QSize()},
        {"[Capture]\nMasks=8,8,30x62\nMasksTarget=huge\n", {{8, 8, 38, 70}}, QSize()},
        // One bad entry spoils the list: nothing is masked by guess.
        {"[Capture]\nMasks=\"8,8,30x62 1000,760,0x20\"\n", {}, QSize()},
        {"[Capture]\nMasks=\"8,8,30x62 1000,760\"\n", {}, QSize()},
        {"[Capture]\nMasks=\"-8,8,30x62\"\n", {}, QSize()},
        {"[Other]\nKey=1\n", {}, QSize()},
    };
    for (const HandWrittenCase& c : cases) {
        WriteSettingsFile(c.text);
        const ConfiguredMasks stored = LoadConfiguredMasks();
        EXPECT_EQ(stored.masks, c.masks) << c.text;
        EXPECT_EQ(stored.target, c.target) << c.text;
    }
}

TEST_F(CaptureMaskSettingsTest, StoredMasksComeBackAndNoneRemovesThem)
{
    const std::vector<MaskRect> masks = {{10, 20, 40, 90}, {300, 500, 640, 520}};
    StoreConfiguredMasks(masks, QSize(640, 520));
    const ConfiguredMasks stored = LoadConfiguredMasks();
    EXPECT_EQ(stored.masks, masks);
    EXPECT_EQ(stored.target, QSize(640, 520));

    StoreConfiguredMasks({}, QSize(640, 520));
    EXPECT_FALSE(ProgramSettings().contains(QStringLiteral("Capture/Masks")));
    EXPECT_FALSE(ProgramSettings().contains(QStringLiteral("Capture/MasksTarget")));
    EXPECT_TRUE(LoadConfiguredMasks().masks.empty());
}

TEST(MasksForTarget, OnlyATargetOfTheSizeDrawnOnGetsThemClippedToIt)
{
    const ConfiguredMasks sized{{{10, 10, 50, 50}, {600, 400, 700, 480}}, QSize(640, 480)};
    EXPECT_EQ(MasksForTarget(sized, QSize(640, 480)),
              (std::vector<MaskRect>{{10, 10, 50, 50}, {600, 400, 640, 480}}));
    EXPECT_TRUE(MasksForTarget(sized, QSize(800, 600)).empty());

    const ConfiguredMasks anySize{{{10, 10, 50, 50}, {600, 400, 700, 480}}, QSize()};
    EXPECT_EQ(MasksForTarget(anySize, QSize(300, 200)), (std::vector<MaskRect>{{10, 10, 50, 50}}));
    EXPECT_TRUE(MasksForTarget(anySize, QSize()).empty());
}

} // namespace
