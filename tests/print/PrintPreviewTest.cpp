// The print preview on Qt's offscreen platform, driven through its bar.
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "MapDocFixture.h"
#include "document/ProgramSettings.h"
#include "print/AskScaleForPrintDlg.h"
#include "print/PrintCommands.h"
#include "print/PrintLayout.h"
#include "print/PrintSettings.h"
#include "print/SpecialPrintPreview.h"
#include "scale/MapCombo.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Wait.h"
#include "tests/support/WhenModal.h"

namespace {

using Preview = CSpecialPrintPreview;

QVariant Setting(const QString& key)
{
    QSettings settings = ProgramSettings();
    settings.sync();
    return settings.value(key);
}

class PrintPreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPrintScaleMode(PrintAtMapScale);
        SetStoredUserScale(-1, -1);
        {
            QSettings settings = ProgramSettings();
            settings.remove(QStringLiteral("WindowState/PrintPreview/LastUserScaleNumerator"));
            settings.remove(QStringLiteral("WindowState/PrintPreview/LastUserScaleDenominator"));
        }
        SetDefaultPrinterOrientation(1);
        DefaultPrinter().setPageSize(QPageSize(QPageSize::A4));
        // 12.5 x 9.375 inches at the map scale: two A4 pages across in
        // portrait, two by two in landscape.
        doc = OpenMapDocument(NoiseMap(1200, 900, 3), QStringLiteral("apercu.bmp"));
        ASSERT_NE(doc, nullptr);
        doc->SetScale(1, 25000);

        OnFilePrintPreview(*doc, nullptr);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<Preview*>(w)) {
                preview = p;
            }
        }
        ASSERT_NE(preview, nullptr);
        preview->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    }
    void TearDown() override
    {
        if (preview != nullptr) {
            preview->close();
            EXPECT_TRUE(WaitFor([this]() { return preview.isNull(); }, 120000));
        }
        SetPrintScaleMode(PrintAtMapScale);
        SetDefaultPrinterOrientation(1);
    }

    template <typename T> T* Control(int id) { return preview->findChild<T*>(QString::number(id)); }
    void Click(int id) { QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton); }
    // The page items in page order, with where the view shows them.
    QRect PageOnScreen(int page)
    {
        const QList<QGraphicsItem*> pages = preview->PageView()->scene()->items(Qt::AscendingOrder);
        return preview->PageView()
            ->mapFromScene(pages.at(page - 1)->sceneBoundingRect())
            .boundingRect();
    }
    // Pages a and b are shown next to each other, wholly in the window.
    void ExpectSideBySide(int a, int b)
    {
        const QRect left = PageOnScreen(a);
        const QRect right = PageOnScreen(b);
        EXPECT_EQ(left.top(), right.top());
        EXPECT_GT(right.left(), left.left());
        const QRect window = preview->PageView()->viewport()->rect();
        EXPECT_TRUE(window.contains(left.united(right).adjusted(2, 2, -2, -2)))
            << "window " << window.width() << "x" << window.height();
    }
    CSpecialPrintPreviewMappedBitmapButton* BitmapButton(int id)
    {
        return Control<CSpecialPrintPreviewMappedBitmapButton>(id);
    }
    // Types text in the user-scale dialog and presses OK.
    void ChangeUserScaleTo(const QString& text)
    {
        WhenModal<CAskScaleForPrintDlg>([text](CAskScaleForPrintDlg* dlg) {
            dlg->ScaleCombo()->setEditText(text);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        Click(Preview::IdChangeUserScale);
    }

    RecordingPrompts prompts;
    std::unique_ptr<CTessalyDoc> doc;
    QPointer<Preview> preview;
};

TEST_F(PrintPreview, OpensWithHelpAndMarksItselfOpenUntilClosed)
{
    EXPECT_TRUE(prompts.Log().contains(QStringLiteral("Help: 53")));
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreviewView")).toInt(), 1);
    EXPECT_EQ(preview->GetPageCount(), 2);
    EXPECT_TRUE(Control<QRadioButton>(Preview::IdScaleMap)->isChecked());
    // Each scale radio says which scale it is.
    EXPECT_EQ(Control<QRadioButton>(Preview::IdScaleMap)->text(),
              QStringLiteral("De la carte (1:25000)"));
    // No user scale yet: its radio shows the map scale.
    EXPECT_EQ(Control<QRadioButton>(Preview::IdScaleUser)->text(),
              QStringLiteral("Personnalisée (1:25000)"));
    EXPECT_FALSE(Control<QCheckBox>(Preview::IdLandscape)->isChecked());
    EXPECT_EQ(BitmapButton(Preview::IdNumPage)->Bitmap(),
              QStringLiteral(":/print/images/bitmap165.png"));

    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([this]() { return preview.isNull(); }, 120000));
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreviewView")).toInt(), 0);
}

