// Capturing a map end to end: feh shows a generated map much larger than its
// window; Tessaly is configured on it through its real dialogs and captures
// it, automatically or by hand, all driven through XTEST as a person would;
// the map Tessaly saves must equal, pixel for pixel, the part of the source
// map that was swept.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <utility>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include "CaptureScenario.h"
#include "SwayDriver.h"
#include "tests/support/Programs.h"

namespace {

// The scenarios on a topographic map.
class CaptureE2E : public CaptureScenario
{
protected:
    void SetUp() override
    {
        CaptureScenario::SetUp();
        m_strSource = MakeMap(QStringLiteral("carte.png"), 7);
    }

    void RunAutomaticAcquisition(bool wholeScreen);

    // imv, a native Wayland viewer on the test's sway desktop, showing the
    // map at 100 %.
    void StartWaylandViewer()
    {
        m_viewerPid = Start(QStringLiteral("imv-wayland"),
                            {QStringLiteral("-s"), QStringLiteral("none"), QStringLiteral("-b"),
                             QStringLiteral("000000"), m_strSource})
                          .processId();
        ASSERT_TRUE(WaitForSwayWindow(QStringLiteral("app_id=\"imv\"")));
    }

    // imv's process, whose command socket imv-msg reaches.
    qint64 m_viewerPid = 0;

    // Configures the capture on the Wayland target and closes the advice on
    // the keyboard shortcuts that comes with it (the key grab does not hear
    // Wayland windows).
    void ConfigureOnTheWaylandTarget(const QString& main)
    {
        ASSERT_NO_FATAL_FAILURE(Configure(main, false));
        const QString advice = WaitForWindow(kInformation);
        ASSERT_FALSE(advice.isEmpty()) << "the shortcuts were not explained";
        PressKeys(advice, {QStringLiteral("Return")});
        ASSERT_TRUE(
            WaitFor([] { return FindWindows(kInformation).isEmpty(); }, 30000, kLookAgainMs));
    }
};

// Counts (1, 2, 1, 2) on feh's window or on the whole screen: the saved map
// is the swept region of the source, pixel for pixel.
void CaptureE2E::RunAutomaticAcquisition(bool wholeScreen)
{
    const QString viewer = StartViewer({m_strSource});
    ASSERT_FALSE(viewer.isEmpty());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Configure(main, wholeScreen));
    ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 1, 2, 1, 2, 0));
    ASSERT_NO_FATAL_FAILURE(CloseInformation());
    const QString summary = ExpectSavedMapIsSourceRegion(
        main, QSize(kAreaWidth + 3 * kStepX, kAreaHeight + 3 * kStepY));
    std::printf("%s\n", qPrintable(summary));
}

TEST_F(CaptureE2E, WindowAutomaticAcquisition)
{
    RunAutomaticAcquisition(false);
}

TEST_F(CaptureE2E, WholeScreenAutomaticAcquisition)
{
    RunAutomaticAcquisition(true);
}

TEST_F(CaptureE2E, PrintScreenInTheViewerWhileDraggingByHand)
{
    const QString viewer = StartViewer({m_strSource});
    ASSERT_FALSE(viewer.isEmpty());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Configure(main, false));
    // Three captures, the map dragged 300 pixels left between them, Print
    // pressed while feh has the focus.
    const QPoint hand(600, 500);
    // Right of feh's window, Tessaly's view shows the middle of the map as
    // it grows: the place to see that a capture has been merged.
    const QRect besideViewer(1110, 80, 800, 900);
    QImage shown = Screenshot().copy(besideViewer);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            DragMouse(hand, hand - QPoint(300, 0));
        }
        PressKeys(viewer, {QStringLiteral("Print")});
        const auto [screen, changed] =
            WaitForScreen([&](const QImage& s) { return s.copy(besideViewer) != shown; }, 120000);
        ASSERT_TRUE(changed) << "capture " << i << " did not reach the map";
        shown = screen.copy(besideViewer);
    }
    const QString summary =
        ExpectSavedMapIsSourceRegion(main, QSize(kAreaWidth + 2 * 300, kAreaHeight));
    std::printf("%s\n", qPrintable(summary));
}

