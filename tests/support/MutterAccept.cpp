// Accepts the desktop portal's remote-desktop dialog on a headless mutter, as
// a user would, interaction with the pointer included: it watches the screen
// and clicks through mutter's own D-Bus interfaces (org.gnome.Mutter.
// ScreenCast and org.gnome.Mutter.RemoteDesktop, which need no grant), so
// that the portal's own dialog is what the program under test meets.
//
// The dialog is GNOME's (xdg-desktop-portal-gnome 43): the one monitor is
// already chosen, "Allow remote interaction" is a switch that starts off, in
// a white row under the header bar's blue Share button. The tool waits for
// the button, turns the switch on (a click on it turns it the button's blue),
// clicks Share and waits for the dialog to go.
//
// Usage: tessaly-mutter-accept [--timeout SECONDS] [--screen-only]
//   --timeout: how long to wait for the dialog and each of its steps (60 s);
//   --screen-only: Share with the switch left off (the screen, not the pointer).
// Exit status 0 once the dialog was accepted, 1 otherwise (with the reason).

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QRect>
#include <QTimer>

#include "platform/PipeWireStream.h"

namespace {

const QString kScreenCastService = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString kRemoteDesktopService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
// Adwaita's suggested-action blue, also the colour of a switch that is on.
constexpr std::uint32_t kAccentBlue = 0x3584e4;
constexpr std::uint32_t kWhite = 0xffffff;
// The Share button is wider than this; the switch's blue is narrower.
constexpr int kButtonMinWidth = 40;
constexpr int kButtonLeft = 0x110;
// How long a click may take to show before it is made again.
constexpr int kClickPatienceMs = 5000;

class StreamAnnounce final : public QObject
{
    Q_OBJECT
public:
    std::optional<uint> node;
    QEventLoop loop;

public slots:
    void Added(uint id)
    {
        node = id;
        loop.quit();
    }
};

std::uint32_t At(const ScreenPixels& frame, int x, int y)
{
    return frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] & 0xffffffu;
}

// The first run of colour at least minWidth long in row y, whole.
std::optional<QRect> RunInRow(const ScreenPixels& frame, std::uint32_t colour, int minWidth, int y)
{
    for (int x = 0; x < frame.width; ++x) {
        int end = x;
        while (end < frame.width && At(frame, end, y) == colour) {
            ++end;
        }
        if (end - x >= minWidth) {
            return QRect(x, y, end - x, 1);
        }
        x = end;
    }
    return std::nullopt;
}

// The rectangle of the first rows, from fromY down, that have such a run.
std::optional<QRect> FirstBlock(const ScreenPixels& frame, std::uint32_t colour, int minWidth,
                                int fromY = 0)
{
    std::optional<QRect> block;
    for (int y = fromY; y < frame.height; ++y) {
        const std::optional<QRect> run = RunInRow(frame, colour, minWidth, y);
        if (run) {
            block = block ? block->united(*run) : *run;
        } else if (block) {
            break;
        }
    }
    return block;
}

