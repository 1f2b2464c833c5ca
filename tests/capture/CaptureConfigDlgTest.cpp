// The capture configuration dialog on the in-memory window system: the list,
// its refresh, the checks of the first "Ok", the frozen image, the drag of
// the capture area, the masks drawn, kept and detected, and the area and
// masks handed to the document.

#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "capture/CaptureConfigDlg.h"
#include "capture/CaptureMaskSettings.h"
#include "capture/ImageStatic2.h"
#include "capture/OverlayDetection.h"
#include "document/ProgramSettings.h"
#include "platform/FakeWindowSystem.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Wait.h"

namespace {

const QRect kViewerRect(200, 100, 1001, 800);

class CaptureConfigDlgTest : public ::testing::Test
{
protected:
    CaptureConfigDlgTest()
    {
        mainWindow.setWindowTitle(QStringLiteral("Carte non enregistrée - Tessaly"));
        mainWindow.resize(400, 300);
        mainWindow.show();
        viewer = AddWindow(QStringLiteral("feh [1 of 1] - map.png"), kViewerRect);
    }

    WindowHandle AddWindow(const QString& title, QRect rect, bool own = false)
    {
        FakeWindow window;
        window.title = title;
        window.rect = rect;
        window.own = own;
        window.image = PatternImage(rect.size(), int(rect.x()));
        return windows.AddWindow(window);
    }

    CCaptureConfigDlg& Open()
    {
        dialog = std::make_unique<CCaptureConfigDlg>(windows, &mainWindow);
        dialog->show();
        return *dialog;
    }

    QComboBox* List() const { return dialog->findChild<QComboBox*>(QStringLiteral("combo1000")); }
    QPushButton* Ok() const
    {
        return dialog->findChild<QPushButton*>(QStringLiteral("button1002"));
    }
    CImageStatic2* Frozen() const
    {
        return dialog->findChild<CImageStatic2*>(QStringLiteral("static1005"));
    }

    std::vector<QString> Titles() const
    {
        std::vector<QString> titles;
        for (int i = 0; i < List()->count(); ++i) {
            titles.push_back(List()->itemText(i));
        }
        return titles;
    }

    void Choose(WindowHandle window) const
    {
        const int index = ComboIndexOf(List(), window);
        ASSERT_GE(index, 0);
        List()->setCurrentIndex(index);
        emit List()->activated(index);
    }

    // The first "Ok" on window, which must lead to the area selection.
    void EnterSelection(WindowHandle window)
    {
        Choose(window);
        QTest::mouseClick(Ok(), Qt::LeftButton);
        ASSERT_TRUE(dialog->IsSelecting());
    }

    void Drag(QPoint from, QPoint to) const
    {
        QTest::mousePress(dialog.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(dialog.get(), to);
        QTest::mouseRelease(dialog.get(), Qt::LeftButton, {}, to);
    }

    QPushButton* PanelButton(const char* name) const
    {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    DocRect Area() const
    {
        DocRect area;
        dialog->GetCaptureTarget(nullptr, &area);
        return area;
    }

    RecordingPrompts prompts;
    FakeWindowSystem windows;
    QWidget mainWindow;
    WindowHandle viewer = 0;
    std::unique_ptr<CCaptureConfigDlg> dialog;
};

TEST_F(CaptureConfigDlgTest, ListsTheScreenFirstThenTheCandidatesFrontToBack)
{
    AddWindow(QStringLiteral("Carte non enregistrée - Tessaly"), QRect(0, 0, 800, 600), true);
    AddWindow(QStringLiteral("Tiny"), QRect(0, 0, 800, 49));
    const WindowHandle browser = AddWindow(QStringLiteral("Navigateur"), QRect(50, 50, 900, 700));
    Open();
    EXPECT_EQ(Titles(),
              (std::vector<QString>{QStringLiteral("Ecran visible"), QStringLiteral("Navigateur"),
                                    QStringLiteral("feh [1 of 1] - map.png")}));
    EXPECT_EQ(List()->itemData(0).value<WindowHandle>(), WindowHandle(0));
    EXPECT_EQ(List()->itemData(1).value<WindowHandle>(), browser);
    EXPECT_EQ(List()->currentIndex(), 0);
}

TEST_F(CaptureConfigDlgTest, PreselectsTheFirstGeoportailWindow)
{
    AddWindow(QStringLiteral("Géoportail - carte 2"), QRect(0, 0, 800, 600));
    const WindowHandle front =
        AddWindow(QStringLiteral("Géoportail - carte 1"), QRect(0, 0, 800, 600));
    Open();
    EXPECT_EQ(List()->currentIndex(), ComboIndexOf(List(), front));
    EXPECT_EQ(List()->currentIndex(), 1);
}

TEST_F(CaptureConfigDlgTest, FirstThumbnailThenHelpThenTheRefreshAppendsNewWindows)
{
    Open();
    Choose(viewer);
    ASSERT_TRUE(WaitFor([&] { return prompts.HelpMessages() == std::vector<int>{2}; }, 5000));
    ASSERT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("static1001"))->pixmap().isNull());

