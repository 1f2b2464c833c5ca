// The program's message boxes come up over the window the user is in.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/AppPrompts.h"
#include "app/ExtendedFileDialog.h"
#include "document/TessalyDoc.h"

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

TEST(AppPrompts, ExportOfASavedDocumentOpensInItsFolder)
{
    ClearSettings();
    QTemporaryDir folder;
    CTessalyDoc doc;
    AppPrompts prompts;
    prompts.SetDocument(&doc);
    // The save dialog's folder and proposed name for a bare document title.
    const auto proposed = [&prompts] {
        QString path;
        QTimer::singleShot(0, qApp, [&path] {
            if (auto* dialog =
                    qobject_cast<CExtendedFileDialog*>(QApplication::activeModalWidget())) {
                path = dialog->GetPathName();
                dialog->reject();
            }
        });
        prompts.AskSavePath(QStringLiteral("Enregistrer sous"), QStringLiteral("carte.bmp"),
                            {QStringLiteral("Fichiers Png (*.png)")}, QStringLiteral("png"));
        return path;
    };
    EXPECT_EQ(proposed(), QDir::home().filePath(QStringLiteral("carte.png")))
        << "a document never saved: the home folder";
    doc.SetPathName(QDir(folder.path()).filePath(QStringLiteral("carte.bmp")));
    EXPECT_EQ(proposed(), QDir(folder.path()).filePath(QStringLiteral("carte.png")));
}

} // namespace
