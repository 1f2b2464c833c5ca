#include "DocTestSupport.h"

#include <cstring>
#include <random>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "RealMap.h"
#include "document/DocMessages.h"

int MessageLog::Count(int message) const
{
    int n = 0;
    for (const Message& m : messages) {
        n += m.message == message;
    }
    return n;
}

int MessageLog::Count(int message, qintptr wParam) const
{
    int n = 0;
    for (const Message& m : messages) {
        n += m.message == message && m.wParam == wParam;
    }
    return n;
}

const Message* MessageLog::Last(int message) const
{
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->message == message) {
            return &*it;
        }
    }
    return nullptr;
}

bool MessageLog::event(QEvent* event)
{
    if (event->type() == DocMessageEvent::eventType()) {
        const auto* m = static_cast<DocMessageEvent*>(event);
        m->ForEachParams([&](qintptr w, qintptr l) { messages.push_back({m->message(), w, l}); });
        return true;
    }
    return QObject::event(event);
}

RasterPtr NoiseRaster(int width, int rows, std::uint32_t seed)
{
    unsigned char* block = nullptr;
    if (!CreateRaster(width, rows, DpiToPelsPerMeter(96), 0, &block)) {
        return nullptr;
    }
    RasterPtr raster(block);
    std::mt19937 random(seed);
    const int stride = RasterStride(width);
    for (int y = 0; y < rows; ++y) {
        unsigned char* row = RasterPixels(block) + static_cast<std::size_t>(y) * stride;
        for (int i = 0; i < width * 3; ++i) {
            row[i] = static_cast<unsigned char>(random() >> 24);
        }
    }
    return raster;
}

RasterPtr RealMapRaster(int width, int rows, std::uint32_t seed)
{
    const RgbPicture map = GenerateRealMap({width, rows, seed});
    unsigned char* block = nullptr;
    if (!CreateRaster(width, rows, DpiToPelsPerMeter(96), 0, &block)) {
        return nullptr;
    }
    RasterPtr raster(block);
    const int stride = RasterStride(width);
    for (int y = 0; y < rows; ++y) {
        unsigned char* row = RasterPixels(block) + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = map.Pixel(x, y);
            row[3 * x] = p[2];
            row[3 * x + 1] = p[1];
            row[3 * x + 2] = p[0];
        }
    }
    return raster;
}

void FillRegion(unsigned char* raster, int x, int y, int w, int h, const unsigned char bgr[3])
{
    const int stride = RasterStride(RasterWidth(raster));
    for (int r = y; r < y + h; ++r) {
        unsigned char* row = RasterPixels(raster) + static_cast<std::size_t>(r) * stride;
        for (int c = x; c < x + w; ++c) {
            std::memcpy(row + 3 * c, bgr, 3);
        }
    }
}

RasterPtr Cut(const unsigned char* source, int x, int y, int w, int h)
{
    unsigned char* block = nullptr;
    if (!CropCopy(source, x, y, x + w, y + h, &block)) {
        return nullptr;
    }
    return RasterPtr(block);
}

bool SameAsRegion(const unsigned char* raster, const unsigned char* source, int x, int y)
{
    if (raster == nullptr || RasterHeightField(raster) >= 0 || RasterHeightField(source) >= 0) {
        return false;
    }
    const int w = RasterWidth(raster);
    const int h = RasterRows(raster);
    if (x + w > RasterWidth(source) || y + h > RasterRows(source)) {
        return false;
    }
    for (int r = 0; r < h; ++r) {
        const unsigned char* a =
            RasterPixels(raster) + static_cast<std::size_t>(r) * RasterStride(w);
        const unsigned char* b =
            RasterPixels(source) +
            static_cast<std::size_t>(y + r) * RasterStride(RasterWidth(source)) +
            static_cast<std::size_t>(x) * 3;
        if (std::memcmp(a, b, static_cast<std::size_t>(w) * 3) != 0) {
            return false;
        }
    }
    return true;
}

DocHarness::DocHarness() : doc(std::make_unique<CTessalyDoc>())
{
    doc->SetView(&view);
    doc->SetMainFrame(&frame);
    doc->SetStatusBar(&bar);
    doc->ReplaceDisplayFormat(CreateScreenFormatBitmap());
}

DocHarness::~DocHarness()
{
    doc->OnCloseDocument();
    doc.reset();
    // Drop what the worker posted to the recorders after the test.
    QCoreApplication::removePostedEvents(nullptr, DocMessageEvent::eventType());
}

const Message* DocHarness::WaitView(int message, int already)
{
    if (!WaitFor([&] { return view.Count(message) > already; }, kWorkerWaitMs)) {
        return nullptr;
    }
    return view.Last(message);
}

RasterPtr DocHarness::RasterCopy() const
{
    const unsigned char* raster = doc->LockRaster();
    RasterPtr copy;
    if (raster != nullptr) {
        const std::size_t size = RasterFileSize(raster);
        copy.reset(AllocateRaster(size));
        std::memcpy(copy.get(), raster, size);
    }
    doc->UnlockRaster();
    return copy;
}

void DocHarness::OpenCapture(RasterPtr capture)
{
    const int shown = view.Count(WM_MAP_SHOWN);
    doc->QueueCaptureImage(std::move(capture), 0, 0);
    ASSERT_NE(WaitView(WM_MAP_SHOWN, shown), nullptr);
}
