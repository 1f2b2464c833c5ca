// The capture commands on the in-memory window system, with the real
// document and its worker: the configuration through the real dialog, the
// capture that becomes the map, the grab failures, and automatic moving paced
// by a timer the test fires itself.

#include <limits>
#include <memory>
#include <set>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "capture/AutoMoveConfigDlg.h"
#include "capture/CaptureCommands.h"
#include "capture/CaptureConfigDlg.h"
#include "document/DocMessages.h"
#include "document/ProgramSettings.h"
#include "document/TessalyDoc.h"
#include "platform/FakeWindowSystem.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Wait.h"
#include "tests/support/WhenModal.h"

namespace {

const QRect kViewerRect(200, 100, 1000, 800);
// The viewer shows this much larger map, at first from (800, 600).
const QSize kSourceSize(2600, 2200);
const QPoint kStartView(800, 600);

// The in-memory window system with a viewer that pans its map under the
// mouse like a real one: while the left button is down the map follows the
// pointer.
class PanningWindowSystem final : public WindowSystem
{
public:
    PanningWindowSystem(FakeWindowSystem& fake) : m_fake(fake) {}

    void SetViewer(WindowHandle viewer, const QImage& source, QPoint view)
    {
        m_viewer = viewer;
        m_source = source;
        m_view = view;
        Show();
    }
    // Another map in the same place (a viewer that went to its next image).
    void ReplaceSource(const QImage& source)
    {
        m_source = source;
        Show();
    }
    QPoint View() const { return m_view; }

    std::set<WindowHandle> deafTargets;
    QString autoMoveProblem;

    std::vector<WindowInfo> ListWindows() override { return m_fake.ListWindows(); }
    std::optional<WindowInfo> QueryWindow(WindowHandle w) override { return m_fake.QueryWindow(w); }
    QRect ScreenRect() override { return m_fake.ScreenRect(); }
    bool RenderWindow(WindowHandle w, int width, int height, ScreenPixels& out) override
    {
        return m_fake.RenderWindow(w, width, height, out);
    }
    bool GrabScreen(const QRect& area, ScreenPixels& out) override
    {
        return m_fake.GrabScreen(area, out);
    }
    void SendMouseInput(const MouseInput& input) override
    {
        m_fake.SendMouseInput(input);
        switch (input.action) {
        case MouseAction::MoveAbsolute: {
            const QPoint to(input.x, input.y);
            if (m_bPressed) {
                m_view -= to - m_pointer;
                Show();
            }
            m_pointer = to;
            break;
        }
        case MouseAction::LeftDown:
            m_bPressed = true;
            break;
        case MouseAction::LeftUp:
            m_bPressed = false;
            break;
        }
    }
    void WaitForInput(int ms) override { m_fake.WaitForInput(ms); }
    KeyboardHookStatus InstallKeyboardHook(QObject* w) override
    {
        return m_fake.InstallKeyboardHook(w);
    }
    void RemoveKeyboardHook() override { m_fake.RemoveKeyboardHook(); }
    bool KeyboardHookInstalled() const override { return m_fake.KeyboardHookInstalled(); }
    // Targets whose keys the hook does not hear (Wayland windows), and why
    // automatic moving is refused (a desktop that gives stills only).
    bool HookHearsKeysIn(WindowHandle w) override { return deafTargets.count(w) == 0; }
    QString AutoMoveProblem(WindowHandle) override { return autoMoveProblem; }
    bool SetForegroundWindow(WindowHandle w) override { return m_fake.SetForegroundWindow(w); }
    void MinimizeWindow(WindowHandle w) override { m_fake.MinimizeWindow(w); }
    void RestoreWindow(WindowHandle w) override { m_fake.RestoreWindow(w); }

private:
    void Show()
    {
        if (FakeWindow* window = m_fake.Window(m_viewer)) {
            window->image = m_source.copy(QRect(m_view, window->rect.size()));
        }
    }

