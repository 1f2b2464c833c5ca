#include "X11WindowSystem.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include "KeyboardHook.h"
#include "X11Resources.h"

namespace {

using x11::ErrorTrap;
using x11::XPtr;

// The state values of the ICCCM WM_STATE property.
constexpr long kIconicState = 3;

struct Atoms
{
    Atom netSupported = None;
    Atom netSupportingWmCheck = None;
    Atom netClientListStacking = None;
    Atom netActiveWindow = None;
    Atom netWmName = None;
    Atom netWmPid = None;
    Atom utf8String = None;
    Atom wmState = None;
};

Atoms InternAtoms(Display* display)
{
    const char* names[] = {"_NET_SUPPORTED",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_CLIENT_LIST_STACKING",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_WM_NAME",
                           "_NET_WM_PID",
                           "UTF8_STRING",
                           "WM_STATE"};
    Atom values[std::size(names)] = {};
    XInternAtoms(display, const_cast<char**>(names), int(std::size(names)), False, values);
    return Atoms{values[0], values[1], values[2], values[3],
                 values[4], values[5], values[6], values[7]};
}

// One window property as read: items of 8, 16 or 32 bits (the 32-bit ones
// are longs in memory, as Xlib hands them out).
struct Property
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    XPtr<unsigned char> data;

    std::vector<unsigned long> Longs() const
    {
        if (format != 32 || !data) {
            return {};
        }
        const auto* items = reinterpret_cast<const unsigned long*>(data.get());
        return std::vector<unsigned long>(items, items + count);
    }
};

// Reads at most maxLongs 32-bit units of the property. False when the window
// has no such property of that type (or is gone: the caller traps errors).
bool ReadProperty(Display* display, Window window, Atom property, Atom type, long maxLongs,
                  Property& out)
{
    unsigned char* data = nullptr;
    unsigned long after = 0;
    const int status = XGetWindowProperty(display, window, property, 0, maxLongs, False, type,
                                          &out.type, &out.format, &out.count, &after, &data);
    out.data.reset(data);
    return status == Success && out.type != None && out.data &&
           (type == AnyPropertyType || out.type == type);
}

std::optional<unsigned long> ReadCardinal(Display* display, Window window, Atom property, Atom type)
{
    Property value;
    if (!ReadProperty(display, window, property, type, 2, value)) {
        return std::nullopt;
    }
    const std::vector<unsigned long> items = value.Longs();
    if (items.empty()) {
        return std::nullopt;
    }
    return items.front();
}

unsigned NumLockMask(Display* display)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* raw = XGetModifierMapping(display);
    if (!raw) {
        return 0;
    }
    std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> map(raw, &XFreeModifiermap);
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (numLock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
                return 1u << modifier;
            }
        }
    }
    return 0;
}

// Scales a channel of mask width to 8 bits.
std::uint32_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long maximum = (bits >= 64 ? ~0ul : (1ul << bits) - 1);
    return std::uint32_t(value * 255 / maximum);
}

// Turns the rows of a ZPixmap image into 0x??RRGGBB values.
void ConvertImage(XImage* image, const Visual* visual, ScreenPixels& out)
{
    const int width = out.width;
    const int height = out.height;
    const bool hostLsb = std::endian::native == std::endian::little;
    if (image->bits_per_pixel == 32 && visual->red_mask == 0xff0000 &&
        visual->green_mask == 0xff00 && visual->blue_mask == 0xff &&
        image->byte_order == (hostLsb ? LSBFirst : MSBFirst)) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(out.pixels.data() + std::size_t(y) * width,
                        image->data + std::size_t(y) * image->bytes_per_line,
                        std::size_t(width) * 4);
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = out.pixels.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            row[x] = Channel(pixel, visual->red_mask) << 16 |
                     Channel(pixel, visual->green_mask) << 8 | Channel(pixel, visual->blue_mask);
        }
    }
}

// Waits until the server has handled what Qt sent on its own connection
// (hiding or showing the program's windows, say), when Qt runs on X.
void SyncQtConnection()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* native = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = native ? native->connection() : nullptr;
    if (!connection) {
        return;
    }
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
}