class Desk
{
public:
    bool Open()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusInterface remoteDesktop(kRemoteDesktopService,
                                     QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                     QStringLiteral("org.gnome.Mutter.RemoteDesktop"), bus);
        const QDBusReply<QDBusObjectPath> session =
            remoteDesktop.call(QStringLiteral("CreateSession"));
        if (!session.isValid()) {
            return Fail("no remote desktop session: " + session.error().message());
        }
        m_input = std::make_unique<QDBusInterface>(
            kRemoteDesktopService, session.value().path(),
            QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), bus);
        // A screen cast tied to that session: the pointer then moves in its
        // coordinates.
        QDBusInterface screenCast(kScreenCastService,
                                  QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                                  QStringLiteral("org.gnome.Mutter.ScreenCast"), bus);
        const QDBusReply<QDBusObjectPath> cast =
            screenCast.call(QStringLiteral("CreateSession"),
                            QVariantMap{{QStringLiteral("remote-desktop-session-id"),
                                         m_input->property("SessionId").toString()}});
        if (!cast.isValid()) {
            return Fail("no screen cast session: " + cast.error().message());
        }
        QDBusInterface castSession(kScreenCastService, cast.value().path(),
                                   QStringLiteral("org.gnome.Mutter.ScreenCast.Session"), bus);
        // The primary monitor, without the pointer.
        const QDBusReply<QDBusObjectPath> stream =
            castSession.call(QStringLiteral("RecordMonitor"), QString(),
                             QVariantMap{{QStringLiteral("cursor-mode"), uint(0)}});
        if (!stream.isValid()) {
            return Fail("no monitor stream: " + stream.error().message());
        }
        m_stream = stream.value().path();
        StreamAnnounce announce;
        bus.connect(kScreenCastService, m_stream,
                    QStringLiteral("org.gnome.Mutter.ScreenCast.Stream"),
                    QStringLiteral("PipeWireStreamAdded"), &announce, SLOT(Added(uint)));
        const QDBusMessage started = m_input->call(QStringLiteral("Start"));
        if (started.type() != QDBusMessage::ReplyMessage) {
            return Fail("the session did not start: " + started.errorMessage());
        }
        if (!announce.node) {
            QTimer::singleShot(10000, &announce.loop, &QEventLoop::quit);
            announce.loop.exec();
        }
        bus.disconnect(kScreenCastService, m_stream,
                       QStringLiteral("org.gnome.Mutter.ScreenCast.Stream"),
                       QStringLiteral("PipeWireStreamAdded"), &announce, SLOT(Added(uint)));
        if (!announce.node) {
            return Fail("mutter announced no PipeWire stream");
        }
        // Mutter's streams are on the session's PipeWire daemon itself.
        const int remote = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pipewire-0";
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (remote < 0 ||
            ::connect(remote, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            if (remote >= 0) {
                close(remote);
            }
            return Fail("PipeWire is not reachable at " + QString::fromLocal8Bit(path));
        }
        m_frames = PipeWireStream::Open(remote, *announce.node);
        ScreenPixels first;
        if (!m_frames || !m_frames->Frame(1, 1, first, 10000)) {
            return Fail("no frame from mutter's screen cast");
        }
        return true;
    }

    // The newest frame, waiting a little for one after the last one seen.
    ScreenPixels Frame()
    {
        m_last = NewFrame();
        return m_last;
    }

    // Keeps the last frame looked at, for whoever finds out why it failed.
    void SaveLastFrame(const QString& path) const
    {
        QImage image(m_last.width, m_last.height, QImage::Format_RGB32);
        for (int y = 0; y < m_last.height; ++y) {
            for (int x = 0; x < m_last.width; ++x) {
                image.setPixel(x, y, 0xff000000u | At(m_last, x, y));
            }
        }
        image.save(path);
    }

private:
    ScreenPixels NewFrame()
    {
        const QSize size = m_frames->FrameSize();
        ScreenPixels frame;
        if (!m_frames->Frame(size.width(), size.height(), frame, 200, m_seen)) {
            m_frames->Frame(size.width(), size.height(), frame, 0);
        }
        m_seen = m_frames->FrameCount();
        return frame;
    }

