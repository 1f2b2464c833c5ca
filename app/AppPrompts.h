#pragma once

#include <functional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "HelpMessages.h"
#include "document/Document.h"
#include "document/UserPrompts.h"

// The program's answers to the layers below it: message boxes, the help
// dialog and the save dialog with preview, each over the window the user is
// in (the open dialog, the print preview...), or else over the main window.
class AppPrompts final : public UserPrompts
{
public:
    // The window boxes and dialogs belong to when the user is in none of the
    // program's windows (may be null).
    void SetParent(QWidget* parent) { m_pParent = parent; }
    // The document whose folder a save dialog opens in when it is given a
    // bare name (an export of the document's title); may be null.
    void SetDocument(CDocument* document) { m_pDocument = document; }
    // The start-up picture, closed before any box or dialog opens: it stays
    // above every window and would hide them.
    void SetSplash(QWidget* splash) { m_pSplash = splash; }
    // Tells where a help message opens at the moment it is shown.
    void SetHelpPlacement(std::function<HelpPlacement()> placement)
    {
        m_helpPlacement = std::move(placement);
    }
    HelpPlacement CurrentHelpPlacement() const;

    void Error(const QString& text) override;
    void Warning(const QString& text) override;
    void Information(const QString& text) override;
    bool Confirm(const QString& text) override;
    SaveChangesAnswer AskSaveChanges(const QString& text) override;
    bool MessageBox(const QString& title, const QString& text, PromptIcon icon,
                    bool yesNo) override;
    void ShowHelpMessage(int n) override;
    QString AskSavePath(const QString& title, const QString& initialPath,
                        const QStringList& filters, const QString& defaultSuffix) override;

private:
    int Box(QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons);
    void CloseSplash();
    // The modal dialog open, else the program's active window, else the parent.
    QWidget* Owner() const;

    QPointer<QWidget> m_pParent;
    QPointer<CDocument> m_pDocument;
    QPointer<QWidget> m_pSplash;
    std::function<HelpPlacement()> m_helpPlacement;
};
