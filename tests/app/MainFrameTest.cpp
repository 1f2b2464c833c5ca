#include <map>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "TestSupport.h"
#include "app/AppPrompts.h"
#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/TipDlg.h"
#include "app/ToolbarIcon.h"
#include "capture/CaptureListDlg.h"
#include "document/DocMessages.h"
#include "document/TessalyDoc.h"
#include "raster/MapRaster.h"
#include "resources/Resources.h"
#include "tests/support/Sandbox.h"
#include "tests/support/WhenModal.h"
#include "view/TessalyView.h"

namespace {

class MainFrameCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearSettings();
        m_pFrame = std::make_unique<CMainFrame>(m_doc);
        m_pFrame->RestoreWindowState();
        m_prompts.SetParent(m_pFrame.get());
        SetPrompts(&m_prompts);
    }

    void TearDown() override { SetPrompts(nullptr); }

    AppPrompts m_prompts;
    CTessalyDoc m_doc;
    std::unique_ptr<CMainFrame> m_pFrame;
};

} // namespace

TEST_F(MainFrameCommands, IdlePassGreysAndChecksFromTheHandlers)
{
    m_pFrame->RunIdleUpdate();
    // Nobody handles these in a frame of its own: they cannot be chosen.
    for (int id : {ID_AUTO_MOVE, ID_CAPTURE_CONFIG, ID_FILE_NEW, ID_HELP_TOOLS}) {
        EXPECT_FALSE(m_pFrame->Action(id)->isEnabled()) << id;
    }
    // No map: the view greys what needs one.
    for (int id : {ID_ZOOM_IN, ID_ZOOM_OUT, ID_FILE_SAVE, ID_TOOL_CROP, ID_MAP_SCALE_RESOLUTION}) {
        EXPECT_FALSE(m_pFrame->Action(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(m_pFrame->Action(ID_VIEW_TOOLBAR)->isChecked());
    m_pFrame->ExecuteCommand(ID_VIEW_TOOLBAR);
    m_pFrame->RunIdleUpdate();
    EXPECT_TRUE(m_pFrame->ToolBar()->isHidden());
    EXPECT_FALSE(m_pFrame->Action(ID_VIEW_TOOLBAR)->isChecked());

    // A handler registered later is found at the next pass.
    m_pFrame->Router().SetHandler(CommandRouter::Target::App, ID_FILE_NEW, [] {});
    m_pFrame->RunIdleUpdate();
    EXPECT_TRUE(m_pFrame->Action(ID_FILE_NEW)->isEnabled());
}

TEST_F(MainFrameCommands, CommandsPostedToTheFrameAreRouted)
{
    int runs = 0;
    m_pFrame->Router().SetHandler(CommandRouter::Target::App, ID_FILE_NEW, [&runs] { ++runs; });
    QPointer<QObject> frame(m_pFrame.get());
    PostDocMessage(frame, WM_COMMAND_MESSAGE, ID_FILE_NEW);
    EXPECT_TRUE(WaitFor([&runs] { return runs == 1; }));

    // The document posts 32792 when the display had to be reduced: the view
    // answers with help message 52.
    int shown = 0;
    WhenModal<CTipDlg>([&shown](CTipDlg* tip) {
        shown = tip->MessageNumber();
        tip->reject();
    });
    PostDocMessage(frame, WM_COMMAND_MESSAGE, ID_REDUCED_DISPLAY);
    EXPECT_TRUE(WaitFor([&shown] { return shown == 52; }));
}

TEST_F(MainFrameCommands, DroppedFileIsOpened)
{
    QSignalSpy dropped(m_pFrame.get(), &CMainFrame::fileDropped);
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.org/carte.png")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/carte.bmp"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pFrame.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pFrame.get(), &drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toString(), QStringLiteral("/tmp/carte.bmp"));

    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/carte.png"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(m_pFrame.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

namespace {

// The visible entries of menu, separators left out.
QList<QAction*> Entries(const QMenu* menu)
{
    QList<QAction*> entries;
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator()) {
            entries.append(action);
        }
    }
    return entries;
}

// Random bytes: every 100 x 100 block differs from every other.
RasterPtr NoiseCapture(const std::vector<unsigned char>& noise, int noiseWidth, int x, int w, int h)
{
    unsigned char* block = nullptr;
    if (!CreateRaster(w, h, DpiToPelsPerMeter(96), 0, &block)) {
        return nullptr;
    }
    const int stride = RasterStride(w);
    for (int r = 0; r < h; ++r) {
        std::memcpy(RasterPixels(block) + static_cast<std::size_t>(r) * stride,
                    noise.data() + (static_cast<std::size_t>(r) * noiseWidth + x) * 3,
                    static_cast<std::size_t>(w) * 3);
    }
    return RasterPtr(block);
}

} // namespace

TEST_F(MainFrameCommands, EveryMenuAndEntryHasItsOwnMnemonic)
{
    m_pFrame->SetRecentFiles({QStringLiteral("/home/camille/Cartes/vercors.bmp"),
                              QStringLiteral("/home/camille/Cartes/chartreuse.bmp"),
                              QStringLiteral("/home/camille/Cartes/belledonne.bmp"),
                              QStringLiteral("/home/camille/Cartes/oisans.bmp")});
    // The two pairs that the program's own texts give one letter; every
    // other mnemonic is unique in its menu.
    const std::set<std::pair<QString, QString>> shared = {
        {QStringLiteral("&Ouvrir...\tCtrl+O"), QStringLiteral("C&onfiguration de l'impression...")},
        {QStringLiteral("&Recadrage\tF7"), QStringLiteral("&Réduire\t-")},
    };
    std::set<std::pair<QString, QString>> clashes;
    const auto check = [&](const QString& where, const QStringList& texts) {
        std::map<QKeySequence, QString> seen;
        for (const QString& text : texts) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            EXPECT_FALSE(key.isEmpty()) << qPrintable(where) << ": " << qPrintable(text);
            if (key.isEmpty()) {
                continue;
            }
            const auto [it, added] = seen.emplace(key, text);
            if (!added) {
                clashes.emplace(it->second, text);
            }
        }
    };
    QStringList titles;
    const QList<QAction*> menus = m_pFrame->menuBar()->actions();
    ASSERT_EQ(menus.size(), 7);
    for (QAction* menuAction : menus) {
        titles.append(menuAction->text());
        QStringList texts;
        for (QAction* entry : Entries(menuAction->menu())) {
            texts.append(entry->text());
        }
        check(menuAction->text(), texts);
    }
    check(QStringLiteral("menu bar"), titles);
    EXPECT_EQ(clashes, shared);

    // "&Edition", after "&Fichier", holds undo and redo.
    EXPECT_EQ(menus.at(1)->text(), QStringLiteral("&Edition"));
    EXPECT_EQ(Entries(menus.at(1)->menu()),
              (QList<QAction*>{m_pFrame->Action(ID_EDIT_UNDO), m_pFrame->Action(ID_EDIT_REDO)}));

    // The entries of "&Affichage" that show the whole map and 100 %.
    const QList<QAction*> view = Entries(menus.at(3)->menu());
    EXPECT_TRUE(view.contains(m_pFrame->Action(ID_VIEW_ZOOM_FIT)));
    EXPECT_TRUE(view.contains(m_pFrame->Action(ID_VIEW_ZOOM_ACTUAL)));
}