public:
    void Click(QPoint at)
    {
        m_input->call(QStringLiteral("NotifyPointerMotionAbsolute"), m_stream, double(at.x()),
                      double(at.y()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_input->call(QStringLiteral("NotifyPointerButton"), kButtonLeft, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_input->call(QStringLiteral("NotifyPointerButton"), kButtonLeft, false);
    }

    static bool Fail(const QString& why)
    {
        std::fprintf(stderr, "tessaly-mutter-accept: %s\n", qPrintable(why));
        return false;
    }

private:
    std::unique_ptr<QDBusInterface> m_input;
    QString m_stream;
    std::unique_ptr<PipeWireStream> m_frames;
    std::uint64_t m_seen = 0;
    ScreenPixels m_last;
};

// The interaction row: the first white band under the button, in its column.
std::optional<QRect> WhiteBandUnder(const ScreenPixels& frame, const QRect& button)
{
    const int column = button.center().x();
    for (int y = button.bottom() + 1; y < frame.height; ++y) {
        int height = 0;
        while (y + height < frame.height && At(frame, column, y + height) == kWhite) {
            ++height;
        }
        if (height >= 12) {
            return QRect(column, y, 1, height);
        }
        y += height;
    }
    return std::nullopt;
}

// Waits until found(frame) gives a value, for the deadline.
template <typename Found>
auto WaitForFrame(Desk& desk, const QDeadlineTimer& deadline, Found found)
    -> decltype(found(ScreenPixels()))
{
    for (;;) {
        const ScreenPixels frame = desk.Frame();
        if (auto value = found(frame)) {
            return value;
        }
        if (deadline.hasExpired()) {
            return {};
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int timeoutSeconds = 60;
    bool interaction = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeoutSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--screen-only") == 0) {
            interaction = false;
        } else {
            std::fprintf(stderr,
                         "usage: tessaly-mutter-accept [--timeout SECONDS] [--screen-only]\n");
            return 2;
        }
    }
    const QDeadlineTimer deadline{std::chrono::seconds(timeoutSeconds)};
    Desk desk;
    if (!desk.Open()) {
        return 1;
    }
    const auto fail = [&desk](const char* why) {
        const QString saved = QDir::temp().filePath(QStringLiteral("mutter-accept-screen.png"));
        desk.SaveLastFrame(saved);
        Desk::Fail(QString::fromUtf8(why) + " (the screen last seen is in " + saved + ")");
        return 1;
    };
    // The button and the row below it, alike in two frames in a row: the
    // dialog has stopped growing in (mutter animates its mapping).
    struct Dialog
    {
        QRect share;
        QRect row;
        bool operator==(const Dialog&) const = default;
    };
    std::optional<Dialog> previous;
    const std::optional<Dialog> dialog =
        WaitForFrame(desk, deadline, [&](const ScreenPixels& frame) -> std::optional<Dialog> {
            std::optional<Dialog> seen;
            if (const std::optional<QRect> share =
                    FirstBlock(frame, kAccentBlue, kButtonMinWidth)) {
                if (const std::optional<QRect> row = WhiteBandUnder(frame, *share)) {
                    seen = Dialog{*share, *row};
                }
            }
            const bool settled = seen && seen == previous;
            previous = seen;
            return settled ? seen : std::nullopt;
        });
    if (!dialog) {
        const QString saved = QDir::temp().filePath(QStringLiteral("mutter-accept-screen.png"));
        desk.SaveLastFrame(saved);
        Desk::Fail("no dialog with a Share button and an interaction row appeared (the screen "
                   "last seen is in " +
                   saved + ")");
        return 1;
    }
    const QRect share = dialog->share;
    const QRect row = dialog->row;
    // A click that comes while the dialog is still getting ready is lost: as
    // a user would, click again when nothing happened for a while.
    const auto clickUntil = [&](QPoint at, const std::function<bool(const ScreenPixels&)>& done) {
        while (!deadline.hasExpired()) {
            if (done(desk.Frame())) {
                return true;
            }
            desk.Click(at);
            const QDeadlineTimer patience(kClickPatienceMs);
            while (!patience.hasExpired()) {
                if (done(desk.Frame())) {
                    return true;
                }
            }
        }
        return false;
    };
    // The switch turns blue: a blue run in the row, shorter than the button.
    if (interaction && !clickUntil(row.center(), [&](const ScreenPixels& frame) {
            const std::optional<QRect> blue = FirstBlock(frame, kAccentBlue, 8, row.top());
            return blue && blue->top() <= row.bottom();
        })) {
        return fail("the interaction switch did not turn on");
    }
    // Neither the button (which turns a darker blue while pressed) nor the
    // row is there any more.
    if (!clickUntil(share.center(), [&](const ScreenPixels& frame) {
            return !RunInRow(frame, kAccentBlue, kButtonMinWidth, share.top() + 2) &&
                   At(frame, row.center().x(), row.center().y()) != kWhite;
        })) {
        return fail("the dialog stayed after Share");
    }
    return 0;
}

#include "MutterAccept.moc"
