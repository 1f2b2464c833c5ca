#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "TestSupport.h"
#include "app/ExtendedFileDialog.h"

namespace {

const QString kOpenFilter = QStringLiteral(
    "Images BMP ou PNG|*.bmp; *.png|Images|*.jpg; *.jpeg; *.gif; *.png; *.bmp;|Tous les fichiers "
    "|*.*||");
const QString kPreviewKey = QStringLiteral("WindowState/PreviewOpenDialog/PreviewAllowed");

// A folder with a small picture, a large one, a file that is not a picture
// and a sub-folder.
class PreviewFolder
{
public:
    PreviewFolder()
    {
        QImage small(40, 30, QImage::Format_RGB32);
        small.fill(Qt::red);
        small.save(Path("small.png"));
        QImage large(1000, 500, QImage::Format_RGB32);
        large.fill(Qt::blue);
        large.save(Path("large.bmp"));
        QFile text(Path("notes.png"));
        text.open(QIODevice::WriteOnly);
        text.write("not a picture");
        QDir(m_dir.path()).mkdir(QStringLiteral("sub"));
    }

    QString Dir() const { return m_dir.path(); }
    QString Path(const char* name) const { return QDir(m_dir.path()).filePath(name); }

private:
    QTemporaryDir m_dir;
};

std::unique_ptr<CExtendedPreviewFileDialog> OpenDialog(const PreviewFolder& folder)
{
    auto dialog = std::make_unique<CExtendedPreviewFileDialog>(
        true, QString(), QString(),
        CExtendedFileDialog::kHideReadOnly | CExtendedFileDialog::kFileMustExist, kOpenFilter);
    dialog->setDirectory(folder.Dir());
    dialog->show();
    return dialog;
}

// Makes path the current entry of the dialog's list, as a click on it
// would, and waits until the dialog has taken it as its current file.
bool Select(CExtendedPreviewFileDialog& dialog, const QString& path)
{
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (list == nullptr || model == nullptr) {
        return false;
    }
    QString current;
    auto connection = QObject::connect(&dialog, &QFileDialog::currentChanged,
                                       [&current](const QString& p) { current = p; });
    // The folder's listing arrives from a background thread.
    const bool ok = WaitFor([&] {
        const QModelIndex index = model->index(path);
        if (index.isValid() && list->model() == model && current != path) {
            list->setCurrentIndex(index);
        }
        return current == path;
    });
    QObject::disconnect(connection);
    return ok;
}

} // namespace

TEST(FileDialog, FilterTextBecomesNameFilters)
{
    EXPECT_EQ(CExtendedFileDialog::NameFiltersFromText(kOpenFilter),
              QStringList({QStringLiteral("Images BMP ou PNG (*.bmp *.png)"),
                           QStringLiteral("Images (*.jpg *.jpeg *.gif *.png *.bmp)"),
                           QStringLiteral("Tous les fichiers (*)")}));
    EXPECT_EQ(
        CExtendedFileDialog::NameFiltersFromText(QStringLiteral("Fichiers jpeg|*.jpeg; *.jpg;||")),
        QStringList({QStringLiteral("Fichiers jpeg (*.jpeg *.jpg)")}));
    EXPECT_TRUE(CExtendedFileDialog::NameFiltersFromText(QString()).isEmpty());
}

