#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>

#include "X11Driver.h"
#include "raster/ReducedLevels.h"

namespace {

const QString kMainWindow = QStringLiteral(" - Tessaly$");
// The main window once a capture has made the map, marked as modified by its
// leading star (xdotool matches bytes, not characters: nothing past the
// accent).
const QString kMapWindow = QStringLiteral("^\\*Carte non enregistr");
const QString kConfigDialog = QStringLiteral("^Configuration de la capture");
constexpr int kMapWidth = 800;
constexpr int kMapHeight = 600;

// Keys that zoom and scroll.
const QString kZoomIn = QStringLiteral("equal");
const QString kZoomOut = QStringLiteral("minus");

class TessalyE2E : public testing::Test
{
protected:
    void SetUp() override
    {
        m_strMap = QDir(QDir::tempPath()).filePath(QStringLiteral("carte.bmp"));
        QProcess mapgen;
        mapgen.setProcessChannelMode(QProcess::ForwardedChannels);
        mapgen.start(QStringLiteral(TESSALY_MAPGEN),
                     {QStringLiteral("--width"), QString::number(kMapWidth),
                      QStringLiteral("--height"), QString::number(kMapHeight),
                      QStringLiteral("--seed"), QStringLiteral("5"), m_strMap});
        ASSERT_TRUE(mapgen.waitForFinished(60000));
        ASSERT_EQ(mapgen.exitCode(), 0);
        ASSERT_TRUE(m_map.load(m_strMap));
        m_map = m_map.convertToFormat(QImage::Format_RGB32);
    }

    void TearDown() override
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    static void SetSwitch(const QString& key, int value)
    {
        QSettings settings(QStringLiteral("Quarvel Software"), QStringLiteral("Tessaly"));
        settings.setValue(key, value);
        settings.sync();
    }

    // environment: "NAME=value" entries added to the test's own.
    QProcess& Start(const QStringList& args, const QStringList& environment = {})
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *m_processes.back();
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!environment.isEmpty()) {
            process.setEnvironment(QProcess::systemEnvironment() + environment);
        }
        process.start(QStringLiteral(TESSALY_BINARY), args);
        process.waitForStarted();
        return process;
    }

    QString m_strMap;
    QImage m_map;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// The view's client area around a map shown centred at origin: the