    const int before = List()->count();
    const WindowHandle opened =
        AddWindow(QStringLiteral("Nouvelle carte"), QRect(10, 10, 640, 480));
    windows.RemoveWindow(viewer);
    ASSERT_TRUE(WaitFor([&] { return List()->count() == before + 1; }, 5000));
    EXPECT_EQ(ComboIndexOf(List(), opened), before);
    // The closed window stays listed and selected until it is confirmed.
    EXPECT_EQ(List()->currentIndex(), ComboIndexOf(List(), viewer));
}

TEST_F(CaptureConfigDlgTest, AWindowGoneAtTheFirstOkIsDroppedWithAMessage)
{
    Open();
    Choose(viewer);
    windows.RemoveWindow(viewer);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_EQ(
        prompts.Texts(RecordingPrompts::Entry::Error),
        QStringList{QStringLiteral("La fenêtre sélectionnée n'existe plus ou n'est plus visible !\n"
                                   "Merci de faire un nouveau choix")});
    EXPECT_EQ(ComboIndexOf(List(), viewer), -1);
    EXPECT_EQ(List()->currentIndex(), 0);
    EXPECT_FALSE(dialog->IsSelecting());
}

TEST_F(CaptureConfigDlgTest, AMinimisedTargetGivesTheErrorAndNoPhaseChange)
{
    Open();
    Choose(viewer);
    windows.Window(viewer)->minimized = true;
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Error),
              QStringList{QStringLiteral("Une erreur est survenue lors de la capture de "
                                         "l'image ; Avez vous réduit la fenêtre ?")});
    EXPECT_FALSE(dialog->IsSelecting());
    EXPECT_TRUE(Ok()->isVisible());
    EXPECT_TRUE(List()->isVisible());
    EXPECT_FALSE(Frozen()->isVisible());
}

TEST_F(CaptureConfigDlgTest, TheSecondPhaseLaysTheFrozenImageExactlyOverTheTarget)
{
    Open();
    EnterSelection(viewer);
    EXPECT_EQ(dialog->geometry(), kViewerRect);
    EXPECT_FALSE(Ok()->isVisible());
    EXPECT_FALSE(List()->isVisible());
    ASSERT_TRUE(Frozen()->isVisible());
    EXPECT_EQ(Frozen()->geometry(), QRect(QPoint(0, 0), kViewerRect.size()));
    // The grab drops the columns beyond a multiple of 4.
    EXPECT_EQ(Frozen()->PictureSize(), QSize(1000, 800));
    EXPECT_TRUE(Frozen()->IsTransparent());
    EXPECT_EQ(prompts.HelpMessages().back(), 3);

    WindowHandle target = 0;
    dialog->GetCaptureTarget(&target, nullptr);
    EXPECT_EQ(target, viewer);
    // Without a drag the area is the whole window.
    EXPECT_EQ(Area(), (DocRect{0, 0, 1001, 800}));
}

TEST_F(CaptureConfigDlgTest, DraggingTheArea)
{
    struct Case
    {
        const char* name;
        QPoint from;
        QPoint to;
        bool valid;
        DocRect area;
    };
    const Case cases[] = {
        {"four pixels wide", {10, 10}, {14, 40}, false, {0, 0, 1001, 800}},
        {"four pixels high", {10, 10}, {60, 14}, false, {0, 0, 1001, 800}},
        {"odd width made even", {10, 10}, {21, 30}, true, {10, 10, 20, 30}},
        {"drawn backwards", {300, 200}, {100, 51}, true, {100, 51, 300, 199}},
        {"leaving the dialog", {500, 400}, {-50, 5000}, true, {0, 400, 500, 800}},
        {"past the right edge", {600, 100}, {1500, 301}, true, {600, 100, 1000, 300}},
    };
    Open();
    EnterSelection(viewer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drag(c.from, c.to);
        EXPECT_EQ(dialog->IsSelectionValid(), c.valid);
        EXPECT_EQ(Frozen()->IsSelectionShown(), c.valid);
        EXPECT_EQ(Frozen()->IsSelectionDone(), c.valid);
        EXPECT_EQ(Area(), c.area);
    }
}

