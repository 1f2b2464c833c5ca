#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolBar>
#include <QUrl>

#include "TestSupport.h"
#include "app/AppPrompts.h"
#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/TipDlg.h"
#include "document/DocMessages.h"
#include "document/TessalyDoc.h"
#include "tests/support/WhenModal.h"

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