TEST_F(CaptureE2E, EscapeInTheViewerStopsTheRun)
{
    const QString viewer = StartViewer({m_strSource});
    ASSERT_FALSE(viewer.isEmpty());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Configure(main, false));
    ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 0, 2, 0, 0, 30));
    // The first capture made the map; during the pause before the next step,
    // Escape in feh (which still receives it) stops the run.
    ASSERT_FALSE(WaitForWindow(kMapWindow, 60000).isEmpty());
    PressKeys(viewer, {QStringLiteral("Escape")});
    // Tessaly comes back to the front without the end message, and the map
    // holds that one capture only.
    ExpectBroughtToFront(main);
    EXPECT_TRUE(FindWindows(kInformation).isEmpty());
    ExpectSavedMapIsSourceRegion(main, QSize(kAreaWidth, kAreaHeight));
}

TEST_F(CaptureE2E, ACaptureThatCannotBePlacedStopsTheRun)
{
    const QString other = MakeMap(QStringLiteral("autre.png"), 8);
    const QString viewer = StartViewer({m_strSource, other});
    ASSERT_FALSE(viewer.isEmpty());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Configure(main, false));
    ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 0, 2, 0, 0, 3));
    // After the first capture (it made the map), feh goes to its next image.
    ASSERT_FALSE(WaitForWindow(kMapWindow, 60000).isEmpty());
    PressKeys(viewer, {QStringLiteral("n")});
    ASSERT_FALSE(WaitForWindow(QStringLiteral("^feh \\[2 of 2\\]"), 30000).isEmpty());
    // Help message 102 says the capture could not be placed; the run has
    // ended without its end message.
    const QString tip = WaitForWindow(kTipDialog, 120000);
    ASSERT_FALSE(tip.isEmpty());
    EXPECT_TRUE(FindWindows(kInformation).isEmpty());
    PressKeys(tip, {QStringLiteral("Return")});
    // The run brought Tessaly back to the front.
    ExpectBroughtToFront(main);
    EXPECT_TRUE(FindWindows(kInformation).isEmpty());
}

// The scenarios on the test's headless sway desktop, Tessaly under that
// desktop's XWayland as on a user's: sway tiles the other application's window
// in the left half of its one screen (1920 x 1080), where the capture area
// lies, and Tessaly's in the right half. The test's keys go through XTEST to
// the X window sway has given the focus; its drags too, with the
// compositor's pointer first laid where they start.
class SwayCaptureE2E : public CaptureE2E
{
protected:
    explicit SwayCaptureE2E(QPoint restingPointer) : m_restingPointer(restingPointer) {}

    // sway centres a floating window on the screen, whatever place it asks
    // for: the capture dialog shows its frozen picture of the target there,
    // not over the target, which lies at the screen's top-left corner in
    // these scenarios. The mouse then leaves the area for where it rests
    // during the run.
    void DragPointer(QPoint from, QPoint to) override
    {
        const QPoint picture = WindowOrigin(WaitForWindow(kConfigDialog));
        ASSERT_TRUE(CompositorPointerTo(from + picture))
            << "no X window under the compositor's pointer";
        DragMouse(from + picture, to + picture);
        ASSERT_TRUE(CompositorPointerTo(m_restingPointer));
    }

    // The end of a run that nothing refused, then the saved map: the swept
    // region of the source, pixel for pixel.
    void ExpectSweptRegion(const QString& main)
    {
        ASSERT_NO_FATAL_FAILURE(ExpectRunEndsWell());
        const QString summary = ExpectSavedMapIsSourceRegion(
            main, QSize(kAreaWidth + 3 * kStepX, kAreaHeight + 3 * kStepY));
        std::printf("%s\n", qPrintable(summary));
    }

private:
    QPoint m_restingPointer;
};

// A native Wayland viewer: imv shows the map at 100 %; Tessaly captures the
// screen through the desktop portal's stream and drags the map through the
// compositor's virtual pointer. The mouse rests in Tessaly's window, away
// from its dialogs in the screen's middle: over the area, the compositor
// would draw it into its picture of the screen.
class WaylandCaptureE2E : public SwayCaptureE2E
{
protected:
    WaylandCaptureE2E() : SwayCaptureE2E(QPoint(1600, 900)) {}

    void SetUp() override
    {
        SwayCaptureE2E::SetUp();
        // The portal's entry comes last in the dialog's list.
        m_strTargetKey = QStringLiteral("End");
    }
};

