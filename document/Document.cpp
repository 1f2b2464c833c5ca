#include "document/Document.h"

#include <QFileInfo>

#include "document/UserPrompts.h"

CDocument::CDocument(QStringList saveFilters, QString defaultSuffix, QObject* parent)
    : QObject(parent), m_saveFilters(std::move(saveFilters)),
      m_strDefaultSuffix(std::move(defaultSuffix))
{
}

CDocument::~CDocument() = default;

void CDocument::SetPathName(const QString& path)
{
    m_strPathName = path;
    emit pathNameChanged(path);
}

void CDocument::ClearPathName()
{
    m_strPathName.clear();
}

void CDocument::SetTitle(const QString& title)
{
    if (title != m_strTitle) {
        m_strTitle = title;
        emit titleChanged(title);
    }
}

bool CDocument::IsModified() const
{
    return m_bModified;
}

void CDocument::SetModifiedFlag(bool modified)
{
    if (modified != m_bModified) {
        m_bModified = modified;
        emit modifiedChanged(modified);
    }
}

void CDocument::UpdateAllViews()
{
    emit updateAllViewsRequested();
}

bool CDocument::OnNewDocument()
{
    ClearPathName();
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument()
{
    emit documentClosed();
}

bool CDocument::DoFileSave()
{
    if (m_strPathName.isEmpty()) {
        return DoSave(QString());
    }
    const QFileInfo info(m_strPathName);
    if (info.exists() && !info.isWritable()) {
        return DoSave(QString());
    }
    return DoSave(m_strPathName);
}

bool CDocument::DoSave(const QString& path, bool replace)
{
    QString name = path;
    if (name.isEmpty()) {
        QString initial = m_strPathName;
        if (initial.isEmpty()) {
            initial = m_strTitle;
            if (!m_strDefaultSuffix.isEmpty() && QFileInfo(initial).suffix().isEmpty()) {
                initial += QLatin1Char('.') + m_strDefaultSuffix;
            }
        }
        name = Prompts().AskSavePath(QStringLiteral("Enregistrer sous"), initial, m_saveFilters,
                                     m_strDefaultSuffix);
        if (name.isEmpty()) {
            return false;
        }
    }
    if (!OnSaveDocument(name)) {
        return false;
    }
    if (replace) {
        SetPathName(name);
    }
    return true;
}

bool CDocument::SaveModified()
{
    if (!IsModified()) {
        return true;
    }
    const QString name = m_strPathName.isEmpty() ? m_strTitle : QFileInfo(m_strPathName).fileName();
    switch (Prompts().AskSaveChanges(
        QStringLiteral("Enregistrer les modifications apportées à %1 ?").arg(name))) {
    case UserPrompts::SaveChangesAnswer::Save:
        return DoFileSave();
    case UserPrompts::SaveChangesAnswer::Discard:
        return true;
    case UserPrompts::SaveChangesAnswer::Cancel:
        break;
    }
    return false;
}
