#pragma once

// One video stream of a PipeWire remote, as the desktop portal hands it out
// for a screen or a window: the frames arrive on PipeWire's own thread, which
// keeps the newest one; the user-interface thread copies it when it needs a
// picture. Private to platform/.
//
// Open, the destructor and Frame are called on one thread (the user-interface
// thread); the stream's own thread only writes the newest frame, under the
// stream's mutex.

#include <cstdint>
#include <memory>

#include <QSize>

#include "WindowSystem.h"

class PipeWireStream
{
public:
    // Connects to the remote through remoteFd (taken over and closed by the
    // stream, also on failure) and starts receiving node's frames in 32-bit
    // RGB. Null when the remote cannot be reached.
    static std::unique_ptr<PipeWireStream> Open(int remoteFd, std::uint32_t node);
    ~PipeWireStream();

    // Copies the top-left width x height pixels of the newest frame into out,
    // waiting up to timeoutMs for a frame later than the first `after` frames
    // to arrive (frames only come when the picture changes, so the newest one
    // is what is shown now). Parts beyond the frame are black. False (out
    // unspecified) when no such frame came in time or the stream has ended.
    bool Frame(int width, int height, ScreenPixels& out, int timeoutMs, std::uint64_t after = 0);
    // The source has stopped the stream (the portal's session was closed, the
    // shared window was closed).
    bool Ended() const;
    // How many frames have arrived so far.
    std::uint64_t FrameCount() const;
    // Waits up to timeoutMs for more than `after` frames to have arrived;
    // false when none came in time or the stream has ended.
    bool AwaitFrame(std::uint64_t after, int timeoutMs) const;
    // Milliseconds since the newest frame arrived (a large number before any).
    qint64 MsSinceNewestFrame() const;
    // The size of the frames negotiated with the source; empty before.
    QSize FrameSize() const;

private:
    struct Impl;
    explicit PipeWireStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
