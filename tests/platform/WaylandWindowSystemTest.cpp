// The Wayland window system on a real headless desktop (sway, PipeWire, the
// desktop portal, started by the test's sandbox): imv, a native Wayland image
// viewer, shows a picture of noise; the portal's stream must show it pixel
// for pixel, and drags through the compositor's virtual pointer must move it
// by exactly the dragged distance. Where the portal offers screenshots only,
// its stills must be grim's pixels. With the desktop's XWayland as the X
// server, the loader's choice sends X windows to the X server and the
// portal's target to the compositor. On a headless GNOME desktop (mutter),
// the same stream and drags go through the portal's remote desktop, whose
// dialog the test accepts at each start as a user would
// (tessaly-mutter-accept).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include "document/ProgramSettings.h"
#include "platform/PerTargetWindowSystem.h"
#include "platform/WaylandWindowSystem.h"
#include "platform/X11WindowSystem.h"
#include "tests/platform/XClients.h"
#include "tests/support/Wait.h"
#include "tests/support/WaylandClients.h"

namespace {

const QSize kPictureSize(640, 420);

QImage ToImage(const ScreenPixels& frame)
{
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    for (int y = 0; y < frame.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < frame.width; ++x) {
            row[x] = 0xff000000u | (frame.pixels[std::size_t(y) * frame.width + x] & 0xffffffu);
        }
    }
    return image;
}

// Whether sway's own tree has the X window with this id at rect.
bool SwayPlacesWindow(WindowHandle window, const QRect& rect)
{
    QByteArray tree;
    if (RunProgram(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")},
                   &tree) != 0) {
        return false;
    }
    std::function<bool(const QJsonObject&)> search = [&](const QJsonObject& node) {
        if (node.value(QStringLiteral("window")).toInteger() == qint64(window)) {
            const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
            return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                         r.value(QStringLiteral("width")).toInt(),
                         r.value(QStringLiteral("height")).toInt()) == rect;
        }
        for (const QString& key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
            for (const QJsonValue child : node.value(key).toArray()) {
                if (search(child.toObject())) {
                    return true;
                }
            }
        }
        return false;
    };
    return search(QJsonDocument::fromJson(tree).object());
}

// Where picture lies, whole and exact, in frame.
std::optional<QPoint> FindPicture(const QImage& frame, const QImage& picture)
{
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y + picture.height() <= frame.height(); ++y) {
        for (int x = 0; x + picture.width() <= frame.width(); ++x) {
            if (frame.pixel(x, y) == first &&
                frame.copy(x, y, picture.width(), picture.height()) == picture) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

// GNOME's portal asks in a dialog at each start of a remote desktop.
bool AsksAtEachStart()
{
    return qgetenv("XDG_CURRENT_DESKTOP") == "GNOME";
}

// Starts the cast, the dialog accepted by the accept tool (with the
// arguments of $TESSALY_ACCEPT_ARGUMENTS).
bool StartAcceptingTheDialog(WaylandWindowSystem& windows)
{
    QProcess accept;
    accept.setProcessChannelMode(QProcess::ForwardedChannels);
    accept.start(QStringLiteral(TESSALY_MUTTER_ACCEPT),
                 QString::fromLocal8Bit(qgetenv("TESSALY_ACCEPT_ARGUMENTS"))
                     .split(QLatin1Char(' '), Qt::SkipEmptyParts));
    const bool started = windows.QueryWindow(WaylandWindowSystem::kSharedTarget).has_value();
    return accept.waitForFinished(kWaitMs) && accept.exitCode() == 0 && started;
}

class WaylandWindowSystemTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Noise: no two places of it look alike.
        s_picture = new QImage(kPictureSize, QImage::Format_RGB32);
        QRandomGenerator random(20);
        for (int y = 0; y < kPictureSize.height(); ++y) {
            for (int x = 0; x < kPictureSize.width(); ++x) {
                s_picture->setPixel(x, y, 0xff000000u | (random.generate() & 0xffffffu));
            }
        }
        const QString path = QDir::temp().filePath(QStringLiteral("bruit.png"));
        ASSERT_TRUE(s_picture->save(path));
        s_viewer = new QProcess;
        const QString log = QDir::temp().filePath(QStringLiteral("imv-wayland.log"));
        LogWaylandProtocol(*s_viewer, log);
        // At 100 %, on a plain background.
        s_viewer->start(QStringLiteral("imv-wayland"),
                        {QStringLiteral("-s"), QStringLiteral("none"), QStringLiteral("-b"),
                         QStringLiteral("203040"), path});
        // Shown before a dialog of the portal, which then comes above it.
        ASSERT_TRUE(WaitUntilShown(log, kWaitMs)) << "imv showed no window";
        s_windows = WaylandWindowSystem::Open().release();
        ASSERT_NE(s_windows, nullptr) << "no Wayland display or no screen-cast portal";
        if (AsksAtEachStart()) {
            ASSERT_TRUE(StartAcceptingTheDialog(*s_windows));
        }
    }

    static void TearDownTestSuite()
    {
        delete s_windows;
        s_windows = nullptr;
        if (s_viewer) {
            s_viewer->kill();
            s_viewer->waitForFinished();
        }
        delete s_viewer;
        delete s_picture;
    }

    // The shared screen as it is now.
    static QImage SharedScreen()
    {
        const std::optional<WindowInfo> shared =
            s_windows->QueryWindow(WaylandWindowSystem::kSharedTarget);
        ScreenPixels frame;
        if (!shared ||
            !s_windows->RenderWindow(WaylandWindowSystem::kSharedTarget, shared->rect.width(),
                                     shared->rect.height(), frame)) {
            return QImage();
        }
        return ToImage(frame);
    }

    // Waits until the viewer shows the whole picture, and returns where.
    static std::optional<QPoint> WaitForPicture(std::optional<QPoint> expected = std::nullopt)
    {
        std::optional<QPoint> found;
        WaitFor(
            [&] {
                const QImage screen = SharedScreen();
                found = screen.isNull() ? std::nullopt : FindPicture(screen, *s_picture);
                return found && (!expected || *found == *expected);
            },
            kWaitMs, 50);
        return found;
    }

    static QImage* s_picture;
    static QProcess* s_viewer;
    static WaylandWindowSystem* s_windows;
};

