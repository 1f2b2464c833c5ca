#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "document/TessalyDoc.h"
#include "raster/MapRaster.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Wait.h"

// What the document posted to one receiver, in arrival order.
struct Message
{
    int message;
    qintptr wParam;
    qintptr lParam;
};

class MessageLog : public QObject
{
    Q_OBJECT

public:
    std::vector<Message> messages;

    int Count(int message) const;
    int Count(int message, qintptr wParam) const;
    // The last message of that kind; null when none arrived.
    const Message* Last(int message) const;
    void Clear() { messages.clear(); }

protected:
    bool event(QEvent* event) override;
};

// The worker's jobs run long under the sanitizers.
inline constexpr int kWorkerWaitMs = 120000;

// A top-down raster of random bytes: every 100 x 100 block differs from every
// other, so captures cut from it are located unambiguously.
RasterPtr NoiseRaster(int width, int rows, std::uint32_t seed);
// The web-like generated map (flat fills, thin lines, labels, graticule) as a
// top-down raster.
RasterPtr RealMapRaster(int width, int rows, std::uint32_t seed);
// Paints [x, x + w) x [y, y + h) of raster with one colour (blue, green, red).
void FillRegion(unsigned char* raster, int x, int y, int w, int h, const unsigned char bgr[3]);
// A copy of [x, x + w) x [y, y + h) of source.
RasterPtr Cut(const unsigned char* source, int x, int y, int w, int h);
// True when raster's picture equals [x, x + w) x [y, y + h) of source, where
// (w, h) is raster's size.
bool SameAsRegion(const unsigned char* raster, const unsigned char* source, int x, int y);

// A document wired to three recorders, with the screen format given to it
// and the recording prompts installed.
struct DocHarness
{
    DocHarness();
    ~DocHarness();

    RecordingPrompts prompts;
    MessageLog view;
    MessageLog frame;
    MessageLog bar;
    std::unique_ptr<CTessalyDoc> doc;

    // Waits for the next message of that kind arriving after the call's
    // count; returns it (null on time-out).
    const Message* WaitView(int message, int already);
    // A copy of the map raster (null when there is none).
    RasterPtr RasterCopy() const;
    // Queues capture and waits for the view message it ends with.
    void OpenCapture(RasterPtr capture);
};
