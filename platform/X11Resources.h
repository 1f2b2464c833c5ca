#pragma once

// Ownership of the X resources the X11 window system uses: each one lives in
// a unique_ptr whose deleter gives it back, so no path leaks a connection, a
// reply, an image, a pixmap or a shared-memory segment. Private to platform/.

#include <cstddef>
#include <memory>

#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace x11 {

struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Memory Xlib hands out and wants back through XFree (properties, query
// replies, visual lists).
struct XFreeDeleter
{
    void operator()(void* data) const { XFree(data); }
};
template <typename T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct StringListDeleter
{
    void operator()(char** list) const { XFreeStringList(list); }
};
using StringListPtr = std::unique_ptr<char*, StringListDeleter>;

struct ImageDestroyer
{
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

// An XID as a nullable "pointer", so that unique_ptr can own server-side
// resources named by number.
struct XidHandle
{
    XID id = None;

    XidHandle() = default;
    XidHandle(std::nullptr_t) {}
    explicit XidHandle(XID value) : id(value) {}
    explicit operator bool() const { return id != None; }
    friend bool operator==(const XidHandle&, const XidHandle&) = default;
};

struct PixmapDeleter
{
    using pointer = XidHandle;
    Display* display = nullptr;
    void operator()(XidHandle pixmap) const { XFreePixmap(display, pixmap.id); }
};
using PixmapPtr = std::unique_ptr<XidHandle, PixmapDeleter>;

// A ZPixmap image whose pixels live in a shared-memory segment the server
// writes into directly. The deleter detaches the server, releases the image
// header and unmaps the segment (which is marked for removal as soon as both
// sides have attached, so nothing outlives the process). The segment record
// lives on the heap because the image points at it.
struct SharedImageDeleter
{
    Display* display = nullptr;
    std::unique_ptr<XShmSegmentInfo> segment = std::make_unique<XShmSegmentInfo>();
    bool attached = false;

    void operator()(XImage* image) const
    {
        if (attached) {
            XShmDetach(display, segment.get());
            XSync(display, False);
        }
        image->data = nullptr; // not malloc'ed: XDestroyImage must not free it
        XDestroyImage(image);
        if (segment->shmaddr) {
            shmdt(segment->shmaddr);
        }
    }
};
using SharedImagePtr = std::unique_ptr<XImage, SharedImageDeleter>;

// The cookie of a generic event whose data was fetched with XGetEventData.
class EventData
{
public:
    EventData(Display* display, XGenericEventCookie* cookie)
        : m_display(display), m_cookie(cookie), m_fetched(XGetEventData(display, cookie))
    {
    }
    ~EventData()
    {
        if (m_fetched) {
            XFreeEventData(m_display, m_cookie);
        }
    }
    EventData(const EventData&) = delete;
    EventData& operator=(const EventData&) = delete;

    bool fetched() const { return m_fetched; }

private:
    Display* m_display;
    XGenericEventCookie* m_cookie;
    bool m_fetched;
};

// Catches the protocol errors of the requests made while it lives, instead
// of letting Xlib's default handler end the process (windows of other
// programs vanish at any moment). The requests made before it are flushed
// first, so that their errors are not counted; Failed() flushes the ones
// made since. A trap inside another one catches its own requests' errors;
// a display is used by one thread only.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to have handled every request made so far and
    // tells whether one of them failed.
    bool Failed();
    // The error code of the first failure (BadWindow, BadAccess...), or 0.
    int ErrorCode() const { return m_errorCode; }

private:
    static int Record(Display* display, XErrorEvent* error);

    Display* m_display;
    XErrorHandler m_previous;
    ErrorTrap* m_outer;
    int m_errorCode = 0;
};

} // namespace x11