QImage* WaylandWindowSystemTest::s_picture = nullptr;
QProcess* WaylandWindowSystemTest::s_viewer = nullptr;
WaylandWindowSystem* WaylandWindowSystemTest::s_windows = nullptr;

TEST_F(WaylandWindowSystemTest, TheSharedScreenIsTheWholeOutputAndKeepsTheGrant)
{
    ASSERT_TRUE(s_windows->CanDrive());
    EXPECT_TRUE(s_windows->Limits().isEmpty());
    // A screen cast is swept; keys pressed in Wayland windows are not heard.
    EXPECT_TRUE(s_windows->AutoMoveProblem(WaylandWindowSystem::kSharedTarget).isEmpty());
    EXPECT_FALSE(s_windows->HookHearsKeysIn(WaylandWindowSystem::kSharedTarget));
    const std::optional<WindowInfo> shared =
        s_windows->QueryWindow(WaylandWindowSystem::kSharedTarget);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->rect, s_windows->ScreenRect());
    EXPECT_EQ(shared->rect, QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(shared->own);
    EXPECT_TRUE(s_windows->SetForegroundWindow(WaylandWindowSystem::kSharedTarget));
    const std::vector<WindowInfo> listed = s_windows->ListWindows();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().title, QStringLiteral("Écran partagé par le portail du bureau"));
    EXPECT_FALSE(s_windows->QueryWindow(1234));
    // The next run restores the grant without asking.
    EXPECT_FALSE(ProgramSettings()
                     .value(QStringLiteral("Portal/ScreenCastRestoreToken"))
                     .toString()
                     .isEmpty());
}

TEST_F(WaylandWindowSystemTest, TheStreamShowsTheViewerPixelForPixel)
{
    std::optional<QPoint> at = WaitForPicture();
    ASSERT_TRUE(at) << "the picture is not on the shared screen, exactly";
    // A part of the screen read on its own is that part of the picture (the
    // viewer may still be placing its picture in its window at first: the
    // place is looked up again in the frame just before).
    ScreenPixels part;
    const auto partIsThePicture = [&] {
        at = WaitForPicture();
        const QRect area = at ? QRect(at->x() + 13, at->y() + 7, 301, 199) : QRect();
        return at && s_windows->GrabScreen(area, part) &&
               ToImage(part) == s_picture->copy(area.translated(-*at));
    };
    EXPECT_TRUE(WaitFor(partIsThePicture, kWaitMs, 50));
    EXPECT_FALSE(s_windows->GrabScreen(QRect(1900, 1000, 40, 40), part));
}

