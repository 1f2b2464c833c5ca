#include "AppPrompts.h"

#include <utility>

#include <QAbstractButton>
#include <QMessageBox>

#include "ExtendedFileDialog.h"
#include "HelpMessages.h"

namespace {

int Box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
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

} // namespace

void AppPrompts::Error(const QString& text)
{
    Box(m_pParent, QMessageBox::Critical, QStringLiteral("Erreur"), text, QMessageBox::Ok);
}

void AppPrompts::Warning(const QString& text)
{
    Box(m_pParent, QMessageBox::Warning, QStringLiteral("Attention"), text, QMessageBox::Ok);
}

void AppPrompts::Information(const QString& text)
{
    Box(m_pParent, QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok);
}

bool AppPrompts::Confirm(const QString& text)
{
    return Box(m_pParent, QMessageBox::Question, QStringLiteral("Confirmation"), text,
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

UserPrompts::SaveChangesAnswer AppPrompts::AskSaveChanges(const QString& text)
{
    switch (Box(m_pParent, QMessageBox::Question, QStringLiteral("Confirmation"), text,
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
        return Box(m_pParent, boxIcon, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    Box(m_pParent, boxIcon, title, text, QMessageBox::Ok);
    return true;
}

void AppPrompts::ShowHelpMessage(int n)
{
    ::ShowHelpMessage(n, m_pParent);
}

QString AppPrompts::AskSavePath(const QString& title, const QString& initialPath,
                                const QStringList& filters, const QString& defaultSuffix)
{
    CExtendedPreviewFileDialog dialog(
        false, defaultSuffix,
        CExtendedFileDialog::InitialSaveName(initialPath, filters.value(0), defaultSuffix),
        CExtendedFileDialog::kHideReadOnly | CExtendedFileDialog::kOverwritePrompt, QString(),
        m_pParent);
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
