// The program's message boxes come up over the window the user is in.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/AppPrompts.h"

namespace {

// Shows a box through prompts and returns the window it came up over; the
// box is closed as soon as it is up.
QWidget* OwnerOfBox(AppPrompts& prompts)
{
    QPointer<QWidget> owner;
    bool bSeen = false;
    QTimer::singleShot(0, qApp, [&owner, &bSeen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            bSeen = true;
            owner = box->parentWidget();
            box->done(QMessageBox::Ok);
        }
    });
    prompts.Error(QStringLiteral("Merci d'entrer une échelle au format x:y"));
    EXPECT_TRUE(bSeen) << "the box came up modal";
    return owner.data();
}

TEST(AppPrompts, BoxesBelongToTheWindowTheUserIsIn)
{
    QWidget mainFrame;
    mainFrame.show();
    AppPrompts prompts;
    prompts.SetParent(&mainFrame);

    // A window of its own over the main window, as the print preview is.
    QWidget preview(&mainFrame, Qt::Window);
    preview.show();
    preview.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    EXPECT_EQ(OwnerOfBox(prompts), &preview);

    // A dialog open in it: the box is the dialog's.
    QDialog dialog(&preview);
    QWidget* ownerInDialog = nullptr;
    QTimer::singleShot(0, &dialog, [&] {
        ownerInDialog = OwnerOfBox(prompts);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(ownerInDialog, &dialog);

    // Back in the main window.
    mainFrame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainFrame));
    EXPECT_EQ(OwnerOfBox(prompts), &mainFrame);
}

} // namespace
