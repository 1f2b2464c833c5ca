#pragma once

// The compositor's own pointer, driven through the wlroots virtual-pointer
// protocol: a client of the Wayland display that moves the pointer to
// absolute positions of the output layout and presses the left button, so
// that whatever window lies under it (native Wayland or XWayland) gets the
// input as from a real mouse. Private to platform/.
//
// Called on one thread at a time (the user-interface thread); no lock.

#include <memory>

#include <QRect>
#include <QString>

class WaylandPointer
{
public:
    // Connects to the Wayland display of $WAYLAND_DISPLAY and learns its
    // outputs. Null when there is no such display; otherwise check
    // CanDrive(), as not every compositor offers a virtual pointer.
    static std::unique_ptr<WaylandPointer> Open();
    ~WaylandPointer();

    // The compositor offers the virtual-pointer protocol and a seat.
    bool CanDrive() const;
    // The bounding rectangle of the outputs, in the layout's logical pixels
    // (what the pointer's absolute positions are measured in). Empty when the
    // compositor announced no output.
    QRect LayoutRect() const;

    // Moves the pointer to (x, y) of the layout, clamped to it.
    void MoveTo(int x, int y);
    // Presses or releases the left button where the pointer is.
    void SetLeftButton(bool pressed);
    // Returns once the compositor has handled every request sent so far;
    // false when the connection is gone.
    bool Flush();

private:
    struct Impl;
    explicit WaylandPointer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