    FakeWindowSystem& m_fake;
    WindowHandle m_viewer = 0;
    QImage m_source;
    QPoint m_view;
    QPoint m_pointer;
    bool m_bPressed = false;
};

// The timer of automatic moving, fired by the test.
class ManualTimer : public AutoMoveTimer
{
public:
    void Start(int ms) override
    {
        starts.push_back(ms);
        m_bActive = true;
    }
    void Stop() override { m_bActive = false; }
    bool IsActive() const override { return m_bActive; }
    void Fire()
    {
        ASSERT_TRUE(m_bActive);
        m_bActive = false;
        Timeout();
    }

    std::vector<int> starts;

private:
    bool m_bActive = false;
};

// Receives the document's messages in place of the view.
class MessageSink : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == DocMessageEvent::eventType()) {
            messages.push_back(static_cast<DocMessageEvent*>(e)->message());
            if (onMessage) {
                onMessage(messages.back());
            }
            return true;
        }
        return QObject::event(e);
    }
    bool Received(int message) const
    {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    std::vector<int> messages;
    std::function<void(int)> onMessage;
};

class CaptureCommandsTest : public ::testing::Test
{
protected:
    CaptureCommandsTest()
    {
        mainWindow.setWindowTitle(QStringLiteral("Carte non enregistrée - Tessaly"));
        mainWindow.resize(400, 300);
        mainWindow.show();
        FakeWindow window;
        window.title = QStringLiteral("feh [1 of 1] - map.png");
        window.rect = kViewerRect;
        viewer = windows.AddWindow(window);
        panning.SetViewer(viewer, source, kStartView);
        viewerImage = windows.Window(viewer)->image;

        doc.SetView(&sink);
        doc.ReplaceDisplayFormat(CreateScreenFormatBitmap());
        // What the view does with the worker's end of a run.
        sink.onMessage = [this](int message) {
            if (message == WM_AUTOMOVE_STOPPED) {
                commands->OnAutoMoveStopped();
            }
        };
        auto owned = std::make_unique<ManualTimer>();
        timer = owned.get();
        commands = std::make_unique<CCaptureCommands>(doc, panning, &mainWindow, std::move(owned));
    }

    ~CaptureCommandsTest() override { doc.OnCloseDocument(); }

    // Fills the automatic-moving dialog and presses Ok.
    static void FillAutoMove(CAutoMoveConfigDlg* dlg, int up, int left, int right, int down,
                             int delay)
    {
        const std::pair<const char*, int> fields[] = {{"edit1024", up},
                                                      {"edit1025", left},
                                                      {"edit1026", right},
                                                      {"edit1027", down},
                                                      {"edit1023", delay}};
        for (const auto& [name, value] : fields) {
            dlg->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::number(value));
        }
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
    }

    void StartRun(int up, int left, int right, int down, int delay)
    {
        WhenModal<CAutoMoveConfigDlg>(
            [=](CAutoMoveConfigDlg* dlg) { FillAutoMove(dlg, up, left, right, down, delay); });
        commands->OnAutoMove();
    }

    // Waits until the document has made the first capture its map.
    const unsigned char* WaitForMap()
    {
        EXPECT_TRUE(WaitFor([&] { return sink.Received(WM_MAP_SHOWN); }, 10000));
        return doc.LockRaster();
    }

    int MouseInputs() const
    {
        int n = 0;
        for (const RecordedInput& input : windows.RecordedInputs()) {
            n += input.isPause ? 0 : 1;
        }
        return n;
    }

    const QImage source = PatternImage(kSourceSize, 11);
    QImage viewerImage; // what the viewer shows at first
    RecordingPrompts prompts;
    FakeWindowSystem windows;
    PanningWindowSystem panning{windows};
    QWidget mainWindow;
    MessageSink sink;
    CTessalyDoc doc;
    ManualTimer* timer = nullptr;
    std::unique_ptr<CCaptureCommands> commands;
    WindowHandle viewer = 0;
};

