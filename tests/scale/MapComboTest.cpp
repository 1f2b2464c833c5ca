#include <QTest>

#include <gtest/gtest.h>

#include "scale/MapCombo.h"

namespace {

TEST(MapCombo, EditLetsOnlyScaleCharactersThrough)
{
    struct Case
    {
        const char* typed;
        const char* result;
    } const cases[] = {
        {"1:25000", "1:25000"},
        {"1a:2b5 000", "1:25000"},
        {"x-y/.,;", ""},
        {"12:", "12:"},
    };
    for (const Case& c : cases) {
        CMapCombo combo;
        combo.show();
        QTest::keyClicks(combo.Edit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(combo.currentText().toStdString(), c.result) << c.typed;
    }
}

TEST(MapCombo, EditingKeysStillWork)
{
    CMapCombo combo;
    combo.show();
    QTest::keyClicks(combo.Edit(), QStringLiteral("1:250000"));
    QTest::keyClick(combo.Edit(), Qt::Key_Backspace);
    EXPECT_EQ(combo.currentText(), QStringLiteral("1:25000"));
    QTest::keyClick(combo.Edit(), Qt::Key_Home);
    QTest::keyClick(combo.Edit(), Qt::Key_Delete);
    EXPECT_EQ(combo.currentText(), QStringLiteral(":25000"));
    QTest::keyClick(combo.Edit(), Qt::Key_2);
    EXPECT_EQ(combo.currentText(), QStringLiteral("2:25000"));
}

} // namespace
