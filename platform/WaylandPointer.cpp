#include "WaylandPointer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// What the compositor tells of one output, in the order of its events; the
// layout rectangle is taken from them once they are all in.
struct Output
{
    wl_output* proxy = nullptr;
    int x = 0;
    int y = 0;
    int modeWidth = 0;
    int modeHeight = 0;
    int scale = 1;
    bool quarterTurn = false;

    QRect Logical() const
    {
        const int width = modeWidth / std::max(1, scale);
        const int height = modeHeight / std::max(1, scale);
        return quarterTurn ? QRect(x, y, height, width) : QRect(x, y, width, height);
    }
};

std::uint32_t NowMs()
{
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                const char*, const char*, int32_t transform)
{
    Output& output = *static_cast<Output*>(data);
    output.x = x;
    output.y = y;
    output.quarterTurn = transform % 2 == 1;
}

void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        Output& output = *static_cast<Output*>(data);
        output.modeWidth = width;
        output.modeHeight = height;
    }
}

void OnDone(void*, wl_output*) {}

void OnScale(void* data, wl_output*, int32_t factor)
{
    static_cast<Output*>(data)->scale = factor;
}

void OnName(void*, wl_output*, const char*) {}

void OnDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone,
                                            OnScale,    OnName, OnDescription};

} // namespace

struct WaylandPointer::Impl
{
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    // Pointers into this vector are handed to the output listeners: it is
    // reserved before the first registry round trip and never grows past it.
    std::vector<Output> outputs;

    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version)
    {
        Impl& d = *static_cast<Impl*>(data);
        if (std::strcmp(interface, wl_output_interface.name) == 0 &&
            d.outputs.size() < d.outputs.capacity()) {
            d.outputs.push_back(Output{});
            Output& output = d.outputs.back();
            output.proxy = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
            wl_output_add_listener(output.proxy, &kOutputListener, &output);
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !d.seat) {
            d.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 &&
                   !d.manager) {
            d.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        }
    }

    static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

    ~Impl()
    {
        if (pointer) {
            zwlr_virtual_pointer_v1_destroy(pointer);
        }
        if (manager) {
            zwlr_virtual_pointer_manager_v1_destroy(manager);
        }
        if (seat) {
            wl_seat_destroy(seat);
        }
        for (const Output& output : outputs) {
            wl_output_destroy(output.proxy);
        }
        if (registry) {
            wl_registry_destroy(registry);
        }
        if (display) {
            wl_display_disconnect(display);
        }
    }
};

namespace {

// A desktop has a handful of outputs; more are not followed.
constexpr std::size_t kMaxOutputs = 16;

} // namespace

WaylandPointer::WaylandPointer(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

WaylandPointer::~WaylandPointer() = default;

std::unique_ptr<WaylandPointer> WaylandPointer::Open()
{
    auto impl = std::make_unique<Impl>();
    impl->display = wl_display_connect(nullptr);
    if (!impl->display) {
        return nullptr;
    }
    impl->outputs.reserve(kMaxOutputs);
    static const wl_registry_listener kRegistryListener = {Impl::OnGlobal, Impl::OnGlobalRemove};
    impl->registry = wl_display_get_registry(impl->display);
    wl_registry_add_listener(impl->registry, &kRegistryListener, impl.get());
    // The first round trip announces the globals, the second the outputs'
    // geometry and modes.
    if (wl_display_roundtrip(impl->display) < 0 || wl_display_roundtrip(impl->display) < 0) {
        return nullptr;
    }
    if (impl->manager && impl->seat) {
        impl->pointer =
            zwlr_virtual_pointer_manager_v1_create_virtual_pointer(impl->manager, impl->seat);
        if (wl_display_roundtrip(impl->display) < 0) {
            return nullptr;
        }
    }
    return std::unique_ptr<WaylandPointer>(new WaylandPointer(std::move(impl)));
}

bool WaylandPointer::CanDrive() const
{
    return d->pointer != nullptr;
}

QRect WaylandPointer::LayoutRect() const
{
    QRect layout;
    for (const Output& output : d->outputs) {
        layout = layout.united(output.Logical());
    }
    return layout;
}

void WaylandPointer::MoveTo(int x, int y)
{
    const QRect layout = LayoutRect();
    if (!d->pointer || layout.isEmpty()) {
        return;
    }
    // The extents are the layout's size, so that a position lands on exactly
    // that pixel and two positions lie exactly their difference apart.
    const int px = std::clamp(x, layout.left(), layout.right()) - layout.left();
    const int py = std::clamp(y, layout.top(), layout.bottom()) - layout.top();
    zwlr_virtual_pointer_v1_motion_absolute(d->pointer, NowMs(), std::uint32_t(px),
                                            std::uint32_t(py), std::uint32_t(layout.width()),
                                            std::uint32_t(layout.height()));
    zwlr_virtual_pointer_v1_frame(d->pointer);
}

void WaylandPointer::SetLeftButton(bool pressed)
{
    if (!d->pointer) {
        return;
    }
    zwlr_virtual_pointer_v1_button(d->pointer, NowMs(), BTN_LEFT,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(d->pointer);
}

bool WaylandPointer::Flush()
{
    return wl_display_roundtrip(d->display) >= 0;
}
