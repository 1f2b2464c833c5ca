#include "ExtendedFileDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "capture/ImageStatic.h"
#include "document/ProgramSettings.h"

namespace {

const QString kPreviewAllowedKey = QStringLiteral("WindowState/PreviewOpenDialog/PreviewAllowed");
const QString kLastFolderKey = QStringLiteral("WindowState/FileDialog/LastFolder");
const QString kSizeKey = QStringLiteral("WindowState/FileDialog/Size");
const QString kStateKey = QStringLiteral("WindowState/FileDialog/State");
constexpr int kPreviewSide = 220;

// Room for the side bar, the four columns of the list (a long name, the
// size, the type and the date) and the preview panel, on the screen.
QSize FirstSize(const QWidget& dialog)
{
    const QFontMetrics metrics(dialog.font());
    QSize size(metrics.averageCharWidth() * 140 + kPreviewSide, metrics.height() * 36);
    if (const QScreen* screen = dialog.screen()) {
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    }
    return size;
}

} // namespace

CExtendedFileDialog::CExtendedFileDialog(bool bOpenFileDialog, const QString& defaultExt,
                                         const QString& fileName, unsigned flags,
                                         const QString& filter, QWidget* parent)
    : QFileDialog(parent), m_bOpenFileDialog(bOpenFileDialog)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setSizeGripEnabled(true);
    setAcceptMode(bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (bOpenFileDialog) {
        setFileMode((flags & kFileMustExist) != 0 ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    } else {
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::DontConfirmOverwrite, (flags & kOverwritePrompt) == 0);
    }
    if (!defaultExt.isEmpty()) {
        setDefaultSuffix(defaultExt);
    }
    const QStringList filters = NameFiltersFromText(filter);
    if (!filters.isEmpty()) {
        setNameFilters(filters);
    }
    RestoreLayout();
    const QFileInfo info(fileName);
    setDirectory(!fileName.isEmpty() && info.isAbsolute() ? info.absolutePath() : StartFolder());
    if (!fileName.isEmpty()) {
        selectFile(info.fileName());
    }
}

QString CExtendedFileDialog::StartFolder(const QString& documentPath)
{
    const QString last = ProgramSettings().value(kLastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) {
        return last;
    }
    if (!documentPath.isEmpty()) {
        const QFileInfo document(documentPath);
        if (document.isAbsolute() && QFileInfo(document.absolutePath()).isDir()) {
            return document.absolutePath();
        }
    }
    return QDir::homePath();
}

void CExtendedFileDialog::RestoreLayout()
{
    const QSettings settings = ProgramSettings();
    // The state holds the columns, the side bar and the view mode; the
    // folder is set afterwards, over the one it also holds.
    const bool bRestored = restoreState(settings.value(kStateKey).toByteArray());
    const QSize size = settings.value(kSizeKey).toSize();
    resize(size.isValid() ? size : FirstSize(*this));
    if (bRestored) {
        return;
    }
    // At first the size, type and date columns fit what the folder shows
    // (Qt's own widths cut "851 KiB" to "851...KiB") and the name has the rest.
    auto* model = findChild<QFileSystemModel*>();
    auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (model == nullptr || tree == nullptr) {
        return;
    }
    m_columnsFit =
        connect(model, &QFileSystemModel::directoryLoaded, this, [this, tree](const QString& path) {
            if (QFileInfo(path) != QFileInfo(directory().absolutePath())) {
                return; // another folder than the one shown
            }
            disconnect(m_columnsFit);
            QHeaderView* header = tree->header();
            int others = 0;
            for (int i = 1; i < header->count(); ++i) {
                tree->resizeColumnToContents(i);
                others += header->sectionSize(i);
            }
            // Room kept for the vertical scroll bar a long folder brings.
            const int bar = tree->verticalScrollBar()->isVisible()
                                ? 0
                                : tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            header->resizeSection(
                0, std::max(header->sectionSize(0), tree->viewport()->width() - bar - others));
        });
}

void CExtendedFileDialog::done(int result)
{
    {
        QSettings settings = ProgramSettings();
        settings.setValue(kSizeKey, size());
        settings.setValue(kStateKey, saveState());
        const QString chosen = GetPathName();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            settings.setValue(kLastFolderKey, QFileInfo(chosen).absolutePath());
        }
    }
    QFileDialog::done(result);
}

QStringList CExtendedFileDialog::NameFiltersFromText(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        if (name.isEmpty()) {
            break;
        }
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty()) {
                patterns.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
            }
        }
        if (patterns.isEmpty()) {
            patterns.append(QStringLiteral("*"));
        }
        result.append(QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' '))));
    }
    return result;
}