TEST_F(WaylandCaptureE2E, AutomaticAcquisitionThroughThePortalAndTheVirtualPointer)
{
    ASSERT_NO_FATAL_FAILURE(StartWaylandViewer());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(ConfigureOnTheWaylandTarget(main));
    ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 1, 2, 1, 2, 0));
    ExpectSweptRegion(main);
}

// The desktop's keyboard shortcuts in place of the keyboard hook, which hears
// nothing of a Wayland window: sway binds Print and Escape to "tessaly
// --capture" and "tessaly --stop", the keys are typed into imv's focused
// window (wtype, through the compositor's virtual keyboard), and the commands
// reach the running Tessaly. Its first configuration on the Wayland target
// has said how to bind them.
class WaylandShortcutsE2E : public CaptureE2E
{
protected:
    void SetUp() override
    {
        CaptureE2E::SetUp();
        // The portal's entry comes last in the dialog's list.
        m_strTargetKey = QStringLiteral("End");
    }

    static void BindKeysToTessaly()
    {
        for (const auto& [key, option] :
             {std::pair{"Print", "--capture"}, std::pair{"Escape", "--stop"}}) {
            ASSERT_EQ(RunProgram(QStringLiteral("swaymsg"),
                                 {QStringLiteral("bindsym %1 exec %2 %3")
                                      .arg(QLatin1String(key), QStringLiteral(TESSALY_BINARY),
                                           QLatin1String(option))}),
                      0);
        }
    }

    // Types key into the focused Wayland window.
    static void TypeInViewer(const QString& key)
    {
        ASSERT_EQ(RunProgram(QStringLiteral("wtype"), {QStringLiteral("-k"), key}), 0);
    }

    // The desktop as grim reads it.
    static QImage Desktop()
    {
        const QString path = TempPath(QStringLiteral("bureau.png"));
        return RunProgram(QStringLiteral("grim"), {path}) == 0
                   ? QImage(path).convertToFormat(QImage::Format_RGB32)
                   : QImage();
    }

    // How far the picture has moved left from before to after: the shift of
    // a part of the desktop that imv fills, exact; 0 when none fits.
    static int ShiftLeft(const QImage& before, const QImage& after)
    {
        const QRect inside(100, 200, 500, 600);
        for (int dx = 1; inside.right() + dx < 960; ++dx) {
            if (after.copy(inside) == before.copy(inside.translated(dx, 0))) {
                return dx;
            }
        }
        return 0;
    }

    // Pans imv's picture left by pixels through its own command socket, as
    // its key "l" does by steps (typed keys can repeat or be lost on a loaded
    // machine, so the pan does not go through the keyboard), and returns by
    // how much once the desktop shows it settled there.
    int PanViewerLeft(int pixels)
    {
        const QImage before = Desktop();
        EXPECT_EQ(RunProgram(QStringLiteral("imv-msg"), {QString::number(m_viewerPid),
                                                         QStringLiteral("pan %1 0").arg(-pixels)}),
                  0);
        int shift = 0;
        int previous = -1;
        const bool settled = WaitFor(
            [&] {
                shift = ShiftLeft(before, Desktop());
                const bool same = shift > 0 && shift == previous;
                previous = shift;
                return same;
            },
            30000, kLookAgainMs);
        EXPECT_TRUE(settled) << "imv did not pan";
        return settled ? shift : 0;
    }
};

TEST_F(WaylandShortcutsE2E, EscapeInTheWaylandViewerStopsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(StartWaylandViewer());
    ASSERT_NO_FATAL_FAILURE(BindKeysToTessaly());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(ConfigureOnTheWaylandTarget(main));
    ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 0, 2, 0, 0, 30));
    // The first capture made the map; during the pause before the next step,
    // Escape in imv stops the run. Tessaly's main window is off the screen
    // during the run: its title is looked up among hidden windows too.
    ASSERT_TRUE(WaitFor(
        [] {
            return !RunTool(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--name"), kMapWindow})
                        .trimmed()
                        .isEmpty();
        },
        60000, kLookAgainMs))
        << "the first capture made no map";
    ASSERT_NO_FATAL_FAILURE(TypeInViewer(QStringLiteral("Escape")));
    ExpectBroughtToFront(main);
    EXPECT_TRUE(FindWindows(kInformation).isEmpty());
    ExpectSavedMapIsSourceRegion(main, QSize(kAreaWidth, kAreaHeight));
}