TEST_F(PrintPreview, ModesRebuildThePagesAndAreStored)
{
    Click(Preview::IdScaleFitPage);
    EXPECT_EQ(preview->GetMode(), PrintFitToPage);
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreview/ScaleAdjust")).toInt(), 1);
    EXPECT_EQ(preview->GetPageCount(), 1);
    EXPECT_FALSE(BitmapButton(Preview::IdNumPage)->isEnabled()) << "one page: no two-page display";

    Click(Preview::IdScaleMap);
    EXPECT_EQ(preview->GetMode(), PrintAtMapScale);
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreview/ScaleAdjust")).toInt(), 0);
    EXPECT_EQ(preview->GetPageCount(), 2);
    EXPECT_TRUE(BitmapButton(Preview::IdNumPage)->isEnabled());

    // Two pages side by side stay in the user-scale mode while it has two pages...
    Click(Preview::IdNumPage);
    EXPECT_EQ(preview->GetPagesShown(), 2);
    ExpectSideBySide(1, 2);
    EXPECT_EQ(BitmapButton(Preview::IdNumPage)->Bitmap(),
              QStringLiteral(":/print/images/bitmap164.png"));
    Click(Preview::IdScaleUser);
    EXPECT_EQ(preview->GetMode(), PrintAtUserScale);
    EXPECT_EQ(preview->GetPageCount(), 2) << "the unset user scale is the map scale";
    EXPECT_EQ(preview->GetPagesShown(), 2);
    // ...and fitting to the page always shows one page.
    Click(Preview::IdScaleFitPage);
    EXPECT_EQ(preview->GetPagesShown(), 1);
    EXPECT_EQ(BitmapButton(Preview::IdNumPage)->Bitmap(),
              QStringLiteral(":/print/images/bitmap165.png"));
}

TEST_F(PrintPreview, UserScaleIsWrittenOnlyWhenItsRatioChanges)
{
    // 2:50000 is the map scale written differently: nothing is stored.
    ChangeUserScaleTo(QStringLiteral("2:50000"));
    EXPECT_FALSE(
        Setting(QStringLiteral("WindowState/PrintPreview/LastUserScaleNumerator")).isValid());
    EXPECT_FALSE(
        Setting(QStringLiteral("WindowState/PrintPreview/LastUserScaleDenominator")).isValid());

    Click(Preview::IdScaleUser);
    Click(Preview::IdNumPage);
    ASSERT_EQ(preview->GetPagesShown(), 2);
    ChangeUserScaleTo(QStringLiteral("2:100000"));
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreview/LastUserScaleNumerator")).toInt(),
              1);
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreview/LastUserScaleDenominator")).toInt(),
              50000);
    EXPECT_EQ(Control<QRadioButton>(Preview::IdScaleUser)->text(),
              QStringLiteral("Personnalisée (1:50000)"));
    // Half the size fits on one page, so the two-page display falls back to one.
    EXPECT_EQ(preview->GetPageCount(), 1);
    EXPECT_EQ(preview->GetPagesShown(), 1);
    EXPECT_EQ(doc->GetPrintScale(), doc->GetScale());
}

TEST_F(PrintPreview, SettingACustomScaleSelectsItsRadio)
{
    // Typed as a user types it, Return included: 1:10000 next to the listed
    // 1:100000 stays 1:10000.
    bool bClosedByReturn = false;
    WhenModal<CAskScaleForPrintDlg>([&bClosedByReturn](CAskScaleForPrintDlg* dlg) {
        CMapCombo* combo = dlg->ScaleCombo();
        // The text is selected when the keyboard focus arrives, which the
        // window manager gives after the dialog is shown.
        EXPECT_TRUE(WaitFor([combo]() { return combo->Edit()->hasFocus(); }));
        EXPECT_EQ(combo->Edit()->selectedText(), QStringLiteral("1:25000"))
            << "the old scale is selected, so typing replaces it";
        QTest::keyClicks(combo, QStringLiteral("1:10000"));
        QTest::keyClick(combo, Qt::Key_Return);
        bClosedByReturn = !dlg->isVisible();
        if (!bClosedByReturn) {
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
        }
    });
    Click(Preview::IdChangeUserScale);
    EXPECT_TRUE(bClosedByReturn);
    EXPECT_EQ(Control<QRadioButton>(Preview::IdScaleUser)->text(),
              QStringLiteral("Personnalisée (1:10000)"));
    EXPECT_TRUE(Control<QRadioButton>(Preview::IdScaleUser)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(Preview::IdScaleMap)->isChecked());
    EXPECT_EQ(preview->GetMode(), PrintAtUserScale);
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreview/ScaleAdjust")).toInt(), 2);
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreview/LastUserScaleDenominator")).toInt(),
              10000);
    // 2.5 times the size printed at the map scale, on two pages.
    const int pages = preview->GetPageCount();
    EXPECT_GT(pages, 2);

    // The same scale chosen again, from fitting to the page, selects it too.
    Click(Preview::IdScaleFitPage);
    ChangeUserScaleTo(QStringLiteral("2:20000"));
    EXPECT_TRUE(Control<QRadioButton>(Preview::IdScaleUser)->isChecked());
    EXPECT_EQ(preview->GetMode(), PrintAtUserScale);
    EXPECT_EQ(preview->GetPageCount(), pages);
}

