/*
 * Loaded into xdg-desktop-portal-wlr 0.7 only (LD_PRELOAD), for compositors
 * that draw without a GPU. That portal refuses to stream unless the
 * compositor's screencopy names a DMA-BUF format besides the shared-memory
 * one, which a compositor without a GPU never does. This library wraps the
 * portal's screencopy frame listener: each shared-memory buffer event is
 * followed by a DMA-BUF format event of the same format and size. The stream
 * then starts; as neither side can allocate GPU buffers, it carries shared
 * memory, as the compositor offered.
 *
 * Only wl_proxy_add_listener is replaced; every other proxy gets its
 * listener untouched. The programs the portal runs (grim, for its
 * screenshots) do not inherit the library.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void keep_to_this_process(void)
{
    unsetenv("LD_PRELOAD");
}

struct wl_proxy;
const char* wl_proxy_get_class(struct wl_proxy* proxy);

typedef void (*BufferEvent)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                            uint32_t height, uint32_t stride);
typedef void (*DmabufEvent)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                            uint32_t height);
typedef void (*AnyEvent)(void);

/* zwlr_screencopy_frame_v1's events in protocol order: buffer, flags, ready,
 * failed, damage, linux_dmabuf, buffer_done. */
enum
{
    kBuffer = 0,
    kLinuxDmabuf = 5,
    kEventCount = 7
};

/* The portal installs one listener for all its frames. */
static const AnyEvent* original_listener;
static AnyEvent wrapped_listener[kEventCount];

/* wl_shm's two formats that are not DRM fourcc codes. */
static uint32_t drm_format(uint32_t shm_format)
{
    if (shm_format == 0) {
        return 0x34325241u; /* 'AR24', ARGB8888 */
    }
    if (shm_format == 1) {
        return 0x34325258u; /* 'XR24', XRGB8888 */
    }
    return shm_format;
}

static void on_buffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                      uint32_t height, uint32_t stride)
{
    ((BufferEvent)original_listener[kBuffer])(data, frame, format, width, height, stride);
    if (original_listener[kLinuxDmabuf]) {
        ((DmabufEvent)original_listener[kLinuxDmabuf])(data, frame, drm_format(format), width,
                                                       height);
    }
}

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data)
{
    typedef int (*AddListener)(struct wl_proxy*, void (**)(void), void*);
    static AddListener next;
    if (!next) {
        next = (AddListener)dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    }
    const char* interface = wl_proxy_get_class(proxy);
    if (interface && strcmp(interface, "zwlr_screencopy_frame_v1") == 0 &&
        (!original_listener || original_listener == (const AnyEvent*)implementation)) {
        if (!original_listener) {
            original_listener = (const AnyEvent*)implementation;
            memcpy(wrapped_listener, implementation, sizeof(wrapped_listener));
            wrapped_listener[kBuffer] = (AnyEvent)on_buffer;
        }
        return next(proxy, wrapped_listener, data);
    }
    return next(proxy, implementation, data);
}
