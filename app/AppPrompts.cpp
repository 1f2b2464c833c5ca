#include "AppPrompts.h"

#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "ExtendedFileDialog.h"

int AppPrompts::Box(QMessageBox::Icon icon, const QString& title, const QString& text,
                    QMessageBox::StandardButtons buttons)
{
    CloseSplash();
    QMessageBox box(icon, title, text, buttons, Owner());
    // The text can be selected and copied, to pass a message on word for word.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // French whether or not Qt's translations are installed.
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Yes, "&Oui"},
        {QMessageBox::No, "&Non"},
        {QMessageBox::Cancel, "Annuler"},
    };
    for (const auto& [button, label] : texts) {
        if (QAbstractButton* widget = box.button(button)) {
            widget->setText(QString::fromUtf8(label));
        }
    }
    return box.exec();
}

void AppPrompts::CloseSplash()
{
    if (m_pSplash != nullptr) {
        m_pSplash->close();
    }
}

QWidget* AppPrompts::Owner() const
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    // A splash or a pop-up is gone before the box is; the box would go with it.
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr &&
        (active->windowType() == Qt::Window || active->windowType() == Qt::Dialog)) {
        return active;
    }
    return m_pParent;
}

HelpPlacement AppPrompts::CurrentHelpPlacement() const
{
    return m_helpPlacement ? m_helpPlacement() : HelpPlacement{};
}

void AppPrompts::Error(const QString& text)
{
    Box(QMessageBox::Critical, QStringLiteral("Erreur"), text, QMessageBox::Ok);
}

void AppPrompts::Warning(const QString& text)
{
    Box(QMessageBox::Warning, QStringLiteral("Attention"), text, QMessageBox::Ok);
}

void AppPrompts::Information(const QString& text)
{
    Box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok);
}

bool AppPrompts::Confirm(const QString& text)
{
    return Box(QMessageBox::Question, QStringLiteral("Confirmation"), text,
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

UserPrompts::SaveChangesAnswer AppPrompts::AskSaveChanges(const QString& text)
{
    switch (Box(QMessageBox::Question, QStringLiteral("Confirmation"), text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return SaveChangesAnswer::Save;
    case QMessageBox::No:
        return SaveChangesAnswer::Discard;
    default:
        return SaveChangesAnswer::Cancel;
    }
}

bool AppPrompts::MessageBox(const QString& title, const QString& text, PromptIcon icon, bool yesNo)
{
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    switch (icon) {
    case PromptIcon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    case PromptIcon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case PromptIcon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case PromptIcon::Information:
        break;
    }
    if (yesNo) {
        return Box(boxIcon, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    Box(boxIcon, title, text, QMessageBox::Ok);
    return true;
}

void AppPrompts::ShowHelpMessage(int n)
{
    CloseSplash();
    ::ShowHelpMessage(n, Owner(), CurrentHelpPlacement());
}

QString AppPrompts::AskSavePath(const QString& title, const QString& initialPath,
                                const QStringList& filters, const QString& defaultSuffix)
{
    QString initial = initialPath;
    if (m_pDocument != nullptr && !initial.isEmpty() && QFileInfo(initial).isRelative()) {
        const QFileInfo document(m_pDocument->GetPathName());
        if (document.isAbsolute()) {
            initial = document.dir().filePath(initial);
        }
    }
    CExtendedPreviewFileDialog dialog(
        false, defaultSuffix,
        CExtendedFileDialog::InitialSaveName(initial, filters.value(0), defaultSuffix),
        CExtendedFileDialog::kHideReadOnly | CExtendedFileDialog::kOverwritePrompt, QString(),
        Owner());
    if (!title.isEmpty()) {
        dialog.setWindowTitle(title);
    }
    QStringList nameFilters;
    for (const QString& filter : filters) {
        nameFilters.append(CExtendedFileDialog::NormalizeNameFilter(filter));
    }
    dialog.setNameFilters(nameFilters);
    if (dialog.exec() != QDialog::Accepted) {
        return QString();
    }
    return dialog.GetPathName();
}
