#include <QComboBox>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "document/ProgramSettings.h"
#include "scale/ScaleText.h"
#include "tests/support/RecordingPrompts.h"

namespace {

const QString kFormatMessage = QStringLiteral(
    "Error [Tessaly]: Merci d'entrer une échelle au format x:y\nx:y signifiant : x cm sur la carte "
    "représentent y cm en réel");
const QString kNonZeroMessage = QStringLiteral(
    "Error [Tessaly]: Merci d'entrer une échelle avec des valeurs (numériques) non nulles");

struct ParseCase
{
    const char* text;
    bool bOk;
    int nNum;
    int nDen;
    const QString* message;
};

TEST(ParseScale, AcceptsAndRefusesAsTyped)
{
    const ParseCase cases[] = {
        {"1:25000", true, 1, 25000, nullptr},
        {"2:50000", true, 2, 50000, nullptr}, // not reduced here
        {"1:25 000", true, 1, 25, nullptr},
        {" 3 : 7", true, 3, 7, nullptr},
        {"-1:5", true, -1, 5, nullptr},
        {"1:", false, 0, 0, &kNonZeroMessage},
        {"a:b", false, 0, 0, &kNonZeroMessage},
        {"0:100", false, 0, 0, &kNonZeroMessage},
        {":5", false, 0, 0, &kFormatMessage},
        {"1:2:3", false, 0, 0, &kFormatMessage},
        {"25000", false, 0, 0, &kFormatMessage},
        {"", false, 0, 0, &kFormatMessage},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingPrompts prompts;
        int num = 42;
        int den = 43;
        EXPECT_EQ(ParseScale(QString::fromUtf8(c.text), false, &num, &den), c.bOk);
        if (c.bOk) {
            EXPECT_EQ(num, c.nNum);
            EXPECT_EQ(den, c.nDen);
            EXPECT_TRUE(prompts.Log().isEmpty());
        } else {
            EXPECT_EQ(num, 42);
            EXPECT_EQ(den, 43);
            EXPECT_EQ(prompts.Log(), QStringList{*c.message});
        }
        prompts.Clear();
        ParseScale(QString::fromUtf8(c.text), true, &num, &den);
        EXPECT_TRUE(prompts.Log().isEmpty()) << "quiet mode shows nothing";
    }
}

TEST(FormatDistance, ChoosesTheUnitByTheLadder)
{
    struct Case
    {
        double pixels, dpi, ratio;
        const char* text;
    } const cases[] = {
        {96, 96, 1.0 / 25000, "635 m"},
        {960, 96, 1.0 / 25000, "6,35 km"},
        {1, 96, 1.0, "265 microns"},
        {96, 96, 1.0, "2,54 cm"},
        {1, 96, 1.0 / 10, "2,65 mm"},
        {0, 96, 1.0 / 25000, "0 km"},
        {40000, 96, 1.0 / 1000000, "10583 km"},
        {3, 96, 1.0 / 25000, "19,8 m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDistance(c.pixels, c.dpi, c.ratio).toStdString(), c.text);
    }
}

TEST(ScaleList, BuildsTheEntriesFromTheDefaultScalesText)
{
    struct Case
    {
        const char* defaults;
        const char* current;
        QStringList entries;
        int nSelected;
    } const cases[] = {
        // The same scale written twice appears twice; the first is selected.
        {"1:50000\n2:100000\n", "1:50000", {"1:50000", "1:50000"}, 0},
        // A scale that is not proposed is appended and selected.
        {"1:1\n1:25000\n", "1:12345", {"1:1", "1:25000", "1:12345"}, 2},
        // A last piece without its line feed is lost.
        {"1:1\n1:25000", "1:1", {"1:1"}, 0},
        {"1:1\n1:25000", "1:25000", {"1:1", "1:25000"}, 1},
        // Invalid pieces are skipped, valid ones are reduced.
        {"abc\n1:0\n\n10:250000\n", "1:25000", {"1:25000"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaults);
        int selected = -1;
        EXPECT_EQ(ScaleListEntries(QString::fromUtf8(c.defaults), QString::fromUtf8(c.current),
                                   &selected),
                  c.entries);
        EXPECT_EQ(selected, c.nSelected);
    }
}

TEST(ScaleList, FillsTheComboFromTheSettings)
{
    QSettings settings = ProgramSettings();
    settings.remove(QStringLiteral("MapSettings/DefaultScales"));
    settings.sync();

    QComboBox combo;
    BuildScaleList(&combo, 1, 50000);
    ASSERT_EQ(combo.count(), 9);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("1:1"));
    EXPECT_EQ(combo.itemText(8), QStringLiteral("1:1000000"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("1:50000"));
    EXPECT_EQ(combo.currentIndex(), 2);

    settings.setValue(QStringLiteral("MapSettings/DefaultScales"),
                      QStringLiteral("1:50000\n2:100000\n"));
    settings.sync();
    QComboBox custom;
    BuildScaleList(&custom, 1, 20000);
    EXPECT_EQ(custom.count(), 3);
    EXPECT_EQ(custom.currentIndex(), 2);
    EXPECT_EQ(custom.currentText(), QStringLiteral("1:20000"));
    settings.remove(QStringLiteral("MapSettings/DefaultScales"));
}

} // namespace
