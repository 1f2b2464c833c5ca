// The scale combo box as a user types in it: through the combo box, which
// hands the keys to its edit part, in a window that has the focus.
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "scale/MapCombo.h"
#include "scale/ScaleText.h"

namespace {

// A shown, active dialog holding a line edit and the scale combo box, filled
// with the proposed scales for 1:25000, as the scale dialogs hold it.
struct ComboWindow
{
    ComboWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        combo = new CMapCombo(&window);
        layout->addWidget(other);
        layout->addWidget(combo);
        BuildScaleList(combo, 1, 25000);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        combo->setFocus(Qt::OtherFocusReason);
    }
    // Replaces the text as a user does: select all, then type.
    void Retype(const QString& text)
    {
        QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(combo, text);
    }

    QDialog window;
    QLineEdit* other = nullptr;
    CMapCombo* combo = nullptr;
};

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
        ComboWindow w;
        w.combo->clearEditText();
        QTest::keyClicks(w.combo, QString::fromUtf8(c.typed));
        EXPECT_EQ(w.combo->currentText().toStdString(), c.result) << c.typed;
    }
}

TEST(MapCombo, EditingKeysStillWork)
{
    ComboWindow w;
    w.Retype(QStringLiteral("1:250000"));
    QTest::keyClick(w.combo, Qt::Key_Backspace);
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("1:25000"));
    QTest::keyClick(w.combo, Qt::Key_Home);
    QTest::keyClick(w.combo, Qt::Key_Delete);
    EXPECT_EQ(w.combo->currentText(), QStringLiteral(":25000"));
    QTest::keyClick(w.combo, Qt::Key_2);
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("2:25000"));
}

TEST(MapCombo, TypedPrefixOfAListedScaleIsKeptAsTyped)
{
    // 1:10000 typed next to 1:100000 in the list must stay 1:10000, through
    // Return as well; every prefix of every listed scale likewise.
    ComboWindow w;
    QStringList listed;
    for (int i = 0; i < w.combo->count(); ++i) {
        listed.append(w.combo->itemText(i));
    }
    ASSERT_TRUE(listed.contains(QStringLiteral("1:100000")));
    for (const QString& scale : listed) {
        for (qsizetype length = 1; length <= scale.size(); ++length) {
            const QString typed = scale.left(length);
            w.Retype(typed);
            EXPECT_EQ(w.combo->currentText(), typed) << "typed";
            QTest::keyClick(w.combo, Qt::Key_Return);
            EXPECT_EQ(w.combo->currentText(), typed) << "after Return";
        }
    }
    // The list still offers its entries.
    EXPECT_EQ(w.combo->count(), listed.size());
    w.combo->setCurrentIndex(static_cast<int>(listed.indexOf(QStringLiteral("1:100000"))));
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("1:100000"));
}

TEST(MapCombo, StandardEditingShortcutsWork)
{
    ComboWindow w;
    QClipboard* clipboard = QGuiApplication::clipboard();
    CMapComboEdit* edit = w.combo->Edit();

    // Select all and type over it.
    w.Retype(QStringLiteral("1:10000"));
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("1:10000"));

    // Copy, cut and paste.
    QTest::keyClick(w.combo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.combo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("1:10000"));
    edit->setSelection(2, 5);
    QTest::keyClick(w.combo, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("10000"));
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("1:"));
    QTest::keyClick(w.combo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("1:10000"));

    // Undo takes the edits back to the scale the box opened with.
    for (int i = 0; i < 4 && w.combo->currentText() != QStringLiteral("1:25000"); ++i) {
        QTest::keyClick(w.combo, Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("1:25000"));
}

TEST(MapCombo, PasteKeepsOnlyTheScaleCharacters)
{
    struct Case
    {
        const char* clipboard;
        const char* result;
    } const cases[] = {
        {"1:25 000", "1:25000"},
        {"1\u202f:\u202f50\u202f000", "1:50000"},
        {"échelle", "1:10000"}, // nothing of a scale: the text stays
    };
    for (const Case& c : cases) {
        ComboWindow w;
        w.Retype(QStringLiteral("1:10000"));
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        QTest::keyClick(w.combo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.combo, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(w.combo->currentText().toStdString(), c.result) << c.clipboard;
    }
    // The edit's own paste (its context menu) refuses a foreign text whole.
    ComboWindow w;
    w.Retype(QStringLiteral("1:10000"));
    QGuiApplication::clipboard()->setText(QStringLiteral("1:2x"));
    w.combo->Edit()->paste();
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("1:10000"));
}

TEST(MapCombo, TextIsSelectedWhenTheFocusComesFromTheKeyboard)
{
    ComboWindow w;
    w.other->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(w.other->hasFocus());
    QTest::keyClick(w.other, Qt::Key_Tab);
    ASSERT_TRUE(w.combo->hasFocus());
    EXPECT_EQ(w.combo->Edit()->selectedText(), QStringLiteral("1:25000"));
    // Typing then replaces the old scale.
    QTest::keyClicks(w.combo, QStringLiteral("1:10000"));
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("1:10000"));
}

TEST(MapCombo, TextIsSelectedWhenItsWindowOpensOnIt)
{
    QDialog window;
    auto* combo = new CMapCombo(&window);
    (new QVBoxLayout(&window))->addWidget(combo);
    BuildScaleList(combo, 1, 25000);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(combo->hasFocus());
    EXPECT_EQ(combo->Edit()->selectedText(), QStringLiteral("1:25000"));
}

} // namespace
