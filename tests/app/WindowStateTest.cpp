#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QToolBar>

#include "TestSupport.h"
#include "app/MainFrame.h"
#include "app/WindowState.h"
#include "document/TessalyDoc.h"
#include "raster/ReducedLevels.h"
#include "view/DuriruvuveStatusBar.h"

namespace {

const QRect kWorkArea(0, 0, 1920, 1050);

StoredFrameState Stored(int screenX, QRect rect, int showState)
{
    StoredFrameState state;
    state.nScreenX = screenX;
    state.nLeft = rect.left();
    state.nTop = rect.top();
    state.nRight = rect.left() + rect.width();
    state.nBottom = rect.top() + rect.height();
    state.nShowState = showState;
    return state;
}

struct PlacementCase
{
    const char* name;
    StoredFrameState stored;
    bool bStoredRect;
    FrameShow show;
};

} // namespace

TEST(WindowState, StoredValuesDecideThePlacement)
{
    const QRect normal(100, 80, 800, 620);
    const PlacementCase cases[] = {
        {"first run", StoredFrameState(), false, FrameShow::Maximized},
        {"normal", Stored(1920, normal, 9), true, FrameShow::Normal},
        {"shown normal", Stored(1920, normal, 1), true, FrameShow::Normal},
        {"maximised", Stored(1920, normal, 3), true, FrameShow::Maximized},
        {"minimised", Stored(1920, normal, 2), true, FrameShow::Minimized},
        {"hidden opens maximised", Stored(1920, normal, 0), true, FrameShow::Maximized},
        {"unknown opens maximised", Stored(1920, normal, 42), true, FrameShow::Maximized},
        {"no screen width", Stored(0, normal, 9), false, FrameShow::Maximized},
        {"right of the work area", Stored(1920, QRect(2000, 80, 800, 600), 9), false,
         FrameShow::Maximized},
        {"above the work area", Stored(1920, QRect(100, -700, 800, 600), 9), false,
         FrameShow::Maximized},
        {"partly on the work area", Stored(1920, QRect(1800, 900, 800, 600), 9), true,
         FrameShow::Normal},
        {"empty rectangle", Stored(1920, QRect(100, 80, 0, 0), 9), false, FrameShow::Maximized},
    };
    for (const PlacementCase& c : cases) {
        const FramePlacement placement = DecidePlacement(c.stored, kWorkArea);
        EXPECT_EQ(placement.rcNormal.isValid(), c.bStoredRect) << c.name;
        if (c.bStoredRect) {
            EXPECT_EQ(placement.rcNormal, c.stored.NormalRect()) << c.name;
        }
        EXPECT_EQ(placement.show, c.show) << c.name;
    }
}

TEST(WindowState, OnlyANormalWindowIsStoredAsNormal)
{
    EXPECT_EQ(ShowStateToStore(Qt::WindowNoState), 9);
    EXPECT_EQ(ShowStateToStore(Qt::WindowMaximized), 3);
    EXPECT_EQ(ShowStateToStore(Qt::WindowMinimized), 3);
    EXPECT_EQ(ShowStateToStore(Qt::WindowMinimized | Qt::WindowMaximized), 3);
    EXPECT_EQ(ShowStateToStore(Qt::WindowFullScreen), 3);
}

// The real frame, its view and status bar over a real document.
class MainFrameState : public testing::Test
{
protected:
    void SetUp() override { ClearSettings(); }

    std::unique_ptr<CMainFrame> NewFrame()
    {
        auto frame = std::make_unique<CMainFrame>(m_doc);
        frame->RestoreWindowState();
        return frame;
    }

    static QVariant Value(const char* key)
    {
        return SettingValue(QStringLiteral("WindowState/MainFrame/") + QLatin1String(key));
    }

    CTessalyDoc m_doc;
};

TEST_F(MainFrameState, FirstRunOpensMaximised)
{
    auto frame = NewFrame();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMaximized());
}