TEST_F(MainFrameCommands, KeysAreEachOnOneCommand)
{
    std::map<QKeySequence, int> owners;
    for (const CommandInfo& info : AllCommands()) {
        for (const QKeySequence& key : m_pFrame->Action(info.nId)->shortcuts()) {
            const auto [it, added] = owners.emplace(key, info.nId);
            EXPECT_TRUE(added) << qPrintable(key.toString()) << " on " << it->second << " and "
                               << info.nId;
        }
    }
    const std::pair<const char*, int> expected[] = {
        {"Ctrl+Q", ID_APP_EXIT},  {"Ctrl+0", ID_VIEW_ZOOM_FIT}, {"Ctrl+1", ID_VIEW_ZOOM_ACTUAL},
        {"Ctrl+O", ID_FILE_OPEN}, {"F5", ID_TOOL_MOVE},         {"F12", ID_CAPTURE_STOP},
        {"Ctrl+Z", ID_EDIT_UNDO}, {"Ctrl+Y", ID_EDIT_REDO},     {"Ctrl+Shift+Z", ID_EDIT_REDO},
    };
    for (const auto& [key, id] : expected) {
        EXPECT_EQ(owners[QKeySequence(QString::fromLatin1(key))], id) << key;
    }

    // Ctrl+Q reaches the quit command's handler.
    int quits = 0;
    m_pFrame->Router().SetHandler(CommandRouter::Target::App, ID_APP_EXIT, [&quits] { ++quits; });
    m_pFrame->RunIdleUpdate();
    m_pFrame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
    QTest::keyClick(m_pFrame.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainFrameCommands, CaptionMarksAModifiedMap)
{
    struct Case
    {
        const char* title;
        bool modified;
        const char* caption;
    } const cases[] = {
        {"carte.bmp", false, "carte.bmp - Tessaly"},
        {"carte.bmp", true, "*carte.bmp - Tessaly"},
        {"", true, "*Sans nom - Tessaly"},
        {"", false, "Sans nom - Tessaly"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMainFrame::Caption(QString::fromUtf8(c.title), c.modified),
                  QString::fromUtf8(c.caption));
    }

    // A map opened from a file, then cropped: the caption gets its mark.
    const QString path = SandboxPath(QStringLiteral("carte.bmp"));
    QImage map(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < map.height(); ++y) {
        for (int x = 0; x < map.width(); ++x) {
            map.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
        }
    }
    ASSERT_TRUE(map.save(path));
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    m_doc.SetPathName(path);
    const auto captionIs = [this](const QString& caption) {
        return WaitFor([&] {
            m_pFrame->RunIdleUpdate();
            return m_pFrame->windowTitle() == caption && !m_doc.IsWorkerBusy();
        });
    };
    ASSERT_TRUE(WaitFor([this] { return m_doc.IsMapShown(); }));
    m_doc.UpdateTitle();
    EXPECT_TRUE(captionIs(QStringLiteral("carte.bmp - Tessaly")));
    m_doc.CropMap(DocRect{10, 10, 60, 50});
    EXPECT_TRUE(captionIs(QStringLiteral("*carte.bmp - Tessaly")));
    EXPECT_EQ(m_doc.GetMapWidth(), 50);
    m_doc.SetModifiedFlag(false);
    EXPECT_TRUE(captionIs(QStringLiteral("carte.bmp - Tessaly")));
}

TEST(ToolbarIcons, DoubledBySharpEdgesNotBlur)
{
    const QRgb a = qRgb(200, 30, 30);
    const QRgb b = qRgb(20, 20, 220);
    const QRgb clear = qRgba(0, 0, 0, 0);
    struct Case
    {
        const char* name;
        std::vector<QRgb> pixels;  // 2 x 2, row by row
        std::vector<QRgb> doubled; // 4 x 4
    } const cases[] = {
        {"one colour stays one colour", {a, a, a, a}, std::vector<QRgb>(16, a)},
        // Doubling each pixel would give a 2 x 2 step of b in the corner.
        {"the step of a diagonal edge is cut",
         {a, a, a, b},
         {a, a, a, a, a, a, a, a, a, a, a, b, a, a, b, b}},
        {"transparency is kept",
         {clear, a, a, a},
         {clear, clear, a, a, clear, a, a, a, a, a, a, a, a, a, a, a}},
    };
    for (const Case& c : cases) {
        QImage image(2, 2, QImage::Format_ARGB32);
        for (int i = 0; i < 4; ++i) {
            image.setPixel(i % 2, i / 2, c.pixels[std::size_t(i)]);
        }
        const QImage doubled = Scale2x(image);
        ASSERT_EQ(doubled.size(), QSize(4, 4)) << c.name;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(doubled.pixel(i % 4, i / 4), c.doubled[std::size_t(i)])
                << c.name << " at " << i % 4 << "," << i / 4;
        }
    }

    // The toolbar's icons carry the doubled image for a scale of 2.
    const QString path = ToolbarImagePath("open");
    const QIcon icon = ToolbarIcon(path);
    const QPixmap at2 = icon.pixmap(QSize(16, 15), 2.0);
    EXPECT_EQ(at2.size(), QSize(32, 30));
    EXPECT_EQ(at2.toImage().convertToFormat(QImage::Format_ARGB32),
              Scale2x(QImage(path)).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(icon.pixmap(QSize(16, 15), 1.0).size(), QSize(16, 15));
    EXPECT_TRUE(ToolbarIcon(QStringLiteral(":/toolbar/missing.xpm")).isNull());
}

TEST_F(MainFrameCommands, CaptureListShowsOutcomesNewestFirstAndOutlinesTheChosenOne)
{
    const QList<QAction*> menus = m_pFrame->menuBar()->actions();
    const auto capture = std::find_if(menus.begin(), menus.end(), [](QAction* a) {
        return a->text() == QStringLiteral("Ca&pture");
    });
    ASSERT_NE(capture, menus.end());
    EXPECT_TRUE((*capture)->menu()->actions().contains(m_pFrame->Action(ID_CAPTURE_LIST)));

    const int noiseWidth = 800, h = 300;
    std::vector<unsigned char> noise(static_cast<std::size_t>(noiseWidth) * h * 3);
    std::mt19937 random(12);
    for (unsigned char& byte : noise) {
        byte = static_cast<unsigned char>(random() >> 24);
    }
    m_doc.QueueCaptureImage(NoiseCapture(noise, noiseWidth, 0, 400, h), 0, 0);
    ASSERT_TRUE(WaitFor([this] { return m_doc.IsMapShown(); }));
    m_doc.QueueCaptureImage(NoiseCapture(noise, noiseWidth, 200, 400, h), 0, 0);
    m_doc.QueueCaptureImage(NoiseCapture(noise, noiseWidth, 400, 400, h), 200, 0);
    ASSERT_TRUE(WaitFor([this] { return m_doc.Captures().Records().size() == 2; }));

    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_CAPTURE_LIST));
    CCaptureListDlg* list = m_pFrame->CaptureList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Captures"));
    ASSERT_EQ(list->List()->count(), 2);
    EXPECT_EQ(list->List()->item(0)->text(),
              QStringLiteral("Capture 2 : placée en (400, 0) à l'endroit prévu par le "
                             "déplacement, 60000 pixels vérifiés"));
    EXPECT_EQ(list->List()->item(1)->text(),
              QStringLiteral("Capture 1 : placée en (200, 0) par la recherche dans toute la "
                             "carte, 60000 pixels vérifiés"));

    list->List()->setCurrentRow(1);
    EXPECT_EQ(m_pFrame->View()->GetOutlinedCapture(), QRect(200, 0, 400, h));
    list->List()->setCurrentRow(0);
    EXPECT_EQ(m_pFrame->View()->GetOutlinedCapture(), QRect(400, 0, 400, h));
    list->reject();
    EXPECT_TRUE(m_pFrame->View()->GetOutlinedCapture().isEmpty());
}