TEST_F(CaptureCommandsTest, ConfigurationStoresTheAreaAndInstallsTheHook)
{
    EXPECT_FALSE(commands->CanAutoMove());
    WhenModal<CCaptureConfigDlg>([&](CCaptureConfigDlg* dlg) {
        // Like a person: wait for the thumbnail and its help, pick, confirm,
        // drag, confirm.
        ASSERT_TRUE(WaitFor([&] { return !prompts.HelpMessages().empty(); }, 5000));
        auto* list = dlg->findChild<QComboBox*>(QStringLiteral("combo1000"));
        list->setCurrentIndex(ComboIndexOf(list, viewer));
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1002")),
                          Qt::LeftButton);
        QTest::mousePress(dlg, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(dlg, QPoint(621, 471));
        QTest::mouseRelease(dlg, Qt::LeftButton, {}, QPoint(621, 471));
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    commands->OnCaptureConfig();
    EXPECT_EQ(doc.GetTargetWindow(), viewer);
    EXPECT_EQ(doc.GetCaptureRect(), (DocRect{20, 20, 620, 470}));
    EXPECT_TRUE(windows.KeyboardHookInstalled());
    EXPECT_TRUE(commands->CanAutoMove());
    EXPECT_EQ(prompts.HelpMessages(), (std::vector<int>{2, 3, 4}));

    // Print Screen in the viewer now reaches the main window as the Capture
    // command, and the viewer never sees it.
    EXPECT_TRUE(windows.PressKey(HookKey::PrintScreen, true));
}

TEST_F(CaptureCommandsTest, CancelledConfigurationKeepsThePreviousTarget)
{
    doc.SetCaptureTarget(viewer, DocRect{1, 2, 3, 4});
    WhenModal<CCaptureConfigDlg>([](CCaptureConfigDlg* dlg) { dlg->reject(); });
    commands->OnCaptureConfig();
    EXPECT_EQ(doc.GetCaptureRect(), (DocRect{1, 2, 3, 4}));
    EXPECT_FALSE(windows.KeyboardHookInstalled());
}

TEST_F(CaptureCommandsTest, UnderWaylandWithoutXWindowsTheUserIsTold)
{
    // Only an empty X window list under Wayland is worth a word; the viewer,
    // once closed, stays closed for the later cases.
    const struct
    {
        bool wayland;
        bool viewerOpen;
        bool told;
    } cases[] = {{true, true, false}, {false, false, false}, {true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "wayland " << c.wayland << ", viewer " << c.viewerOpen);
        if (c.wayland) {
            qputenv("WAYLAND_DISPLAY", "wayland-0");
        } else {
            qunsetenv("WAYLAND_DISPLAY");
        }
        if (!c.viewerOpen && windows.Window(viewer) != nullptr) {
            windows.RemoveWindow(viewer);
        }
        const std::size_t before = prompts.Texts(RecordingPrompts::Entry::Information).size();
        WhenModal<CCaptureConfigDlg>([](CCaptureConfigDlg* dlg) { dlg->reject(); });
        commands->OnCaptureConfig();
        const auto told = prompts.Texts(RecordingPrompts::Entry::Information);
        ASSERT_EQ(told.size() - before, c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_TRUE(told.back().contains(QStringLiteral("XWayland")));
        }
    }
    qunsetenv("WAYLAND_DISPLAY");
}

TEST_F(CaptureCommandsTest, KeysTheHookCannotHearGetTheDesktopShortcutsOnceARun)
{
    const QString capture = QCoreApplication::applicationFilePath() + QStringLiteral(" --capture");
    const QString stop = QCoreApplication::applicationFilePath() + QStringLiteral(" --stop");
    const auto configureWholeScreen = [&] {
        WhenModal<CCaptureConfigDlg>([](CCaptureConfigDlg* dlg) {
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1002")),
                              Qt::LeftButton);
            QTest::keyClick(dlg, Qt::Key_Return);
        });
        commands->OnCaptureConfig();
        return prompts.Texts(RecordingPrompts::Entry::Information);
    };
    // Heard: nothing to say.
    EXPECT_TRUE(configureWholeScreen().isEmpty());
    // Not heard: said once, with the commands to bind and where.
    panning.deafTargets = {0};
    QStringList told = configureWholeScreen();
    ASSERT_EQ(told.size(), 1);
    for (const QString& part : {capture, stop, QStringLiteral("bindsym Print exec ") + capture,
                                QStringLiteral("Impr. écran"), QStringLiteral("Échap"),
                                QStringLiteral("GNOME"), QStringLiteral("KDE")}) {
        EXPECT_TRUE(told.front().contains(part)) << part.toStdString();
    }
    told = configureWholeScreen();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(doc.GetTargetWindow(), TargetWindow(0));
    EXPECT_TRUE(commands->CanAutoMove());
}

TEST_F(CaptureCommandsTest, AutomaticMovingIsRefusedWhereTheTargetCannotBeSwept)
{
    panning.autoMoveProblem = QStringLiteral("Pas de déplacement automatique ici.");
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 600, 450});
    commands->OnAutoMove();
    EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Warning),
              QStringList{panning.autoMoveProblem});
    EXPECT_TRUE(prompts.HelpMessages().empty());
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_FALSE(timer->IsActive());
    EXPECT_EQ(MouseInputs(), 0);
}