TEST_F(PrintPreview, MalformedUserScaleKeepsTheDialogOpen)
{
    bool bStillOpen = false;
    WhenModal<CAskScaleForPrintDlg>([&bStillOpen](CAskScaleForPrintDlg* dlg) {
        EXPECT_EQ(dlg->ScaleCombo()->currentText(), QStringLiteral("1:25000"));
        dlg->ScaleCombo()->setEditText(QStringLiteral("1:"));
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        bStillOpen = dlg->isVisible();
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    });
    Click(Preview::IdChangeUserScale);
    EXPECT_TRUE(bStillOpen);
    EXPECT_TRUE(prompts.Log().contains(QStringLiteral(
        "Error [Tessaly]: Merci d'entrer une échelle avec des valeurs (numériques) non nulles")));
    EXPECT_FALSE(
        Setting(QStringLiteral("WindowState/PrintPreview/LastUserScaleNumerator")).isValid());
}

TEST_F(PrintPreview, LandscapeTurnsTheApplicationsPrinter)
{
    Click(Preview::IdNumPage);
    Click(Preview::IdLandscape);
    EXPECT_EQ(GetDefaultPrinterOrientation(), 2);
    EXPECT_EQ(preview->GetPageCount(), 4);
    EXPECT_EQ(preview->GetPagesShown(), 2) << "two pages stay while there are several";
    Click(Preview::IdLandscape);
    EXPECT_EQ(GetDefaultPrinterOrientation(), 1);
    EXPECT_EQ(preview->GetPageCount(), 2);
}

TEST_F(PrintPreview, ZoomStatesGoInOrder)
{
    QPrintPreviewWidget* widget = preview->PreviewWidget();
    auto* zoomIn = BitmapButton(Preview::IdZoomIn);
    auto* zoomOut = BitmapButton(Preview::IdZoomOut);
    EXPECT_EQ(preview->GetZoomState(), 0);
    EXPECT_EQ(widget->zoomMode(), QPrintPreviewWidget::FitInView);
    EXPECT_FALSE(zoomOut->isEnabled());
    EXPECT_EQ(zoomOut->CurrentFrame(), CSpecialPrintPreviewMappedBitmapButton::FrameDisabled);

    const struct
    {
        int state;
        double factor;
    } steps[] = {{3, 1.5}, {4, 2.5}, {5, 4.0}};
    for (const auto& step : steps) {
        Click(Preview::IdZoomIn);
        EXPECT_EQ(preview->GetZoomState(), step.state);
        EXPECT_DOUBLE_EQ(widget->zoomFactor(), step.factor);
        EXPECT_FALSE(BitmapButton(Preview::IdNumPage)->isEnabled());
    }
    EXPECT_FALSE(zoomIn->isEnabled());
    for (const int state : {4, 3, 0}) {
        Click(Preview::IdZoomOut);
        EXPECT_EQ(preview->GetZoomState(), state);
    }
    EXPECT_EQ(widget->zoomMode(), QPrintPreviewWidget::FitInView);
    EXPECT_TRUE(BitmapButton(Preview::IdNumPage)->isEnabled());

    // A click on the page walks through the same states and back.
    QGraphicsView* view = preview->PageView();
    ASSERT_NE(view, nullptr);
    for (const int state : {3, 4, 5, 0}) {
        const QPoint onPage =
            view->mapFromScene(view->scene()->items().last()->sceneBoundingRect().center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onPage);
        EXPECT_EQ(preview->GetZoomState(), state);
    }
}