// A desktop whose portal gives stills only (the Screenshot portal, no screen
// cast): captures one by one, each from Print typed into imv, the picture
// panned by hand in between; automatic moving is refused with the reason.
class WaylandStillsE2E : public WaylandShortcutsE2E
{
};

TEST_F(WaylandStillsE2E, PrintScreenInTheWaylandViewerCapturesAStillEachTime)
{
    ASSERT_NO_FATAL_FAILURE(StartWaylandViewer());
    ASSERT_NO_FATAL_FAILURE(BindKeysToTessaly());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(ConfigureOnTheWaylandTarget(main));
    ASSERT_NO_FATAL_FAILURE(TypeInViewer(QStringLiteral("Print")));
    ASSERT_FALSE(WaitForWindow(kMapWindow, 60000).isEmpty()) << "the capture made no map";
    // The next capture overlaps the first by at least 200 pixels.
    const int pan = PanViewerLeft(150);
    ASSERT_GT(pan, 0);
    ASSERT_LE(pan, kAreaWidth - 200);
    ASSERT_NO_FATAL_FAILURE(TypeInViewer(QStringLiteral("Print")));
    const QString summary =
        ExpectSavedMapIsSourceRegion(main, QSize(kAreaWidth + pan, kAreaHeight));
    std::printf("%s\n", qPrintable(summary));

    PressKeys(main, {QStringLiteral("F10")});
    const QString refusal = WaitForWindow(kWarning);
    ASSERT_FALSE(refusal.isEmpty()) << "automatic moving was not refused";
    EXPECT_TRUE(FindWindows(kAutoMoveDialog).isEmpty());
    PressKeys(refusal, {QStringLiteral("Return")});
}

// An X viewer under the same desktop: feh under XWayland, which the loader
// gives to the X server, listed beside the portal's target. Tessaly renders
// its window through Composite and drags it through XTEST, with a window of
// another X program standing over a corner of the capture area: the portal's
// picture of the screen would show it in every capture, the window's own
// rendering does not.
class XWaylandCaptureE2E : public SwayCaptureE2E
{
protected:
    // The mouse rests over feh beside the area, where a person's hand is
    // while that window is swept: XWayland gives XTEST's drags to its
    // windows while the compositor's pointer lies on one.
    XWaylandCaptureE2E() : SwayCaptureE2E(kAreaCorner - QPoint(100, 100)) {}

    // No smaller than sway lets a floating window be (75 x 50).
    const QRect kCover{kAreaCorner + QPoint(10, 12), QSize(80, 60)};

    void StartCover()
    {
        Start(QStringLiteral(TESSALY_TESTWINDOW),
              {QStringLiteral("--overlay"), QStringLiteral("--title"), QStringLiteral("Cache"),
               QStringLiteral("--pattern"), QStringLiteral("1")});
        const QString cover = WaitForWindow(QStringLiteral("^Cache$"));
        ASSERT_FALSE(cover.isEmpty());
        ASSERT_TRUE(FloatSwayWindow(cover, kCover)) << "the cover is not over the capture area";
    }
};

TEST_F(XWaylandCaptureE2E, AutomaticAcquisitionOfAnXWindowThroughCompositeAndXTest)
{
    const QString viewer = StartViewer({m_strSource});
    ASSERT_FALSE(viewer.isEmpty());
    ASSERT_NO_FATAL_FAILURE(StartCover());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Configure(main, false));
    ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 1, 2, 1, 2, 0));
    ExpectSweptRegion(main);
}

