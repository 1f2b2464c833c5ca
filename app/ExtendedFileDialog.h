#pragma once

#include <QFileDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;

// The program's file dialog (Qt's own, never the desktop's, so that the
// preview panel can be added): open or save, resizable, with the caller's
// filter. It opens in the folder of an absolute initial name, else in
// StartFolder(); at the size it last had (at first one where every column
// of the list shows) with the columns as they were. On OK the chosen
// file's folder becomes the last used one. These live under
// "WindowState/FileDialog". User-interface thread only.
class CExtendedFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    enum Flag : unsigned
    {
        kHideReadOnly = 0x1,
        kOverwritePrompt = 0x2,
        kFileMustExist = 0x4,
        kPathMustExist = 0x8,
    };

    // filter: pairs of name and pattern separated by "|", ending in "||",
    // e.g. "Fichiers Png|*.png;|Tous les fichiers |*.*||". defaultExt has no
    // dot; fileName is the initial name (may be empty).
    CExtendedFileDialog(bool bOpenFileDialog, const QString& defaultExt, const QString& fileName,
                        unsigned flags, const QString& filter, QWidget* parent = nullptr);

    // Qt name filters from a "|"-separated filter text: "Fichiers Png
    // (*.png)". Patterns are split at ";" and "*.*" becomes "*" (every
    // file, as the text means it).
    static QStringList NameFiltersFromText(const QString& filter);
    // A Qt name filter with "*.*" as "*", which is what the text means.
    static QString NormalizeNameFilter(const QString& nameFilter);
    // The name a save dialog proposes: name, with defaultExt in place of an
    // extension that nameFilter does not accept, so that exporting
    // "carte.bmp" as PNG proposes "carte.png" rather than writing a BMP.
    static QString InitialSaveName(const QString& name, const QString& nameFilter,
                                   const QString& defaultExt);

    // While the dialog is open: the full path of the name typed or chosen in
    // the file-name box, when there is one. Otherwise, and once closed: the
    // chosen file.
    QString GetPathName() const;

    bool IsOpenDialog() const { return m_bOpenFileDialog; }

    // The folder last used when it still exists, else documentPath's folder
    // when there is one, else the home folder.
    static QString StartFolder(const QString& documentPath = QString());

    // Stores the size, the columns and, on OK, the folder, then closes.
    void done(int result) override;

private:
    void RestoreLayout();

    bool m_bOpenFileDialog;
    // Fits the columns once the first folder shown is listed.
    QMetaObject::Connection m_columnsFit;
};

// The picture area of the preview panel: the picture fitted into the area
// and centred, never enlarged, on the button-face colour; only that colour
// when there is no picture.
class CPreviewArea : public QWidget
{
    Q_OBJECT

public:
    explicit CPreviewArea(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    const QImage& Image() const { return m_image; }
    // Where the picture is drawn in the area (empty without a picture).
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

// The file dialog with the "Aperçu :" panel: while the box is ticked, the
// selected file is shown beside the list. The box's state is remembered in
// "WindowState/PreviewOpenDialog/PreviewAllowed" (default 1), read when the
// dialog is constructed and written whenever the box is clicked.
class CExtendedPreviewFileDialog : public CExtendedFileDialog
{
    Q_OBJECT

public:
    CExtendedPreviewFileDialog(bool bOpenFileDialog, const QString& defaultExt,
                               const QString& fileName, unsigned flags, const QString& filter,
                               QWidget* parent = nullptr);

    bool IsPreviewAllowed() const { return m_bPreviewAllowed; }
    QCheckBox* PreviewCheckBox() const { return m_pPreviewCheck; }
    CPreviewArea* PreviewArea() const { return m_pPreviewArea; }

private:
    void OnSelectionChanged(const QString& path);
    void OnPreviewToggled(bool checked);
    void LoadPreview(const QString& path);

    bool m_bPreviewAllowed = true;
    QString m_strSelected;
    QCheckBox* m_pPreviewCheck = nullptr;
    CPreviewArea* m_pPreviewArea = nullptr;
};
