// The program's dialogs as they come up: as wide as their titles need, and
// with nothing of their texts cut.
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AboutDlg.h"
#include "app/DialogFit.h"
#include "app/HelpMessages.h"
#include "app/TipDlg.h"
#include "capture/AutoMoveConfigDlg.h"
#include "capture/CaptureConfigDlg.h"
#include "document/TessalyDoc.h"
#include "platform/FakeWindowSystem.h"
#include "print/AskScaleForPrintDlg.h"
#include "scale/CarteCalibrationDlg.h"
#include "scale/MapProp.h"

namespace {

class DialogFitTest : public ::testing::Test
{
protected:
    void SetUp() override { qApp->installEventFilter(&fit); }
    void TearDown() override { qApp->removeEventFilter(&fit); }

    // Every text of the dialog is shown whole: each label and button has at
    // least the room its text needs, in height for its width when it wraps.
    static void ExpectNoTextCut(const QDialog& dialog)
    {
        for (const QWidget* child : dialog.findChildren<QWidget*>()) {
            const bool bText = qobject_cast<const QLabel*>(child) != nullptr ||
                               qobject_cast<const QAbstractButton*>(child) != nullptr;
            if (!bText || !child->isVisible()) {
                continue;
            }
            const QString name =
                child->metaObject()->className() + QStringLiteral(" ") + child->objectName();
            if (child->hasHeightForWidth()) {
                EXPECT_GE(child->height(), child->heightForWidth(child->width()))
                    << name.toStdString();
            } else {
                EXPECT_GE(child->height(), child->sizeHint().height()) << name.toStdString();
                EXPECT_GE(child->width(), child->minimumSizeHint().width()) << name.toStdString();
            }
        }
    }

    DialogFit fit;
};

TEST_F(DialogFitTest, DialogsAreAsWideAsTheirTitlesAndShowTheirTextsWhole)
{
    FakeWindowSystem windows;
    CTessalyDoc doc;
    const std::function<std::unique_ptr<QDialog>()> dialogs[] = {
        [] { return std::make_unique<CAboutDlg>(); },
        [] { return std::make_unique<CTipDlg>(1, HelpPictureNumber(1)); },
        [] {
            auto dialog = std::make_unique<CMapProp>();
            dialog->OnInitDialog();
            return dialog;
        },
        [] {
            auto dialog = std::make_unique<CCarteCalibrationDlg>();
            dialog->SetInputs(960, 96, 1, 25000);
            dialog->OnInitDialog();
            return dialog;
        },
        [&doc] {
            auto dialog = std::make_unique<CAskScaleForPrintDlg>(doc);
            dialog->OnInitDialog();
            return dialog;
        },
        [] { return std::make_unique<CAutoMoveConfigDlg>(); },
        [&windows] { return std::make_unique<CCaptureConfigDlg>(windows); },
    };
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (const auto& make : dialogs) {
        const std::unique_ptr<QDialog> dialog = make();
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // The title's text and at least three buttons as high as the text.
        EXPECT_GE(dialog->width(),
                  metrics.horizontalAdvance(dialog->windowTitle()) + 3 * metrics.height());
        ExpectNoTextCut(*dialog);
        dialog->close();
    }
}

} // namespace