const QString kPrintScreenTaken =
    QStringLiteral("La touche Impr. écran est déjà prise par un autre programme : Tessaly ne "
                   "peut pas la recevoir.\nLa touche F11 lance toujours la capture.");

// The global keyboard hook: a connection of its own that holds a passive grab
// of Print on the root window (so the key goes to nobody else) and listens to
// the raw key events of every device (which the focused client receives as
// usual). Its events are read on the user-interface thread whenever the
// connection has data. Closing the connection releases the grabs.
class X11KeyboardHook
{
public:
    static std::unique_ptr<X11KeyboardHook> Install(const char* displayName, QObject* mainWindow,
                                                    KeyboardHookStatus& status)
    {
        std::unique_ptr<X11KeyboardHook> hook(new X11KeyboardHook(mainWindow));
        hook->m_display.reset(XOpenDisplay(displayName));
        Display* display = hook->m_display.get();
        if (!display) {
            status.problem =
                QStringLiteral("Le raccourci clavier global n'a pas pu être installé : la "
                               "connexion au serveur X a échoué.\nLa touche F11 lance toujours "
                               "la capture.");
            return nullptr;
        }
        status.installed = true;
        hook->GrabPrintScreen(status);
        hook->ObserveEscape(status);
        XSync(display, False);

        hook->m_notifier =
            std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        X11KeyboardHook* self = hook.get();
        QObject::connect(hook->m_notifier.get(), &QSocketNotifier::activated,
                         hook->m_notifier.get(), [self] { self->ReadEvents(); });
        // Events read while the set-up waited for replies are already queued.
        hook->ReadEvents();
        return hook;
    }

private:
    explicit X11KeyboardHook(QObject* mainWindow) : m_mainWindow(mainWindow) {}

    void GrabPrintScreen(KeyboardHookStatus& status)
    {
        Display* display = m_display.get();
        const Window root = DefaultRootWindow(display);
        m_print = XKeysymToKeycode(display, XK_Print);
        if (m_print == 0) {
            status.problem = QStringLiteral(
                "Le clavier n'a pas de touche Impr. écran.\nLa touche F11 lance la capture.");
            return;
        }
        // A passive grab matches the exact modifier state, so the lock
        // modifiers, which the user does not think of as modifiers, get
        // their own grabs.
        const unsigned numLock = NumLockMask(display);
        const unsigned combinations[] = {0, LockMask, numLock, LockMask | numLock};
        ErrorTrap trap(display);
        for (unsigned modifiers : combinations) {
            XGrabKey(display, m_print, modifiers, root, False, GrabModeAsync, GrabModeAsync);
        }
        if (trap.Failed()) {
            // Another client holds at least one of them (BadAccess): release
            // ours, a key taken only some of the time would only confuse.
            for (unsigned modifiers : combinations) {
                XUngrabKey(display, m_print, modifiers, root);
            }
            status.problem = kPrintScreenTaken;
            return;
        }
        status.printScreenTaken = true;
    }

    void ObserveEscape(KeyboardHookStatus& status)
    {
        Display* display = m_display.get();
        m_escape = XKeysymToKeycode(display, XK_Escape);
        int event = 0;
        int error = 0;
        int major = 2;
        int minor = 2;
        if (m_escape != 0 &&
            XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error) &&
            XIQueryVersion(display, &major, &minor) == Success) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawKeyPress);
            XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
            ErrorTrap trap(display);
            XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
            if (!trap.Failed()) {
                return;
            }
        }
        m_xiOpcode = -1;
        if (!status.problem.isEmpty()) {
            status.problem += QLatin1Char('\n');
        }
        status.problem += QStringLiteral("La touche Échap ne peut pas être surveillée dans les "
                                         "autres programmes : la touche F12 arrête la capture.");
    }

    void ReadEvents()
    {
        Display* display = m_display.get();
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if ((event.type == KeyPress || event.type == KeyRelease) &&
                event.xkey.keycode == m_print) {
                KeyboardHookProcedure(m_mainWindow, HookKey::PrintScreen, event.type == KeyPress);
            } else if (event.type == GenericEvent && event.xcookie.extension == m_xiOpcode) {
                x11::EventData data(display, &event.xcookie);
                if (data.fetched() && event.xcookie.evtype == XI_RawKeyPress &&
                    static_cast<const XIRawEvent*>(event.xcookie.data)->detail == m_escape) {
                    KeyboardHookProcedure(m_mainWindow, HookKey::Escape, true);
                }
            }
        }
    }

    QPointer<QObject> m_mainWindow;
    x11::DisplayPtr m_display;
    KeyCode m_print = 0;
    KeyCode m_escape = 0;
    int m_xiOpcode = -1;
    // Declared last so that it goes before the connection it watches.
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