// rectangle of workspace colour that surrounds it.
QRect ViewAround(const QImage& screen, const QPoint& origin, const QSize& map)
{
    const int midY = origin.y() + map.height() / 2;
    const int midX = origin.x() + map.width() / 2;
    const QRgb workspace = screen.pixel(origin.x() - 1, midY);
    int left = origin.x() - 1;
    while (left > 0 && screen.pixel(left - 1, midY) == workspace) {
        --left;
    }
    int right = origin.x() + map.width();
    while (right < screen.width() && screen.pixel(right, midY) == workspace) {
        ++right;
    }
    int top = origin.y() - 1;
    while (top > 0 && screen.pixel(midX, top - 1) == workspace) {
        --top;
    }
    int bottom = origin.y() + map.height();
    while (bottom < screen.height() && screen.pixel(midX, bottom) == workspace) {
        ++bottom;
    }
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

TEST_F(TessalyE2E, MapIsDrawnWhereTheViewSays)
{
    SetSwitch(QStringLiteral("Tips/Tip1"), 1);
    Start({m_strMap});
    const QString window = WaitForWindow(kMainWindow);
    ASSERT_FALSE(window.isEmpty());

    // Zoom 1: the whole map, pixel for pixel, centred in the view.
    const QRect whole = m_map.rect();
    const QRect corner(0, 0, 32, 32);
    std::optional<QPoint> origin;
    auto [screen, found] = WaitForScreen([&](const QImage& shot) {
        origin = FindPicture(shot, m_map, corner, whole);
        return origin.has_value();
    });
    ASSERT_TRUE(found) << "the map never appeared on the screen";
    const QRect view = ViewAround(screen, *origin, m_map.size());
    EXPECT_EQ(origin->x() - view.left(), (view.width() - kMapWidth) / 2);
    EXPECT_EQ(origin->y() - view.top(), (view.height() - kMapHeight) / 2);
    ASSERT_GT(view.width(), kMapWidth);
    ASSERT_GT(view.height(), kMapHeight);

    // Zoom 3 (1, 1.5, 2, 3): larger than the view, scrolled so that the
    // centre stays in the middle.
    const QImage map3 =
        m_map.scaled(3 * kMapWidth, 3 * kMapHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    PressKeys(window, {kZoomIn, kZoomIn, kZoomIn});
    const QPoint centre(3 * kMapWidth / 2, 3 * kMapHeight / 2);
    const QRect centrePatch(centre.x() - 16, centre.y() - 16, 32, 32);
    const QRect centreArea(centre.x() - 300, centre.y() - 200, 600, 400);
    std::tie(screen, found) = WaitForScreen([&](const QImage& shot) {
        origin = FindPicture(shot, map3, centrePatch, centreArea);
        return origin.has_value();
    });
    ASSERT_TRUE(found) << "the map was not drawn at zoom 3";
    const QPoint centreOnScreen = *origin + centre;
    // The client area is the view less its scroll bars.
    EXPECT_NEAR(centreOnScreen.x(), view.left() + view.width() / 2, 20);
    EXPECT_NEAR(centreOnScreen.y(), view.top() + view.height() / 2, 20);

    // Home: the map's top-left corner at the view's top-left corner.
    PressKeys(window, {QStringLiteral("Home")});
    std::tie(screen, found) = WaitForScreen([&](const QImage& shot) {
        return ShowsRegion(shot, map3, view.topLeft(), QRect(0, 0, 600, 400));
    });
    EXPECT_TRUE(found) << "Home did not scroll to the top-left corner";

    // End: the bottom-right corner at the bottom-right of the client area.
    PressKeys(window, {QStringLiteral("End")});
    const QRect endPatch(map3.width() - 32, map3.height() - 32, 32, 32);
    const QRect endArea(map3.width() - 600, map3.height() - 400, 600, 400);
    std::tie(screen, found) = WaitForScreen([&](const QImage& shot) {
        origin = FindPicture(shot, map3, endPatch, endArea);
        return origin.has_value();
    });
    ASSERT_TRUE(found) << "End did not show the bottom-right corner";
    const QPoint endOnScreen = *origin + QPoint(map3.width(), map3.height());
    EXPECT_LE(endOnScreen.x(), view.right() + 1);
    EXPECT_GE(endOnScreen.x(), view.right() + 1 - 30);
    EXPECT_LE(endOnScreen.y(), view.bottom() + 1);
    EXPECT_GE(endOnScreen.y(), view.bottom() + 1 - 30);

    // Left arrow: one line to the left, the map moves right, nothing else.
    const QPoint beforeLeft = *origin;
    PressKeys(window, {QStringLiteral("Left"), QStringLiteral("Left")});
    const QRect leftArea(map3.width() - 1400, map3.height() - 400, 600, 400);
    std::tie(screen, found) = WaitForScreen([&](const QImage& shot) {
        origin = FindPicture(shot, map3, QRect(leftArea.topLeft(), QSize(32, 32)), leftArea);
        return origin.has_value() && *origin != beforeLeft;
    });
    ASSERT_TRUE(found) << "the arrow key did not scroll";
    EXPECT_GT(origin->x(), beforeLeft.x());
    EXPECT_EQ(origin->y(), beforeLeft.y());

    // Back to zoom 1: centred as at the start.
    const QPoint start =
        view.topLeft() + QPoint((view.width() - kMapWidth) / 2, (view.height() - kMapHeight) / 2);
    PressKeys(window, {kZoomOut, kZoomOut, kZoomOut});
    std::tie(screen, found) =
        WaitForScreen([&](const QImage& shot) { return ShowsRegion(shot, m_map, start, whole); });
    EXPECT_TRUE(found) << "zooming back out did not centre the map again";
}

TEST_F(TessalyE2E, AtDesktopScale2OneMapPixelIsOneScreenPixel)
{
    SetSwitch(QStringLiteral("Tips/Tip1"), 1);
    // Every logical pixel of Qt is 2 x 2 pixels of the X screen.
    Start({m_strMap}, {QStringLiteral("QT_SCALE_FACTOR=2")});
    const QString window = WaitForWindow(kMainWindow);
    ASSERT_FALSE(window.isEmpty());

    // 100 %: the whole map, each of its pixels one pixel of the screen.
    std::optional<QPoint> origin;
    auto [screen, found] = WaitForScreen([&](const QImage& shot) {
        origin = FindPicture(shot, m_map, QRect(0, 0, 32, 32), m_map.rect());
        return origin.has_value();
    });
    ASSERT_TRUE(found) << "the map never appeared pixel for pixel on the screen";
    const QRect view = ViewAround(screen, *origin, m_map.size());
    EXPECT_EQ(origin->x() - view.left(), (view.width() - kMapWidth) / 2);
    EXPECT_EQ(origin->y() - view.top(), (view.height() - kMapHeight) / 2);

    // Zoomed out and back with Ctrl+1 ("Taille réelle (100 %)"): the same.
    PressKeys(window, {kZoomOut});
    std::tie(screen, found) = WaitForScreen([&](const QImage& shot) {
        return !FindPicture(shot, m_map, QRect(0, 0, 32, 32), m_map.rect()).has_value();
    });
    ASSERT_TRUE(found) << "zooming out did not change the map on the screen";
    PressKeys(window, {QStringLiteral("ctrl+1")});
    std::tie(screen, found) = WaitForScreen([&](const QImage& shot) {
        origin = FindPicture(shot, m_map, QRect(0, 0, 32, 32), m_map.rect());
        return origin.has_value();
    });
    EXPECT_TRUE(found) << "Ctrl+1 did not bring the map back to 100 %";
}

TEST_F(TessalyE2E, SecondCopyEndsAtOnceWithoutAWindow)
{
    SetSwitch(QStringLiteral("Tips/Tip1"), 1);
    Start({});
    ASSERT_FALSE(WaitForWindow(kMainWindow).isEmpty());
    QProcess& second = Start({m_strMap});
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(FindWindows(kMainWindow).size(), 1);
}

bool LevelFilesExist()
{
    for (int level = 0; level < 4; ++level) {
        if (!std::filesystem::exists(ReducedLevelPath(level))) {
            return false;
        }
    }
    return true;
}

TEST_F(TessalyE2E, ClosingRemovesTheLevelFiles)
{
    SetSwitch(QStringLiteral("Tips/Tip1"), 1);
    QProcess& tessaly = Start({m_strMap});
    const QString window = WaitForWindow(kMainWindow);
    ASSERT_FALSE(window.isEmpty());
    const auto levelsExist = [] { return LevelFilesExist(); };
    // Opening the map builds its reduced levels.
    const auto [screen, built] = WaitForScreen([&](const QImage&) { return levelsExist(); });
    ASSERT_TRUE(built) << "the level files were never written";

    // The window manager closes the active window on Alt+F4; a key that came
    // before the window had the focus is asked again.
    bool closed = false;
    for (int attempt = 0; attempt < 6 && !closed; ++attempt) {
        PressKeys(window, {QStringLiteral("alt+F4")});
        closed = tessaly.waitForFinished(5000);
    }
    ASSERT_TRUE(closed) << "the program did not close";
    EXPECT_EQ(tessaly.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tessaly.exitCode(), 0);
    for (int level = 0; level < 4; ++level) {
        EXPECT_FALSE(std::filesystem::exists(ReducedLevelPath(level))) << level;
    }
}

TEST_F(TessalyE2E, LevelFilesOfACopyThatDiedGoAtTheNextStart)
{
    SetSwitch(QStringLiteral("Tips/Tip1"), 1);
    QProcess& crashed = Start({m_strMap});
    ASSERT_FALSE(WaitForWindow(kMainWindow).isEmpty());
    const auto [screen, built] = WaitForScreen([](const QImage&) { return LevelFilesExist(); });
    ASSERT_TRUE(built) << "the level files were never written";
    // A second copy while the first runs leaves the first copy's files alone.
    QProcess& second = Start({});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_TRUE(LevelFilesExist());

    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(15000));
    ASSERT_TRUE(LevelFilesExist()) << "the killed copy had no chance to remove them";
    const auto [after, gone] =
        WaitForScreen([](const QImage&) { return FindWindows(kMainWindow).isEmpty(); });
    ASSERT_TRUE(gone) << "the killed copy's window stayed";
    Start({});
    ASSERT_FALSE(WaitForWindow(kMainWindow).isEmpty());
    for (int level = 0; level < 4; ++level) {
        EXPECT_FALSE(std::filesystem::exists(ReducedLevelPath(level))) << level;
    }
}

TEST_F(TessalyE2E, FirstStartShowsTheHelp)
{
    SetSwitch(QStringLiteral("Tips/Tip1"), 0);
    QProcess& tessaly = Start({});
    const QString help = WaitForWindow(QStringLiteral("^Bien démarrer avec Tessaly$"));
    ASSERT_FALSE(help.isEmpty()) << "no help message at the first start";
    // Return presses "Fermer"; asked again if it came before the focus.
    bool closed = false;
    for (int attempt = 0; attempt < 6 && !closed; ++attempt) {
        PressKeys(help, {QStringLiteral("Return")});
        closed =
            WaitForScreen(
                [](const QImage&) {
                    return FindWindows(QStringLiteral("^Bien démarrer avec Tessaly$")).isEmpty();
                },
                5000)
                .second;
    }
    EXPECT_TRUE(closed) << "\"Fermer\" did not close the help message";
    EXPECT_EQ(FindWindows(kMainWindow).size(), 1);
    EXPECT_FALSE(tessaly.waitForFinished(0)) << "the program ended with its help message";
}

// Run with TESSALY_WINDOW_SYSTEM=fake: the program captures from the fake's
// empty desktop, which is one colour from edge to edge, while Qt shows its
// windows on the test's X server.
TEST_F(TessalyE2E, OnTheFakeWindowSystemCapturesComeFromTheFakeDesktop)
{
    // FakeWindowSystem's desktop colour, on a screen the size of the X server's.
    QImage desktop(Screenshot().size(), QImage::Format_RGB32);
    desktop.fill(QColor(0, 96, 128));
    for (int tip : {1, 2, 3, 4}) {
        SetSwitch(QStringLiteral("Tips/Tip%1").arg(tip), 1);
    }
    Start({});
    const QString window = WaitForWindow(kMainWindow);
    ASSERT_FALSE(window.isEmpty());

    // "Configuration" on "Ecran visible": the dialog lays the screen it grabbed
    // over the whole screen.
    PressKeys(window, {QStringLiteral("F9")});
    const QString dialog = WaitForWindow(kConfigDialog);
    ASSERT_FALSE(dialog.isEmpty());
    PressKeys(dialog, {QStringLiteral("Return")});
    // The second phase's panel (prompt, modes, masks) stands at the top; all
    // below it is the frozen desktop.
    const auto [frozen, shown] = WaitForScreen([&](const QImage& shot) {
        return ShowsRegion(shot, desktop, QPoint(), shot.rect().adjusted(0, 240, 0, 0));
    });
    ASSERT_TRUE(shown) << "the capture dialog did not show the fake desktop";
    // Enter without a drag keeps the whole screen as the capture area.
    PressKeys(dialog, {QStringLiteral("Return")});
    ASSERT_TRUE(
        WaitForScreen([](const QImage&) { return FindWindows(kConfigDialog).isEmpty(); }).second);

    // "Capturer !" (F11): the first capture is the map, drawn in the view.
    PressKeys(window, {QStringLiteral("F11")});
    ASSERT_FALSE(WaitForWindow(kMapWindow).isEmpty()) << "the capture did not make a map";
    const auto [screen, drawn] = WaitForScreen([&](const QImage& shot) {
        return FindPicture(shot, desktop, QRect(0, 0, 32, 32), QRect(0, 0, 600, 400)).has_value();
    });
    EXPECT_TRUE(drawn) << "the captured map is not the fake desktop";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