TEST_F(WaylandWindowSystemTest, DragsMoveTheViewerByExactlyTheDraggedDistance)
{
    std::optional<QPoint> at = WaitForPicture();
    ASSERT_TRUE(at);
    struct Drag
    {
        QPoint from;
        QPoint by;
    };
    for (const Drag& drag :
         {Drag{QPoint(900, 500), QPoint(150, 0)}, Drag{QPoint(1000, 600), QPoint(0, -90)},
          Drag{QPoint(800, 450), QPoint(-237, 55)}}) {
        const QPoint to = drag.from + drag.by;
        for (const MouseInput& input :
             {MouseInput{MouseAction::MoveAbsolute, drag.from.x(), drag.from.y()},
              MouseInput{MouseAction::LeftDown, 0, 0},
              MouseInput{MouseAction::MoveAbsolute, to.x(), to.y()},
              MouseInput{MouseAction::LeftUp, 0, 0}}) {
            s_windows->SendMouseInput(input);
            s_windows->WaitForInput(50);
        }
        const QPoint expected = *at + drag.by;
        at = WaitForPicture(expected);
        ASSERT_TRUE(at) << "the picture is gone after a drag by " << drag.by.x() << ", "
                        << drag.by.y();
        EXPECT_EQ(*at, expected) << "dragged by " << drag.by.x() << ", " << drag.by.y();
    }
}

// On GNOME: the portal's remote desktop drives the pointer, and the user is
// told that the desktop will ask again at the next start (its grant is not
// kept: no restore token is stored).
TEST_F(WaylandWindowSystemTest, TheRemoteDesktopDrivesThePointerAndTheUserIsToldItAsksEachTime)
{
    ASSERT_TRUE(AsksAtEachStart());
    EXPECT_TRUE(s_windows->CanDrive());
    EXPECT_TRUE(s_windows->Limits().startsWith(
        QStringLiteral("Ce bureau ne garde pas l'autorisation de commander le pointeur")))
        << s_windows->Limits().toStdString();
    const std::optional<WindowInfo> shared =
        s_windows->QueryWindow(WaylandWindowSystem::kSharedTarget);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->rect, s_windows->ScreenRect());
    EXPECT_EQ(shared->rect, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(s_windows->ListWindows().front().title,
              QStringLiteral("Écran partagé par le portail du bureau"));
    // Without an X server, the keyboard hook's refusal says it as well.
    EXPECT_TRUE(s_windows->InstallKeyboardHook(nullptr).problem.contains(s_windows->Limits()));
    EXPECT_FALSE(ProgramSettings().contains(QStringLiteral("Portal/ScreenCastRestoreToken")));
    EXPECT_FALSE(ProgramSettings().contains(QStringLiteral("Portal/RemoteDesktopRestoreToken")));
}

// On GNOME, the dialog accepted with the pointer's control left off: the
// screen is captured, the drags cannot be made, and the user is told how to
// grant them.
TEST(RemoteDesktopRefusal, ThePointerNotGrantedIsSaidAndCapturesGoOn)
{
    const std::unique_ptr<WaylandWindowSystem> windows = WaylandWindowSystem::Open();
    ASSERT_TRUE(windows);
    EXPECT_TRUE(windows->CanDrive()) << "before the session starts, the user may grant it";
    ASSERT_TRUE(StartAcceptingTheDialog(*windows));
    EXPECT_FALSE(windows->CanDrive());
    EXPECT_TRUE(windows->Limits().startsWith(
        QStringLiteral("Le bureau partage l'écran ou la fenêtre, mais n'a pas autorisé Tessaly")))
        << windows->Limits().toStdString();
    ScreenPixels screen;
    EXPECT_TRUE(windows->RenderWindow(WaylandWindowSystem::kSharedTarget, 1920, 1080, screen));
}

// Run with a portal that offers screenshots and no screen cast: the target
// is the whole desktop, read one still at a time through the Screenshot
// portal, the same pixels as grim reads; manual captures only.
class PortalStills : public WaylandWindowSystemTest
{
};