struct X11WindowSystem::Impl
{
    x11::DisplayPtr display;
    Window root = None;
    int screen = 0;
    Atoms atoms;
    bool composite = false;
    bool xtest = false;
    bool sharedMemory = false;
    // Reused while the renderings keep their size (one capture reads five
    // or more in a row).
    x11::SharedImagePtr sharedImage;
    const Visual* sharedVisual = nullptr;
    int sharedDepth = 0;
    std::unique_ptr<X11KeyboardHook> hook;

    Display* dpy() const { return display.get(); }

    bool WindowManagerRunning()
    {
        ErrorTrap trap(dpy());
        const std::optional<unsigned long> check =
            ReadCardinal(dpy(), root, atoms.netSupportingWmCheck, XA_WINDOW);
        if (!check) {
            return false;
        }
        // A window manager that died leaves a stale property behind; a live
        // one's check window names itself.
        const std::optional<unsigned long> self =
            ReadCardinal(dpy(), Window(*check), atoms.netSupportingWmCheck, XA_WINDOW);
        return !trap.Failed() && self == check;
    }

    bool WindowManagerSupports(Atom hint)
    {
        if (!WindowManagerRunning()) {
            return false;
        }
        Property supported;
        if (!ReadProperty(dpy(), root, atoms.netSupported, XA_ATOM, 4096, supported)) {
            return false;
        }
        const std::vector<unsigned long> hints = supported.Longs();
        return std::find(hints.begin(), hints.end(), hint) != hints.end();
    }

