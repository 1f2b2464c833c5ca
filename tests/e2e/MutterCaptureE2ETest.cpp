// A native Wayland viewer on a headless GNOME desktop: imv, full screen on
// mutter's one virtual monitor (1920 x 1080, as the X server's), shows the
// map at 100 %; Tessaly, an X program beside it, captures that screen through
// the desktop portal's GNOME back-end and drags the map through the same
// portal's remote desktop. The portal asks in its own dialog at each start
// (its remote desktop keeps no grant); the test accepts it as a user would,
// the pointer's control included, through mutter's own D-Bus interfaces.
// The saved map is the swept region of the source, pixel for pixel.

#include <cstdio>

#include <QImage>
#include <QRect>

#include "CaptureScenario.h"
#include "tests/support/WaylandClients.h"

namespace {

class MutterCaptureE2E : public CaptureScenario
{
protected:
    void SetUp() override
    {
        CaptureScenario::SetUp();
        m_strSource = MakeMap(QStringLiteral("carte.png"), 7);
        // The portal's entry comes last in the dialog's list.
        m_strTargetKey = QStringLiteral("End");
    }

    void StartWaylandViewer()
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess& viewer = *m_processes.back();
        const QString log = TempPath(QStringLiteral("imv-wayland.log"));
        LogWaylandProtocol(viewer, log);
        viewer.start(QStringLiteral("imv-wayland"),
                     {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("none"),
                      QStringLiteral("-b"), QStringLiteral("000000"), m_strSource});
        // Shown before the portal's dialog, which then comes above it.
        ASSERT_TRUE(WaitUntilShown(log, 30000)) << "imv showed no window";
    }

    // Choosing the portal's target starts the cast: the portal's dialog
    // comes, the user accepts it, and goes on once Tessaly's dialog shows the
    // shared screen in its preview (keys pressed while Tessaly waits for the
    // portal would come to it late). The list kept the keyboard focus, where
    // Return would open it: Tab moves on to "Ok".
    void TargetChosen() override
    {
        const QString dialog = FindWindows(kConfigDialog).value(0);
        ASSERT_FALSE(dialog.isEmpty());
        const QRect area = WindowGeometry(dialog);
        const QImage before = Screenshot().copy(area);
        QProcess accept;
        accept.setProcessChannelMode(QProcess::ForwardedChannels);
        accept.start(QStringLiteral(TESSALY_MUTTER_ACCEPT), {});
        ASSERT_TRUE(accept.waitForFinished(90000));
        ASSERT_EQ(accept.exitCode(), 0) << "the portal's dialog was not accepted";
        ASSERT_TRUE(
            WaitForScreen([&](const QImage& screen) { return screen.copy(area) != before; }).second)
            << "the capture dialog showed no preview of the shared screen";
        PressKeys(dialog, {QStringLiteral("Tab")});
    }
};

TEST_F(MutterCaptureE2E, AutomaticAcquisitionThroughThePortalsRemoteDesktop)
{
    ASSERT_NO_FATAL_FAILURE(StartWaylandViewer());
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Configure(main, false));
    // What the desktop will ask again at the next start is said once the
    // target is set.
    const QString warning = WaitForWindow(kWarning);
    ASSERT_FALSE(warning.isEmpty()) << "the user was not told that the desktop asks each time";
    PressKeys(warning, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([] { return FindWindows(kWarning).isEmpty(); }, 30000, kLookAgainMs));
    // Then how to bind Print Screen and Escape, which the key grab does not
    // hear in Wayland windows.
    const QString advice = WaitForWindow(kInformation);
    ASSERT_FALSE(advice.isEmpty()) << "the keyboard shortcuts were not explained";
    PressKeys(advice, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([] { return FindWindows(kInformation).isEmpty(); }, 30000, kLookAgainMs));

    ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 1, 2, 1, 2, 0));
    ASSERT_NO_FATAL_FAILURE(ExpectRunEndsWell());
    const QString summary = ExpectSavedMapIsSourceRegion(
        main, QSize(kAreaWidth + 3 * kStepX, kAreaHeight + 3 * kStepY));
    std::printf("%s\n", qPrintable(summary));
}

} // namespace