TEST_F(CaptureCommandsTest, TheDialogSurvivesLeavingTheScreenForAWholeScreenGrab)
{
    WhenModal<CCaptureConfigDlg>([](CCaptureConfigDlg* dlg) {
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1002")),
                          Qt::LeftButton);
        ASSERT_TRUE(dlg->IsSelecting());
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    commands->OnCaptureConfig();
    EXPECT_EQ(doc.GetTargetWindow(), TargetWindow(0));
    EXPECT_EQ(doc.GetCaptureRect(), (DocRect{0, 0, 1920, 1080}));
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(CaptureCommandsTest, TheFirstCaptureBecomesTheMapAsItIs)
{
    doc.SetCaptureTarget(viewer, DocRect{10, 20, 410, 320});
    commands->OnCapture();
    const unsigned char* map = WaitForMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(RasterWidth(map), 400);
    EXPECT_EQ(RasterRows(map), 300);
    EXPECT_TRUE(RasterEqualsImage(map, viewerImage, 10, 20));
    doc.UnlockRaster();
    EXPECT_TRUE(prompts.entries.empty());
}

TEST_F(CaptureCommandsTest, AWholeScreenCaptureTakesTheProgramOffTheScreen)
{
    doc.SetCaptureTarget(0, DocRect{200, 100, 600, 400});
    commands->OnCapture();
    EXPECT_EQ(windows.RecordedInputs(), std::vector<RecordedInput>{RecordedInput::Pause(300)});
    EXPECT_TRUE(mainWindow.isVisible());
    const unsigned char* map = WaitForMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(RasterWidth(map), 400);
    // The viewer lies at (200, 100) on the screen.
    EXPECT_TRUE(RasterEqualsImage(map, viewerImage, 0, 0));
    doc.UnlockRaster();
}

TEST_F(CaptureCommandsTest, ACaptureOfAClosedWindowSaysSoAndQueuesNothing)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 400, 400});
    windows.RemoveWindow(viewer);
    commands->OnCapture();
    EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Error),
              QStringList{QStringLiteral("Une erreur est survenue lors de la capture "
                                         "écran... La fenêtre a t elle été fermée ???")});
    EXPECT_FALSE(doc.IsMapStarted());
}

TEST_F(CaptureCommandsTest, AutomaticMovingNeedsAnAreaAbove350Pixels)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 351, 350});
    commands->OnAutoMove();
    EXPECT_EQ(prompts.HelpMessages(), std::vector<int>{51});
    EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Error),
              QStringList{QStringLiteral("Votre fenêtre de capture est trop petite pour "
                                         "pouvoir envisager un déplacement / assemblage "
                                         "automatique")});
    EXPECT_FALSE(doc.IsAutoMove());
}