TEST_F(CaptureConfigDlgTest, AWindowPastTheLeftEdgeGivesItsVisibleSize)
{
    const WindowHandle leaning = AddWindow(QStringLiteral("Carte"), QRect(-100, 50, 800, 600));
    Open();
    EnterSelection(leaning);
    EXPECT_EQ(dialog->geometry(), QRect(-100, 50, 800, 600));
    EXPECT_EQ(Area(), (DocRect{0, 0, 700, 600}));
}

TEST_F(CaptureConfigDlgTest, TheWholeScreenIsGrabbedWithTheProgramOffTheScreen)
{
    Open();
    ASSERT_EQ(List()->currentIndex(), 0);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    ASSERT_TRUE(dialog->IsSelecting());
    EXPECT_EQ(windows.RecordedInputs(), std::vector<RecordedInput>{RecordedInput::Pause(300)});
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Frozen()->PictureSize(), QSize(1920, 1080));
    WindowHandle target = 1;
    DocRect area;
    dialog->GetCaptureTarget(&target, &area);
    EXPECT_EQ(target, WindowHandle(0));
    EXPECT_EQ(area, (DocRect{0, 0, 1920, 1080}));
}

TEST_F(CaptureConfigDlgTest, EnterAdvancesBothPhasesAndEscapeCancels)
{
    Open();
    Choose(viewer);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    ASSERT_TRUE(dialog->IsSelecting());
    EXPECT_TRUE(finished.isEmpty());
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));

    Open();
    EnterSelection(viewer);
    QSignalSpy cancelled(dialog.get(), &QDialog::finished);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled.at(0).at(0).toInt(), int(QDialog::Rejected));
}

TEST_F(CaptureConfigDlgTest, MasksAreDrawnInTheirOwnModeHatchedAndRemovedByARightClick)
{
    StoreConfiguredMasks({}, QSize());
    Open();
    EnterSelection(viewer);
    ASSERT_TRUE(dialog->findChild<QFrame*>(QStringLiteral("maskPanel"))->isVisible());
    EXPECT_FALSE(dialog->IsMaskMode());
    Drag({100, 100}, {901, 701});
    ASSERT_EQ(Area(), (DocRect{100, 100, 900, 700}));

    QTest::mouseClick(PanelButton("buttonMaskMode"), Qt::LeftButton);
    ASSERT_TRUE(dialog->IsMaskMode());
    Drag({90, 90}, {160, 200});   // across the area's top-left corner
    Drag({950, 760}, {700, 650}); // drawn backwards, across the bottom-right one
    Drag({400, 300}, {402, 301}); // a click, not a mask
    Drag({20, 300}, {60, 340});   // outside the area
    const QList<QRect> drawn = {QRect(90, 90, 70, 110), QRect(700, 650, 250, 110),
                                QRect(20, 300, 40, 40)};
    EXPECT_EQ(dialog->Masks(), drawn);
    EXPECT_EQ(Frozen()->Masks(), drawn);
    // The area stays as it was drawn; the masks reach the document clipped
    // to it, in its pixels.
    EXPECT_EQ(Area(), (DocRect{100, 100, 900, 700}));
    EXPECT_EQ(dialog->GetCaptureMasks(),
              (std::vector<MaskRect>{{0, 0, 60, 100}, {600, 550, 800, 600}}));

    QTest::mouseClick(dialog.get(), Qt::RightButton, {}, QPoint(120, 120));
    EXPECT_EQ(dialog->Masks(), drawn.mid(1));
    EXPECT_EQ(Frozen()->Masks(), drawn.mid(1));
    QTest::mouseClick(dialog.get(), Qt::RightButton, {}, QPoint(500, 500)); // on no mask
    EXPECT_EQ(dialog->Masks(), drawn.mid(1));

    // Back to the area: drags move it and leave the masks.
    QTest::mouseClick(PanelButton("buttonAreaMode"), Qt::LeftButton);
    Drag({600, 500}, {901, 701});
    EXPECT_EQ(Area(), (DocRect{600, 500, 900, 700}));
    EXPECT_EQ(dialog->Masks(), drawn.mid(1));
    EXPECT_EQ(dialog->GetCaptureMasks(), (std::vector<MaskRect>{{100, 150, 300, 200}}));

    // Ok keeps them in the settings, in the target's pixels.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(ProgramSettings().value(QStringLiteral("Capture/Masks")).toString(),
              QStringLiteral("700,650,250x110 20,300,40x40"));
    EXPECT_EQ(ProgramSettings().value(QStringLiteral("Capture/MasksTarget")).toString(),
              QStringLiteral("1001x800"));
}