TEST_F(PortalStills, TheDesktopIsReadOneStillAtATimeAsGrimReadsIt)
{
    const std::vector<WindowInfo> listed = s_windows->ListWindows();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().title, QStringLiteral("Écran photographié par le portail du bureau"));
    const std::optional<WindowInfo> shared =
        s_windows->QueryWindow(WaylandWindowSystem::kSharedTarget);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->rect, QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(s_windows->SetForegroundWindow(WaylandWindowSystem::kSharedTarget));

    std::optional<QPoint> at = WaitForPicture();
    ASSERT_TRUE(at) << "the picture is not on the still, exactly";
    // The viewer has settled: a still and grim's picture of the same screen
    // are the same pixels (read again while a busy desktop still changes
    // between the two).
    const QString grim = QDir::temp().filePath(QStringLiteral("grim.png"));
    QImage still;
    EXPECT_TRUE(WaitFor(
        [&] {
            still = SharedScreen();
            return RunProgram(QStringLiteral("grim"), {grim}) == 0 &&
                   still == QImage(grim).convertToFormat(QImage::Format_RGB32);
        },
        kWaitMs, 200))
        << "no still was grim's picture of the screen";
    EXPECT_EQ(FindPicture(still, *s_picture), at);

    // A part of the screen, and a rendering smaller than the screen.
    ScreenPixels part;
    const QRect area(at->x() + 13, at->y() + 7, 301, 199);
    ASSERT_TRUE(s_windows->GrabScreen(area, part));
    EXPECT_EQ(ToImage(part), s_picture->copy(area.translated(-*at)));
    EXPECT_FALSE(s_windows->GrabScreen(QRect(1900, 1000, 40, 40), part));
    ScreenPixels corner;
    ASSERT_TRUE(s_windows->RenderWindow(WaylandWindowSystem::kSharedTarget, 500, 300, corner));
    EXPECT_EQ(ToImage(corner), still.copy(0, 0, 500, 300));
}

TEST_F(PortalStills, NoAutomaticMovingAndNoKeysHeardAreSaidInFrench)
{
    for (const WindowHandle target : {WindowHandle(0), WaylandWindowSystem::kSharedTarget}) {
        const QString problem = s_windows->AutoMoveProblem(target);
        EXPECT_TRUE(problem.contains(QStringLiteral("pas de déplacement automatique")))
            << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("XWayland"))) << problem.toStdString();
        EXPECT_FALSE(s_windows->HookHearsKeysIn(target));
    }
    const KeyboardHookStatus hook = s_windows->InstallKeyboardHook(nullptr);
    EXPECT_FALSE(hook.installed);
    EXPECT_FALSE(hook.printScreenTaken);
}

// Run with the portal set to share an output that does not exist: it answers
// as a cancelled chooser, the user is told so in French with what to do, and
// the target stays offered.
TEST(PortalRefusal, TheUserIsToldWhyAndMayChooseAgain)
{
    const std::unique_ptr<WaylandWindowSystem> windows = WaylandWindowSystem::Open();
    ASSERT_TRUE(windows);
    EXPECT_FALSE(windows->QueryWindow(WaylandWindowSystem::kSharedTarget));
    const QString problem = windows->WindowProblem(WaylandWindowSystem::kSharedTarget);
    EXPECT_TRUE(problem.startsWith(
        QStringLiteral("Le portail du bureau n'a partagé aucun écran ni aucune fenêtre")))
        << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("XWayland"))) << problem.toStdString();
    EXPECT_TRUE(windows->WindowProblem(1234).isEmpty());
    ScreenPixels pixels;
    EXPECT_FALSE(windows->RenderWindow(WaylandWindowSystem::kSharedTarget, 10, 10, pixels));
    EXPECT_FALSE(windows->GrabScreen(QRect(0, 0, 10, 10), pixels));
    const std::vector<WindowInfo> listed = windows->ListWindows();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().title,
              QStringLiteral("Écran ou fenêtre à partager par le portail du bureau"));
    EXPECT_FALSE(ProgramSettings().contains(QStringLiteral("Portal/ScreenCastRestoreToken")));
}