TEST(FileDialog, ExportProposesANameWithItsOwnExtension)
{
    const QString png = QStringLiteral("Fichiers Png (*.png)");
    const QString jpeg = QStringLiteral("Fichiers jpeg (*.jpeg *.jpg)");
    const struct
    {
        const char* name;
        const QString& filter;
        const char* ext;
        const char* proposed;
    } cases[] = {
        {"carte.bmp", png, "png", "carte.png"},
        {"carte.PNG", png, "png", "carte.PNG"},
        {"carte.jpg", jpeg, "jpeg", "carte.jpg"},
        {"carte.bmp", jpeg, "jpeg", "carte.jpeg"},
        {"Carte non enregistrée", png, "png", "Carte non enregistrée.png"},
        {"/home/u/cartes/alpes.v2.bmp", png, "png", "/home/u/cartes/alpes.v2.png"},
        {"", png, "png", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CExtendedFileDialog::InitialSaveName(QString::fromUtf8(c.name), c.filter,
                                                       QLatin1String(c.ext)),
                  QString::fromUtf8(c.proposed))
            << c.name;
    }
    EXPECT_EQ(CExtendedFileDialog::NormalizeNameFilter(QStringLiteral("Tous les fichiers (*.*)")),
              QStringLiteral("Tous les fichiers (*)"));
    EXPECT_EQ(CExtendedFileDialog::NormalizeNameFilter(png), png);
}

TEST(FileDialog, PreviewShowsTheSelectedPictureFittedAndCentred)
{
    ClearSettings();
    PreviewFolder folder;
    auto dialog = OpenDialog(folder);
    ASSERT_TRUE(dialog->PreviewCheckBox()->isChecked());
    EXPECT_EQ(dialog->PreviewCheckBox()->text(), QStringLiteral("Aperçu :"));
    CPreviewArea* area = dialog->PreviewArea();

    // Smaller than the area: its own size, centred.
    ASSERT_TRUE(Select(*dialog, folder.Path("small.png")));
    const QRect small = area->PictureRect();
    EXPECT_EQ(small.size(), QSize(40, 30));
    EXPECT_EQ(small.topLeft(), QPoint((area->width() - 40) / 2, (area->height() - 30) / 2));

    // Larger: fitted, keeping its shape.
    ASSERT_TRUE(Select(*dialog, folder.Path("large.bmp")));
    const QRect large = area->PictureRect();
    EXPECT_EQ(large.width(), area->width());
    EXPECT_NEAR(large.height(), area->width() / 2, 1);
    EXPECT_EQ(large.top(), (area->height() - large.height()) / 2);

    // A folder or a file that does not decode empties the area.
    ASSERT_TRUE(Select(*dialog, folder.Path("sub")));
    EXPECT_TRUE(area->Image().isNull());
    ASSERT_TRUE(Select(*dialog, folder.Path("small.png")));
    EXPECT_FALSE(area->Image().isNull());
    ASSERT_TRUE(Select(*dialog, folder.Path("notes.png")));
    EXPECT_TRUE(area->Image().isNull());
}

TEST(FileDialog, PreviewSwitchIsRememberedAndActsAtOnce)
{
    ClearSettings();
    PreviewFolder folder;
    {
        auto dialog = OpenDialog(folder);
        ASSERT_TRUE(Select(*dialog, folder.Path("small.png")));
        ASSERT_FALSE(dialog->PreviewArea()->Image().isNull());
        dialog->PreviewCheckBox()->click();
        EXPECT_TRUE(dialog->PreviewArea()->Image().isNull());
        EXPECT_EQ(SettingValue(kPreviewKey).toInt(), 0);
    }
    {
        auto dialog = OpenDialog(folder);
        EXPECT_FALSE(dialog->PreviewCheckBox()->isChecked());
        ASSERT_TRUE(Select(*dialog, folder.Path("small.png")));
        EXPECT_TRUE(dialog->PreviewArea()->Image().isNull());
        // Ticking it again shows the current selection.
        dialog->PreviewCheckBox()->click();
        EXPECT_EQ(dialog->PreviewArea()->PictureRect().size(), QSize(40, 30));
        EXPECT_EQ(SettingValue(kPreviewKey).toInt(), 1);
    }
}