TEST_F(CaptureCommandsTest, ARunStepsOnTheTimerAndCaptureBringsTheNextStepForward)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 600, 500});
    StartRun(0, 1, 0, 0, 4);
    ASSERT_TRUE(doc.IsAutoMove());
    EXPECT_EQ(timer->starts, std::vector<int>{4000});
    EXPECT_EQ(windows.RenderCount(viewer) > 0, true);

    // Capture pressed by the user during the run: no capture, the next step
    // comes at once.
    const int renders = windows.RenderCount(viewer);
    commands->OnCapture();
    EXPECT_EQ(windows.RenderCount(viewer), renders);
    EXPECT_EQ(timer->starts.back(), CCaptureCommands::kCaptureShortcutMs);
    EXPECT_TRUE(commands->CanCaptureStop());

    timer->Fire(); // second position, then back
    ASSERT_TRUE(timer->IsActive());
    EXPECT_EQ(timer->starts.back(), 4000);
    EXPECT_TRUE(prompts.Texts(RecordingPrompts::Entry::Information).empty());
    mainWindow.hide();
    timer->Fire(); // the last capture ends the run
    EXPECT_FALSE(timer->IsActive());
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Information),
              QStringList{QStringLiteral("Fin du déplacement automatique !\n"
                                         "Merci de patienter pendant l'assemblage de la "
                                         "carte")});
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_EQ(ProgramSettings().value(QStringLiteral("Settings/AutomoveTempo")).toInt(), 4);
}

TEST_F(CaptureCommandsTest, ALongDelayIsKeptWithinTheTimersRange)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 600, 500});
    StartRun(0, 1, 0, 0, 3000000);
    EXPECT_EQ(timer->starts, std::vector<int>{std::numeric_limits<int>::max()});
}

TEST_F(CaptureCommandsTest, ARunWithNothingToMoveEndsAtOnce)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 600, 500});
    StartRun(0, 0, 0, 0, 0);
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_FALSE(timer->IsActive());
    EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Information),
              QStringList{QStringLiteral("Fin du déplacement automatique !")});
}

TEST_F(CaptureCommandsTest, AZeroDelayStillRunsEveryStep)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 600, 500});
    StartRun(0, 2, 0, 0, 0);
    int steps = 1;
    while (timer->IsActive() && steps < 20) {
        EXPECT_EQ(timer->starts.back(), 0);
        timer->Fire();
        ++steps;
    }
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Information).size(), 1);
}

TEST_F(CaptureCommandsTest, StopEndsTheRunWithoutTheEndMessage)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 600, 500});
    QSignalSpy ended(commands.get(), &CCaptureCommands::sweepEnded);
    StartRun(1, 1, 1, 1, 5);
    ASSERT_TRUE(timer->IsActive());
    timer->Fire();
    commands->OnCaptureStop();
    // Said once, in the status bar.
    commands->OnAutoMoveStopped();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toString(),
              QStringLiteral("Déplacement automatique arrêté à la capture 2 sur 11"));
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_FALSE(timer->IsActive());
    EXPECT_TRUE(prompts.Texts(RecordingPrompts::Entry::Information).empty());
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(CaptureCommandsTest, TheWorkerEndingTheRunStopsTheTimer)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 600, 500});
    StartRun(0, 2, 0, 0, 5);
    ASSERT_TRUE(timer->IsActive());
    mainWindow.showMinimized();
    commands->OnAutoMoveStopped();
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_FALSE(timer->IsActive());
    EXPECT_FALSE(mainWindow.isMinimized());
}

TEST_F(CaptureCommandsTest, AWindowClosedDuringARunEndsItBeforeAnyBlindDrag)
{
    doc.SetCaptureTarget(viewer, DocRect{0, 0, 600, 500});
    StartRun(0, 3, 0, 0, 5);
    ASSERT_TRUE(timer->IsActive());
    const int inputs = MouseInputs();
    windows.RemoveWindow(viewer);
    timer->Fire();
    EXPECT_EQ(MouseInputs(), inputs);
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_FALSE(timer->IsActive());
    EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Error).size(), 1);
    EXPECT_TRUE(prompts.Texts(RecordingPrompts::Entry::Information).empty());
}