    // The child of the root that holds window (its frame under a reparenting
    // window manager, or the window itself); None when the window is gone or
    // is the root. Errors are trapped by the caller.
    Window TopLevelOf(Window window)
    {
        if (window == None || window == root) {
            return None;
        }
        for (int depth = 0; depth < 64; ++depth) {
            Window rootReturn = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy(), window, &rootReturn, &parent, &children, &count)) {
                return None;
            }
            XPtr<Window> owned(children);
            if (parent == root || parent == None) {
                return window;
            }
            window = parent;
        }
        return None;
    }

    bool HasWmState(Window window)
    {
        Property state;
        return ReadProperty(dpy(), window, atoms.wmState, atoms.wmState, 2, state);
    }

    // The application window inside a top-level one: the first window that
    // carries WM_STATE, searched breadth first; the top-level itself when
    // none does (no window manager sets it).
    Window ClientOf(Window topLevel)
    {
        std::vector<Window> level{topLevel};
        for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (Window window : level) {
                if (HasWmState(window)) {
                    return window;
                }
                Window rootReturn = None;
                Window parent = None;
                Window* children = nullptr;
                unsigned count = 0;
                if (XQueryTree(dpy(), window, &rootReturn, &parent, &children, &count)) {
                    XPtr<Window> owned(children);
                    next.insert(next.end(), children, children + count);
                }
            }
            level = std::move(next);
        }
        return topLevel;
    }

    QString Title(Window window)
    {
        Property name;
        if (ReadProperty(dpy(), window, atoms.netWmName, atoms.utf8String, 1024, name) &&
            name.format == 8) {
            return QString::fromUtf8(reinterpret_cast<const char*>(name.data.get()),
                                     qsizetype(name.count));
        }
        XTextProperty text{};
        if (!XGetWMName(dpy(), window, &text) || !text.value) {
            return QString();
        }
        XPtr<unsigned char> value(text.value);
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(dpy(), &text, &list, &count) >= Success && list) {
            x11::StringListPtr owned(list);
            return count > 0 ? QString::fromUtf8(list[0]) : QString();
        }
        return text.encoding == XA_STRING && text.format == 8
                   ? QString::fromLatin1(reinterpret_cast<const char*>(text.value),
                                         qsizetype(text.nitems))
                   : QString();
    }

    std::optional<WindowInfo> Describe(Window client)
    {
        ErrorTrap trap(dpy());
        const Window topLevel = TopLevelOf(client);
        XWindowAttributes attributes{};
        if (topLevel == None || !XGetWindowAttributes(dpy(), topLevel, &attributes) ||
            attributes.c_class == InputOnly) {
            return std::nullopt;
        }
        WindowInfo info;
        info.handle = client;
        const int border = attributes.border_width;
        info.rect = QRect(attributes.x, attributes.y, attributes.width + 2 * border,
                          attributes.height + 2 * border);
        info.visible = attributes.map_state == IsViewable ||
                       ReadCardinal(dpy(), client, atoms.wmState, atoms.wmState) == kIconicState;
        info.title = Title(client);
        info.own = ReadCardinal(dpy(), client, atoms.netWmPid, XA_CARDINAL) ==
                   static_cast<unsigned long>(getpid());
        if (trap.Failed()) {
            return std::nullopt;
        }
        return info;
    }

    // The application windows, front to back.
    std::vector<Window> Stacking()
    {
        std::vector<Window> windows;
        Property stacking;
        if (WindowManagerRunning() &&
            ReadProperty(dpy(), root, atoms.netClientListStacking, XA_WINDOW, 1 << 16, stacking)) {
            for (unsigned long window : stacking.Longs()) {
                windows.push_back(Window(window));
            }
        } else {
            ErrorTrap trap(dpy());
            Window rootReturn = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(dpy(), root, &rootReturn, &parent, &children, &count)) {
                XPtr<Window> owned(children);
                for (unsigned i = 0; i < count; ++i) {
                    windows.push_back(ClientOf(children[i]));
                }
            }
        }
        // Both lists run from the bottom of the stack to the top.
        std::reverse(windows.begin(), windows.end());
        return windows;
    }

    XImage* SharedImage(const Visual* visual, int depth, int width, int height)
    {
        if (sharedImage && sharedVisual == visual && sharedDepth == depth &&
            sharedImage->width == width && sharedImage->height == height) {
            return sharedImage.get();
        }
        sharedImage.reset();
        x11::SharedImageDeleter deleter;
        deleter.display = dpy();
        XShmSegmentInfo& segment = *deleter.segment;
        XImage* raw = XShmCreateImage(dpy(), const_cast<Visual*>(visual), unsigned(depth), ZPixmap,
                                      nullptr, &segment, unsigned(width), unsigned(height));
        if (!raw) {
            return nullptr;
        }
        x11::SharedImagePtr image(raw, std::move(deleter));
        segment.shmid =
            shmget(IPC_PRIVATE, std::size_t(raw->bytes_per_line) * raw->height, IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            return nullptr;
        }
        void* address = shmat(segment.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(segment.shmid, IPC_RMID, nullptr);
            return nullptr;
        }
        segment.shmaddr = static_cast<char*>(address);
        segment.readOnly = False;
        raw->data = segment.shmaddr;
        bool attached = false;
        {
            ErrorTrap trap(dpy());
            attached = XShmAttach(dpy(), &segment) && !trap.Failed();
        }
        // Marked for removal at once: it goes away when both sides detach,
        // even if the process dies.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            // A server on another machine cannot reach the segment.
            sharedMemory = false;
            return nullptr;
        }
        image.get_deleter().attached = true;
        sharedImage = std::move(image);
        sharedVisual = visual;
        sharedDepth = depth;
        return sharedImage.get();
    }

    // Reads width x height pixels of drawable at (x, y); the area must lie
    // inside it.
    bool ReadPixels(Drawable drawable, const Visual* visual, int depth, int x, int y, int width,
                    int height, ScreenPixels& out)
    {
        out.width = width;
        out.height = height;
        out.pixels.resize(std::size_t(width) * height);
        if (sharedMemory) {
            if (XImage* image = SharedImage(visual, depth, width, height)) {
                ErrorTrap trap(dpy());
                if (!XShmGetImage(dpy(), drawable, image, x, y, AllPlanes) || trap.Failed()) {
                    return false;
                }
                ConvertImage(image, visual, out);
                return true;
            }
        }
        ErrorTrap trap(dpy());
        x11::ImagePtr image(XGetImage(dpy(), drawable, x, y, unsigned(width), unsigned(height),
                                      AllPlanes, ZPixmap));
        if (!image || trap.Failed()) {
            return false;
        }
        ConvertImage(image.get(), visual, out);
        return true;
    }
};