TEST_F(CaptureConfigDlgTest, KeptMasksAreOfferedOnATargetOfTheSameSizeOnly)
{
    StoreConfiguredMasks({{10, 10, 50, 50}, {900, 700, 1001, 800}}, kViewerRect.size());
    const WindowHandle other = AddWindow(QStringLiteral("Navigateur"), QRect(0, 0, 800, 600));
    Open();
    EnterSelection(other);
    EXPECT_TRUE(dialog->Masks().isEmpty());
    EXPECT_TRUE(dialog->GetCaptureMasks().empty());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // Cancel leaves them as they were.
    EXPECT_EQ(LoadConfiguredMasks().masks.size(), 2u);

    Open();
    EnterSelection(viewer);
    const QList<QRect> kept = {QRect(10, 10, 40, 40), QRect(900, 700, 101, 100)};
    EXPECT_EQ(dialog->Masks(), kept);
    EXPECT_EQ(Frozen()->Masks(), kept);
    // No area drawn: the whole window, masks as they are.
    EXPECT_EQ(dialog->GetCaptureMasks(),
              (std::vector<MaskRect>{{10, 10, 50, 50}, {900, 700, 1001, 800}}));

    QTest::mouseClick(PanelButton("buttonClearMasks"), Qt::LeftButton);
    EXPECT_TRUE(dialog->Masks().isEmpty());
    EXPECT_TRUE(Frozen()->Masks().isEmpty());
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_FALSE(ProgramSettings().contains(QStringLiteral("Capture/Masks")));
}

TEST_F(CaptureConfigDlgTest, DetectDragsTheMapAndBackAndSaysWhenItDidNotFollow)
{
    StoreConfiguredMasks({}, QSize());
    Open();
    EnterSelection(viewer);
    Drag({100, 100}, {901, 701});
    windows.ClearRecordedInputs();
    // The in-memory window shows the same picture whatever the mouse does.
    QTest::mouseClick(PanelButton("buttonDetect"), Qt::LeftButton);

    // The drags, as (press, release) on the screen: right, down, then back
    // up and left, each through the area's centre.
    std::vector<QPoint> moves;
    QPoint pointer;
    QPoint pressed;
    const QRect areaOnScreen = QRect(100, 100, 800, 600).translated(kViewerRect.topLeft());
    for (const RecordedInput& input : windows.RecordedInputs()) {
        if (input.isPause) {
            continue;
        }
        if (input.mouse.action == MouseAction::MoveAbsolute) {
            pointer = QPoint(input.mouse.x, input.mouse.y);
            EXPECT_TRUE(areaOnScreen.contains(pointer));
        } else if (input.mouse.action == MouseAction::LeftDown) {
            pressed = pointer;
        } else {
            moves.push_back(pointer - pressed);
            const QPoint centre = areaOnScreen.center();
            EXPECT_TRUE(pressed.x() == centre.x() || pressed.y() == centre.y());
        }
    }
    const QPoint right(kDetectionShift, 0);
    const QPoint down(0, kDetectionShift);
    EXPECT_EQ(moves, (std::vector<QPoint>{right, down, -down, -right}));
    // Off the screen meanwhile, then back exactly over the target.
    EXPECT_EQ(windows.RecordedInputs().front(), RecordedInput::Pause(300));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->geometry(), kViewerRect);
    EXPECT_TRUE(dialog->Masks().isEmpty());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("maskPrompt"))
                    ->text()
                    .contains(QStringLiteral("n'a pas suivi la souris")));
}

} // namespace