TEST_F(CaptureCommandsTest, ARunAssemblesExactlyTheSweptRegion)
{
    // 600 x 500 at (300, 200) on the screen: the drags move the map by 400 and
    // 300 pixels exactly.
    const DocRect area{100, 100, 700, 600};
    doc.SetCaptureTarget(viewer, area);
    QSignalSpy stepsShown(commands.get(), &CCaptureCommands::sweepStep);
    QSignalSpy ended(commands.get(), &CCaptureCommands::sweepEnded);
    StartRun(1, 1, 1, 1, 0);
    int steps = 1;
    while (timer->IsActive() && steps < 20) {
        timer->Fire();
        ++steps;
    }
    EXPECT_EQ(steps, 11);
    // Each capture is announced with the run's count, and the end once.
    ASSERT_EQ(stepsShown.count(), 11);
    for (int i = 0; i < stepsShown.count(); ++i) {
        EXPECT_EQ(stepsShown.at(i), (QVariantList{i + 1, 11}));
    }
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toString(),
              QStringLiteral("Déplacement automatique terminé : 11 captures"));
    EXPECT_EQ(panning.View(), kStartView + QPoint(400, 300));
    const QSize expected(600 + 2 * 400, 500 + 2 * 300);
    // The map reaches its full size with the ninth capture; the last one, at
    // the bottom right, is the only one placed there.
    const QPoint lastPlace(2 * 400, 2 * 300);
    ASSERT_TRUE(WaitFor(
        [&] {
            return !doc.IsWorkerBusy() && doc.GetLastPos() == lastPlace &&
                   doc.GetMapWidth() == expected.width() && doc.GetMapHeight() == expected.height();
        },
        120000));
    const unsigned char* map = doc.LockRaster();
    ASSERT_NE(map, nullptr);
    const QPoint origin = kStartView + QPoint(area.left, area.top) - QPoint(400, 300);
    EXPECT_TRUE(RasterEqualsImage(map, source, origin.x(), origin.y()));
    doc.UnlockRaster();
    EXPECT_FALSE(sink.Received(WM_CAPTURE_NOT_PLACED));
}

TEST_F(CaptureCommandsTest, ACaptureThatCannotBePlacedStopsTheRun)
{
    doc.SetCaptureTarget(viewer, DocRect{100, 100, 700, 600});
    StartRun(0, 3, 0, 0, 2);
    ASSERT_TRUE(timer->IsActive());
    // The viewer goes to another map between two captures.
    panning.ReplaceSource(PatternImage(kSourceSize, 99));
    timer->Fire();
    // The worker posts the end of the run, then the capture it could not place.
    ASSERT_TRUE(WaitFor([&] { return sink.Received(WM_CAPTURE_NOT_PLACED); }, 60000));
    EXPECT_TRUE(sink.Received(WM_AUTOMOVE_STOPPED));
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_FALSE(timer->IsActive());
    EXPECT_TRUE(prompts.Texts(RecordingPrompts::Entry::Information).empty());
}

TEST_F(CaptureCommandsTest, TheAutoMoveDialogRefusesWhatIsNotAWholeNumber)
{
    ProgramSettings().setValue(QStringLiteral("Settings/AutomoveTempo"), 7);
    CAutoMoveConfigDlg dlg(&mainWindow);
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("edit1023"))->text(), QStringLiteral("7"));
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("edit1025"))->text(), QStringLiteral("0"));
    dlg.show();
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    QLineEdit* left = dlg.findChild<QLineEdit*>(QStringLiteral("edit1025"));
    for (const char* text : {"1.5", "", "2x"}) {
        SCOPED_TRACE(text);
        left->setText(QString::fromLatin1(text));
        dlg.accept();
        EXPECT_TRUE(accepted.isEmpty());
        EXPECT_EQ(prompts.Texts(RecordingPrompts::Entry::Warning).back(),
                  QStringLiteral("Tapez un nombre entier."));
    }
    left->setText(QStringLiteral(" -2 "));
    dlg.accept();
    EXPECT_EQ(accepted.size(), 1);
    EXPECT_EQ(dlg.LeftCount(), -2);
    EXPECT_EQ(dlg.Delay(), 7);
}

} // namespace