std::unique_ptr<X11WindowSystem> X11WindowSystem::Open(const char* displayName, X11Options options)
{
    auto impl = std::make_unique<Impl>();
    impl->display.reset(XOpenDisplay(displayName));
    Display* display = impl->dpy();
    if (!display) {
        return nullptr;
    }
    impl->screen = DefaultScreen(display);
    impl->root = RootWindow(display, impl->screen);
    impl->atoms = InternAtoms(display);

    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XCompositeQueryExtension(display, &event, &error)) {
        major = 0;
        minor = 4;
        XCompositeQueryVersion(display, &major, &minor);
        // Naming a window's pixmap needs version 0.2. The redirection lasts as
        // long as this connection; from now on the server keeps every
        // top-level window's contents, covered parts included.
        if (major > 0 || minor >= 2) {
            ErrorTrap trap(display);
            XCompositeRedirectSubwindows(display, impl->root, CompositeRedirectAutomatic);
            impl->composite = !trap.Failed();
        }
    }
    impl->xtest = XTestQueryExtension(display, &event, &error, &major, &minor);
    impl->sharedMemory = options.useSharedMemory && XShmQueryExtension(display);
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(impl)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

X11WindowSystem::~X11WindowSystem()
{
    // The hook's connection goes first; then the shared image, which needs
    // the main connection to detach.
    d->hook.reset();
    d->sharedImage.reset();
}

bool X11WindowSystem::HasWindowManager()
{
    return d->WindowManagerRunning();
}

bool X11WindowSystem::UsesSharedMemory() const
{
    return d->sharedMemory;
}

std::vector<WindowInfo> X11WindowSystem::ListWindows()
{
    std::vector<WindowInfo> list;
    for (Window window : d->Stacking()) {
        if (std::optional<WindowInfo> info = d->Describe(window)) {
            list.push_back(std::move(*info));
        }
    }
    return list;
}

std::optional<WindowInfo> X11WindowSystem::QueryWindow(WindowHandle window)
{
    return d->Describe(Window(window));
}

QRect X11WindowSystem::ScreenRect()
{
    Window rootReturn = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(d->dpy(), d->root, &rootReturn, &x, &y, &width, &height, &border, &depth)) {
        return QRect();
    }
    return QRect(0, 0, int(width), int(height));
}

bool X11WindowSystem::RenderWindow(WindowHandle window, int width, int height, ScreenPixels& out)
{
    if (!d->composite || width <= 0 || height <= 0) {
        return false;
    }
    ErrorTrap trap(d->dpy());
    const Window topLevel = d->TopLevelOf(Window(window));
    XWindowAttributes attributes{};
    if (topLevel == None || !XGetWindowAttributes(d->dpy(), topLevel, &attributes) ||
        attributes.c_class == InputOnly || attributes.map_state != IsViewable) {
        return false;
    }
    // Named again for every rendering: a pixmap named before a resize would
    // still show the old contents.
    x11::PixmapPtr pixmap(x11::XidHandle(XCompositeNameWindowPixmap(d->dpy(), topLevel)),
                          x11::PixmapDeleter{d->dpy()});
    if (trap.Failed()) {
        return false;
    }
    const int border = attributes.border_width;
    const int readWidth = std::min(width, attributes.width + 2 * border);
    const int readHeight = std::min(height, attributes.height + 2 * border);
    if (readWidth == width && readHeight == height) {
        return d->ReadPixels(pixmap.get().id, attributes.visual, attributes.depth, 0, 0, width,
                             height, out);
    }
    // The window is smaller than asked for: the rest stays black.
    ScreenPixels part;
    if (!d->ReadPixels(pixmap.get().id, attributes.visual, attributes.depth, 0, 0, readWidth,
                       readHeight, part)) {
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * height, 0);
    for (int y = 0; y < readHeight; ++y) {
        std::copy_n(part.pixels.begin() + std::size_t(y) * readWidth, readWidth,
                    out.pixels.begin() + std::size_t(y) * width);
    }
    return true;
}