// Run with the desktop's XWayland as the X server.
TEST(PerTargetLoader, XWindowsGoToTheXServerAndThePortalTargetToTheCompositor)
{
    const std::unique_ptr<xtest::Client> xWindow =
        xtest::StartTestWindow(QStringLiteral("fenetre-x"), 1, 400, 300, 50, 60);
    ASSERT_TRUE(xWindow);
    const WindowHandle handle = xtest::AnnouncedHandle(*xWindow);
    // The X window floats where it asked to be, not tiled over the whole
    // screen: the compositor's pointer can lie beside it. Asked again until
    // it is there, as sway may not manage the window yet.
    const QString id = QString::number(handle);
    QByteArray placed;
    ASSERT_TRUE(WaitFor(
        [&] {
            RunProgram(QStringLiteral("swaymsg"),
                       {QStringLiteral("[id=%1] floating enable, border none, "
                                       "resize set 400 300, move absolute position 50 60")
                            .arg(id)});
            RunProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id},
                       &placed);
            return placed.contains("Position: 50,60") && placed.contains("Geometry: 400x300") &&
                   SwayPlacesWindow(handle, QRect(50, 60, 400, 300));
        },
        kWaitMs, 100))
        << placed.toStdString();

    WindowSystem& chosen = TheWindowSystem();
    ASSERT_NE(dynamic_cast<PerTargetWindowSystem*>(&chosen), nullptr);
    EXPECT_TRUE(WindowSystemProblem().isEmpty());
    const std::vector<WindowInfo> listed = chosen.ListWindows();
    const auto lists = [&](WindowHandle window) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const WindowInfo& info) { return info.handle == window; });
    };
    EXPECT_TRUE(lists(handle));
    EXPECT_TRUE(lists(WaylandWindowSystem::kSharedTarget));
    EXPECT_EQ(chosen.ScreenRect(), QRect(0, 0, 1920, 1080));

    // The X window as the X server renders it, the portal's target as the
    // compositor shares it.
    const std::unique_ptr<X11WindowSystem> x11 = X11WindowSystem::Open();
    ASSERT_TRUE(x11);
    ScreenPixels throughLoader;
    ScreenPixels direct;
    ASSERT_TRUE(chosen.RenderWindow(handle, 400, 300, throughLoader));
    ASSERT_TRUE(x11->RenderWindow(handle, 400, 300, direct));
    EXPECT_EQ(xtest::ToImage(throughLoader), xtest::ToImage(direct));
    const std::optional<WindowInfo> shared = chosen.QueryWindow(WaylandWindowSystem::kSharedTarget);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->rect, QRect(0, 0, 1920, 1080));
    ScreenPixels screen;
    EXPECT_TRUE(chosen.RenderWindow(WaylandWindowSystem::kSharedTarget, 1920, 1080, screen));

    // The X server's key grab hears the X window only; the whole screen, read
    // from the compositor, may have a Wayland window in front. Both are swept.
    EXPECT_TRUE(chosen.HookHearsKeysIn(handle));
    EXPECT_FALSE(chosen.HookHearsKeysIn(WaylandWindowSystem::kSharedTarget));
    EXPECT_FALSE(chosen.HookHearsKeysIn(0));
    for (const WindowHandle target :
         {handle, WaylandWindowSystem::kSharedTarget, WindowHandle(0)}) {
        EXPECT_TRUE(chosen.AutoMoveProblem(target).isEmpty());
    }

    // The mouse follows the window last brought to the front: XTEST moves
    // the X server's pointer for the X window, anywhere on the screen; for
    // the portal's target the compositor's pointer moves, which XWayland's
    // follows only over an X window.
    const auto xPointer = [] {
        QByteArray out;
        RunProgram(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}, &out);
        return QString::fromLatin1(out).section(QLatin1Char(' '), 0, 1);
    };
    ASSERT_TRUE(chosen.SetForegroundWindow(handle));
    chosen.SendMouseInput(MouseInput{MouseAction::MoveAbsolute, 1321, 800});
    chosen.WaitForInput(0);
    EXPECT_EQ(xPointer(), QStringLiteral("x:1321 y:800"));
    ASSERT_TRUE(chosen.SetForegroundWindow(WaylandWindowSystem::kSharedTarget));
    chosen.SendMouseInput(MouseInput{MouseAction::MoveAbsolute, 1500, 900});
    chosen.WaitForInput(0);
    EXPECT_EQ(xPointer(), QStringLiteral("x:1321 y:800"));
    // Moved again while waiting: a loaded compositor may hand the first
    // motion to the window before its new place is on screen.
    EXPECT_TRUE(WaitFor(
        [&] {
            chosen.SendMouseInput(MouseInput{MouseAction::MoveAbsolute, 322, 200});
            chosen.SendMouseInput(MouseInput{MouseAction::MoveAbsolute, 321, 200});
            chosen.WaitForInput(50);
            return xPointer() == QStringLiteral("x:321 y:200");
        },
        kWaitMs, 200))
        << xPointer().toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