// A crash during an automatic sweep: Tessaly is killed (SIGKILL) at a random
// moment once its first autosave exists, started again, and the recovered
// map accepted. Each time the next start offers the map (never a damaged
// file), and the map it gives back is the one the dead copy last wrote, byte
// for byte, and a prefix of the sweep: every pixel that is not white canvas
// equals the source where the map lies in it. The
// number of kills is TESSALY_KILL_REPEATS (3 by default; scripts/kill-recovery
// runs it 25 times). The interval setting is 0, so that the recovery file is
// rewritten after nearly every batch and kills often land during a write.
class RecoveryE2E : public CaptureE2E
{
protected:
    // The map raster of the recovery file (a BMP file image after the
    // header's empty line), or null when the file or its picture is missing.
    static QImage MapInRecoveryFile()
    {
        QFile file(RecoveryFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray bytes = file.readAll();
        const qsizetype body = bytes.indexOf("\n\n");
        return body < 0 ? QImage() : QImage::fromData(bytes.mid(body + 2), "BMP");
    }

    static QString RecoveryFile()
    {
        return QDir::homePath() +
               QStringLiteral("/.local/state/Tessaly/carte-non-enregistree.tessaly");
    }
};

TEST_F(RecoveryE2E, KilledDuringASweepTheNextStartGivesBackAPrefixOfIt)
{
    const int repeats = qEnvironmentVariableIsSet("TESSALY_KILL_REPEATS")
                            ? qEnvironmentVariableIntValue("TESSALY_KILL_REPEATS")
                            : 3;
    std::mt19937 random(static_cast<unsigned>(std::random_device{}()));
    for (int run = 0; run < repeats; ++run) {
        SCOPED_TRACE("kill " + std::to_string(run + 1));
        // Each run from the same settings: the previous one's restored copy
        // kept its window's place and its recent files when it quit.
        {
            QSettings settings(QStringLiteral("Quarvel Software"), QStringLiteral("Tessaly"));
            settings.clear();
            settings.setValue(QStringLiteral("Autosave/IntervalSeconds"), 0);
        }
        StartingSettings();
        const int killAfterMs = std::uniform_int_distribution<int>(0, 6000)(random);
        std::printf("kill %d: %d ms after the first autosave\n", run + 1, killAfterMs);
        QProcess& viewer = Start(QStringLiteral("feh"),
                                 {QStringLiteral("--geometry"), kViewerGeometry, m_strSource});
        ASSERT_FALSE(WaitForWindow(QStringLiteral("^feh ")).isEmpty());
        QProcess& tessaly = Start(QStringLiteral(TESSALY_BINARY), {});
        const QString main = WaitForWindow(kMainWindow);
        ASSERT_FALSE(main.isEmpty());
        ASSERT_NO_FATAL_FAILURE(Configure(main, false));
        ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 1, 2, 1, 2, 0));
        ASSERT_TRUE(
            WaitFor([] { return QFileInfo::exists(RecoveryFile()); }, 120000, kLookAgainMs));
        QDeadlineTimer pause(killAfterMs);
        WaitFor([&] { return pause.hasExpired(); }, killAfterMs + 1000, kLookAgainMs);
        tessaly.kill();
        ASSERT_TRUE(tessaly.waitForFinished(30000));
        // Killed in the middle of a drag, it leaves the button it pressed
        // held; a person's next click would let it go.
        Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        viewer.kill();
        viewer.waitForFinished();
        // What the dead copy left: the map it had at its last autosave.
        const QImage left = MapInRecoveryFile();
        ASSERT_FALSE(left.isNull()) << "the recovery file is not whole";

        // The next start asks once; Oui restores.
        QProcess& restarted = Start(QStringLiteral(TESSALY_BINARY), {});
        const QString question = WaitForWindow(QStringLiteral("^Tessaly$"), 60000);
        ASSERT_FALSE(question.isEmpty()) << "the recovered map was not offered";
        EXPECT_TRUE(FindWindows(QStringLiteral("^Attention")).isEmpty()) << "a damaged file";
        PressKeys(question, {QStringLiteral("alt+o")});
        const QString restoredMain = WaitForWindow(kMapWindow, 60000);
        ASSERT_FALSE(restoredMain.isEmpty()) << "no modified map after the restore";