bool X11WindowSystem::GrabScreen(const QRect& area, ScreenPixels& out)
{
    if (area.isEmpty() || !ScreenRect().contains(area)) {
        return false;
    }
    return d->ReadPixels(d->root, DefaultVisual(d->dpy(), d->screen),
                         DefaultDepth(d->dpy(), d->screen), area.x(), area.y(), area.width(),
                         area.height(), out);
}

void X11WindowSystem::SendMouseInput(const MouseInput& input)
{
    if (!d->xtest) {
        return;
    }
    switch (input.action) {
    case MouseAction::MoveAbsolute:
        XTestFakeMotionEvent(d->dpy(), d->screen, input.x, input.y, CurrentTime);
        break;
    case MouseAction::LeftDown:
        XTestFakeButtonEvent(d->dpy(), Button1, True, CurrentTime);
        break;
    case MouseAction::LeftUp:
        XTestFakeButtonEvent(d->dpy(), Button1, False, CurrentTime);
        break;
    }
    XFlush(d->dpy());
}

void X11WindowSystem::WaitForInput(int milliseconds)
{
    SyncQtConnection();
    XSync(d->dpy(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, milliseconds)));
}

KeyboardHookStatus X11WindowSystem::InstallKeyboardHook(QObject* mainWindow)
{
    d->hook.reset();
    KeyboardHookStatus status;
    d->hook = X11KeyboardHook::Install(DisplayString(d->dpy()), mainWindow, status);
    return status;
}

void X11WindowSystem::RemoveKeyboardHook()
{
    d->hook.reset();
}

bool X11WindowSystem::KeyboardHookInstalled() const
{
    return d->hook != nullptr;
}

bool X11WindowSystem::SetForegroundWindow(WindowHandle window)
{
    const bool managed = d->WindowManagerSupports(d->atoms.netActiveWindow);
    ErrorTrap trap(d->dpy());
    const Window topLevel = d->TopLevelOf(Window(window));
    if (topLevel == None) {
        return false;
    }
    if (managed) {
        // Source 2 says a pager asks: window managers grant it without their
        // focus-stealing rules.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window);
        event.xclient.message_type = d->atoms.netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = None;
        XSendEvent(d->dpy(), d->root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        XMapRaised(d->dpy(), topLevel);
        XSetInputFocus(d->dpy(), Window(window), RevertToParent, CurrentTime);
    }
    return !trap.Failed();
}

void X11WindowSystem::MinimizeWindow(WindowHandle window)
{
    const bool managed = d->WindowManagerRunning();
    ErrorTrap trap(d->dpy());
    if (managed) {
        XIconifyWindow(d->dpy(), Window(window), d->screen);
    } else if (const Window topLevel = d->TopLevelOf(Window(window))) {
        XUnmapWindow(d->dpy(), topLevel);
    }
}

void X11WindowSystem::RestoreWindow(WindowHandle window)
{
    if (d->WindowManagerRunning()) {
        {
            // Mapping an iconic window asks the window manager to show it.
            ErrorTrap trap(d->dpy());
            XMapWindow(d->dpy(), Window(window));
        }
        SetForegroundWindow(window);
        return;
    }
    ErrorTrap trap(d->dpy());
    if (const Window topLevel = d->TopLevelOf(Window(window))) {
        XMapRaised(d->dpy(), topLevel);
    }
}
