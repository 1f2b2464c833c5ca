#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The small part of a document/view framework that the map document needs:
// a path, a title, a modified flag, a way to ask the views to refresh, and
// the save / save-as sequence that asks for a file name through the save
// dialog of Prompts(). Every operation runs on the user-interface thread.
class CDocument : public QObject
{
    Q_OBJECT

public:
    // saveFilters and defaultSuffix (no dot) are what the save-as dialog
    // offers, e.g. {"Fichiers bitmap (*.bmp)"} and "bmp".
    CDocument(QStringList saveFilters, QString defaultSuffix, QObject* parent = nullptr);
    ~CDocument() override;

    const QString& GetPathName() const { return m_strPathName; }
    // Records the document's file; emits pathNameChanged (the application
    // adds it to its recent files). The title is left to the caller.
    void SetPathName(const QString& path);
    void ClearPathName();

    const QString& GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& title);

    virtual bool IsModified() const;
    virtual void SetModifiedFlag(bool modified = true);

    // Asks every view to refresh itself (emits updateAllViewsRequested).
    void UpdateAllViews();

    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const QString& path) = 0;
    virtual bool OnSaveDocument(const QString& path) = 0;
    virtual void OnCloseDocument();

    // Save to the current path; asks for a name when there is none or the
    // file is read-only. Returns false when cancelled or when saving failed.
    bool DoFileSave();
    // Saves under path, or asks for a name (initial name: the current path,
    // else the title with the default suffix) when path is empty. With
    // replace, a successful save makes that path the document's.
    bool DoSave(const QString& path, bool replace = true);

    // Before the document is closed or replaced: when it is modified, asks
    // whether to save it (Yes saves, No discards, Cancel keeps it open).
    // Returns false when the caller must not go on.
    bool SaveModified();

signals:
    void titleChanged(const QString& title);
    void modifiedChanged(bool modified);
    void pathNameChanged(const QString& path);
    void updateAllViewsRequested();
    void documentClosed();

private:
    QStringList m_saveFilters;
    QString m_strDefaultSuffix;
    QString m_strPathName;
    QString m_strTitle;
    bool m_bModified = false;
};