        const QString path = TempPath(QStringLiteral("restauree-%1.png").arg(run));
        ASSERT_NO_FATAL_FAILURE(SavePng(restoredMain, path));
        const QSize size = QImageReader(path).size();
        EXPECT_GE(size.width(), kAreaWidth);
        EXPECT_GE(size.height(), kAreaHeight);
        EXPECT_LE(size.width(), kAreaWidth + 3 * kStepX);
        EXPECT_LE(size.height(), kAreaHeight + 3 * kStepY);
        QProcess compare;
        compare.start(QStringLiteral(TESSALY_MAPCOMPARE),
                      {QStringLiteral("--canvas-aside"), m_strSource, path});
        ASSERT_TRUE(compare.waitForFinished(120000));
        const QString summary = QString::fromLocal8Bit(compare.readAllStandardOutput()).trimmed();
        std::printf("  restored %d x %d: %s\n", size.width(), size.height(), qPrintable(summary));
        EXPECT_EQ(compare.exitCode(), 0) << summary.toStdString();
        // Byte for byte the map the dead copy had last written.
        EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB888),
                  left.convertToFormat(QImage::Format_RGB888));

        // Saved (the PNG became the map's file): the recovery file went with
        // the changes, and the program quits without a question, leaving
        // nothing in the state directory.
        EXPECT_TRUE(
            WaitFor([] { return !QFileInfo::exists(RecoveryFile()); }, 30000, kLookAgainMs));
        PressKeys(restoredMain, {QStringLiteral("ctrl+q")});
        ASSERT_TRUE(restarted.waitForFinished(60000));
        EXPECT_FALSE(QFileInfo::exists(RecoveryFile()));
        const QStringList files =
            QDir(QFileInfo(RecoveryFile()).path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(' ')).toStdString();
        if (HasFailure()) {
            break;
        }
    }
}

// Sweeps by automatic moving over a map that looks like a web map: large
// flat fills, thin lines, labels and a graticule, where a capture placed a
// pixel or two off would still match its flat overlap.
struct SweepCase
{
    const char* name;
    bool wholeScreen;
    // The drag that marks the area on the frozen image, screen coordinates;
    // the dialog makes the area's width and height even.
    QPoint corner;
    QPoint dragEnd;
    QSize area;
    int seed;
};

// GoogleTest names a sweep by its area in its messages.
void PrintTo(const SweepCase& sweep, std::ostream* out)
{
    *out << sweep.name;
}

// A sweep's scenario: its map, its area, its counts.
class WebMapSweep : public CaptureScenario
{
protected:
    // The web-like map of the sweep's seed; feh shows it, Tessaly is
    // configured on it and run with the counts up, left, right, down, with
    // no delay between the steps.
    void StartSweep(const SweepCase& sweep, int up, int left, int right, int down)
    {
        // Room for feh to scroll a unit left and up of where it starts (the
        // middle) and two units right and down, whatever the area.
        m_strSource = MakeMap(QStringLiteral("carte-reelle.png"), sweep.seed, QSize(4000, 3000),
                              QStringLiteral("real"));
        const QString viewer = StartViewer({m_strSource});
        ASSERT_FALSE(viewer.isEmpty());
        m_strMain = StartTessaly();
        ASSERT_FALSE(m_strMain.isEmpty());
        ASSERT_NO_FATAL_FAILURE(
            Configure(m_strMain, sweep.wholeScreen, sweep.corner, sweep.dragEnd));
        ASSERT_NO_FATAL_FAILURE(StartAutoMove(m_strMain, up, left, right, down, 0));
        ASSERT_TRUE(WaitForRunEnd());
    }

    QString m_strMain;
};

class CaptureSweepE2E : public WebMapSweep, public testing::WithParamInterface<SweepCase>
{
};

TEST_P(CaptureSweepE2E, FourByFourCapturesAssembleTheSweptRegion)
{
    const SweepCase& sweep = GetParam();
    // Columns from one unit left to two right of the start, rows from one
    // above to two below.
    ASSERT_NO_FATAL_FAILURE(StartSweep(sweep, 1, 1, 2, 2));
    ASSERT_TRUE(FindWindows(kTipDialog).isEmpty()) << "a capture had no common zone";
    ASSERT_TRUE(FindWindows(kWarning).isEmpty()) << "a capture was refused";
    ASSERT_NO_FATAL_FAILURE(CloseInformation());
    const QSize step = sweep.area - QSize(200, 200);
    const QString summary = ExpectSavedMapIsSourceRegion(m_strMain, sweep.area + 3 * step);
    std::printf("%s\n", qPrintable(summary));
}