TEST_F(PrintPreview, PageKeysAndScrollBarMoveThroughThePages)
{
    Click(Preview::IdLandscape);
    ASSERT_EQ(preview->GetPageCount(), 4);
    EXPECT_EQ(preview->GetCurrentPage(), 1);
    EXPECT_FALSE(BitmapButton(Preview::IdPrevPage)->isEnabled());
    QTest::keyClick(preview, Qt::Key_PageDown);
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    Click(Preview::IdNextPage);
    EXPECT_EQ(preview->GetCurrentPage(), 3);
    QTest::keyClick(preview, Qt::Key_PageUp);
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    QScrollBar* bar = preview->PageView()->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(preview->GetCurrentPage(), 4);
    EXPECT_FALSE(BitmapButton(Preview::IdNextPage)->isEnabled());
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(preview->GetCurrentPage(), 3);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(preview->GetCurrentPage(), 1);

    // Two pages at a time: the current one and the next, the last alone.
    Click(Preview::IdNumPage);
    ExpectSideBySide(1, 2);
    EXPECT_FALSE(BitmapButton(Preview::IdPrevPage)->isEnabled());
    QTest::keyClick(preview, Qt::Key_PageDown);
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    ExpectSideBySide(2, 3);
    EXPECT_FALSE(PageOnScreen(1).isValid() &&
                 PageOnScreen(1).intersects(preview->PageView()->viewport()->rect()) &&
                 preview->PageView()->scene()->items(Qt::AscendingOrder).at(0)->isVisible());
    // The window's size changes, the pair stays in it.
    preview->resize(preview->width() - 200, preview->height() + 100);
    EXPECT_TRUE(WaitFor(
        [this]() {
            const QRect window = preview->PageView()->viewport()->rect();
            return window.contains(PageOnScreen(2).united(PageOnScreen(3)));
        },
        120000));
    // The wheel turns the pages too.
    QWheelEvent wheel(QPointF(100, 100),
                      preview->PageView()->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview->PageView()->viewport(), &wheel);
    EXPECT_EQ(preview->GetCurrentPage(), 3);
    Click(Preview::IdNextPage);
    EXPECT_EQ(preview->GetCurrentPage(), 4);
    EXPECT_FALSE(BitmapButton(Preview::IdNextPage)->isEnabled());
    const QList<QGraphicsItem*> items = preview->PageView()->scene()->items(Qt::AscendingOrder);
    EXPECT_TRUE(items.at(3)->isVisible());
    EXPECT_FALSE(items.at(2)->isVisible()) << "the last page is shown alone";
    QTest::keyClick(preview, Qt::Key_PageUp);
    EXPECT_EQ(preview->GetCurrentPage(), 3);
    ExpectSideBySide(3, 4);

    // Enlarged, one page at a time; back to the whole pages from the last
    // page, it is shown with the one before.
    Click(Preview::IdZoomIn);
    EXPECT_EQ(preview->GetCurrentPage(), 3);
    QTest::keyClick(preview, Qt::Key_PageDown);
    EXPECT_EQ(preview->GetCurrentPage(), 4);
    Click(Preview::IdZoomOut);
    EXPECT_EQ(preview->GetCurrentPage(), 3);
    ExpectSideBySide(3, 4);
}

TEST_F(PrintPreview, PrintButtonClosesThePreviewAndOpensThePrintDialog)
{
    bool bDialogShown = false;
    WhenModal<QPrintDialog>(
        [&bDialogShown](QPrintDialog* dialog) {
            bDialogShown = true;
            dialog->reject();
        },
        120000);
    Click(Preview::IdPrint);
    EXPECT_TRUE(WaitFor([this]() { return preview.isNull(); }, 120000));
    EXPECT_TRUE(WaitFor([&bDialogShown]() { return bDialogShown; }, 120000));
    EXPECT_EQ(Setting(QStringLiteral("WindowState/PrintPreviewView")).toInt(), 0);
}

TEST_F(PrintPreview, BitmapButtonsMapTheButtonColours)
{
    auto* button = BitmapButton(Preview::IdPrint);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, QColor(10, 200, 30));
    button->setPalette(palette);
    const QImage drawn = button->grab().toImage();
    // (3, 12) lies on the button face, away from the bevel and the picture.
    EXPECT_EQ(drawn.pixelColor(3, 12), QColor(10, 200, 30));
    button->setDown(true);
    EXPECT_EQ(button->CurrentFrame(), CSpecialPrintPreviewMappedBitmapButton::FramePressed);
    button->setDown(false);
    button->setFocus();
    EXPECT_EQ(button->CurrentFrame(), CSpecialPrintPreviewMappedBitmapButton::FrameFocused);
}

} // namespace
