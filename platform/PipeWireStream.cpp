#include "PipeWireStream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <unistd.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace {

// Room for the pods of one negotiation step.
constexpr std::size_t kPodBufferSize = 1024;
constexpr int kMaxSide = 16384;

void InitPipeWireOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

struct PipeWireStream::Impl
{
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook streamListener{};

    mutable std::mutex mutex;
    std::condition_variable frameArrived;
    // Written on PipeWire's thread, under mutex.
    spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
    QSize size;
    std::vector<std::uint32_t> pixels; // the newest frame, 0x00RRGGBB
    QSize pixelsSize;
    std::uint64_t frames = 0;
    std::chrono::steady_clock::time_point newestFrameAt;
    bool ended = false;

    // Under mutex, held by lock.
    bool AwaitFrame(std::unique_lock<std::mutex>& lock, std::uint64_t after, int timeoutMs)
    {
        frameArrived.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                              [&] { return ended || frames > after; });
        return !ended && frames > after;
    }

    static void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        Impl& d = *static_cast<Impl*>(data);
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
            {
                const std::lock_guard lock(d.mutex);
                d.ended = true;
            }
            d.frameArrived.notify_all();
        }
    }

    static void OnParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        Impl& d = *static_cast<Impl*>(data);
        if (!param || id != SPA_PARAM_Format) {
            return;
        }
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) {
            return;
        }
        {
            const std::lock_guard lock(d.mutex);
            d.format = info.format;
            d.size = QSize(int(info.size.width), int(info.size.height));
        }
        std::uint8_t buffer[kPodBufferSize];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[2];
        // Buffers the program can read directly: mapped memory, shared or not.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        params[1] = static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        pw_stream_update_params(d.stream, params, 2);
    }

    static void OnProcess(void* data)
    {
        Impl& d = *static_cast<Impl*>(data);
        pw_buffer* newest = nullptr;
        // Only the newest of the waiting buffers matters.
        while (pw_buffer* next = pw_stream_dequeue_buffer(d.stream)) {
            if (newest) {
                pw_stream_queue_buffer(d.stream, newest);
            }
            newest = next;
        }
        if (!newest) {
            return;
        }
        d.Keep(*newest->buffer);
        pw_stream_queue_buffer(d.stream, newest);
    }

    // Copies a buffer that holds a whole frame into pixels.
    void Keep(const spa_buffer& buffer)
    {
        const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
        if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
            return;
        }
        if (buffer.n_datas < 1) {
            return;
        }
        const spa_data& plane = buffer.datas[0];
        if (!plane.data || !plane.chunk || plane.chunk->size == 0) {
            return;
        }
        const std::lock_guard lock(mutex);
        const bool swapRedBlue = format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
        if (!swapRedBlue && format != SPA_VIDEO_FORMAT_BGRx && format != SPA_VIDEO_FORMAT_BGRA) {
            return;
        }
        const std::int64_t width = size.width();
        const std::int64_t height = size.height();
        const std::int64_t stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
        const std::int64_t offset = plane.chunk->offset;
        if (width <= 0 || height <= 0 || stride < width * 4 ||
            offset + stride * (height - 1) + width * 4 > std::int64_t(plane.maxsize)) {
            return;
        }
        const auto* base = static_cast<const std::uint8_t*>(plane.data) + offset;
        pixels.resize(std::size_t(width * height));
        for (std::int64_t y = 0; y < height; ++y) {
            std::uint32_t* row = pixels.data() + y * width;
            std::memcpy(row, base + y * stride, std::size_t(width * 4));
            if (swapRedBlue) {
                for (std::int64_t x = 0; x < width; ++x) {
                    const std::uint32_t v = row[x];
                    row[x] = (v & 0xff00ff00u) | ((v & 0xffu) << 16) | ((v >> 16) & 0xffu);
                }
            }
        }
        pixelsSize = QSize(int(width), int(height));
        ++frames;
        newestFrameAt = std::chrono::steady_clock::now();
        frameArrived.notify_all();
    }

    ~Impl()
    {
        if (loop) {
            pw_thread_loop_stop(loop);
        }
        if (stream) {
            pw_stream_destroy(stream);
        }
        if (core) {
            pw_core_disconnect(core);
        }
        if (context) {
            pw_context_destroy(context);
        }
        if (loop) {
            pw_thread_loop_destroy(loop);
        }
    }
};