TEST_F(MainFrameState, NormalWindowIsStoredAndComesBackThere)
{
    {
        auto frame = NewFrame();
        frame->showNormal();
        frame->setGeometry(100, 80, 800, 620);
        ASSERT_TRUE(frame->close());
    }
    EXPECT_EQ(Value("left").toInt(), 100);
    EXPECT_EQ(Value("top").toInt(), 80);
    EXPECT_EQ(Value("right").toInt(), 900);
    EXPECT_EQ(Value("bottom").toInt(), 700);
    EXPECT_EQ(Value("ShowState").toInt(), 9);
    EXPECT_EQ(Value("LastSoftVersionUsed").toInt(), 1);
    EXPECT_EQ(Value("ScreenX").toInt(), QGuiApplication::primaryScreen()->geometry().width());

    auto frame = NewFrame();
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(frame->geometry(), QRect(100, 80, 800, 620));
}

TEST_F(MainFrameState, MaximisedAndMinimisedAreStoredAsMaximisedWithTheirNormalRectangle)
{
    for (const bool minimise : {false, true}) {
        ClearSettings();
        {
            auto frame = NewFrame();
            frame->showNormal();
            frame->setGeometry(200, 150, 640, 480);
            if (minimise) {
                frame->showMinimized();
            } else {
                frame->showMaximized();
            }
            ASSERT_TRUE(frame->close());
        }
        EXPECT_EQ(Value("ShowState").toInt(), 3) << minimise;
        EXPECT_EQ(Value("left").toInt(), 200) << minimise;
        EXPECT_EQ(Value("bottom").toInt(), 630) << minimise;

        auto frame = NewFrame();
        EXPECT_TRUE(frame->isMaximized()) << minimise;
        EXPECT_EQ(frame->normalGeometry(), QRect(200, 150, 640, 480)) << minimise;
    }
}

TEST_F(MainFrameState, RectangleOffTheWorkAreaOpensMaximised)
{
    SetSetting(QStringLiteral("WindowState/MainFrame/ScreenX"), 1920);
    SetSetting(QStringLiteral("WindowState/MainFrame/left"), 5000);
    SetSetting(QStringLiteral("WindowState/MainFrame/top"), 5000);
    SetSetting(QStringLiteral("WindowState/MainFrame/right"), 5800);
    SetSetting(QStringLiteral("WindowState/MainFrame/bottom"), 5600);
    SetSetting(QStringLiteral("WindowState/MainFrame/ShowState"), 9);
    auto frame = NewFrame();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().intersects(frame->normalGeometry()));
}

TEST_F(MainFrameState, BarLayoutIsKeptExceptDuringAPrintPreview)
{
    {
        auto frame = NewFrame();
        frame->ToolBar()->hide();
        ASSERT_TRUE(frame->close());
    }
    EXPECT_FALSE(NewFrame()->ToolBar()->isVisibleTo(nullptr));
    {
        auto frame = NewFrame();
        frame->ToolBar()->show();
        SetSetting(QStringLiteral("WindowState/PrintPreviewView"), 1);
        ASSERT_TRUE(frame->close());
    }
    // The preview's layout was not stored: the bar is still hidden.
    EXPECT_TRUE(NewFrame()->ToolBar()->isHidden());

    // A layout stored by a later layout version is dropped.
    SetSetting(QStringLiteral("WindowState/MainFrame/LastSoftVersionUsed"), 2);
    EXPECT_FALSE(NewFrame()->ToolBar()->isHidden());
    EXPECT_EQ(SettingValue(QStringLiteral("MainFrameBarState-Summary/Bars")).toInt(), 0);
}

TEST_F(MainFrameState, ClosingRemovesTheLevelFiles)
{
    for (int level = 0; level < 4; ++level) {
        const std::filesystem::path path = ReducedLevelPath(level);
        ASSERT_FALSE(path.empty());
        std::ofstream(path) << "level";
        ASSERT_TRUE(std::filesystem::exists(path));
    }
    auto frame = NewFrame();
    ASSERT_TRUE(frame->close());
    for (int level = 0; level < 4; ++level) {
        EXPECT_FALSE(std::filesystem::exists(ReducedLevelPath(level))) << level;
    }
}
