#pragma once

#include <QPointer>
#include <QWidget>

#include "document/UserPrompts.h"

// The program's answers to the layers below it: message boxes over the main
// window, the help dialog and the save dialog with preview.
class AppPrompts final : public UserPrompts
{
public:
    // Boxes and dialogs are shown over parent (may be null).
    void SetParent(QWidget* parent) { m_pParent = parent; }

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
    QPointer<QWidget> m_pParent;
};