TEST(FileDialog, PathIsTheTypedNameWhileOpen)
{
    PreviewFolder folder;
    CExtendedFileDialog dialog(false, QStringLiteral("png"), QString(),
                               CExtendedFileDialog::kOverwritePrompt,
                               QStringLiteral("Fichiers Png|*.png;||"));
    dialog.setDirectory(folder.Dir());
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("carte.png"));
    EXPECT_EQ(dialog.GetPathName(), QDir(folder.Dir()).filePath(QStringLiteral("carte.png")));
}

TEST(FileDialog, StartsInTheFolderLastUsedElseTheDocumentsElseHome)
{
    ClearSettings();
    PreviewFolder documents;
    PreviewFolder used;
    const QString document = documents.Path("carte.bmp");
    EXPECT_EQ(CExtendedFileDialog::StartFolder(), QDir::homePath());
    EXPECT_EQ(CExtendedFileDialog::StartFolder(document), documents.Dir());

    // OK in a folder makes it the last used one.
    {
        CExtendedFileDialog dialog(true, QString(), QString(), 0, kOpenFilter);
        EXPECT_EQ(dialog.directory().absolutePath(), QDir::homePath());
        dialog.setDirectory(used.Dir());
        dialog.show();
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(QStringLiteral("small.png"));
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(CExtendedFileDialog::StartFolder(document), used.Dir());
    CExtendedFileDialog next(true, QString(), QString(), 0, kOpenFilter);
    EXPECT_EQ(next.directory().absolutePath(), used.Dir());
    // An absolute name (a saved document's "Enregistrer sous") opens in its folder.
    CExtendedFileDialog saveAs(false, QStringLiteral("bmp"), document, 0, kOpenFilter);
    EXPECT_EQ(saveAs.directory().absolutePath(), documents.Dir());

    // A last folder that has gone gives way to the document's.
    SetSetting(QStringLiteral("WindowState/FileDialog/LastFolder"),
               QDir(used.Dir()).filePath(QStringLiteral("disparu")));
    EXPECT_EQ(CExtendedFileDialog::StartFolder(document), documents.Dir());
}

TEST(FileDialog, OpensWithEveryColumnShownThenAtTheSizeItLastHadOnAFullHdScreen)
{
    ClearSettings();
    PreviewFolder folder;
    const auto columnsRightEdge = [](CExtendedFileDialog& dialog) {
        auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        EXPECT_NE(tree, nullptr);
        const QHeaderView* header = tree->header();
        int right = 0;
        for (int i = 0; i < header->count(); ++i) {
            if (!header->isSectionHidden(i)) {
                right =
                    std::max(right, header->sectionViewportPosition(i) + header->sectionSize(i));
            }
        }
        return std::pair(right, tree->viewport()->width());
    };
    QSize first;
    {
        CExtendedPreviewFileDialog dialog(true, QString(), QString(), 0, kOpenFilter);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.setDirectory(folder.Dir());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QAbstractItemView* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        const QHeaderView* header = static_cast<QTreeView*>(tree)->header();
        // Once the folder is listed, each column holds what it shows...
        EXPECT_TRUE(WaitFor([&] {
            for (int i = 1; i < header->count(); ++i) {
                if (tree->sizeHintForColumn(i) <= 0 ||
                    header->sectionSize(i) < tree->sizeHintForColumn(i)) {
                    return false;
                }
            }
            return true;
        })) << "the size, type and date show whole";
        // ...and all of them show.
        const auto [right, width] = columnsRightEdge(dialog);
        EXPECT_LE(right, width) << "the last column shows whole";
        first = dialog.size();
        // The user makes it larger and widens the name column.
        dialog.resize(first + QSize(120, 80));
        dialog.findChild<QTreeView*>(QStringLiteral("treeView"))->header()->resizeSection(0, 333);
        dialog.reject();
    }
    CExtendedPreviewFileDialog again(true, QString(), QString(), 0, kOpenFilter);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), first + QSize(120, 80));
    EXPECT_EQ(again.findChild<QTreeView*>(QStringLiteral("treeView"))->header()->sectionSize(0),
              333);
}