// Seed 114 keeps its open sea away from the middle of the map, where these
// sweeps run: as in the region a person sweeps because it holds what they
// need, every overlap of two neighbouring captures there crosses contours,
// roads, coasts or labels, well over a thousand pixels unlike their right
// neighbour and as many unlike the pixel below, wherever within 40 pixels
// feh's window starts. Over open sea the program rightly refuses to guess
// (see CaptureSeaE2E below).
INSTANTIATE_TEST_SUITE_P(Areas, CaptureSweepE2E,
                         testing::Values(SweepCase{"Window700x500", false, QPoint(300, 250),
                                                   QPoint(1001, 751), QSize(700, 500), 114},
                                         SweepCase{"Window900x700", false, QPoint(150, 170),
                                                   QPoint(1051, 871), QSize(900, 700), 114},
                                         // Dragged 767 x 543, kept as 766 x 542.
                                         SweepCase{"Screen766x542", true, QPoint(257, 231),
                                                   QPoint(1024, 774), QSize(766, 542), 114}),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                             return std::string(info.param.name);
                         });

// The text of a message box, selected and copied as a person would: a click
// on the text (its top line runs across the box's middle), select all, copy.
QString CopiedBoxText(const QString& box)
{
    const QRect frame = WindowGeometry(box);
    Xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
             QString::number(frame.top() + 10), QStringLiteral("click"), QStringLiteral("1")});
    PressKeys(box, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    QString text;
    WaitFor(
        [&] {
            text = RunTool(QStringLiteral("xclip"),
                           {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                            QStringLiteral("-t"), QStringLiteral("UTF8_STRING"),
                            QStringLiteral("-o")});
            return !text.isEmpty();
        },
        30000, kLookAgainMs);
    return text;
}

// On seed 70's map, the strip the start capture shares with the next one to
// its left is open sea crossed only by the graticule's horizontal lines: no
// pixel there tells one horizontal position from the next. The capture is
// refused as too plain, the run stops on the box that says so, and the map
// holds the start capture alone, nothing merged at a guessed place.
using CaptureSeaE2E = WebMapSweep;

TEST_F(CaptureSeaE2E, AFlatOverlapStopsTheSweepSafely)
{
    const SweepCase sea{"OpenSea", false, QPoint(150, 170), QPoint(1051, 871), QSize(900, 700), 70};
    ASSERT_NO_FATAL_FAILURE(StartSweep(sea, 0, 1, 0, 0));
    const QStringList refusals = FindWindows(kWarning);
    ASSERT_EQ(refusals.size(), 1) << "the run did not stop on a refusal";
    EXPECT_TRUE(FindWindows(kInformation).isEmpty());
    const QString text = CopiedBoxText(refusals.first());
    EXPECT_TRUE(text.contains(QStringLiteral("trop uniforme"))) << text.toStdString();
    PressKeys(refusals.first(), {QStringLiteral("Return")});
    const QString summary = ExpectSavedMapIsSourceRegion(m_strMain, sea.area);
    std::printf("%s\n", qPrintable(summary));
}

// A web map's controls over feh's map: two frameless windows of the test
// program that stay above it, where a web map has its zoom buttons and its
// attribution. The whole screen is captured, so every capture shows them.
class MaskedSweepE2E : public CaptureE2E
{
protected:
    // The windows' places on the screen, inside the capture area.
    const QRect kButtons{kAreaCorner + QPoint(10, 12), QSize(30, 60)};
    const QRect kAttribution{kAreaCorner + QPoint(kAreaWidth - 215, kAreaHeight - 24),
                             QSize(200, 18)};

    void StartOverlays()
    {
        int pattern = 1;
        for (const auto& [title, rect] : {std::pair{QStringLiteral("Boutons"), kButtons},
                                          std::pair{QStringLiteral("Attribution"), kAttribution}}) {
            Start(QStringLiteral(TESSALY_TESTWINDOW),
                  {QStringLiteral("--overlay"), QStringLiteral("--title"), title,
                   QStringLiteral("--pattern"), QString::number(pattern++),
                   QStringLiteral("--geometry"),
                   QStringLiteral("%1x%2+%3+%4")
                       .arg(rect.width())
                       .arg(rect.height())
                       .arg(rect.x())
                       .arg(rect.y())});
            ASSERT_FALSE(WaitForWindow(QStringLiteral("^%1$").arg(title)).isEmpty());
        }
    }