PipeWireStream::PipeWireStream(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

PipeWireStream::~PipeWireStream() = default;

std::unique_ptr<PipeWireStream> PipeWireStream::Open(int remoteFd, std::uint32_t node)
{
    InitPipeWireOnce();
    auto impl = std::make_unique<Impl>();
    impl->loop = pw_thread_loop_new("tessaly-stream", nullptr);
    if (!impl->loop) {
        close(remoteFd);
        return nullptr;
    }
    impl->context = pw_context_new(pw_thread_loop_get_loop(impl->loop), nullptr, 0);
    if (!impl->context || pw_thread_loop_start(impl->loop) < 0) {
        close(remoteFd);
        return nullptr;
    }

    static const pw_stream_events kEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = Impl::OnStateChanged;
        events.param_changed = Impl::OnParamChanged;
        events.process = Impl::OnProcess;
        return events;
    }();

    pw_thread_loop_lock(impl->loop);
    // The core owns the descriptor from here on, also when it fails.
    impl->core = pw_context_connect_fd(impl->context, remoteFd, nullptr, 0);
    int connected = -1;
    if (impl->core) {
        impl->stream =
            pw_stream_new(impl->core, "Tessaly",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    }
    if (impl->stream) {
        pw_stream_add_listener(impl->stream, &impl->streamListener, &kEvents, impl.get());
        std::uint8_t buffer[kPodBufferSize];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        spa_rectangle defaultSize{1920, 1080};
        spa_rectangle minSize{1, 1};
        spa_rectangle maxSize{kMaxSide, kMaxSide};
        spa_fraction defaultRate{0, 1};
        spa_fraction minRate{0, 1};
        spa_fraction maxRate{1000, 1};
        const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate,
            SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
        connected = pw_stream_connect(
            impl->stream, PW_DIRECTION_INPUT, node,
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
    }
    pw_thread_loop_unlock(impl->loop);
    if (connected < 0) {
        return nullptr;
    }
    return std::unique_ptr<PipeWireStream>(new PipeWireStream(std::move(impl)));
}

bool PipeWireStream::Frame(int width, int height, ScreenPixels& out, int timeoutMs,
                           std::uint64_t after)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
    std::unique_lock lock(d->mutex);
    if (!d->AwaitFrame(lock, after, timeoutMs)) {
        return false;
    }
    const int frameWidth = d->pixelsSize.width();
    const int frameHeight = d->pixelsSize.height();
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * std::size_t(height), 0);
    const int copiedWidth = std::min(width, frameWidth);
    for (int y = 0; y < std::min(height, frameHeight); ++y) {
        std::copy_n(d->pixels.data() + std::size_t(y) * std::size_t(frameWidth), copiedWidth,
                    out.pixels.data() + std::size_t(y) * std::size_t(width));
    }
    return true;
}

bool PipeWireStream::Ended() const
{
    const std::lock_guard lock(d->mutex);
    return d->ended;
}

std::uint64_t PipeWireStream::FrameCount() const
{
    const std::lock_guard lock(d->mutex);
    return d->frames;
}

qint64 PipeWireStream::MsSinceNewestFrame() const
{
    const std::lock_guard lock(d->mutex);
    if (d->frames == 0) {
        return std::numeric_limits<qint64>::max();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 d->newestFrameAt)
        .count();
}

bool PipeWireStream::AwaitFrame(std::uint64_t after, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->AwaitFrame(lock, after, timeoutMs);
}

QSize PipeWireStream::FrameSize() const
{
    const std::lock_guard lock(d->mutex);
    return d->size;
}