QString CExtendedFileDialog::NormalizeNameFilter(const QString& nameFilter)
{
    const int open = nameFilter.lastIndexOf(QLatin1Char('('));
    const int close = nameFilter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) {
        return nameFilter;
    }
    QStringList patterns =
        nameFilter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
        if (pattern == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
        }
    }
    return nameFilter.left(open + 1) + patterns.join(QLatin1Char(' ')) + nameFilter.mid(close);
}

QString CExtendedFileDialog::InitialSaveName(const QString& name, const QString& nameFilter,
                                             const QString& defaultExt)
{
    if (name.isEmpty() || defaultExt.isEmpty()) {
        return name;
    }
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    if (!suffix.isEmpty()) {
        const int open = nameFilter.lastIndexOf(QLatin1Char('('));
        const int close = nameFilter.lastIndexOf(QLatin1Char(')'));
        if (open >= 0 && close > open) {
            const QString patterns = nameFilter.mid(open + 1, close - open - 1);
            for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (pattern.compare(QStringLiteral("*.") + suffix, Qt::CaseInsensitive) == 0) {
                    return name;
                }
            }
        }
    }
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString file = base + QLatin1Char('.') + defaultExt;
    return info.path() == QLatin1String(".") && !name.startsWith(QLatin1String("./"))
               ? file
               : QDir(info.path()).filePath(file);
}

QString CExtendedFileDialog::GetPathName() const
{
    if (isVisible()) {
        if (const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString name = edit->text().trimmed();
            if (!name.isEmpty()) {
                return QFileInfo(directory(), name).absoluteFilePath();
            }
        }
    }
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

CPreviewArea::CPreviewArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image"));
    setFixedSize(kPreviewSide, kPreviewSide);
}

void CPreviewArea::SetImage(const QImage& image)
{
    m_image = image;
    update();
}

QRect CPreviewArea::PictureRect() const
{
    if (m_image.isNull()) {
        return QRect();
    }
    return CImageStatic::FitRect(m_image.size(), size());
}

void CPreviewArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const QRect target = PictureRect();
    if (!target.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }
}

CExtendedPreviewFileDialog::CExtendedPreviewFileDialog(bool bOpenFileDialog,
                                                       const QString& defaultExt,
                                                       const QString& fileName, unsigned flags,
                                                       const QString& filter, QWidget* parent)
    : CExtendedFileDialog(bOpenFileDialog, defaultExt, fileName, flags, filter, parent)
{
    {
        QSettings settings = ProgramSettings();
        m_bPreviewAllowed = settings.value(kPreviewAllowedKey, 1).toInt() != 0;
    }

    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_pPreviewCheck = new QCheckBox(QStringLiteral("Aperçu :"), panel);
    m_pPreviewCheck->setChecked(m_bPreviewAllowed);
    m_pPreviewArea = new CPreviewArea(panel);
    panelLayout->addWidget(m_pPreviewCheck);
    panelLayout->addWidget(m_pPreviewArea);
    panelLayout->addStretch(1);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
    } else if (layout() != nullptr) {
        layout()->addWidget(panel);
    }

    connect(this, &QFileDialog::currentChanged, this,
            &CExtendedPreviewFileDialog::OnSelectionChanged);
    connect(m_pPreviewCheck, &QCheckBox::toggled, this,
            &CExtendedPreviewFileDialog::OnPreviewToggled);
}

void CExtendedPreviewFileDialog::OnSelectionChanged(const QString& path)
{
    m_strSelected = path;
    if (m_bPreviewAllowed) {
        LoadPreview(path);
    }
}

void CExtendedPreviewFileDialog::OnPreviewToggled(bool checked)
{
    m_bPreviewAllowed = checked;
    {
        QSettings settings = ProgramSettings();
        settings.setValue(kPreviewAllowedKey, checked ? 1 : 0);
    }
    if (checked) {
        LoadPreview(m_strSelected.isEmpty() ? GetPathName() : m_strSelected);
    } else {
        m_pPreviewArea->SetImage(QImage());
    }
}

void CExtendedPreviewFileDialog::LoadPreview(const QString& path)
{
    const QFileInfo info(path);
    QImage image;
    if (!path.isEmpty() && info.isFile() && info.isReadable()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // A large map is decoded straight to the size it is shown at, where
        // the format allows it.
        const QSize size = reader.size();
        const QSize area = m_pPreviewArea->size();
        if (size.isValid() && (size.width() > area.width() || size.height() > area.height())) {
            reader.setScaledSize(size.scaled(area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
        image = reader.read();
    }
    m_pPreviewArea->SetImage(image);
}