    // The masks the configuration kept, in the area's pixels.
    static std::vector<QRect> KeptMasksInArea()
    {
        QSettings settings(QStringLiteral("Quarvel Software"), QStringLiteral("Tessaly"));
        const QString text =
            settings.value(QStringLiteral("Capture/Masks")).toStringList().join(QLatin1Char(','));
        std::vector<QRect> masks;
        static const QRegularExpression entry(QStringLiteral("(\\d+),(\\d+),(\\d+)x(\\d+)"));
        for (auto it = entry.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            masks.push_back(QRect(m.captured(1).toInt(), m.captured(2).toInt(),
                                  m.captured(3).toInt(), m.captured(4).toInt())
                                .translated(-kAreaCorner) &
                            QRect(0, 0, kAreaWidth, kAreaHeight));
        }
        return masks;
    }

    // Counts (1, 2, 1, 2) with the masks the configuration kept: the saved
    // map is the swept region of the source but for the white where every
    // capture that reached a pixel had it masked, and nothing else is white.
    void RunMaskedSweep(bool detect)
    {
        const QString viewer = StartViewer({m_strSource});
        ASSERT_FALSE(viewer.isEmpty());
        ASSERT_NO_FATAL_FAILURE(StartOverlays());
        const QString main = StartTessaly();
        ASSERT_FALSE(main.isEmpty());
        ASSERT_NO_FATAL_FAILURE(Configure(main, true, kAreaCorner, kAreaDragEnd, detect));
        const std::vector<QRect> masks = KeptMasksInArea();
        ASSERT_EQ(masks.size(), 2u);
        for (const QRect& overlay : {kButtons, kAttribution}) {
            const QRect inArea = overlay.translated(-kAreaCorner);
            EXPECT_TRUE(std::any_of(masks.begin(), masks.end(),
                                    [&](const QRect& m) { return m.contains(inArea); }))
                << "no mask covers the window at " << overlay.x() << "," << overlay.y();
        }
        ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 1, 2, 1, 2, 0));
        ASSERT_NO_FATAL_FAILURE(CloseInformation());
        const QSize size(kAreaWidth + 3 * kStepX, kAreaHeight + 3 * kStepY);
        const QString summary = ExpectSavedMapIsSourceRegion(main, size, true);
        std::printf("%s\n", qPrintable(summary));

        // Pixels of the map that no capture showed unmasked: the 4 x 4 grid
        // of captures, each at (column, row) times the step.
        qint64 unseen = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                bool seen = false;
                for (int row = 0; row < 4 && !seen; ++row) {
                    for (int column = 0; column < 4 && !seen; ++column) {
                        const QPoint p(x - column * kStepX, y - row * kStepY);
                        seen = QRect(0, 0, kAreaWidth, kAreaHeight).contains(p) &&
                               std::none_of(masks.begin(), masks.end(),
                                            [&](const QRect& m) { return m.contains(p); });
                    }
                }
                unseen += seen ? 0 : 1;
            }
        }
        static const QRegularExpression canvas(QStringLiteral("(\\d+) more white canvas"));
        const QRegularExpressionMatch found = canvas.match(summary);
        ASSERT_TRUE(found.hasMatch()) << summary.toStdString();
        EXPECT_GT(unseen, 0);
        EXPECT_EQ(found.captured(1).toLongLong(), unseen);
    }
};

TEST_F(MaskedSweepE2E, MasksSetByHandKeepTheControlsOutOfTheMap)
{
    // As a script sets them: the settings file, in pixels of the screen.
    QSettings settings(QStringLiteral("Quarvel Software"), QStringLiteral("Tessaly"));
    settings.setValue(QStringLiteral("Capture/Masks"), QStringLiteral("%1,%2,%3x%4 %5,%6,%7x%8")
                                                           .arg(kButtons.x() - 1)
                                                           .arg(kButtons.y() - 1)
                                                           .arg(kButtons.width() + 2)
                                                           .arg(kButtons.height() + 2)
                                                           .arg(kAttribution.x() - 1)
                                                           .arg(kAttribution.y() - 1)
                                                           .arg(kAttribution.width() + 2)
                                                           .arg(kAttribution.height() + 2));
    settings.setValue(QStringLiteral("Capture/MasksTarget"), QStringLiteral("1920x1080"));
    settings.sync();
    RunMaskedSweep(false);
}

TEST_F(MaskedSweepE2E, DetectedMasksKeepTheControlsOutOfTheMap)
{
    RunMaskedSweep(true);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
